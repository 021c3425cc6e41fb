// The log keeps its file and its memory copy in step, and the console writes exactly its text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/console.h"
#include "support/logger.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One process-wide log: the cases run in this order in one test so that init happens once.
TEST(Logger, LinesFileTailAndShutdown) {
    logger::info("vor dem Oeffnen");
    EXPECT_EQ(logger::file_path(), "");

    // A directory that cannot hold the file: the path is kept, nothing is open, init may retry.
    logger::init("/nonexistent-orvl-dir", "Test");
    EXPECT_EQ(logger::file_path(), "/nonexistent-orvl-dir/Test.log");

    char dir[] = "/tmp/orvl-logtest-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    {
        std::ofstream old(std::string(dir) + "/Test.log");
        old << "alter Inhalt\n";
    }
    logger::init(dir, "Test");
    const std::string path = std::string(dir) + "/Test.log";
    EXPECT_EQ(logger::file_path(), path);
    logger::init("/nonexistent", "Other");  // a second init while open changes nothing
    EXPECT_EQ(logger::file_path(), path);

    logger::info("eins");
    logger::warn("zwei");
    logger::error("drei");
    const std::string text = read_file(path);
    const std::regex lines(
        "\\d\\d:\\d\\d:\\d\\d INFO  eins\n"
        "\\d\\d:\\d\\d:\\d\\d WARN  zwei\n"
        "\\d\\d:\\d\\d:\\d\\d FEHLER drei\n");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;  // truncated, early line not in the file

    for (int i = 4; i <= 501; ++i) logger::info("Zeile " + std::to_string(i));
    // 1 early line + 3 + 498 = 502 lines logged: the oldest two are gone.
    const auto all = logger::tail(10000);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_NE(all.front().find("zwei"), std::string::npos);
    const auto last40 = logger::tail(40);
    ASSERT_EQ(last40.size(), 40u);
    EXPECT_NE(last40.front().find("Zeile 462"), std::string::npos);
    EXPECT_NE(last40.back().find("Zeile 501"), std::string::npos);
    EXPECT_EQ(last40.back().find('\n'), std::string::npos);

    // Lines from several threads: whole lines, and the file in the memory copy's order.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                logger::warn("Faden " + std::to_string(t) + " Zeile " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    const auto mem = logger::tail(200);
    std::vector<std::string> file_lines;
    std::istringstream file_text(read_file(path));
    for (std::string l; std::getline(file_text, l);) file_lines.push_back(l);
    ASSERT_GE(file_lines.size(), 200u);
    EXPECT_TRUE(std::equal(mem.begin(), mem.end(), file_lines.end() - 200));
    const std::regex warn_line("\\d\\d:\\d\\d:\\d\\d WARN  Faden [0-3] Zeile \\d+");
    for (const auto& l : mem) EXPECT_TRUE(std::regex_match(l, warn_line)) << l;

    logger::shutdown();
    const std::size_t size_after = read_file(path).size();
    logger::info("nur im Speicher");
    EXPECT_EQ(read_file(path).size(), size_after);
    EXPECT_NE(logger::tail(1).front().find("nur im Speicher"), std::string::npos);

    unlink(path.c_str());
    rmdir(dir);
}

std::string capture_stdout(void (*fn)()) {
    fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    fn();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

TEST(Console, PrintfFormatsExactlyAndEmptyWritesNothing) {
    EXPECT_EQ(capture_stdout([] { con::printf("%s %-6s|%d\n", "a", "bc", 42); }), "a bc    |42\n");
    EXPECT_EQ(capture_stdout([] { con::printf("%s", ""); }), "");
    // Fits the pipe's buffer, so the capture cannot block; several writes may be needed.
    static const std::string s_big(60000, 'x');
    EXPECT_EQ(capture_stdout([] { con::print(s_big); }), s_big);
}

}  // namespace
