/*
 * Keeps the newest stereo samples in a ring and the highest level since the last reading. push
 * feeds both; tap copies samples under the ring's mutex and leaves them in place, while take_peaks
 * touches only the atomics and clears them.
 */
#include "audio/internal/tap.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "audio/engine.h"

namespace audio {
namespace {

std::mutex g_tap_mtx;
float g_tap_l[tap_ring::kFrames];
float g_tap_r[tap_ring::kFrames];
int g_tap_pos = 0;
// Counts push calls, not frames; 0 means nothing was pushed yet.
uint64_t g_tap_serial = 0;
std::atomic<float> g_peak_l{0.0f};
std::atomic<float> g_peak_r{0.0f};

}  // namespace

void tap_ring::push(const float* frames, int count) {
    float max_l = 0.0f;
    float max_r = 0.0f;
    {
        std::lock_guard<std::mutex> lock(g_tap_mtx);
        for (int i = 0; i < count; ++i) {
            float l = frames[2 * i];
            float r = frames[2 * i + 1];
            g_tap_l[g_tap_pos] = l;
            g_tap_r[g_tap_pos] = r;
            g_tap_pos = (g_tap_pos + 1) % kFrames;
            if (std::fabs(l) > max_l) max_l = std::fabs(l);
            if (std::fabs(r) > max_r) max_r = std::fabs(r);
        }
        ++g_tap_serial;
    }
    // A concurrent take_peaks may lose this block's peak; the meters do not mind.
    if (max_l > g_peak_l.load()) g_peak_l.exchange(max_l);
    if (max_r > g_peak_r.load()) g_peak_r.exchange(max_r);
}

bool tap(float* left, float* right, int n, float* rate, uint64_t* serial) {
    std::lock_guard<std::mutex> lock(g_tap_mtx);
    if (serial) *serial = g_tap_serial;
    if (rate) *rate = 48000.0f;
    if (g_tap_serial == 0) return false;
    if (n > tap_ring::kFrames) n = tap_ring::kFrames;
    if (n <= 0) return true;
    // g_tap_pos is the next slot to write, so the newest n frames end just before it. Were kFrames
    // 8, g_tap_pos 3 and n 5, start is 6 and first is 2: slots 6 and 7, then 0 to 2.
    int start = (g_tap_pos - n + tap_ring::kFrames) % tap_ring::kFrames;
    int first = n < tap_ring::kFrames - start ? n : tap_ring::kFrames - start;
    for (int i = 0; i < first; ++i) {
        left[i] = g_tap_l[start + i];
        right[i] = g_tap_r[start + i];
    }
    for (int i = first; i < n; ++i) {
        left[i] = g_tap_l[i - first];
        right[i] = g_tap_r[i - first];
    }
    return true;
}

// A null pointer skips the output, yet that channel's peak is still reset.
void take_peaks(float* left, float* right) {
    float l = g_peak_l.exchange(0.0f);
    float r = g_peak_r.exchange(0.0f);
    if (left) *left = l;
    if (right) *right = r;
}

}  // namespace audio
