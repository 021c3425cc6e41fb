// The mail that carries a crash report: its link, and the percent-encoding it needs.
#pragma once

#include <string>

namespace ui {

// Letters, digits and "-._~" stay; every other byte becomes %XX.
std::string url_encode(const std::string& text);
// The mailto link for a report, with the newest log lines attached.
std::string crash_mail_link(const std::string& report);

}  // namespace ui
