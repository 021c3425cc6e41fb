// The takeover's decisions over a snapshot, without a server.
#include "audio/internal/takeover_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using audio::InputEntry;
using audio::SinkEntry;
using audio::Snapshot;

constexpr uint32_t kSelf = 7;

// speakers 0, usb 1, orvalune 2, durmasko 3; plus the equalizer's sink 4 when asked.
Snapshot server(bool equalizer, const std::string& eq_name = "pellavine") {
    Snapshot s;
    for (const char* name : {"speakers", "usb", "orvalune", "durmasko"}) {
        SinkEntry e;
        e.index = static_cast<uint32_t>(s.sinks.size());
        e.name = name;
        s.sinks.push_back(e);
    }
    if (equalizer) {
        SinkEntry e;
        e.index = 4;
        e.name = eq_name;
        s.sinks.push_back(e);
    }
    return s;
}

InputEntry input(uint32_t index, uint32_t sink, uint32_t client, bool is_eq = false) {
    InputEntry in;
    in.index = index;
    in.sink = sink;
    in.client = client;
    in.is_eq = is_eq;
    return in;
}

TEST(TakeoverPlan, Route) {
    struct Case {
        const char* what;
        bool equalizer;
        bool eq_feeds;
        std::string want;
        std::string target;
        bool no_device;
    };
    const Case cases[] = {
        {"follows without a choice", false, false, "", "speakers", false},
        {"the user's device", false, false, "usb", "usb", false},
        {"a missing choice falls back", false, false, "hdmi", "speakers", true},
        {"the own sink is no choice", false, false, "orvalune", "speakers", true},
        {"a compressor is a device", false, false, "durmasko", "durmasko", false},
        {"an equalizer behind us gets the sound", true, false, "", "pellavine", false},
        {"an equalizer's sink is no choice", true, false, "pellavine", "speakers", true},
        {"a choice goes past the equalizer", true, false, "usb", "usb", false},
        {"an equalizer in front of us does not", true, true, "", "speakers", false},
    };
    for (const Case& c : cases) {
        Snapshot s = server(c.equalizer);
        if (c.eq_feeds) s.inputs.push_back(input(9, 2, 30, true));
        audio::takeover_plan::Route r = audio::takeover_plan::route(s, c.want, "speakers");
        EXPECT_EQ(r.target, c.target) << c.what;
        EXPECT_EQ(r.no_device, c.no_device) << c.what;
        EXPECT_EQ(r.eq_feeds, c.eq_feeds) << c.what;
    }
}

TEST(TakeoverPlan, WantedDefaultStaysBehindAnOlderEqualizerInFront) {
    Snapshot s = server(true, "vellorn");
    EXPECT_EQ(audio::takeover_plan::wanted_default(s, false), "orvalune");
    EXPECT_EQ(audio::takeover_plan::wanted_default(s, true), "vellorn");
    EXPECT_EQ(audio::takeover_plan::wanted_default(server(false), true), "orvalune");
}

TEST(TakeoverPlan, GathersOtherApplicationsFromTargetDefaultAndOwnSink) {
    Snapshot s = server(true);
    s.default_sink = "usb";
    s.inputs = {
        input(10, 0, 20),        // on the target: gathered
        input(11, 1, 21),        // on the default: gathered
        input(12, 3, 22),        // on the compressor, neither: stays
        input(13, 0, kSelf),     // the engine's own playback: stays
        input(14, 0, 23, true),  // the equalizer's stream: stays
        input(15, 2, 24),        // already on the own sink: stays
    };
    EXPECT_EQ(audio::takeover_plan::gather(s, "orvalune", "speakers", kSelf),
              (std::vector<uint32_t>{10, 11}));
    // Into the equalizer's sink, what plays into ours is gathered too.
    EXPECT_EQ(audio::takeover_plan::gather(s, "pellavine", "speakers", kSelf),
              (std::vector<uint32_t>{10, 11, 15}));
    // Nothing moves towards a sink that is not there.
    EXPECT_TRUE(
        audio::takeover_plan::gather(server(false), "pellavine", "speakers", kSelf).empty());
}

}  // namespace
