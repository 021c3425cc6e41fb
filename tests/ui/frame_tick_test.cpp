// The frame tick: oscilloscope trigger and gain, meters, glides, the engine status, the delayed
// save and the diagnostic opening. The engine is not started: it reports an empty status and
// the tests feed its tap directly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "fx/params.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "support/paths.h"
#include "tests/audio/engine_state.h"
#include "ui/internal/frame_steps.h"
#include "ui/internal/input.h"
#include "ui/internal/panels.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace {

constexpr int kN = ui::kScopeFrames;
constexpr double kPi = 3.14159265358979323846;

// Sets by hand the ui globals that the frame steps work on, since these outlive a single test.
// Time is simulated: now_ starts at 1,000,000 ms and moves through tick(), so holds and delays of
// seconds can be checked to the millisecond without waiting.
class FrameTick : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/orvl-frame-tick-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Must happen before any step that may save, so that the settings are written to the
        // temporary directory and not to the user's own.
        paths::set_config_dir_for_selftest(dir_);
        s_ = Settings{};
        ui::S = &s_;
        ui::L = ui::Layout{};  // no layout: the diagnostic opening stays asleep
        ui::g_glide = ui::Glide{};
        ui::g_save = ui::SaveDialog{};
        ui::g_popup = ui::Popup{};
        ui::g_settings_open = false;
        ui::g_save_at = 0;
        ui::g_scope_gain = 1;
        ui::g_scope_start = kN - ui::kScopeWindow;
        ui::g_scope_live = false;
        ui::g_meter_l = ui::g_meter_r = analyzer::PeakMeter{};
        for (auto& m : ui::g_strip_meter) m = analyzer::PeakMeter{};
        ui::g_lim_seen = audio::limiter_blocks();
        ui::g_lim_until = 0;
        ui::g_lim_lit = false;
        // The engine's status and the ui's copy start out equal, so the first tick finds no change
        // to report.
        set_engine_status(audio::Status{});
        ui::g_status = audio::Status{};
        now_ = 1'000'000;
        // Without this the first tick would measure its step from a time left by an earlier test,
        // and meters and gain would jump.
        ui::g_last_frame = now_;
        left_.assign(kN, 0.0f);
        right_.assign(kN, 0.0f);
    }
    void TearDown() override {
        // s_ is a member of the test and goes away with it, so the global pointer must not outlive
        // it.
        ui::S = nullptr;
        set_engine_status(audio::Status{});
        paths::set_config_dir_for_selftest("");
        // With an error code remove_all reports failure quietly instead of throwing in the middle
        // of the clean-up.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static void set_engine_status(const audio::Status& st) { engine_state::set_status(st); }
    static fx::Params engine_params() { return engine_state::params(); }
    // Moves the clock by one frame, 16 ms unless told otherwise, and passes on the answer of
    // frame_tick: true while something on screen is still moving.
    bool tick(std::uint64_t step_ms = 16) {
        now_ += step_ms;
        return ui::frame_tick(now_);
    }
    // A sine of freq Hz at 48 kHz; the sample of index i is at time (i + shift) / 48000.
    void tone(float amp, double freq, double phase, int shift, std::vector<float>& out) {
        for (int i = 0; i < kN; ++i)
            out[i] =
                amp * static_cast<float>(std::sin(2 * kPi * freq * (i + shift) / 48000 + phase));
    }

    Settings s_;
    std::string dir_;
    std::uint64_t now_ = 0;
    std::vector<float> left_, right_;
};

// Builds the signal the scope should trigger on for s_.channel: 1 is left, 2 is right, anything
// else the average of both.
float mono(const std::vector<float>& l, const std::vector<float>& r, int channel, int i) {
    return channel == 1 ? l[i] : channel == 2 ? r[i] : 0.5f * (l[i] + r[i]);
}

