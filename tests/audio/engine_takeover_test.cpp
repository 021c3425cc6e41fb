// Takeover, processing and hand-back on the real server, driven through the engine probe and
// measured on the fake devices' monitors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

// Compared character for character with the arguments the server lists for the engine's module,
// and also used to load a left-over sink by hand. The adjacent literals join into one string, so
// each piece but the last needs its trailing space.
const char* const kOwnArgs =
    "sink_name=orvalune rate=48000 channels=2 channel_map=front-left,front-right "
    "sink_properties='device.description=Orvalune monitor.channel-volumes=true "
    "device.icon_name=orvalune quorrel.chain=2'";

class EngineTakeover : public RigTest {};

// Source outputs as "source media.name app" lines.
std::vector<std::string> recordings() {
    std::vector<std::string> out;
    std::map<std::string, std::string> names;  // source index -> name
    std::istringstream short_list(rig::pactl({"list", "short", "sources"}).out);
    std::string line;
    while (std::getline(short_list, line)) {
        size_t tab = line.find('\t');
        size_t tab2 = line.find('\t', tab + 1);
        // Source outputs give their source by index only, hence this table: a line of 3, tab,
        // speakers.monitor, tab and more stores speakers.monitor under "3". A line without a tab
        // is skipped.
        if (tab != std::string::npos)
            names[line.substr(0, tab)] = line.substr(tab + 1, tab2 - tab - 1);
    }
    rig::RunResult r = rig::pactl({"list", "source-outputs"});
    std::string source, media, app;
    // The fields of one entry are spread over several lines, so it is complete only at the next
    // header or the end. Clearing keeps a field that an entry lacks from showing the value of the
    // entry before.
    auto flush = [&] {
        if (!source.empty()) out.push_back(names[source] + " " + media + " " + app);
        source.clear();
        media.clear();
        app.clear();
    };
    std::istringstream in(r.out);
    while (std::getline(in, line)) {
        if (line.rfind("Source Output #", 0) == 0) flush();
        // Returns the rest of the line after the key, without surrounding quotes: media.name =
        // "Spectrum" gives Spectrum, and an unquoted Source: 3 gives 3.
        auto val = [&](const char* key) {
            size_t p = line.find(key);
            if (p == std::string::npos) return std::string();
            std::string v = line.substr(p + std::string(key).size());
            if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
            return v;
        };
        if (line.find("\tSource: ") != std::string::npos) source = val("Source: ");
        if (line.find("media.name = ") != std::string::npos) media = val("media.name = ");
        if (line.find("application.name = ") != std::string::npos) app = val("application.name = ");
    }
    // No header follows the last entry, so it would be lost without this call.
    flush();
    return out;
}

// The tone measured directly on the speakers is the reference: the clean preset must keep its
// pitch and level, helium must raise the pitch, and quitting must bring back the server state
// recorded before the start.
TEST_F(EngineTakeover, TakesOverProcessesAndHandsBack) {
    rig::Tone before_tone;
    ASSERT_TRUE(before_tone.start(440.0, 0.25f, "", "rig before"));
    ASSERT_TRUE(rig::on_sink(before_tone.sink_input(), "speakers"));
    rig::Analysis direct = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& a) { return a.rms_db > -30; }, 5000, 1.0);
    ASSERT_NEAR(direct.hz, 440.0, 4.4);
    const probe::ServerState before = probe::server_state();

    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));
    int own_modules = 0;
    for (const rig::Module& m : rig::modules()) {
        // Picked by arguments, not by module name, so that an own sink loaded through another
        // module fails the name check below instead of being passed over.
        if (m.args.find("sink_name=orvalune") == std::string::npos) continue;
        ++own_modules;
        EXPECT_EQ(m.name, "module-null-sink");
        EXPECT_EQ(m.args, kOwnArgs);
    }
    EXPECT_EQ(own_modules, 1);
    EXPECT_TRUE(rig::on_sink(before_tone.sink_input(), "orvalune"));

    {
        // The block ends this tone's lifetime before the level is measured, since that level is
        // compared with the one of a single tone.
        rig::Tone after_tone;
        ASSERT_TRUE(after_tone.start(440.0, 0.25f, "speakers", "rig after"));
        EXPECT_TRUE(rig::on_sink(after_tone.sink_input(), "orvalune")) << p.log();
    }

    // Right after the streams were moved, PipeWire may drop a few blocks once; the sound must
    // then run clean for a whole second.
    rig::Analysis clean = rig::measure_until(
        "speakers.monitor",
        [&](const rig::Analysis& a) {
            return std::abs(a.rms_db - direct.rms_db) < 0.5 && a.dropouts == 0;
        },
        6000, 1.0);
    EXPECT_NEAR(clean.hz, 440.0, 4.4);
    EXPECT_NEAR(clean.rms_db, direct.rms_db, 0.5);
    // Whether the engine's own playback ran dry meanwhile.
    EXPECT_EQ(clean.dropouts, 0) << p.stats() << p.log();

    ASSERT_TRUE(p.send("preset helium"));
    // 659.26 Hz is 440 Hz times 2^(7/12), seven semitones up. The tolerance of 6.5 Hz is about one
    // percent, so the unprocessed tone cannot end the wait.
    rig::Analysis helium = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& a) { return std::abs(a.hz - 659.26) < 6.5; },
        6000, 1.0);
    EXPECT_NEAR(helium.hz, 659.26, 6.5);

    ASSERT_TRUE(p.quit());
    const probe::ServerState after = probe::server_state();
    EXPECT_EQ(after, before) << "before:\n"
                             << probe::describe(before) << "after:\n"
                             << probe::describe(after);
}

