// A sound server that stops for seconds and then goes on: once it answers again, the sound
// must be as prompt as before, without the engine reconnecting.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class EngineStall : public RigTest {};

struct Click {
    double at_ms;       // heard on our sink's monitor this long after the server resumed
    double latency_ms;  // from there to the device's monitor
};

// The path meter of the latency benchmark; empty when the benchmarks were not built. It times
// the engine's own path between the two monitors by the wall clock: a meter that goes by the
// server's stream timing drifts on PipeWire, by up to 10 ms a second after a stall.
std::string meter() {
    return rig::built("bench/engine-path-meter");
}

// A click train played from the moment given (CLOCK_REALTIME), each click however late it came.
std::vector<Click> clicks_since(const struct timespec& since, std::string* out) {
    std::vector<std::string> argv = {
        meter(),
        "--clicks",
        "10",
        "--warmup",
        "0",
        "--since-ns",
        std::to_string(static_cast<long long>(since.tv_sec) * 1000000000LL + since.tv_nsec)};
    rig::RunResult r = rig::run(argv, 60000);
    *out = r.out;
    std::vector<Click> heard;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        Click c;
        if (std::sscanf(line.c_str(), "click at_ms=%lf latency_ms=%lf", &c.at_ms, &c.latency_ms) ==
            2)
            heard.push_back(c);
    }
    return heard;
}

// The clicks from 1 s to here are judged; the train runs on past it only so that a few lost
// clicks leave enough of them.
constexpr double kJudgedUntilMs = 3500;

// How late the clicks may come once the catch-up is over. PulseAudio's queue starts again from
// the same pre-buffer, and plays a little earlier than that by where the device's 10 ms block
// falls against the recording's fragments; the stall can move that point, so the bound is the
// pre-buffer itself and a millisecond for the trip, not the latency before. On PipeWire the
// queue between the two graphs can settle one graph cycle (21 ms) further up or down.
double allowed_after_stall_ms(double normal, long prebuf_ms) {
    return rig::kind() == "pulse" ? static_cast<double>(prebuf_ms) + 1 : normal + 25;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST_F(EngineStall, LatencyIsBackToNormalWithinASecondOfAStall) {
    if (meter().empty()) GTEST_SKIP() << "the path meter is built with the benchmarks only";
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));
    // Normal is the latest click before the stall: on PipeWire the queue between our sink's graph
    // and the device's settles at one to four graph cycles, by how the two cycles meet.
    rig::RunResult before = rig::run({meter(), "--clicks", "8"}, 60000);
    size_t at = before.out.find("max=");
    ASSERT_TRUE(before.status == 0 && at != std::string::npos) << before.out;
    const double normal = std::stod(before.out.substr(at + 4));
    const std::string stats_before = p.stats();
    const long prebuf_before = probe::stat(stats_before, "prebuf_ms");
    ASSERT_GT(prebuf_before, 0) << stats_before;

    const pid_t server = rig::server_pid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    // The stall itself, not a wait for something to happen.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    struct timespec resumed;
    clock_gettime(CLOCK_REALTIME, &resumed);
    // A server that died meanwhile (kill on a zombie succeeds) leaves only its log to tell why.
    ASSERT_EQ(kill(server, SIGCONT), 0) << rig::server_log_tail();

    std::string after;
    std::vector<double> late;
    for (const Click& c : clicks_since(resumed, &after))
        if (c.at_ms >= 1000 && c.at_ms < kJudgedUntilMs) late.push_back(c.latency_ms);
    // Whether the engine's playback ran dry or was thrown away meanwhile.
    ASSERT_GE(late.size(), 3u) << after << p.stats() << p.log();
    std::printf("latency before the stall up to %.1f ms, from 1 s after it %.1f ms\n", normal,
                median(late));
    // Once a second has passed, the clicks come no later than from a fresh start.
    EXPECT_LE(median(late), allowed_after_stall_ms(normal, prebuf_before))
        << "before the stall: " << before.out << "after:\n"
        << after << p.log();
    // The stall's underflows say nothing about how fast the machine is.
    const std::string stats_after = p.stats();
    EXPECT_EQ(probe::stat(stats_after, "prebuf_ms"), prebuf_before) << stats_after << p.log();

    EXPECT_EQ(p.log_count("Tonserver verbunden"), 1) << p.log();
    EXPECT_EQ(p.log_count("nicht moeglich"), 0) << p.log();
    ASSERT_TRUE(p.quit(30000));
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

// A machine too slow for the playback margin gets a larger one. The engine stopped for a moment
// is such a machine: its playback runs dry, and the pre-buffer grows by one step. What the stop
// leaves behind (the backlog thrown away, the server's further reports) is no second step.
TEST_F(EngineStall, PreBufferStartsAtThirtyAndGrowsOneStepForAnUnderflow) {
    // An application playing, as on a desktop.
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));
    // The start's own flush and drops are over once the counters stand still for longer than
    // the 2 s in which a gap in the recording keeps an underflow from counting.
    std::string start;
    ASSERT_TRUE(rig::wait_until(
        [&] {
            start = p.stats();
            return rig::holds_for([&] { return p.stats() == start; }, 2500, 100);
        },
        30000))
        << start;
    // 30 ms, and no more than a step for each underflow a loaded machine may have had by itself;
    // room for one more step.
    const long before = probe::stat(start, "prebuf_ms");
    const long underflows = probe::stat(start, "underflows");
    ASSERT_GE(before, 30) << start;
    ASSERT_LE(before, 30 + 5 * underflows) << start;
    ASSERT_LT(before, 60) << start;

    ASSERT_EQ(kill(p.pid(), SIGSTOP), 0);
    // The stop itself; shorter than a gap in the recording, which would not count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(p.pid(), SIGCONT), 0);

    std::string s;
    auto prebuf = [&] {
        s = p.stats();
        return probe::stat(s, "prebuf_ms");
    };
    ASSERT_TRUE(rig::wait_until([&] { return prebuf() != before; }, 5000)) << s << p.log();
    EXPECT_GT(probe::stat(s, "underflows"), underflows) << s;
    EXPECT_EQ(probe::stat(s, "prebuf_ms"), before + 5) << s << p.log();
    EXPECT_TRUE(rig::holds_for([&] { return prebuf() == before + 5; }, 1500)) << s << p.log();

    ASSERT_TRUE(p.quit(30000));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

}  // namespace
