// Faults on the real server: a program that keeps resetting the default device, a run without
// takeover, a server that dies and comes back, a second engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class EngineFaults : public RigTest {};

bool helium(const rig::Analysis& a) {
    return a.rms_db > -30 && std::abs(a.hz - 659.26) < 6.5;
}

// A user's move of a stream. PipeWire's PulseAudio service acknowledges a move before it has
// passed the new target on, and pactl disconnects on the acknowledgement: on a busy machine the
// move is then sometimes lost, success reported. The user would move it again. Whether it then
// stays is for the caller to check.
bool move_by_hand(uint32_t input, const std::string& sink) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (rig::pactl({"move-sink-input", std::to_string(input), sink}).status != 0) return false;
        if (rig::on_sink(input, sink, 2000)) return true;
    }
    return false;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(EngineFaults, GivesUpWhenTheDefaultKeepsBeingReset) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));

    const std::string give_up = probe::kGiveUpLine;
    auto t0 = std::chrono::steady_clock::now();
    const int resets = probe::reset_default_until_give_up(p);
    ASSERT_GE(resets, 1) << "the server refused a reset";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_TRUE(rig::wait_until([&] { return p.log_count(give_up) == 1; }, 3000))
        << resets << " resets\n"
        << p.log();
    ASSERT_TRUE(p.wait([](const probe::Status& s) { return s.flag("select_output"); }, 3000));
    EXPECT_TRUE(rig::holds_for([] { return rig::default_sink() == "speakers"; }, 500));

    // Processing goes on for a stream the user moves to the own sink by hand.
    ASSERT_TRUE(move_by_hand(tone.sink_input(), "orvalune"));
    EXPECT_TRUE(helium(rig::measure_until("speakers.monitor", helium, 6000, 1.0)));
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "orvalune");
    EXPECT_EQ(rig::default_sink(), "speakers");

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "speakers");
}

// The server let the engine set the default, then drops its two requests to take it back after
// another program's change: no restricted environment, the next try takes it back.
TEST_F(EngineFaults, DroppedTakeBackIsTriedAgain) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(probe::start_preloaded(p, DEFAULT_REFUSER, "ORVL_TEST_DROP_DEFAULTS", "2",
                                       {"--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000));

    ASSERT_EQ(rig::pactl({"set-default-sink", "speakers"}).status, 0);
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 8000)) << p.log();
    EXPECT_EQ(p.log_count("eingeschraenkte Umgebung"), 0) << p.log();
    EXPECT_EQ(p.log_count(probe::kGiveUpLine), 0) << p.log();
    EXPECT_TRUE(helium(rig::measure_until("speakers.monitor", helium, 6000, 1.0)));

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_FALSE(rig::has_sink("orvalune"));
}

