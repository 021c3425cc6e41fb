// A fatal signal leaves a short plain-text report; the next start finds it and offers it to the
// user. The handler works only with storage reserved in advance and plain system calls.
#pragma once

#include <string>

namespace crash_handler {

// Chooses the first report path (runtime directory) and installs the handler.
void install();
void set_log_path(const std::string& path);
// Switches to the final report path; a report left at the old path moves along.
void set_report_path(const std::string& path);
std::string report_path();
// Whether a non-empty report exists; its content (at most about 256 KiB) through text.
bool pending_report(std::string* text);
void clear_report();

}  // namespace crash_handler
