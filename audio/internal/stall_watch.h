// The recording falling silent and coming back, as the playback sees it: the server stalled, or
// its devices woke late. Underflows around such a gap say nothing about how fast the machine is,
// and whatever queue the catch-up left behind makes everything late for good, so it is thrown
// away once and the playback fills its pre-buffer again.
#pragma once

#include <chrono>

namespace audio::stall_watch {

using Clock = std::chrono::steady_clock;

// No block for this long is a gap: a 10 ms recording never pauses that long while it runs.
constexpr std::chrono::milliseconds kGap{500};
// Underflows this soon after a gap still belong to it.
constexpr std::chrono::milliseconds kQuietAfter{2000};
// The catch-up after a stall comes in a burst; the queue is thrown away once it has passed.
constexpr std::chrono::milliseconds kSettle{250};

struct Watch {
    Clock::time_point last_block{};  // none yet on this recording
    Clock::time_point gap_ended{};
    bool refill_due = false;
};

// A new recording: nothing before it counts.
void reset(Watch& w);
// Each block the recording delivers.
void on_block(Watch& w, Clock::time_point now);
// Whether an underflow now says the machine cannot keep the pre-buffer's margin.
bool underflow_counts(const Watch& w, Clock::time_point now);
// True once per gap, when the queue should be thrown away and filled again.
bool take_refill(Watch& w, Clock::time_point now);

}  // namespace audio::stall_watch