// Without takeover, only the own sink and the engine's two streams appear on the server.
TEST_F(EngineFaults, NoTakeoverTouchesNothingElse) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    const probe::ServerState before = probe::server_state();

    probe::Session p;
    ASSERT_TRUE(p.start({"--no-takeover", "--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    // Its sink and its playback stream are there; then nothing else may have changed.
    probe::ServerState during;
    EXPECT_TRUE(rig::wait_until(
        [&] {
            during = probe::server_state();
            return std::count(during.sinks.begin(), during.sinks.end(), "orvalune") == 1 &&
                   std::any_of(during.inputs.begin(), during.inputs.end(),
                               [](const std::string& in) {
                                   return in.find(" speakers Orvalune") != std::string::npos;
                               });
        },
        5000))
        << probe::describe(during);
    EXPECT_EQ(during.default_sink, before.default_sink);
    EXPECT_FALSE(p.last().flag("select_output"));

    std::vector<std::string> sinks = before.sinks;
    sinks.push_back("orvalune");
    EXPECT_EQ(sorted(during.sinks), sorted(sinks));
    std::vector<std::string> new_modules, new_inputs;
    for (const auto& m : during.modules)
        if (std::find(before.modules.begin(), before.modules.end(), m) == before.modules.end())
            new_modules.push_back(m);
    for (const auto& in : during.inputs)
        if (std::find(before.inputs.begin(), before.inputs.end(), in) == before.inputs.end())
            new_inputs.push_back(in);
    ASSERT_EQ(new_modules.size(), 1u) << probe::describe(during);
    EXPECT_NE(new_modules[0].find("module-null-sink sink_name=orvalune"), std::string::npos);
    ASSERT_EQ(new_inputs.size(), 1u) << probe::describe(during);
    EXPECT_NE(new_inputs[0].find(" speakers Orvalune"), std::string::npos) << new_inputs[0];
    for (const auto& in : before.inputs)
        EXPECT_NE(std::find(during.inputs.begin(), during.inputs.end(), in), during.inputs.end());

    ASSERT_TRUE(move_by_hand(tone.sink_input(), "orvalune"));
    EXPECT_TRUE(helium(rig::measure_until("speakers.monitor", helium, 6000, 1.0)));

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(probe::server_state(), before);
}

TEST_F(EngineFaults, SurvivesTheServerDyingAndComingBack) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.wait_running(true, 10000));

    ASSERT_TRUE(rig::control("kill"));
    // Counted from the moment the server is gone, not from the start of the kill script.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.wait_state(2, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_FALSE(p.last().flag("active"));
    EXPECT_TRUE(
        rig::wait_until([&] { return p.log_count("Kein Tonserver erreichbar") >= 1; }, 3000));

    const int starts = rig::restart();
    ASSERT_GE(starts, 1);
    ASSERT_TRUE(p.wait_running(true, 10000));
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000))
        << "starts " << starts << ", default " << rig::default_sink() << "\n"
        << p.log();
    // A start the rig gave up on may have been met and lost once more: one connection and one
    // time without a server at most for each.
    const int extra = starts - 1;
    EXPECT_GE(p.log_count("Tonserver verbunden"), 2);
    EXPECT_LE(p.log_count("Tonserver verbunden"), 2 + extra);
    // Said once for the whole time without a server, however often it tried meanwhile.
    EXPECT_GE(p.log_count("Kein Tonserver erreichbar"), 1);
    EXPECT_LE(p.log_count("Kein Tonserver erreichbar"), 1 + extra);

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

// The engine's own connection keeps showing the old default, as one connection of PipeWire's
// PulseAudio service can: a fresh connection shows the default taken, and the engine goes on from
// there instead of calling the environment restricted.
TEST_F(EngineFaults, StaleDefaultOnTheEnginesConnectionIsSeenThrough) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(probe::start_preloaded(p, DEFAULT_REFUSER, "ORVL_TEST_STALE_DEFAULT", "1",
                                       {"--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    // Two read-backs of 2.5 s on the stale connection come first.
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune", 10000)) << p.log();
    EXPECT_EQ(rig::default_sink(), "orvalune");
    EXPECT_TRUE(helium(rig::measure_until("speakers.monitor", helium, 6000, 1.0)));
    EXPECT_TRUE(p.wait([](const probe::Status& s) { return !s.flag("select_output"); }, 3000));
    const std::string stale = "veraltetes Standardgeraet";
    EXPECT_EQ(p.log_count(stale), 1) << p.log();
    EXPECT_EQ(p.log_count("eingeschraenkte Umgebung"), 0) << p.log();

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(p.log_count(stale), 1) << p.log();
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "speakers");
}

// The engine's own client on the server; kNone when it is not listed.
uint32_t engine_client(const probe::Session& p) {
    const std::map<std::string, std::string> props = rig::client_props(p.pid(), "Orvalune");
    const auto index = props.find("#");
    return index == props.end() ? rig::kNone : static_cast<uint32_t>(std::stoul(index->second));
}

// A server that would not let the engine have the default (its session manager was not up yet,
// say) is met afresh once the connection was lost: the engine asks for the default again.
TEST_F(EngineFaults, RestrictedVerdictEndsWithTheConnection) {
    probe::Session p;
    ASSERT_TRUE(probe::start_preloaded(p, DEFAULT_REFUSER, "ORVL_TEST_REFUSE_FIRST", "2",
                                       {"--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(
        rig::wait_until([&] { return p.log_count("eingeschraenkte Umgebung") == 1; }, 10000))
        << p.log();
    EXPECT_EQ(rig::default_sink(), "speakers");

    const uint32_t client = engine_client(p);
    ASSERT_NE(client, rig::kNone);
    ASSERT_TRUE(rig::kill_client(client));
    ASSERT_TRUE(rig::wait_until([&] { return p.log_count("Tonserver verbunden") == 2; }, 8000))
        << p.log();
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 8000)) << p.log();
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune")) << p.log();
    EXPECT_TRUE(helium(rig::measure_until("speakers.monitor", helium, 6000, 1.0)));
    EXPECT_EQ(p.log_count("eingeschraenkte Umgebung"), 1) << p.log();

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "speakers");
}

