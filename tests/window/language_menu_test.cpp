// The language menu as a hand uses it: every language under its own name in the list, a choice
// that changes every text of the window in the same picture and is there again at the next start.
#include <signal.h>

#include "i18n/i18n.h"
#include "tests/window/window_fixture.h"

namespace {

// Full view at 1180 x 780 with the settings panel open. The panel's height, and with it the
// place of the language button, follows the language; the list opens below the button.
constexpr int kRowX = 470;
constexpr std::uint32_t kListFill = 0x13171f;

// The list's scroll bar (it always has one: 84 rows do not fit) right inside its edge.
bool list_open(const win::Shot& s) {
    return s.count(566, 150, 8, 620, 0x7c8898, 24) >= 30;
}
// The list's top edge, from the dot of the marked row, shown at the given visible row.
int list_top(const win::Shot& s, int marked_row) {
    long sum = 0, n = 0;
    for (int y = 150; y < 770; ++y)
        for (int x = 384; x < 397; ++x)
            if (win::distance(s.px(x, y), 0xa27bff) <= 30) {
                sum += y;
                ++n;
            }
    if (n == 0) return -1;
    return static_cast<int>(sum / n) - 4 - 14 - 28 * marked_row;
}
int row_y(int top, int visible_row) {
    return top + 4 + 28 * visible_row + 14;
}

std::string run_dir() {
    return getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp";
}

// Regions with text in the panel and in the window behind it: title, language row, close
// button, about column, the header's preset label and the status line at the bottom.
struct Region {
    const char* what;
    int x, y, w, h;
};
constexpr Region kTexts[] = {
    {"panel title", 206, 158, 160, 26}, {"toggle labels", 262, 206, 300, 114},
    {"close button", 900, 596, 74, 32}, {"about text", 610, 290, 362, 40},
    {"power button", 686, 22, 66, 26},  {"scope title", 30, 82, 110, 20},
    {"status line", 620, 738, 550, 22}, {"device label", 14, 736, 90, 24},
};

std::vector<std::uint32_t> pixels(const win::Shot& s, const Region& r) {
    std::vector<std::uint32_t> out;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) out.push_back(s.px(x, y));
    return out;
}

class LanguageMenu : public WindowTest {
  protected:
    unsigned long start(win::App& app, const std::vector<std::string>& env) {
        if (!app.start({}, env)) return 0;
        const unsigned long id = app.wait_window();
        if (id == 0 || !app.wait_log("Erstes Bild nach ")) return 0;
        win::xdotool({"windowactivate", "--sync", std::to_string(id)});
        win::wait_settled(id);
        return id;
    }
    win::Shot when(const win::App& app, const std::function<bool(const win::Shot&)>& ready) {
        win::Shot shot;
        win::eventually(
            [&] {
                shot = app.shot();
                return shot.ok() && ready(shot);
            },
            8000, 100);
        return shot;
    }
};

TEST_F(LanguageMenu, ChoosingALanguageChangesEveryTextAndIsRemembered) {
    const auto& langs = i18n::languages();
    ASSERT_EQ(langs.size(), 83u);
    win::App app;
    ASSERT_NE(start(app, {"ORVL_TEST_OPEN=languages"}), 0u) << app.log();
    win::point_at(app.window(), 1170, 10);
    win::Shot english = when(app, list_open);
    ASSERT_TRUE(list_open(english)) << "the language list did not open";
    english.save(run_dir() + "/language-menu-en.png");

    // Row 13 of the list is the twelfth language, German in the table's order.
    ASSERT_EQ(langs[11].code, "de");
    win::click(app.window(), kRowX, row_y(list_top(english, 0), 12));
    win::point_at(app.window(), 1170, 10);
    win::Shot german = when(app, [](const win::Shot& s) { return !list_open(s); });
    ASSERT_FALSE(list_open(german));
    german.save(run_dir() + "/language-menu-de.png");
    for (const Region& r : kTexts)
        EXPECT_NE(pixels(english, r), pixels(german, r)) << r.what << " kept its English text";
    ASSERT_TRUE(win::eventually([&] { return app.saved().language == "de"; }, 5000));
    app.signal(SIGTERM);
    ASSERT_EQ(exit_code(app.wait_exit()), 0) << app.log();

    // The next start, with an English system, speaks German from its first picture.
    win::App next(app.config_dir());
    ASSERT_NE(start(next, {"ORVL_TEST_OPEN=languages"}), 0u) << next.log();
    win::point_at(next.window(), 1170, 10);
    win::Shot again = when(next, list_open);
    // German is marked; the list opens with four rows above it.
    const int top = list_top(again, 4);
    ASSERT_GT(top, 0);
    // The list is open here, so compare what lies outside it.
    for (const Region& r : {kTexts[0], kTexts[2], kTexts[4], kTexts[6]})
        EXPECT_EQ(pixels(again, r), pixels(german, r)) << r.what;

    // Scrolled to its end, the list's last row is the last of the 83 languages.
    const int visible = (780 - (top - 4) - 12 - 8) / 28;
    win::point_at(next.window(), kRowX, row_y(top, 3));
    win::xdotool({"click", "--repeat", "80", "--delay", "0", "5"});
    win::click(next.window(), kRowX, row_y(top, visible - 1));
    EXPECT_TRUE(win::eventually([&] { return next.saved().language == langs.back().code; }, 10000))
        << next.saved().language;
}

}  // namespace