TEST_F(FrameTick, ToneTriggersOnTheNewestRisingZeroCrossing) {
    for (int channel = 0; channel < 3; ++channel) {
        s_.channel = channel;
        for (double phase : {0.0, 0.4, 2.9, 5.5}) {
            // The other channel runs in opposite phase, so the wrong choice fails.
            tone(0.5f, 1000, phase, 0, left_);
            // For channel 0 both sides are equal, because opposite ones would cancel to silence in
            // the average.
            tone(channel == 0 ? 0.5f : -0.5f, 1000, phase, 0, right_);
            if (channel == 2) left_.swap(right_);
            ui::scope_step(left_.data(), right_.data(), 0.016f);
            const int start = ui::g_scope_start;
            // The trigger is sought over 2400 positions that end 1200 frames before the newest
            // one, so that frames remain to the right of it for the picture. The lower bound also
            // keeps start - 1 a valid index below.
            ASSERT_GE(start, kN - 1200 - 2399);
            ASSERT_LE(start, kN - 1200);
            EXPECT_LE(mono(left_, right_, channel, start - 1), 0.0f);
            EXPECT_GT(mono(left_, right_, channel, start), 0.0f);
            // Newest: no later rising crossing inside the search range, and within one period.
            for (int i = start + 1; i <= kN - 1200; ++i)
                EXPECT_FALSE(mono(left_, right_, channel, i - 1) <= 0 &&
                             mono(left_, right_, channel, i) > 0)
                    << "channel " << channel << " phase " << phase << " crossing at " << i;
            // A 1000 Hz tone at 48 kHz repeats every 48 samples, so the newest crossing can't lie
            // further back than that.
            EXPECT_GT(start, kN - 1200 - 48);

            // 100 more frames arrived: the window shows the same phase.
            std::vector<float> l2(kN), r2(kN);
            tone(0.5f, 1000, phase, 100, l2);
            tone(channel == 0 ? 0.5f : -0.5f, 1000, phase, 100, r2);
            if (channel == 2) l2.swap(r2);
            ui::scope_step(l2.data(), r2.data(), 0.016f);
            // A shift of 100 frames is two periods and 4 samples, so the trigger has to move for
            // the wave to appear still. One whole period is compared from each start.
            for (int j = 0; j < 48; ++j)
                ASSERT_NEAR(mono(l2, r2, channel, ui::g_scope_start + j),
                            mono(left_, right_, channel, start + j), 1e-4);
        }
    }
    EXPECT_TRUE(ui::g_scope_live);
}

TEST_F(FrameTick, SilenceHasNoTriggerAndTheGainClimbsSmoothly) {
    // A value other than the resting position, so that the step is seen to put it back there.
    ui::g_scope_start = 5000;
    ui::scope_step(left_.data(), right_.data(), 0.1f);
    EXPECT_EQ(ui::g_scope_start, 6992);
    EXPECT_FALSE(ui::g_scope_live);
    // The gain rises by half the elapsed time as a share of the distance to 4: 0.1 s closes 5 % of
    // the distance 3, which gives 1.15.
    EXPECT_NEAR(ui::g_scope_gain, 1 + 3 * 0.05f, 1e-5);

    ui::scope_step(left_.data(), right_.data(), 0.0f);
    EXPECT_NEAR(ui::g_scope_gain, 1.15f, 1e-5) << "no time passed";
    float last = ui::g_scope_gain;
    for (int i = 0; i < 400; ++i) {
        ui::scope_step(left_.data(), right_.data(), 0.016f);
        ASSERT_GT(ui::g_scope_gain, last);
        ASSERT_LE(ui::g_scope_gain, 4.0f);
        last = ui::g_scope_gain;
    }
    // Each 16 ms step leaves 1 - 0.5 * 0.016 = 0.992 of the distance. After 400 steps about 4 % of
    // 2.85 remains, so the gain is near 3.89 and still below its limit.
    EXPECT_NEAR(4 - ui::g_scope_gain, (4 - 1.15) * std::pow(1 - 0.5 * 0.016, 400), 1e-3);

    // Signals older than the last 4800 frames do not count.
    for (int i = 0; i < kN - 4800; ++i) left_[i] = 0.9f;
    ui::scope_step(left_.data(), right_.data(), 0.016f);
    EXPECT_FALSE(ui::g_scope_live);
    EXPECT_EQ(ui::g_scope_start, 6992);
}

TEST_F(FrameTick, LoudAfterQuietHalvesTheGainDistance) {
    ui::g_scope_gain = 4;
    tone(0.85f, 1000, 0.3, 0, left_);  // peak 0.85: target gain 1
    right_ = left_;
    // Downwards each step halves the distance to 1, so 3 becomes 1.5, 0.75 and 0.375. That is much
    // faster than the climb, which closes only 0.8 % in a frame of this length.
    const float expected[] = {2.5f, 1.75f, 1.375f};
    for (float e : expected) {
        ui::scope_step(left_.data(), right_.data(), 0.016f);
        EXPECT_NEAR(ui::g_scope_gain, e, 5e-3);
    }
    // A quiet tone: at most four times.
    tone(0.01f, 1000, 0.3, 0, left_);
    right_ = left_;
    // Steps of 0.2 s close a tenth of the distance each. A hundred of them leave next to nothing,
    // so the gain has reached its limit of 4 although the tone is quiet enough to ask for more.
    for (int i = 0; i < 100; ++i) ui::scope_step(left_.data(), right_.data(), 0.2f);
    EXPECT_NEAR(ui::g_scope_gain, 4.0f, 1e-3);
}