TEST_F(EngineFaults, SecondEngineStaysPassiveAndTouchesNothing) {
    probe::Session first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.wait_running(true, 10000));
    const probe::ServerState running = probe::server_state();

    {
        probe::Session second;
        ASSERT_TRUE(second.start());
        ASSERT_TRUE(second.wait_state(3, 5000));
        EXPECT_FALSE(second.last().flag("active"));
        // Through a retry or two (every 2 s while passive) it reports nothing but passive.
        EXPECT_FALSE(second.wait([](const probe::Status& s) { return s.state() != 3; }, 2500))
            << second.last().state();
        EXPECT_EQ(second.log_count("Eine andere Installation laeuft — diese bleibt passiv"), 1);
        ASSERT_TRUE(second.quit());
    }
    EXPECT_EQ(probe::server_state(), running);
    EXPECT_EQ(rig::default_sink(), "orvalune");

    ASSERT_TRUE(first.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

struct Drops {
    long events = -1;
    long bytes = -1;
};

// The probe's drop counters, asked for with "stats"; -1 when no answer came.
Drops drops(probe::Session& p) {
    const std::string line = p.stats();
    return {probe::stat(line, "drop_events"), probe::stat(line, "dropped")};
}

bool clean_tone(const rig::Analysis& a) {
    return a.rms_db > -30 && std::abs(a.hz - 440.0) < 4.4;
}

bool clean_and_whole(const rig::Analysis& a) {
    return clean_tone(a) && a.dropouts == 0;
}

// A device that stops taking sound: the blocks are thrown away rather than queued, and once it
// takes sound again they are written again on the same stream.
TEST_F(EngineFaults, StalledOutputDropsBlocksAndRecoversWithoutReconnecting) {
    // PipeWire keeps a suspended null sink's streams running, so only PulseAudio stalls here.
    if (rig::kind() != "pulse") GTEST_SKIP() << "suspending a sink stalls it on PulseAudio only";
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(clean_tone(rig::measure_until("speakers.monitor", clean_tone, 6000, 1.0)));
    ASSERT_EQ(drops(p).events, 0);

    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(rig::pactl({"suspend-sink", "speakers", "1"}).status, 0);
    // The stream's timing is updated every 1.5 s at most, so the stall shows within about 2 s.
    Drops stalled;
    EXPECT_TRUE(rig::wait_until([&] { return (stalled = drops(p)).events > 0; }, 4000, 200));
    // Blocks keep being thrown away while it lasts.
    Drops later;
    EXPECT_TRUE(rig::wait_until([&] { return (later = drops(p)).events > stalled.events + 10; },
                                4000, 100));
    ASSERT_EQ(rig::pactl({"suspend-sink", "speakers", "0"}).status, 0);
    const double stall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Never more sound than was recorded.
    EXPECT_LE(later.bytes, static_cast<long>(384000 * stall_s));
    EXPECT_EQ(later.bytes % 8, 0);

    rig::Analysis back = rig::measure_until("speakers.monitor", clean_and_whole, 8000, 1.0);
    EXPECT_TRUE(clean_and_whole(back)) << back.rms_db << " dB, " << back.dropouts << " gaps";
    EXPECT_EQ(p.log_count("Wiedergabe hing an einem verschwundenen Geraet"), 0) << p.log();
    EXPECT_EQ(p.log_count("nicht moeglich"), 0) << p.log();
    const Drops before_end = drops(p);

    ASSERT_TRUE(p.quit());
    std::string log = p.log();
    size_t at = log.find("INFO  Tonweg gesamt: verworfen ");
    ASSERT_NE(at, std::string::npos) << log;
    long bytes = -1, events = -1, under = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at,
                          "INFO  Tonweg gesamt: verworfen %ld Byte in %ld Stuecken, Puffer "
                          "leergelaufen %ldx\n",
                          &bytes, &events, &under),
              3)
        << log.substr(at);
    EXPECT_GE(bytes, before_end.bytes);
    EXPECT_GE(events, before_end.events);
}