// A stream that starts while the effects run is moved over; a move the server acknowledged but
// never carried out is made again, without waiting for the next server event.
TEST_F(EngineTakeover, LostMoveOfANewStreamIsMadeAgain) {
    probe::Session p;
    ASSERT_TRUE(
        probe::start_preloaded(p, MOVE_LOSER, "ORVL_TEST_LOSE_MOVES", "1", {"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));

    // Started only once the takeover is complete, so it has to be moved as a new stream and not
    // along with those already playing.
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "speakers", "rig late"));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune", 5000)) << p.log();
    // Exactly one message is wanted: none would mean that no move was lost and the test had shown
    // nothing, more than one that the repeated move did not hold either.
    EXPECT_EQ(p.log_count("Verschieben von 1 Wiedergaben nicht ausgefuehrt — noch einmal"), 1)
        << p.log();

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "speakers");
}

TEST_F(EngineTakeover, EffectsOffHandsBackAndOnlyListens) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    const probe::ServerState before = probe::server_state();

    probe::Session p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));

    ASSERT_TRUE(p.send("off"));
    ASSERT_TRUE(p.wait_running(false, 5000));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "speakers"));
    // Polled, because the status may already say inactive while the sink is still listed.
    EXPECT_TRUE(rig::wait_until([] { return !rig::has_sink("orvalune"); }, 3000));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(p.last().get("output"), "speakers");
    // Declared outside the lambda so that the failure message can show the last list read.
    std::vector<std::string> rec;
    EXPECT_TRUE(rig::wait_until(
        [&] {
            rec = recordings();
            // With effects off exactly one recording may remain, and it must be on the device's
            // monitor, no longer on the own sink's.
            return rec.size() == 1 && rec[0] == "speakers.monitor Spectrum Orvalune";
        },
        3000))
        << (rec.empty() ? "no recording" : rec[0]);

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(probe::server_state(), before);
    EXPECT_TRUE(recordings().empty());
}

TEST_F(EngineTakeover, AdoptsLeftOverSinkAndRemovesItAtExit) {
    // Plays the part of an earlier run that ended without removing its sink; loaded before the
    // probe starts, with the arguments the engine itself uses.
    rig::RunResult load = rig::pactl({"load-module", "module-null-sink", kOwnArgs});
    ASSERT_EQ(load.status, 0);
    ASSERT_TRUE(rig::wait_until([] { return rig::has_sink("orvalune"); }, 2000));
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));

    probe::Session p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.wait_running(true, 10000));
    EXPECT_EQ(p.log_count("Virtuelle Senke vom letzten Lauf uebernommen"), 1);
    EXPECT_EQ(p.log_count("Virtuelle Senke geladen"), 0);
    // Counts by prefix, so a second sink under a suffixed name such as orvalune.2 would show up
    // too.
    int named = 0;
    for (const rig::Sink& s : rig::sinks())
        if (s.name.rfind("orvalune", 0) == 0) ++named;
    EXPECT_EQ(named, 1);
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "speakers");
    // The adopted module must be unloaded as well, although this run did not load it.
    for (const rig::Module& m : rig::modules())
        EXPECT_EQ(m.args.find("sink_name=orvalune"), std::string::npos) << m.args;
}