TEST_F(FrameTick, NewSoundFromTheTapMovesMetersAndScope) {
    // The tap takes left and right interleaved, hence two values per frame. The right side has a
    // quarter of the level, so swapped channels would show in the meters.
    std::vector<float> frames(2 * kN);
    for (int i = 0; i < kN; ++i) {
        frames[2 * i] = 0.5f * static_cast<float>(std::sin(2 * kPi * 1000 * i / 48000));
        frames[2 * i + 1] = 0.25f * frames[2 * i];
    }
    engine_state::push_scope(frames.data(), kN);
    EXPECT_TRUE(tick());
    EXPECT_TRUE(ui::g_scope_live);
    EXPECT_NEAR(ui::g_meter_l.value, analyzer::to_db(0.5f), 0.1);
    EXPECT_NEAR(ui::g_meter_r.value, analyzer::to_db(0.125f), 0.1);
    // The last frame pushed must be the last in the ui's copy: the newest sound sits at the end,
    // as the trigger search expects.
    EXPECT_FLOAT_EQ(ui::g_scope_l[kN - 1], frames[2 * kN - 2]);
    EXPECT_GE(ui::g_scope_start, kN - 1200 - 48);

    // Silence arrives: no longer live.
    std::fill(frames.begin(), frames.end(), 0.0f);
    engine_state::push_scope(frames.data(), kN);
    tick();
    EXPECT_FALSE(ui::g_scope_live);
}

TEST_F(FrameTick, NothingMovesOnceTheMeterHoldsHaveFallen) {
    // Gives two meters a peak with no sound behind it, so that only the hold and the fall keep the
    // ticks busy.
    ui::g_meter_l.update(-10, 0.016f);
    ui::g_strip_meter[5].update(-20, 0.016f);
    ASSERT_TRUE(tick());
    std::uint64_t elapsed = 0;
    while (tick()) {
        elapsed += 16;
        // Ends the loop with a failure if something never comes to rest.
        ASSERT_LT(elapsed, 8000u) << "still moving";
    }
    // 1.2 s hold, then 15 dB per second from -10 down to -66.
    EXPECT_GT(elapsed, 4700u);
    // The left meter decides the time: 1.2 s hold plus 56 dB at 15 dB per second is about 4.9 s.
    // The strip meter has 46 dB to fall and rests after about 4.3 s.
    EXPECT_EQ(ui::g_meter_l.peak, -66.0f);
    EXPECT_EQ(ui::g_strip_meter[5].peak, -66.0f);
    EXPECT_FALSE(ui::g_scope_live);
    EXPECT_FALSE(tick());
}

