// A press on the clickable status note opens what the note names: the Linux download page when
// the sink could not be loaded inside a Snap package. The link goes to a stand-in "xdg-open"
// first on the path, which records the address it was given.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "i18n/product.h"
#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "ui/internal/panels.h"
#include "ui/ui.h"

namespace {

class StatusNoteClick : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        char tmpl[] = "/tmp/orvl-note-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        out_ = dir_ + "/uri";
        const std::string script = dir_ + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" > '" << out_ << ".part'\nmv '" << out_
                              << ".part' '" << out_ << "'\n";
        chmod(script.c_str(), 0700);
        const char* path = getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        OverlayTest::TearDown();
        const std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // The address the stand-in opener was given; empty when it was not called in time.
    std::string opened(int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream f(out_);
            if (f) {
                std::string line;
                std::getline(f, line);
                return line;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
    // Draws the overlay, as the window does, so that the note's click area is laid out.
    void draw() {
        Surface surface(kW, kH);
        ui::draw_overlay(kW, kH);
    }
    std::string dir_, out_, old_path_;
};

TEST_F(StatusNoteClick, TheSnapNoteOpensTheLinuxDownloadPage) {
    ui::g_status.snap_no_sink = true;
    draw();
    const gfx::Rect r = ui::g_note_click;
    ASSERT_GT(r.w, 0);
    ui::on_mouse_down(r.x + r.w / 2, r.y + r.h / 2);
    ui::on_mouse_up();
    EXPECT_EQ(opened(10000), ORVL_PRODUCT_LINUX_PAGE);
}

}  // namespace