// The level is checked first because a pitch measured in near silence says nothing.
bool helium(const rig::Analysis& a) {
    return a.rms_db > -30 && std::abs(a.hz - 659.26) < 6.5;
}

// The newest seconds of what the recorder collected.
rig::Analysis tail(const rig::Recorder& rec, double seconds) {
    std::vector<float> s = rec.samples();
    // Samples are interleaved stereo, so half a second is kRate / 2 frames, or kRate values.
    // Doubling after the cast keeps the count even and the window starting on a left sample; the
    // minimum covers a recording that is still shorter.
    size_t keep = std::min(s.size(), static_cast<size_t>(seconds * rig::kRate) * 2);
    return rig::analyze(std::vector<float>(s.end() - static_cast<std::ptrdiff_t>(keep), s.end()),
                        0);
}

// The longest silence on the speakers from the tone playing there directly, through take(),
// until it is heard there processed.
void silence_across_takeover(rig::Recorder& rec, probe::Session& p, const rig::Tone& tone,
                             const std::function<bool()>& take, double* gap_ms) {
    // The direct tone must be heard before anything is measured, or silence from before the
    // takeover would count as its gap.
    ASSERT_TRUE(rig::wait_until(
        [&] {
            rig::Analysis a = tail(rec, 0.3);
            return a.rms_db > -30 && std::abs(a.hz - 440.0) < 10.0;
        },
        5000, 50));
    // Drops what was recorded so far, then collects 0.3 s of fresh direct sound, so that the gap
    // searched for has sound in front of it.
    rec.clear();
    ASSERT_TRUE(rec.wait_for(0.3, 3000));
    ASSERT_TRUE(take());
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000));
    ASSERT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));
    // The recording must also end in processed sound before it is searched, so that a silence
    // still going on is measured in full.
    ASSERT_TRUE(rig::wait_until([&] { return helium(tail(rec, 0.5)); }, 8000, 100));
    *gap_ms = rig::analyze(rec.samples(), 0).longest_gap_ms;
}

// Every takeover loads a fresh sink, also when the effects come back on; the user's sound must
// not stop for longer than a moment meanwhile.
TEST_F(EngineTakeover, NoSilenceWhileTakingOver) {
    // A sink's whole first render block (2 s on an idle PulseAudio null sink) would be far above;
    // two starved cores stay below.
    constexpr double kMaxGapMs = 300.0;
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    ASSERT_TRUE(rig::on_sink(tone.sink_input(), "speakers"));
    rig::Recorder rec;
    ASSERT_TRUE(rec.start("speakers.monitor"));
    probe::Session p;

    double gap_ms = -1.0;
    {
        SCOPED_TRACE("start");
        silence_across_takeover(
            rec, p, tone,
            [&] {
                return p.start({"--preset", "helium"});
            },
            &gap_ms);
        // A failed ASSERT in the helper returns from the helper only. Without this check the test
        // would go on with gap_ms still at -1 or at the value of the round before, which could
        // pass the bound.
        if (HasFatalFailure()) return;
        EXPECT_LE(gap_ms, kMaxGapMs);
    }
    ASSERT_TRUE(p.send("off"));
    ASSERT_TRUE(p.wait_running(false, 10000));
    // The second round begins by waiting for the unprocessed 440 Hz on the speakers, so the tone
    // must be back there first.
    ASSERT_TRUE(rig::on_sink(tone.sink_input(), "speakers"));
    {
        SCOPED_TRACE("effects on again");
        silence_across_takeover(
            rec, p, tone, [&] { return p.send("on"); }, &gap_ms);
        if (HasFatalFailure()) return;
        EXPECT_LE(gap_ms, kMaxGapMs);
    }
    ASSERT_TRUE(p.quit());
}

}  // namespace
