// The views drawn with the text check on: no text cut by its box or overlapping another, in any
// state and language, and texts shortened on purpose are reported as such.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/draw_fixture.h"

namespace {

// Path of the file the text check writes to. It is empty until SetUpTestSuite fills it, and the
// fixture's static functions all work from it.
std::string g_log;

// Reads what the text check wrote while the views were drawn. The log grows over the whole suite,
// so seen_ marks how many lines are already dealt with; a test renders, then takes the new lines
// with fresh(). A line begins with its kind, such as CLIP, OVERLAP or ELLIPSIS.
class DrawCheck : public DrawFixture {
  protected:
    // Done once for the suite, not per test: as the variable is read only once, a later change of
    // path would go unnoticed. For the same reason no text may be drawn in this process before
    // this point.
    static void SetUpTestSuite() {
        char dir[] = "/tmp/orvl-drawcheck-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        g_log = std::string(dir) + "/check.txt";
        // Read once, at the first drawn text.
        setenv("ORVL_TEXTCHECK", g_log.c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The file goes first, since rmdir only removes an empty directory. Its name is the path
        // up to the last slash.
        std::remove(g_log.c_str());
        rmdir(g_log.substr(0, g_log.rfind('/')).c_str());
    }
    void SetUp() override {
        DrawFixture::SetUp();
        // Skips the lines of earlier tests, and any that the base SetUp caused.
        seen_ = lines().size();
    }

    // Reads the whole file again each time; a file not yet written gives no lines.
    static std::vector<std::string> lines() {
        std::ifstream in(g_log);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Lines written since the last call, of the given kinds.
    std::vector<std::string> fresh(std::initializer_list<const char*> kinds) {
        const auto all = lines();
        std::vector<std::string> out;
        for (std::size_t i = seen_; i < all.size(); ++i)
            for (const char* k : kinds)
                if (all[i].rfind(k, 0) == 0) out.push_back(all[i]);
        // Moves past all new lines, also those of kinds not asked for. A check for CLIP and
        // OVERLAP therefore drops an ELLIPSIS line for good.
        seen_ = all.size();
        return out;
    }
    // Comparing this text with "" makes a failure print the offending lines instead of a mere
    // count.
    static std::string joined(const std::vector<std::string>& v) {
        std::ostringstream o;
        for (const auto& l : v) o << l << "\n";
        return o.str();
    }

    std::size_t seen_ = 0;
};

// Seven states in two themes, 14 renders. The lines are fetched after each one, so a failure names
// the state that caused it.
TEST_F(DrawCheck, EveryStateOfTheFullViewFits) {
    struct State {
        const char* name;
        void (*apply)(Settings&);
    };
    const State states[] = {
        {"on", [](Settings&) {}},
        {"off", [](Settings& s) { s.active = false; }},
        {"all on",
         [](Settings& s) {
             for (auto& m : s.params.modules) m.on = true;
         }},
        {"saved state", [](Settings& s) { s.off_saved = true; }},
        {"left channel", [](Settings& s) { s.channel = 1; }},
        {"right channel", [](Settings& s) { s.channel = 2; }},
        {"extremes",
         [](Settings& s) {
             s.params.output_db = -30;
             s.params.width = 2;
             for (auto& m : s.params.modules) m.knob[0] = 1, m.knob[1] = 0, m.mix = 1;
         }},
    };
    for (bool dark : {true, false}) {
        for (const State& st : states) {
            // Starts again from the defaults, so that one state does not carry over into the next.
            settings_ = Settings{};
            st.apply(settings_);
            theme::set_dark(dark);
            ui::g_status.state = 1;
            // The status is kept apart from the settings, so it has to be brought into line by
            // hand.
            ui::g_status.active = settings_.active;
            ui::g_lim_lit = true;
            render();
            EXPECT_EQ(joined(fresh({"CLIP", "OVERLAP"})), "") << st.name << (dark ? "" : ", light");
        }
    }
}

// For example, 2360x780 doubles the width of the 1180x780 used for the full view elsewhere, and
// 1180x1100 adds height only. The collapsed and compact views are stretched in the same way.
TEST_F(DrawCheck, EveryViewFitsAtItsSizes) {
    struct Size {
        bool compact, collapsed;
        int w, h;
    };
    // Reference sizes, and windows of another shape: one logical side grows.
    const Size sizes[] = {{false, false, 2360, 780}, {false, false, 1180, 1100},
                          {false, true, 1180, 330},  {false, true, 2000, 330},
                          {true, false, 420, 132},   {true, false, 900, 132},
                          {true, false, 420, 300}};
    for (const Size& z : sizes) {
        settings_.compact = z.compact;
        settings_.collapsed = z.collapsed;
        render(z.w, z.h);
        EXPECT_EQ(joined(fresh({"CLIP", "OVERLAP"})), "") << z.w << "x" << z.h;
    }
}

TEST_F(DrawCheck, EveryLanguageFits) {
    for (const i18n::Language& lang : i18n::languages()) {
        i18n::set_language(lang.code);
        for (int view = 0; view < 2; ++view) {
            settings_.compact = view == 1;
            for (bool on : {true, false}) {
                settings_.active = on;
                ui::g_status.state = on ? 1 : 2;
                render(view == 1 ? 420 : 1180, view == 1 ? 132 : 780);
                EXPECT_EQ(joined(fresh({"CLIP", "OVERLAP"})), "")
                    << lang.code << (view == 1 ? " compact" : " full") << (on ? " on" : " off");
            }
        }
    }
    // The language holds for the whole process, so it is set back for the tests that follow.
    i18n::set_language("en");
}

// A text too long for the device button is reported whole as shortened, which also shows
// what the button says.
TEST_F(DrawCheck, DeviceTextIsCutWithAnEllipsis) {
    const std::string desc =
        "Built-in Audio Analog Stereo with a description far too long for the device button";
    // Long enough to be cut as well: with no description the button falls back to this name.
    const std::string name = "alsa_output.pci-0000_00_1f.3.analog-stereo.with-a-long-name";
    struct Case {
        const char* what;
        std::string setting, follow, output, output_desc;
        std::string want;
    };
    // With no device chosen, the button puts the "follow" text and a middle dot (\xc2\xb7 in
    // UTF-8) before the description, provided the default is empty or equal to the output in use.
    // With follow "other" and output "hw" they differ, so the description stands alone, as it does
    // for a chosen device.
    const Case cases[] = {
        {"following the default", "", "", "hw", desc,
         std::string(i18n::T("device_follow")) + "  \xc2\xb7  " + desc},
        {"default is where it plays", "", "hw", "hw", desc,
         std::string(i18n::T("device_follow")) + "  \xc2\xb7  " + desc},
        {"default elsewhere", "", "other", "hw", desc, desc},
        {"chosen device", "hw", "", "hw", desc, desc},
        {"chosen device, no description", name, "", "", "", name},
    };
    for (const Case& k : cases) {
        settings_.output = k.setting;
        // A fresh status, so that no field of the previous case remains.
        ui::g_status = audio::Status{};
        ui::g_status.state = 1;
        ui::g_status.follow = k.follow;
        ui::g_status.output = k.output;
        ui::g_status.output_desc = k.output_desc;
        render();
        // CLIP is asked for too, so a text cut without an ellipsis also shows up here. Exactly one
        // line may come, and the check on the size protects the index after it.
        const auto noted = fresh({"ELLIPSIS", "CLIP"});
        ASSERT_EQ(noted.size(), 1u) << k.what << "\n" << joined(noted);
        EXPECT_EQ(noted[0], "ELLIPSIS\t" + k.want) << k.what;
    }
}

}  // namespace
