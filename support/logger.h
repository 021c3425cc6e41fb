// Time-stamped log file in the configuration directory, with the newest lines kept in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace logger {

// Appends to dir/name.log, created 0600; lines logged before (while no file was open) are written
// first. Every process appends, so one started beside a running instance never truncates its log.
// A symbolic link, FIFO or directory under that name is refused with a line in memory.
void init(const std::string& dir, const std::string& name);
// For the holder of the single-instance lock only: keeps the previous run's log as name.log.1 and
// starts a new file with this run's lines. Does nothing before init.
void start_new_file();
void info(const std::string& message);
void warn(const std::string& message);
void error(const std::string& message);
std::vector<std::string> tail(std::size_t n);
std::string file_path();
void shutdown();

}  // namespace logger
