// Engine behaviour that needs no sound server: the published device list and status, the
// oscilloscope ring, the give-up rule of the takeover, and the engine without a server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/engine.h"
#include "audio/internal/default_dev.h"
#include "audio/internal/publish.h"
#include "audio/internal/sink_names.h"
#include "audio/internal/snapshot.h"
#include "audio/internal/tap.h"
#include "support/logger.h"

namespace {

audio::SinkEntry sink(uint32_t index, const std::string& name, const std::string& desc,
                      bool muted = false) {
    audio::SinkEntry e;
    e.index = index;
    e.name = name;
    e.description = desc;
    e.muted = muted;
    return e;
}

int count_lines(const std::string& text) {
    int n = 0;
    for (const std::string& line : logger::tail(500))
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

TEST(SinkNames, FrontAndFamily) {
    struct Case {
        const char* name;
        bool front;
        bool family;
    };
    const Case cases[] = {{"orvalune", true, true},   {"pellavine", true, true},
                          {"vellorn", true, true},    {"durmasko", false, true},
                          {"kestrane", false, true},  {"morwicka", false, true},
                          {"speakers", false, false}, {"", false, false},
                          {"Orvalune", false, false}, {"orvalune.2", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(audio::sink_names::is_front(c.name), c.front) << c.name;
        EXPECT_EQ(audio::sink_names::is_family(c.name), c.family) << c.name;
    }
}

TEST(Publish, DeviceListLeavesOutFrontSinksAndNamesBareSinks) {
    audio::Snapshot snap;
    snap.sinks = {sink(0, "speakers", "Speakers"), sink(1, "orvalune", "Orvalune"),
                  sink(2, "pellavine", "EQ"),      sink(3, "durmasko", "Compressor"),
                  sink(4, "vellorn", ""),          sink(5, "bare", "")};
    std::vector<audio::Device> list = audio::publish::device_list(snap);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "speakers");
    EXPECT_EQ(list[0].description, "Speakers");
    EXPECT_EQ(list[1].name, "durmasko");
    EXPECT_EQ(list[2].name, "bare");
    EXPECT_EQ(list[2].description, "bare");
}

TEST(Publish, MutedComesFromOutputAndWhileActiveFromOwnSink) {
    audio::Snapshot snap;
    snap.sinks = {sink(0, "speakers", "", false), sink(1, "orvalune", "Orvalune", true)};
    audio::Status off = audio::publish::make_status(snap, {.output = "speakers", .follow = "f"});
    EXPECT_EQ(off.state, 1);
    EXPECT_FALSE(off.muted);
    EXPECT_EQ(off.output_desc, "speakers");
    EXPECT_EQ(off.follow, "f");
    audio::Status on = audio::publish::make_status(snap, {.output = "speakers",
                                                          .no_device = true,
                                                          .active = true,
                                                          .select_output = true,
                                                          .follow = "f",
                                                          .snap_no_sink = true});
    EXPECT_TRUE(on.muted);
    EXPECT_TRUE(on.no_device);
    EXPECT_TRUE(on.select_output);
    EXPECT_TRUE(on.snap_no_sink);
    audio::Status gone = audio::publish::make_status(snap, {.output = "missing"});
    EXPECT_EQ(gone.output_desc, "");
    EXPECT_FALSE(gone.muted);
}

// One test for the ring: it is process-wide, so the order of the checks matters.
TEST(Tap, EmptyThenWrapsInTimeOrder) {
    static float l[9000], r[9000];
    float rate = 0;
    uint64_t serial = 99;
    EXPECT_FALSE(audio::tap(l, r, 16, &rate, &serial));
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(rate, 48000.0f);

    // 8192 + 100 frames with increasing values: the ring then holds 100..8291 oldest first.
    std::vector<float> frames;
    for (int i = 0; i < 8292; ++i) {
        frames.push_back(static_cast<float>(i));
        frames.push_back(-static_cast<float>(i));
    }
    audio::tap_ring::push(frames.data(), 5000);
    audio::tap_ring::push(frames.data() + 10000, 3292);
    audio::tap_ring::push(frames.data(), 0);
    ASSERT_TRUE(audio::tap(l, r, 9000, nullptr, &serial));
    EXPECT_EQ(serial, 3u);
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(l[i], static_cast<float>(i + 100)) << i;
        ASSERT_EQ(r[i], -static_cast<float>(i + 100)) << i;
    }
    ASSERT_TRUE(audio::tap(l, r, 3, nullptr, nullptr));
    EXPECT_EQ(l[0], 8289.0f);
    EXPECT_EQ(l[2], 8291.0f);

    float pl = 0, pr = 0;
    audio::take_peaks(&pl, &pr);
    EXPECT_EQ(pl, 8291.0f);
    EXPECT_EQ(pr, 8291.0f);
    audio::take_peaks(&pl, &pr);
    EXPECT_EQ(pl, 0.0f);
    EXPECT_EQ(pr, 0.0f);
}

TEST(TakeoverFight, FourWithinTwentySecondsGiveUp) {
    EXPECT_FALSE(audio::default_dev::takeover_fight());
    EXPECT_FALSE(audio::default_dev::takeover_fight());
    EXPECT_FALSE(audio::default_dev::takeover_fight());
    EXPECT_TRUE(audio::default_dev::takeover_fight());
    EXPECT_EQ(count_lines("Ein anderes Programm stellt das Standardgeraet staendig zurueck — "
                          "Orvalune gibt nach, der Nutzer waehlt die Senke selbst"),
              1);
}

// Only a default that the engine held and someone else changed is taken back in a fight.
TEST(TakeoverFight, OnlyADefaultTakenFromUsCounts) {
    using audio::default_dev::taken_from_us;
    audio::default_dev::released_default();
    EXPECT_FALSE(taken_from_us("speakers", "orvalune"));  // the engine's own first takeover
    audio::default_dev::holds_default("orvalune");
    EXPECT_TRUE(taken_from_us("speakers", "orvalune"));
    EXPECT_FALSE(taken_from_us("orvalune", "orvalune"));
    EXPECT_FALSE(taken_from_us("", "orvalune"));           // no answer is no change
    EXPECT_FALSE(taken_from_us("speakers", "pellavine"));  // the engine changes what it wants
    audio::default_dev::released_default();
    EXPECT_FALSE(taken_from_us("speakers", "orvalune"));  // after the hand-back
}

TEST(EngineWithoutServer, StopWithoutStartReturnsAtOnce) {
    audio::stop();
    audio::stop();
    EXPECT_EQ(audio::status().state, 0);
}

// No server: state 2 quickly, one warning however long it lasts; wishes still answer at once.
TEST(EngineWithoutServer, ReportsNoServerOnceAndAnswersAtOnce) {
    setenv("PULSE_SERVER", "unix:/nonexistent/orvalune-test/native", 1);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(audio::start(true));
    while (audio::status().state != 2 &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(audio::status().state, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));

    audio::set_mute(true);
    EXPECT_TRUE(audio::status().muted);
    audio::set_active(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // many failed attempts
    EXPECT_EQ(audio::status().state, 2);
    EXPECT_FALSE(audio::status().active);
    EXPECT_EQ(count_lines("Kein Tonserver erreichbar"), 1);
    // An exit handler on another thread may stop the engine while the main thread does. Both
    // must come back (detached, so that a hang fails here instead of stalling the run).
    static std::atomic<int> stopped{0};
    for (int i = 0; i < 2; ++i)
        std::thread([] {
            audio::stop();
            ++stopped;
        }).detach();
    for (int i = 0; i < 1000 && stopped < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stopped, 2) << "two concurrent stops did not both return";
    audio::stop();
}

}  // namespace
