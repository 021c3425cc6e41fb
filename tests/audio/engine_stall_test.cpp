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
    double at_ms;       // played this long after the server resumed
    double latency_ms;  // from the application's stream to the device's monitor
};

// The click meter of the latency benchmark; empty when the benchmarks were not built.
std::string meter() {
    return rig::built("bench/engine-latency-meter");
}

// Median latency of a click train; false when the meter heard nothing.
bool median_latency(const std::vector<std::string>& args, double* median) {
    std::vector<std::string> argv = {meter(), "--clicks", "8"};
    argv.insert(argv.end(), args.begin(), args.end());
    rig::RunResult r = rig::run(argv, 60000);
    size_t at = r.out.find("median=");
    if (r.status != 0 || at == std::string::npos) return false;
    *median = std::stod(r.out.substr(at + 7));
    return true;
}

// Clicks played from the moment given (CLOCK_REALTIME), each however late it came.
std::vector<Click> clicks_since(const struct timespec& t0, std::string* out) {
    char since[32];
    std::snprintf(since, sizeof since, "%lld",
                  static_cast<long long>(t0.tv_sec) * 1000000000LL + t0.tv_nsec);
    rig::RunResult r = rig::run(
        {meter(), "--series", "--warmup", "0", "--clicks", "7", "--since-ns", since}, 60000);
    *out = r.out;
    std::vector<Click> clicks;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        Click c;
        if (std::sscanf(line.c_str(), "click at_ms=%lf latency_ms=%lf", &c.at_ms, &c.latency_ms) ==
            2)
            clicks.push_back(c);
    }
    return clicks;
}

TEST_F(EngineStall, LatencyIsBackToNormalWithinASecondOfAStall) {
    if (meter().empty()) GTEST_SKIP() << "the click meter is built with the benchmarks only";
    double direct = 0, normal = 0;
    ASSERT_TRUE(median_latency({"--sink", "speakers"}, &direct)) << "no click on the direct path";

    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));
    ASSERT_TRUE(median_latency({}, &normal)) << "no click heard through the engine";

    const pid_t server = rig::server_pid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    // The stall itself, not a wait for something to happen.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    struct timespec resumed;
    clock_gettime(CLOCK_REALTIME, &resumed);
    ASSERT_EQ(kill(server, SIGCONT), 0);

    std::string out;
    const std::vector<Click> clicks = clicks_since(resumed, &out);
    std::vector<double> late;
    for (const Click& c : clicks)
        if (c.at_ms >= 1000) late.push_back(c.latency_ms);
    ASSERT_GE(late.size(), 3u) << out;
    std::sort(late.begin(), late.end());
    // Once a second has passed, the clicks come as soon as before the stall, give or take
    // a scheduling delay on a busy machine.
    EXPECT_LE(late[late.size() / 2], normal + 50)
        << "direct " << direct << " ms, through the engine " << normal << " ms before the stall\n"
        << out << p.log();

    EXPECT_EQ(p.log_count("Tonserver verbunden"), 1) << p.log();
    EXPECT_EQ(p.log_count("nicht moeglich"), 0) << p.log();
    ASSERT_TRUE(p.quit(30000));
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

}  // namespace
