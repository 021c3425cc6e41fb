// A storm of random input over the whole window: moves, presses, drags, double clicks, wheel
// notches and keys. The program survives it, every stored value stays in its range and the sound
// still flows.
#include <signal.h>

#include <random>
#include <sstream>

#include "fx/params.h"
#include "tests/window/hand.h"
#include "tests/window/window_fixture.h"

namespace {

constexpr int kEvents = 10000;
// A batch is closed by count but never cuts a gesture short: the limit is tested only before the
// next gesture is added. The longest one, a drag with five moves, counts 8, so a batch that stands
// at 249 can end at 257, and the total can pass kEvents in the same way.
constexpr int kBatch = 250;

struct Box {
    float x, y, w, h;
    // The box is widened by 3 units on each side, with the right and bottom edges excluded. A box
    // with y 16 and h 38 therefore holds y from 13 up to, but not including, 57.
    bool holds(float px, float py) const {
        return px >= x - 3 && px < x + w + 3 && py >= y - 3 && py < y + h + 3;
    }
};

// What the stored parameter lines hold, as written: each value in its range.
struct RangeReport {
    // Counts the parameter lines found, also those with a wrong number of fields, so that an empty
    // `bad` can be told from a text in which nothing was checked.
    int lines = 0;
    std::string bad;
};
// Splits the text into key=value lines, picks the parameter lines by key and collects every
// violation instead of stopping at the first, so one failed run shows them all. Lines without '='
// and other keys are passed over.
RangeReport check_ranges(const std::string& text) {
    RangeReport r;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Accepts "up" followed by digits alone: "up12" counts, while "up" and "upper" do not.
        const bool user = key.size() > 2 && key.rfind("up", 0) == 0 &&
                          key.find_first_not_of("0123456789", 2) == std::string::npos;
        if (key != "params" && key != "off_params" && !user) continue;
        std::vector<double> v;
        std::istringstream fields(line.substr(eq + 1));
        std::string f;
        while (std::getline(fields, f, ',')) v.push_back(std::strtod(f.c_str(), nullptr));
        ++r.lines;
        // Eight modules of four numbers fill 0 to 31 and four global values follow at 32 to 35. A
        // line of another length is reported and left there, because the checks below index
        // without testing the size.
        if (v.size() != 36) {
            r.bad += key + ": " + std::to_string(v.size()) + " numbers\n";
            continue;
        }
        auto within = [&](int i, double lo, double hi, const char* what) {
            // Written as a negated "inside" test so that a NaN is reported too; it would slip
            // through `v < lo || v > hi`.
            if (!(v[i] >= lo && v[i] <= hi))
                r.bad += key + " " + what + " [" + std::to_string(i) +
                         "] = " + std::to_string(v[i]) + "\n";
        };
        for (int m = 0; m < 8; ++m) {
            within(4 * m, 0, 1, "on");
            for (int k = 1; k < 4; ++k) within(4 * m + k, 0, 1, "mix/knob");
        }
        within(32, -30, 6, "output_db");
        within(33, 0, 2, "width");
        within(34, 0, 1, "amount");
        within(35, 0, 1, "limiter");
    }
    return r;
}

class HandStorm : public WindowTest {};