TEST_F(EngineFaults, OwnSinkRemovedFromOutsideIsRebuilt) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    uint32_t module = rig::find_sink("orvalune").owner_module;
    ASSERT_NE(module, rig::kNone);

    ASSERT_EQ(rig::pactl({"unload-module", std::to_string(module)}).status, 0);
    EXPECT_TRUE(rig::wait_until(
        [&] {
            return p.log_count("Eigene Senke verschwunden (Modul " + std::to_string(module)) == 1;
        },
        5000))
        << p.log();
    EXPECT_TRUE(rig::wait_until(
        [&] {
            return rig::has_sink("orvalune") && rig::default_sink() == "orvalune" &&
                   rig::sink_of(tone.sink_input()) == "orvalune";
        },
        5000));
    rig::Analysis after = rig::measure_until("speakers.monitor", helium, 6000, 1.0);
    EXPECT_TRUE(helium(after)) << after.rms_db << " dB " << after.hz << " Hz\n"
                               << p.log() << probe::describe(probe::server_state());

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "speakers");
}

// A server that stops answering: the engine's callers still get their answers at once, each
// request that runs out costs one warning, and all is well once the server answers again.
TEST_F(EngineFaults, StalledServerNeverStallsTheCallers) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.wait_running(true, 10000));
    pid_t server = rig::server_pid();
    ASSERT_GT(server, 0);

    ASSERT_EQ(kill(server, SIGSTOP), 0);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.send("mute 1"));
    bool muted = p.wait([](const probe::Status& s) { return s.flag("muted"); }, 1000);
    auto answered = std::chrono::steady_clock::now() - t0;
    bool warned = rig::wait_until(
        [&] { return p.log_count("Tonserver antwortet nicht — Anfrage verworfen") >= 1; }, 9000);
    ASSERT_EQ(kill(server, SIGCONT), 0);
    EXPECT_TRUE(muted);
    EXPECT_LT(answered, std::chrono::milliseconds(500));
    EXPECT_TRUE(warned);

    ASSERT_TRUE(p.send("mute 0"));
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.state() == 1 && !s.flag("muted") && s.flag("active");
        },
        15000));
    // The timed-out request still reached the server once it woke; the next pass undoes it.
    EXPECT_TRUE(rig::wait_until([&] { return p.log_count("Stumm aufgehoben") == 1; }, 15000));
    EXPECT_TRUE(rig::wait_until([] { return !rig::find_sink("speakers").muted; }, 5000));
    ASSERT_TRUE(p.quit(30000));
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_FALSE(rig::find_sink("speakers").muted) << p.log();
}

}  // namespace
