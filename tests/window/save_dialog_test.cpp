// The save dialog typed into through the X server as a hand would: names in many scripts stored
// cleaned, listed in the preset menu and kept over a restart; a flood of keys, control keys and
// invisible characters leave the dialog usable and the rest of the settings untouched.
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fx/params.h"
#include "tests/window/window_fixture.h"

// Last: its macros would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

// The full view at its reference size, in logical units (= pixels at scale 1).
constexpr int kW = 1180, kH = 780;
// The header's save button: right of it the compact and settings buttons.
constexpr int kSaveX = kW - 60 - 8 - 42 - 10 - 42 + 21, kSaveY = 35;
// The dialog's name field and its counter, without a note.
constexpr int kBoxX = (kW - 460) / 2, kBoxY = (kH - 206) / 2;
constexpr int kFieldX = kBoxX + 24, kFieldY = kBoxY + 76, kFieldW = 412, kFieldH = 36;
constexpr std::uint32_t kAccent = 0xa27bff, kHint = 0xe2b93b;
// The preset menu: below the preset button, rows 28 high after a margin of 4. x = 900 lies on
// the preset button whatever the on/off words' width, and left of any delete cross.
constexpr int kMenuX = 900, kMenuTop = 16 + 38 + 4 + 4, kRowH = 28;

class SaveDialog : public WindowTest {
  protected:
    void activate(unsigned long id) {
        ASSERT_TRUE(win::xdotool({"windowactivate", "--sync", std::to_string(id)}));
    }
    static void click(unsigned long id, int x, int y) {
        win::xdotool({"mousemove", "--window", std::to_string(id), std::to_string(x),
                      std::to_string(y), "click", "1"});
    }
    static void key(const std::string& k) { win::xdotool({"key", "--delay", "40", k}); }
    static void type(const std::string& text, int delay_ms = 30) {
        win::xdotool({"type", "--delay", std::to_string(delay_ms), "--", text});
    }
    // The field's accent border is on screen.
    static bool dialog_shown(const win::App& app) {
        win::Shot s = app.shot();
        return s.ok() && s.count(kFieldX + 20, kFieldY, kFieldW - 40, 2, kAccent, 16) > 200;
    }
    static bool wait_dialog(const win::App& app, bool shown) {
        return win::eventually([&] { return dialog_shown(app) == shown; }, 10000, 100);
    }
    static bool open_dialog(const win::App& app) {
        click(app.window(), kSaveX, kSaveY);
        return wait_dialog(app, true);
    }
    static bool wait_presets(const win::App& app, std::size_t n) {
        return win::eventually([&] { return app.saved().user_presets.size() == n; }, 10000, 100);
    }
    static bool start(win::App& app) {
        if (!app.start() || app.wait_window() == 0) return false;
        return app.wait_log("Erstes Bild nach ");
    }
    static void quit(win::App& app) {
        win::xdotool({"windowactivate", "--sync", std::to_string(app.window()), "key", "alt+F4"});
        EXPECT_EQ(exit_code(app.wait_exit(30000)), 0) << app.log();
    }
};

// The characters of some texts bound to free keys of the X server's keymap for as long as it
// lives. A character outside the keymap is otherwise bound for one stroke and unbound right
// after, and the program may read the stroke only once the key means something else.
class BoundKeys {
  public:
    explicit BoundKeys(const std::vector<std::string>& texts) {
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_ == nullptr) return;
        int lo = 0, hi = 0, per = 0;
        XDisplayKeycodes(dpy_, &lo, &hi);
        KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(lo), hi - lo + 1, &per);
        std::vector<int> spare;
        for (int k = lo; k <= hi; ++k) {
            bool empty = true;
            for (int i = 0; i < per; ++i) empty = empty && map[(k - lo) * per + i] == NoSymbol;
            if (empty) spare.push_back(k);
        }
        XFree(map);
        std::vector<KeySym> wanted;
        for (const std::string& t : texts)
            for (KeySym ks : keysyms(t))
                if (XKeysymToKeycode(dpy_, ks) == 0 &&
                    std::find(wanted.begin(), wanted.end(), ks) == wanted.end())
                    wanted.push_back(ks);
        ok_ = wanted.size() <= spare.size();
        for (std::size_t i = 0; i < wanted.size() && ok_; ++i) {
            KeySym pair[2] = {wanted[i], wanted[i]};
            XChangeKeyboardMapping(dpy_, spare[i], 2, pair, 1);
            bound_.push_back(spare[i]);
        }
        XSync(dpy_, False);
    }
    ~BoundKeys() {
        if (dpy_ == nullptr) return;
        for (int k : bound_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(dpy_, k, 2, none, 1);
        }
        XSync(dpy_, False);
        XCloseDisplay(dpy_);
    }
    BoundKeys(const BoundKeys&) = delete;
    BoundKeys& operator=(const BoundKeys&) = delete;
    bool ok() const { return dpy_ != nullptr && ok_; }

  private:
    // Latin-1 keysyms are the code points themselves, all others 0x01000000 + code point.
    static std::vector<KeySym> keysyms(const std::string& s) {
        std::vector<KeySym> out;
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            const int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            unsigned long cp = n == 0 ? b : b & (0x3F >> n);
            for (int k = 1; k <= n && i + static_cast<std::size_t>(k) < s.size(); ++k)
                cp = (cp << 6) |
                     (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
            i += static_cast<std::size_t>(n) + 1;
            if (cp >= 0x80) out.push_back(cp < 0x100 ? cp : 0x01000000 + cp);
        }
        return out;
    }
    Display* dpy_ = nullptr;
    bool ok_ = false;
    std::vector<int> bound_;
};

