/*
 * Tracks gaps between recorded blocks. on_block notes a gap's end and makes a refill due, which
 * take_refill grants once after kSettle; underflow_counts rejects underflows in or shortly after a
 * gap.
 */
#include "audio/internal/stall_watch.h"

namespace audio::stall_watch {

void reset(Watch& w) {
    w = Watch{};
}

void on_block(Watch& w, Clock::time_point now) {
    // The first block after a reset ends no gap.
    if (w.last_block != Clock::time_point{} && now - w.last_block >= kGap) {
        w.gap_ended = now;
        w.refill_due = true;
    }
    w.last_block = now;
}

bool underflow_counts(const Watch& w, Clock::time_point now) {
    // Silent right now: there was nothing to write.
    if (w.last_block != Clock::time_point{} && now - w.last_block >= kGap) return false;
    return w.gap_ended == Clock::time_point{} || now - w.gap_ended >= kQuietAfter;
}

bool take_refill(Watch& w, Clock::time_point now) {
    if (!w.refill_due || now - w.gap_ended < kSettle) return false;
    w.refill_due = false;
    return true;
}

}  // namespace audio::stall_watch