TEST_F(HandStorm, TenThousandRandomEventsLeaveEverythingInRangeAndTheSoundFlowing) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "dreamy"})) << run.app.log();
    const hand::Full f;
    const hand::Hand h(run.id);
    // Read before the storm, while stereo is still the selected channel; the mute box below is
    // placed relative to it.
    int stereo_x = 0, stereo_end = 0;
    ASSERT_TRUE(hand::selected_channel(run.app.shot(), &stereo_x, &stereo_end));

    // Presses stay off what leaves the scene the test watches: the view switches, the settings
    // panel, mute and the device menu (whose rows send the sound elsewhere).
    const std::vector<Box> off_limits = {
        {f.W - 110, 16, 42, 38},                          // compact view
        {f.W - 60, 16, 42, 38},                           // settings panel
        {f.W / 2 - 34, 241, 68, 16},                      // collapse
        {static_cast<float>(stereo_x) - 42, 80, 34, 24},  // mute
        {0, f.H - 56, f.W, 56},                           // device menu and status note
    };
    // A fixed seed repeats the same sequence with the same standard library, so a failing batch
    // can be run again.
    const unsigned seed = 20261219;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    // Draws points until one is allowed. Only presses are restricted: plain moves and wheel
    // notches may land in the boxes as well.
    auto spot = [&](bool pressing) {
        for (;;) {
            const float x = uniform(2, f.W - 2), y = uniform(2, f.H - 2);
            bool ok = true;
            for (const Box& b : off_limits) ok = ok && !(pressing && b.holds(x, y));
            if (ok) return std::pair{x, y};
        }
    };
    const char* const keys[] = {"Escape", "Return", "BackSpace", "KP_Enter", "a", "space"};

    // The key events name no window, so they reach this one only while it has the focus.
    ASSERT_TRUE(h.focus());
    int sent = 0, batches = 0;
    while (sent < kEvents) {
        std::vector<std::string> a;
        int n = 0;
        while (n < kBatch && sent + n < kEvents) {
            const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
            if (kind < 45) {
                const auto [x, y] = spot(false);
                a = hand::Hand::cat(a, h.move_args(x, y));
                n += 1;
            } else if (kind < 65) {
                // A drag: down, a few moves anywhere, up.
                const auto [x, y] = spot(true);
                a = hand::Hand::cat(a, h.move_args(x, y));
                a = hand::Hand::cat(a, {"mousedown", "1"});
                const int moves = std::uniform_int_distribution<int>(1, 5)(rng);
                for (int k = 0; k < moves; ++k) {
                    // Each move is offset from the press point, not from the previous move, and
                    // clamped to stay inside the window. Only the press avoids the boxes; the drag
                    // may cross them or end there.
                    const float ny = std::clamp(y + uniform(-220, 220), 1.0f, f.H - 1);
                    a = hand::Hand::cat(
                        a, h.move_args(std::clamp(x + uniform(-20, 20), 1.0f, f.W - 1), ny));
                }
                a = hand::Hand::cat(a, {"mouseup", "1"});
                n += 3 + moves;
            } else if (kind < 75) {
                const auto [x, y] = spot(true);
                a = hand::Hand::cat(a, h.move_args(x, y));
                a = hand::Hand::cat(a, {"mousedown", "1", "mouseup", "1"});
                n += 3;
            } else if (kind < 80) {
                const auto [x, y] = spot(true);
                a = hand::Hand::cat(a, h.move_args(x, y));
                a = hand::Hand::cat(
                    a, {"mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"});
                n += 5;
            } else if (kind < 95) {
                const auto [x, y] = spot(false);
                const int notches = std::uniform_int_distribution<int>(1, 4)(rng);
                a = hand::Hand::cat(a, h.move_args(x, y));
                for (int k = 0; k < notches; ++k) {
                    // Buttons 4 and 5 are wheel up and down in X11; the parity of `kind`, here 80
                    // to 94, picks one direction for the whole gesture.
                    const char* b = kind % 2 ? "4" : "5";
                    a = hand::Hand::cat(a, {"mousedown", b, "mouseup", b});
                }
                n += 1 + notches;
            } else {
                a = hand::Hand::cat(a, {"key", "--delay", "1",
                                        keys[std::uniform_int_distribution<int>(0, 5)(rng)]});
                n += 1;
            }
        }
        // An extra release, not counted in `n`, so no batch can end with the button held.
        a = hand::Hand::cat(a, {"mouseup", "1"});
        ASSERT_TRUE(hand::Hand::run(a)) << "batch " << batches;
        sent += n;
        ++batches;
        ASSERT_EQ(run.app.proc().wait(0), -1) << "the program ended in batch " << batches << "\n"
                                              << run.app.log();
    }
    ASSERT_GE(sent, kEvents);

    // Still there, still playing.
    ASSERT_NE(run.app.wait_window(5000), 0u);
    // The level bar is low because the storm may leave the controls anywhere: output_db alone can
    // stand at -30.
    const rig::Analysis a = rig::measure_until(
        "speakers.monitor",
        [](const rig::Analysis& x) { return x.rms_db > -80 && x.dropouts == 0; }, 15000, 1.0);
    EXPECT_GT(a.rms_db, -80) << "the sound stopped";
    EXPECT_EQ(a.dropouts, 0);

    // Ending the program first matters, since a change still pending is written at exit.
    run.app.signal(SIGTERM);
    ASSERT_EQ(exit_code(run.app.wait_exit(20000)), 0) << run.app.log();
    const std::string stored = hand::stored_text(run.app.settings_dir());
    ASSERT_FALSE(stored.empty()) << "the settings file does not open";
    const RangeReport r = check_ranges(stored);
    // Without this, a text with no recognised parameter line would pass the range check below.
    EXPECT_GE(r.lines, 2);
    EXPECT_EQ(r.bad, "") << stored;
    // The storm reached the controls.
    const fx::Params dreamy =
        fx::presets()[static_cast<std::size_t>(fx::find_preset("preset_dreamy"))].params;
    // Untouched preset values would also be in range, so a difference from the starting preset is
    // needed to show that the input had an effect.
    EXPECT_FALSE(fx::same(run.app.saved().params, dreamy)) << stored;
    tone.stop();
    expect_server_restored();
}

}  // namespace
