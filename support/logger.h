// Time-stamped log file in the configuration directory, with the newest lines kept in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace logger {

void init(const std::string& dir, const std::string& name);
void info(const std::string& message);
void warn(const std::string& message);
void error(const std::string& message);
std::vector<std::string> tail(std::size_t n);
std::string file_path();
void shutdown();

}  // namespace logger