// The menu row's strip of the screen looks different from before: the menu is over it.
bool changed(const win::Shot& before, const win::Shot& now, int row) {
    if (!before.ok() || !now.ok()) return false;
    const int y0 = kMenuTop + row * kRowH + 4;
    int n = 0;
    for (int y = y0; y < y0 + kRowH - 8; ++y)
        for (int x = kMenuX - 60; x < kMenuX + 60; ++x)
            n += win::distance(before.px(x, y), now.px(x, y)) > 12;
    return n > 200;
}

std::vector<std::string> names(const Settings& s) {
    std::vector<std::string> out;
    for (const UserPreset& u : s.user_presets) out.push_back(u.name);
    return out;
}

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

TEST_F(SaveDialog, NamesInManyScriptsAreStoredListedAndKept) {
    struct Name {
        const char* typed;
        const char* stored;
    };
    const Name kNames[] = {
        {"  Cr\xC3\xA8me  br\xC3\xBBl\xC3\xA9"
         "e \xC3\xA0 l'\xC3\xA9t\xC3\xA9  ",
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e \xC3\xA0 l'\xC3\xA9t\xC3\xA9"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"},
        {"\xE5\xA4\x9C\xE3\x81\xAE\xE9\x9F\xB3\xE6\xA5\xBD   \xE6\xB7\xB7\xE9\x9F\xBF",
         "\xE5\xA4\x9C\xE3\x81\xAE\xE9\x9F\xB3\xE6\xA5\xBD \xE6\xB7\xB7\xE9\x9F\xBF"},
        // Woman with laptop (joined), a guitar, then a word.
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xF0\x9F\x8E\xB8 Jam",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xF0\x9F\x8E\xB8 Jam"},
    };
    std::vector<std::string> typed;
    for (const Name& n : kNames) typed.emplace_back(n.typed);
    BoundKeys keys(typed);
    ASSERT_TRUE(keys.ok());
    std::vector<std::string> expect;
    win::App first;
    ASSERT_TRUE(start(first)) << first.log();
    ASSERT_EQ(win::geometry(first.window()).w, kW);
    activate(first.window());
    for (const Name& n : kNames) {
        SCOPED_TRACE(n.stored);
        ASSERT_TRUE(open_dialog(first));
        type(n.typed);
        key("Return");
        EXPECT_TRUE(wait_dialog(first, false));
        expect.push_back(n.stored);
        EXPECT_TRUE(wait_presets(first, expect.size()))
            << ::testing::PrintToString(names(first.saved()));
    }
    const Settings s = first.saved();
    EXPECT_EQ(names(s), expect);
    EXPECT_EQ(s.preset, std::string("u:") + expect.back());
    quit(first);

    win::App app(first.config_dir());
    ASSERT_TRUE(start(app)) << app.log();
    EXPECT_EQ(names(app.saved()), expect);
    activate(app.window());
    // Each user row of the preset menu selects the preset of that name.
    const int first_user_row = 1 + static_cast<int>(fx::presets().size()) + 1;
    for (std::size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(expect[i]);
        const int row = first_user_row + static_cast<int>(i);
        const win::Shot before = app.shot();
        click(app.window(), kMenuX, 35);
        ASSERT_TRUE(win::eventually([&] { return changed(before, app.shot(), row); }, 10000, 100))
            << "the menu did not open";
        click(app.window(), kMenuX, kMenuTop + row * kRowH + kRowH / 2);
        EXPECT_TRUE(
            win::eventually([&] { return app.saved().preset == "u:" + expect[i]; }, 10000, 100))
            << app.saved().preset;
    }
    quit(app);
    expect_server_restored();
}

