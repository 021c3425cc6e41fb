#include "ui/internal/crash_mail.h"
#include "ui/internal/panels.h"
#include "ui/ui.h"

namespace ui {

std::string url_encode(const std::string&) {
    return {};
}
std::string crash_mail_link(const std::string&, const std::vector<std::string>&) {
    return {};
}
void set_crash_report(const std::string&) {}
void crash_action(int) {}
void draw_crash(float, float) {}

}  // namespace ui