TEST_F(FrameTick, GlideTimingsOvershootAndRanges) {
    fx::Params from = s_.params, to = s_.params;
    for (int i = 0; i < fx::kModuleCount; ++i) {
        from.modules[i].on = false;
        to.modules[i].on = i % 2 == 0;
        from.modules[i].mix = 0.1f;
        to.modules[i].mix = 1.0f;  // the overshoot would leave the range
        from.modules[i].knob[0] = 0.2f;
        to.modules[i].knob[0] = 0.6f;
        from.modules[i].knob[1] = 0.9f;
        to.modules[i].knob[1] = 0.0f;
    }
    from.output_db = -20;
    to.output_db = 6;
    from.width = 0.5f;
    to.width = 1.5f;
    from.amount = 0.3f;
    to.amount = 0.8f;
    s_.params = from;
    ui::glide_to(to);
    for (int i = 0; i < fx::kModuleCount; ++i)
        EXPECT_EQ(s_.params.modules[i].on, to.modules[i].on) << "switches at once";
    const std::uint64_t t0 = 500'000;
    // Replaces the start taken from the real clock with a fixed one, so that each moment below is
    // an exact distance from it.
    ui::g_glide.start = t0;

    float knob_max = 0;
    bool overshoot = false;
    // Walks through the whole glide in 2 ms steps and checks the ranges at each. The targets 1.0
    // for mix and 0.0 for the second knob lie on the edge, where an overshoot has to be held back.
    for (std::uint64_t t = 0; t < 832; t += 2) {
        ASSERT_TRUE(ui::glide_step(t0 + t)) << t;
        const fx::Params& p = s_.params;
        for (const fx::Module& m : p.modules) {
            ASSERT_TRUE(m.mix >= 0 && m.mix <= 1 && m.knob[0] >= 0 && m.knob[0] <= 1 &&
                        m.knob[1] >= 0 && m.knob[1] <= 1);
            knob_max = std::max(knob_max, m.knob[0]);
        }
        ASSERT_TRUE(p.output_db >= -30 && p.output_db <= 6);
        ASSERT_TRUE(p.width >= 0 && p.width <= 2);
        // Width has room beyond its target, so here the overshoot must be visible. Without it the
        // range checks would prove nothing.
        overshoot = overshoot || p.width > 1.5f;
    }
    EXPECT_GT(knob_max, 0.6f) << "passes the target before settling";
    EXPECT_TRUE(overshoot);

    struct Mark {
        std::uint64_t t;
        int module;  // 8: the output values
        bool there;
    };
    // Each module's glide lasts 560 ms and begins 34 ms after the one before: module 0 arrives at
    // 560, module 7 at 560 + 7 * 34 = 798, and the output values at 560 + 8 * 34 = 832.
    const Mark marks[] = {{559, 0, false}, {560, 0, true}, {560, 1, false},
                          {797, 7, false}, {798, 7, true}, {831, 8, false}};
    for (const Mark& m : marks) {
        // The times go back to 559 after the loop above has reached 830. This works because a step
        // computes its values from the time since the start, not from the step before.
        ui::glide_step(t0 + m.t);
        const fx::Params& p = s_.params;
        const bool there = m.module < 8
                               ? p.modules[m.module].knob[0] == to.modules[m.module].knob[0]
                               : p.amount == to.amount;
        EXPECT_EQ(there, m.there) << "module " << m.module << " at +" << m.t << " ms";
    }
    EXPECT_TRUE(ui::g_glide.running);
    EXPECT_FALSE(ui::glide_step(t0 + 832));
    EXPECT_FALSE(ui::g_glide.running);
    EXPECT_TRUE(fx::same(s_.params, to));
    EXPECT_FLOAT_EQ(s_.params.width, 1.5f);
    // The end of the glide counts as the change, and the save is due 1200 ms after it.
    EXPECT_EQ(ui::g_save_at, t0 + 832 + 1200);
    EXPECT_FLOAT_EQ(engine_params().modules[3].knob[1], 0.0f);
}

TEST_F(FrameTick, PersistFinishesAGlideAndTheEngineGetsTheTarget) {
    fx::Params to = s_.params;
    to.modules[2].mix = 0.05f;
    to.output_db = -7;
    ui::glide_to(to);
    // Stops 100 ms into the glide, when the values are still on their way and differ from the
    // target.
    ui::glide_step(ui::g_glide.start + 100);
    ASSERT_TRUE(ui::g_glide.running);
    // Saving has to finish the glide first. Otherwise the file and the engine would get an
    // in-between value that the user never chose.
    ui::persist();
    EXPECT_FALSE(ui::g_glide.running);
    EXPECT_FLOAT_EQ(s_.params.modules[2].mix, 0.05f);
    EXPECT_FLOAT_EQ(engine_params().modules[2].mix, 0.05f);
    EXPECT_FLOAT_EQ(engine_params().output_db, -7.0f);
    EXPECT_FLOAT_EQ(settings::load().params.output_db, -7.0f);
}

TEST_F(FrameTick, RepeatedChangesWriteTheSettingsOnce) {
    const std::string file = settings::file_path();
    std::uint64_t before_last = 0;
    for (int i = 1; i <= 5; ++i) {
        s_.params.modules[7].knob[0] = 0.1f * static_cast<float>(i);
        // apply_params takes the real time, so the test can only fence the due time in: this
        // reading from before the last call gives the lower bound, and one from after it the
        // upper.
        before_last = platform::ticks_ms();
        ui::apply_params();
    }
    const std::uint64_t due = ui::g_save_at;
    EXPECT_GE(due, before_last + 1200);
    EXPECT_LE(due, platform::ticks_ms() + 1200);

    // Moves the frame clock over to the real time scale that the due time is on.
    ui::g_last_frame = due - 1000;
    ui::frame_tick(due - 500);
    ui::frame_tick(due - 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    ui::frame_tick(due);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ui::g_save_at, 0u);
    // The last of the five values, 0.1 * 5, is the one in the file.
    EXPECT_FLOAT_EQ(settings::load().params.modules[7].knob[0], 0.5f);

    // With the file gone, a second write would make it appear again. The ticks that follow run for
    // four seconds, well beyond the delay of 1200 ms.
    std::filesystem::remove(file);
    for (std::uint64_t t = due + 16; t < due + 4000; t += 16) ui::frame_tick(t);
    EXPECT_FALSE(std::filesystem::exists(file)) << "written a second time";
}