TEST_F(SaveDialog, BadInputLeavesAUsableDialogAndTheRestUntouched) {
    // Zero width space, right-to-left override, no-break and ideographic space.
    const std::string invisible = "\xE2\x80\x8B\xE2\x80\xAE\xC2\xA0\xE3\x80\x80";
    BoundKeys keys({invisible});
    ASSERT_TRUE(keys.ok());
    win::App app;
    ASSERT_TRUE(start(app)) << app.log();
    activate(app.window());

    // Escape stores nothing.
    ASSERT_TRUE(open_dialog(app));
    type("Nope");
    key("Escape");
    ASSERT_TRUE(wait_dialog(app, false));

    // Ten thousand keys: the field keeps the first 32 and the counter turns to the hint colour.
    ASSERT_TRUE(open_dialog(app));
    const std::string ten("abcdefghij");
    std::string burst;
    for (int i = 0; i < 250; ++i) burst += ten;
    for (int i = 0; i < 4; ++i) type(burst, 1);
    EXPECT_TRUE(win::eventually(
        [&] {
            win::Shot s = app.shot();
            return s.ok() &&
                   s.count(kFieldX + kFieldW - 60, kFieldY + 4, 54, kFieldH - 8, kHint, 40) > 5;
        },
        30000, 200))
        << "no full counter";
    EXPECT_TRUE(dialog_shown(app));

    // Four characters off, then control keys and invisible or unusual spaces that must not land.
    for (int i = 0; i < 4; ++i) key("BackSpace");
    for (const char* k : {"Tab", "ctrl+a", "ctrl+u", "ctrl+j", "ctrl+i", "Delete", "Insert"})
        key(k);
    type(invisible);
    type("Z!");
    key("Return");
    ASSERT_TRUE(wait_dialog(app, false));
    ASSERT_TRUE(wait_presets(app, 1));
    Settings s = app.saved();
    ASSERT_EQ(s.user_presets.size(), 1u);
    // A burst that fast may lose a stroke here and there, so only the shape of the name is
    // known: 28 of the burst's letters, then the two typed last.
    const std::string want = s.user_presets[0].name;
    EXPECT_EQ(code_points(want), 30u) << want;
    EXPECT_EQ(want.find_first_not_of(ten), 28u) << want;
    EXPECT_EQ(want.substr(want.size() >= 2 ? want.size() - 2 : 0), "Z!") << want;
    EXPECT_EQ(s.preset, "u:" + want);

    // Reopened on its own preset, the proposal is that name and saving replaces it in place.
    ASSERT_TRUE(open_dialog(app));
    key("Return");
    ASSERT_TRUE(wait_dialog(app, false));
    quit(app);
    s = app.saved();
    EXPECT_EQ(names(s), std::vector<std::string>{want});

    // Everything else is as a fresh start leaves it; the engine's restore hint and the window's
    // place are the program's own business.
    const Settings d;
    EXPECT_TRUE(fx::same(s.params, d.params));
    EXPECT_TRUE(fx::same(s.user_presets[0].params, d.params));
    EXPECT_EQ(s.off_saved, d.off_saved);
    EXPECT_EQ(s.off_preset, d.off_preset);
    EXPECT_EQ(s.active, d.active);
    EXPECT_EQ(s.active_on_start, d.active_on_start);
    EXPECT_EQ(s.compact, d.compact);
    EXPECT_EQ(s.compact_on_top, d.compact_on_top);
    EXPECT_EQ(s.output, d.output);
    EXPECT_EQ(s.channel, d.channel);
    EXPECT_EQ(s.language, d.language);
    EXPECT_EQ(s.theme, d.theme);
    EXPECT_EQ(s.collapsed, d.collapsed);
    EXPECT_EQ(s.win_state, d.win_state);
    expect_server_restored();
}

}  // namespace
