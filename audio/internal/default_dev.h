// Taking the server's default device: one helper for the normal takeover and for the head of a
// sound chain. Control thread, main-loop lock held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio::default_dev {

enum class Take {
    kAlready,  // the default was the wanted sink
    kTaken,    // it is now
    kYielded,  // another program keeps resetting it: the engine gave up (g_restricted)
    kRefused,  // the server does not let it be set here (g_restricted)
    kLost,     // taking it back went unconfirmed: the next pass tries again
};

// The read-back right after our sink was loaded: a graph server's session manager can take well
// over a second to show a new sink as the default.
inline constexpr int kFreshSinkConfirmMs = 2500;

struct Attempt {
    std::string wanted;
    // Set requests before the default counts as refused, or a take-back as lost.
    int tries = 1;
    // How long each request's read-back waits for the server to show it.
    int confirm_ms = 1000;
    // Logged as a warning when it is refused.
    const char* refused_warning = "";
    // Streams to gather on the wanted sink once the default is held (sink kNone: none).
    std::vector<uint32_t> moves;
    uint32_t to_sink = UINT32_MAX;
    // Whether the moves are seen through (sink_ops::settle_moves); not where a peer may move its
    // own stream back.
    bool settle = false;
};

// Makes a.wanted the default when current is not: counts the taking back as a fight when someone
// else took a default the engine held, sets it, checks it and marks the restriction when it
// cannot (a take-back that cannot is lost, not restricted); then moves the streams when the
// default is held.
Take take(const std::string& current, const Attempt& a);

// Counts one taking back of the default device; true when the engine must give up.
bool takeover_fight();

// Whether the default held by the engine was changed by someone else: only then is taking it
// back a fight. An unanswered request (empty name) is no change.
bool taken_from_us(const std::string& server_default, const std::string& wanted);
// The server's default is the sink the engine wanted: from now on a change is someone else's.
void holds_default(const std::string& sink);
// The engine gave the default up, or lost its sink or its connection: its next takeover is its
// own doing again.
void released_default();
// The connection was lost: the server met next may be a new one (a restart), where neither a
// restriction nor the fights seen on the old one hold. A session manager that was not up yet
// must not keep the engine off the default for good.
void new_server();

}  // namespace audio::default_dev