TEST_F(FrameTick, EngineStatusMarksDirtyAndKeepsTheFollowedDevice) {
    audio::Status st;
    st.follow = "alsa_output.pci.analog-stereo";
    set_engine_status(st);
    ui::g_dirty = false;
    tick();
    EXPECT_FALSE(ui::g_dirty) << "the followed device is not shown";
    EXPECT_EQ(s_.last_default, st.follow);
    EXPECT_EQ(ui::g_save_at, now_ + 1200);
    EXPECT_EQ(engine_state::restore_hint(), st.follow);
    // Clears the pending save, so that a new one would show that the unchanged device was taken
    // for a change.
    ui::g_save_at = 0;
    tick();
    EXPECT_EQ(ui::g_save_at, 0u) << "same device, nothing to keep";

    // Tries one changed field at a time and tells whether it asks for a redraw. It then goes back
    // to st and ticks again, so the next change is measured against the same status and not
    // against this one.
    const auto shown = [&](void (*change)(audio::Status&)) {
        audio::Status next = st;
        change(next);
        set_engine_status(next);
        ui::g_dirty = false;
        tick();
        // Read before the way back, because that tick is a change too and may set the flag again.
        const bool dirty = ui::g_dirty;
        set_engine_status(st);
        tick();
        return dirty;
    };
    EXPECT_TRUE(shown([](audio::Status& s) { s.state = 1; }));
    EXPECT_TRUE(shown([](audio::Status& s) { s.output_desc = "Speakers"; }));
    EXPECT_TRUE(shown([](audio::Status& s) { s.no_device = true; }));
    EXPECT_TRUE(shown([](audio::Status& s) { s.muted = true; }));
    EXPECT_TRUE(shown([](audio::Status& s) { s.snap_no_sink = true; }));
    EXPECT_TRUE(shown([](audio::Status& s) { s.permission_needed = true; }));
    // The internal sink name is not on screen, unlike its description, so a new name alone must
    // not cause a redraw.
    EXPECT_FALSE(shown([](audio::Status& s) { s.output = "sink.name"; }));
}

TEST_F(FrameTick, AllOffStateDropsWhenTheUserMovesOnAndTheCaretBlinks) {
    s_.off_saved = true;
    s_.preset = "b:preset_clean";
    for (auto& m : s_.params.modules) m.on = false;
    tick();
    EXPECT_TRUE(s_.off_saved);
    // One module switched on is enough to end the all-off state, and the change is saved after the
    // usual delay.
    s_.params.modules[4].on = true;
    tick();
    EXPECT_FALSE(s_.off_saved);
    EXPECT_EQ(ui::g_save_at, now_ + 1200);

    // The modules are off again, so this time only the other preset can be what drops the state.
    s_.params.modules[4].on = false;
    s_.off_saved = true;
    s_.preset = "b:preset_studio";
    tick();
    EXPECT_FALSE(s_.off_saved);

    ui::g_save.open = true;
    const bool expected[] = {true, true, false, false, true};
    // The caret is on while the time divided by 530 is even: 10 is on, 11 off, 12 on. The first
    // and last millisecond of the phases are probed.
    const std::uint64_t at[] = {530 * 10, 530 * 11 - 1, 530 * 11, 530 * 12 - 1, 530 * 12};
    for (int i = 0; i < 5; ++i) {
        ui::frame_tick(at[i]);
        EXPECT_EQ(ui::g_caret_on, expected[i]) << at[i];
    }
}

// The opening happens once per process, so it runs in a child of its own; the exit code names
// the first step that went wrong.
TEST_F(FrameTick, DiagnosticOpeningOfTheLanguageMenu) {
    const auto run = [this] {
        setenv("ORVL_TEST_OPEN", "languages", 1);
        s_.compact = false;
        tick();
        if (ui::g_settings_open) std::_Exit(1);  // must wait for the layout
        // A preset box with a size is what the opening waits for as a sign that the window has
        // been laid out.
        ui::L.preset = {300, 16, 240, 38};
        tick();
        // The settings panel opens first. The menu has to wait for a later tick, since it needs
        // the place of the language box inside that panel.
        if (!ui::g_settings_open || ui::g_popup.open) std::_Exit(2);
        tick();
        if (ui::g_popup.open) std::_Exit(3);  // the panel has not been laid out yet
        ui::L.set_language = {500, 300, 200, 34};
        tick();
        if (!ui::g_popup.open) std::_Exit(4);
        ui::close_popup();
        tick();
        if (ui::g_popup.open) std::_Exit(5);  // opens once
        // _Exit skips destructors and TearDown, so the child leaves the temporary directory for
        // the parent to remove.
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
