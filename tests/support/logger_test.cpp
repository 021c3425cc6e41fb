// The log keeps its file and its memory copy in step, and the console writes exactly its text.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
    // Appended, never truncated (another process may be writing it); the lines logged before
    // the file opened, the failed first attempt among them, come first.
    const std::regex lines(
        "alter Inhalt\n"
        "\\d\\d:\\d\\d:\\d\\d INFO  vor dem Oeffnen\n"
        "\\d\\d:\\d\\d:\\d\\d WARN  Protokolldatei nicht anlegbar: /nonexistent-orvl-dir/Test.log\n"
        "\\d\\d:\\d\\d:\\d\\d INFO  eins\n"
        "\\d\\d:\\d\\d:\\d\\d WARN  zwei\n"
        "\\d\\d:\\d\\d:\\d\\d FEHLER drei\n");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    for (int i = 4; i <= 501; ++i) logger::info("Zeile " + std::to_string(i));
    // 2 early lines + 3 + 498 = 503 lines logged: the oldest three are gone.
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

// Messages of a log text, without their time stamps.
std::vector<std::string> messages(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l.size() > 15 ? l.substr(15) : l);
    return out;
}

bool wait_byte(int fd) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    char c;
    return poll(&p, 1, 60000) == 1 && read(fd, &c, 1) == 1;
}

// A second process beside a running instance appends to its log instead of truncating it (the
// instance would go on writing at its old offset behind a hole of NUL bytes), and only the lock
// holder starts a new file, keeping the previous run's one as .log.1.
TEST(Logger, SecondProcessAppendsAndOnlyTheHolderStartsANewFile) {
    char tmpl[] = "/tmp/orvl-logtest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/Orvalune.log";
    {
        std::ofstream old(path);
        old << "vorheriger Lauf\n";
    }
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        logger::info("A frueh");
        logger::init(dir, "Orvalune");
        logger::info("A Start");
        logger::start_new_file();
        for (int i = 0; i < 50; ++i) logger::info("A " + std::to_string(i));
        if (write(ready[1], "r", 1) != 1 || !wait_byte(go[0])) _exit(2);
        for (int i = 50; i < 100; ++i) logger::info("A " + std::to_string(i));
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(wait_byte(ready[0]));
    const pid_t second = fork();
    if (second == 0) {
        logger::info("B frueh");
        logger::init(dir, "Orvalune");
        for (int i = 0; i < 20; ++i) logger::info("B " + std::to_string(i));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Lines that an earlier test of this process left in memory come along; not looked at.
    std::vector<std::string> got;
    const std::string text = read_file(path);
    for (const std::string& m : messages(text))
        if (m.rfind("A ", 0) == 0 || m.rfind("B ", 0) == 0) got.push_back(m);
    std::vector<std::string> want = {"A frueh", "A Start"};
    for (int i = 0; i < 50; ++i) want.push_back("A " + std::to_string(i));
    want.push_back("B frueh");
    for (int i = 0; i < 20; ++i) want.push_back("B " + std::to_string(i));
    for (int i = 50; i < 100; ++i) want.push_back("A " + std::to_string(i));
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(got, want);
    // The previous run's log without the holder's first lines, which it had appended there.
    EXPECT_EQ(read_file(path + ".1"), "vorheriger Lauf\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(dir);
}

// The first start ever: the new log is already this run's own, nothing to keep beside it.
TEST(Logger, FirstStartKeepsNoEmptyPreviousLog) {
    char tmpl[] = "/tmp/orvl-logtest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/Orvalune.log";
    const pid_t pid = fork();
    if (pid == 0) {
        logger::init(dir, "Orvalune");
        logger::info("einziger Lauf");
        logger::start_new_file();
        logger::info("danach");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::vector<std::string> got = messages(read_file(path));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()),
              (std::vector<std::string>{"einziger Lauf", "danach"}));
    EXPECT_EQ(std::count(got.begin(), got.end(), "einziger Lauf"), 1);
    EXPECT_FALSE(std::filesystem::exists(path + ".1"));
    std::filesystem::remove_all(dir);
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
