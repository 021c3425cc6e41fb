// Requests to the sound server from the control thread, with the main-loop lock held. Every wait
// releases the lock through the main loop's condition, so callbacks (and the audio) keep running.
#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <string>

#include "audio/internal/snapshot.h"

namespace audio::server {

// Every wait below also ends when audio::stop's deadline has passed.

// True when the request finished within the time-out.
bool wait_for(pa_operation* op, int timeout_ms);
// wait_for with 5 s; on time-out warns and cancels. Always releases the operation; null is ignored.
// True when the request finished.
bool wait_op(pa_operation* op);
// Waits while the condition holds, at most timeout_ms, waking at least every 100 ms.
void wait_while(const std::function<bool()>& busy, int timeout_ms);
// Lets the main loop run for about this long.
void wait_ms(int ms);
// Requests that ran out so far; a hand-back that added to it is not confirmed.
uint64_t missed();
// audio::stop has been called: the control thread is on its way out.
bool stopping();

// Completion callback of simple requests: signals the main loop.
void on_success(pa_context* c, int ok, void* userdata);

// Server info, sinks, sink inputs and source outputs; missing parts stay empty.
Snapshot query();
// The server's default sink, or empty.
std::string default_sink();
// The default sink into *out, over the engine's connection c or, once that was seen stale, over a
// fresh one; false when no answer came.
bool read_default(pa_context* c, std::string* out);
// The server's text for the context's last error.
std::string error_text();
// Index of the engine's own client on the server.
uint32_t own_client();

}  // namespace audio::server
