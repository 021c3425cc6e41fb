// A private configuration directory per test, and the log lines a step produced.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/logger.h"
#include "support/paths.h"

// Gives each test its own empty configuration directory and removes it afterwards. SetUp points
// the path module at the new directory first and only then asks for the settings file path, so
// main_ lies inside it. Tests call mark() before a step and lines() after it to see what that step
// logged. The directory override outlives a test object, so TearDown has to reset it.
class SettingsDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/orvl-settings-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        paths::set_config_dir_for_selftest(dir_);
        main_ = settings::file_path();
        mark();
    }
    void TearDown() override {
        paths::set_config_dir_for_selftest("");
        std::error_code ec;
        // With an error code, a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts a new section of the log; lines() returns what was logged since.
    void mark() {
        // Static, so no two tests in one process share a marker.
        static int marks = 0;
        marker_ = "test mark " + std::to_string(++marks) + ".";
        logger::info(marker_);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        bool after = false;
        for (const std::string& l : logger::tail(500)) {
            // Only the end is compared, because a logged line starts with a time stamp.
            if (l.size() >= marker_.size() &&
                l.compare(l.size() - marker_.size(), marker_.size(), marker_) == 0) {
                after = true;
                out.clear();
                continue;
            }
            if (after) out.push_back(l.substr(9));  // without the time stamp
        }
        return out;
    }

    static std::string slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static void spit(const std::string& path, const std::string& data) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << data;
    }
    static bool exists(const std::string& path) {
        struct stat st {};
        // lstat lets a dangling link count as existing.
        return lstat(path.c_str(), &st) == 0;
    }
    static unsigned mode(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // The temporary files of saves, by their full paths.
    std::vector<std::string> temp_files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename().string().rfind("settings.dat.tmp", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }

    std::string dir_, main_, marker_;
};
