#include "audio/internal/default_dev.h"

#include <chrono>

#include "audio/internal/core.h"
#include "audio/internal/fresh_look.h"
#include "audio/internal/sink_ops.h"
#include "support/logger.h"

namespace audio::default_dev {
namespace {

using Clock = std::chrono::steady_clock;

int g_fight_n = 0;
Clock::time_point g_fight_seen[4];
// The default the engine took and saw in place; empty while it holds none.
std::string g_held;

Take set_and_check(const std::string& current, const Attempt& a) {
    const bool taking_back = taken_from_us(current, a.wanted);
    if (taking_back && takeover_fight()) return Take::kYielded;
    for (int i = 0; i < a.tries; ++i) {
        sink_ops::set_default(a.wanted, 5000);
        if (sink_ops::default_is(a.wanted, a.confirm_ms)) {
            holds_default(a.wanted);
            return Take::kTaken;
        }
    }
    // Our connection may be the one that shows a stale default (PipeWire's PulseAudio service can
    // miss a change for one connection for good): a fresh connection decides, and is asked from
    // now on.
    if (!core::g_stale_default && fresh_look::default_sink() == a.wanted) {
        core::g_stale_default = true;
        logger::warn(
            "Die Verbindung zum Tonserver zeigt ein veraltetes Standardgeraet — "
            "es wird ueber eine neue Verbindung gelesen");
        holds_default(a.wanted);
        return Take::kTaken;
    }
    // The server let us have it before, so it is no restricted environment: PipeWire drops
    // requests for a while after another client's change. The next pass tries again, and counts
    // as a fight again, so a program that keeps the default still wins in the end.
    if (taking_back) {
        core::mark_dirty();
        return Take::kLost;
    }
    core::g_restricted = true;
    logger::warn(a.refused_warning);
    return Take::kRefused;
}

}  // namespace

Take take(const std::string& current, const Attempt& a) {
    Take t = Take::kAlready;
    if (current == a.wanted)
        holds_default(a.wanted);
    else
        t = set_and_check(current, a);
    if (t == Take::kYielded || t == Take::kRefused || t == Take::kLost || a.to_sink == core::kNone)
        return t;
    for (uint32_t input : a.moves) sink_ops::move_input(input, a.to_sink);
    if (a.settle && !a.moves.empty()) sink_ops::settle_moves(a.moves, a.to_sink);
    return t;
}

bool takeover_fight() {
    ++g_fight_n;
    Clock::time_point now = Clock::now();
    g_fight_seen[(g_fight_n - 1) % 4] = now;
    if (g_fight_n >= 4 && now - g_fight_seen[g_fight_n % 4] <= std::chrono::seconds(20)) {
        core::g_restricted = true;
        logger::warn(
            "Ein anderes Programm stellt das Standardgeraet staendig zurueck — Orvalune gibt nach, "
            "der Nutzer waehlt die Senke selbst");
        return true;
    }
    return false;
}

bool taken_from_us(const std::string& server_default, const std::string& wanted) {
    return g_held == wanted && !server_default.empty() && server_default != wanted;
}

void holds_default(const std::string& sink) {
    g_held = sink;
}

void released_default() {
    g_held.clear();
}

void new_server() {
    released_default();
    g_fight_n = 0;
    core::g_restricted = false;
    core::g_stale_default = false;
}

}  // namespace audio::default_dev
