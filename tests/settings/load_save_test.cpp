/*
 * Runs settings::save and settings::load on real files in a test directory and checks three things
 * after each step: the record that comes back, the files left on disk and the log lines. A save
 * seals the record, moves the previous main file to ".bak" and puts the new one in its place. A
 * load falls back to the backup when the main file is damaged or gone, and moves a damaged one
 * aside. The tests build these states by hand with spit, unlink and mkdir, calling mark() before
 * the step whose log lines count.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <random>

#include "settings/savecrypt.h"
#include "settings/text_format.h"
#include "settings_compare.h"
#include "settings_dir_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// A prefix: the path of the file set aside follows it directly. Log lines are compared as whole
// strings, so any change of wording in the logger calls breaks these tests.
const std::string kAside = "WARN  Einstellungen beschaedigt — beiseitegelegt als ";
const std::string kFromBackup = "WARN  Einstellungen aus der Sicherung geladen";

// Mix and preset name differ from save to save, so a loaded record shows which save it came from.
Settings record(float reverb_mix, const std::string& name) {
    Settings s;
    s.params.modules[fx::kReverb].mix = reverb_mix;
    s.user_presets.push_back({name, fx::Params{}});
    return s;
}

float reverb_mix(const Settings& s) {
    return s.params.modules[fx::kReverb].mix;
}

// Clears the capability in the effective set of the calling thread (pid 0 in the header). Call it
// in a forked child, or the rest of the test run would lose the capability too.
bool drop_fowner() {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the capability interface spreads 64 bits over two structs, and the kernel fills
    // both, so a single one would be overrun.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &hdr, data) != 0) return false;
    // CAP_FOWNER is 3, so this clears bit 3 of word 0.
    data[CAP_FOWNER / 32].effective &= ~(1u << (CAP_FOWNER % 32));
    return syscall(SYS_capset, &hdr, data) == 0;
}

using SettingsFiles = SettingsDir;

TEST_F(SettingsFiles, FirstSecondAndThirdSave) {
    Settings loaded = settings::load();
    EXPECT_EQ(settings_diff(loaded, Settings{}), "");
    EXPECT_EQ(lines(), Lines{});

    // With no main file yet there is nothing to move, so the first save must not create a backup.
    ASSERT_TRUE(settings::save(record(0.25f, "eins")));
    EXPECT_TRUE(exists(main_));
    EXPECT_FALSE(exists(main_ + ".bak"));
    EXPECT_FALSE(exists(main_ + ".tmp"));
    EXPECT_EQ(mode(main_), 0600u);
    EXPECT_TRUE(savecrypt::looks_sealed(slurp(main_)));

    ASSERT_TRUE(settings::save(record(0.5f, "zwei")));
    ASSERT_TRUE(settings::save(record(0.75f, "drei")));
    EXPECT_EQ(mode(main_ + ".bak"), 0600u);
    std::string plain;
    // Three saves leave "drei" in the main file and "zwei" in the backup, while "eins" is gone.
    // The backup is opened by hand because load() would read the main file.
    ASSERT_EQ(savecrypt::decrypt(slurp(main_ + ".bak"), &plain), 0);
    Settings bak;
    settings::deserialize(plain, &bak);
    EXPECT_EQ(settings_diff(bak, record(0.5f, "zwei")), "");
    EXPECT_EQ(settings_diff(settings::load(), record(0.75f, "drei")), "");
    // Ordinary saves and loads stay silent, and so does the first load in an empty directory.
    EXPECT_EQ(lines(), Lines{});
}

TEST_F(SettingsFiles, LeftoverTemporaryFileGetsPrivateMode) {
    spit(main_ + ".tmp", "old junk that is longer than nothing");
    // Opening an existing file keeps its mode, so a save that reused this one without a chmod
    // would leave the main file readable to others.
    chmod((main_ + ".tmp").c_str(), 0644);
    ASSERT_TRUE(settings::save(Settings{}));
    EXPECT_EQ(mode(main_), 0600u);
}

// Root without CAP_FOWNER may write another owner's file but not chmod it, as on FAT or some FUSE
// mounts, where every chmod fails. Such a leftover under the old temporary name does not stop the
// save either.
TEST_F(SettingsFiles, RefusedChmodDoesNotStopTheSave) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
    const std::string tmp = main_ + ".tmp";
    spit(tmp, "leftover");
    ASSERT_EQ(chown(tmp.c_str(), 12345, 12345), 0);
    // The capability is dropped in a child, so the parent keeps its rights. The child leaves
    // through _exit, which keeps it from running the rest of the test program, and its exit code
    // says which step failed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!drop_fowner()) _exit(2);
        if (chmod(tmp.c_str(), 0600) == 0) _exit(3);  // the refusal this test is about
        _exit(settings::save(record(0.4f, "fat")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 2 and 3 mean the situation could not be set up; they are checked first so that they
    // don't pass for a failed save.
    ASSERT_NE(WEXITSTATUS(status), 2) << "capabilities not changeable here";
    ASSERT_NE(WEXITSTATUS(status), 3) << "chmod was not refused";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "save failed";
    EXPECT_FLOAT_EQ(reverb_mix(settings::load()), 0.4f);
}

// What a damaged main file turns into, with and without a good backup.
TEST_F(SettingsFiles, DamagedMainFileIsSetAside) {
    // The main file now holds 0.5 and the backup 0.25, so a result of 0.25 proves that the backup
    // was read.
    ASSERT_TRUE(settings::save(record(0.25f, "alt")));
    ASSERT_TRUE(settings::save(record(0.5f, "neu")));
    const std::string good = slurp(main_);
    const std::string backup = slurp(main_ + ".bak");
    std::mt19937 rng(7);
    std::string random(good.size(), '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string flipped = good;
    // One flipped bit in the middle leaves the length and the leading marker as they were, so the
    // damage shows up when the contents are authenticated.
    flipped[good.size() / 2] ^= 0x10;
    struct Case {
        const char* what;
        std::string content;
    };
    // The last case is sealed correctly: 1048532 bytes of text plus 45 of overhead make 1048577,
    // one byte over the limit, so its size alone must get it refused. The plain text case is a
    // valid record that must be refused because it is not sealed.
    const Case kCases[] = {
        {"plain text", settings::serialize(record(0.9f, "klar"))},
        {"one changed byte", flipped},
        {"half length", good.substr(0, good.size() / 2)},
        {"random bytes", random},
        {"2 MiB", std::string(2 << 20, 'J')},
        {"1 MiB + 1, sealed", savecrypt::encrypt(std::string((1 << 20) + 1 - 45, 'x'))},
    };
    for (const Case& c : kCases) {
        // Both files are written anew for each case, since the load moves the main file away and
        // the second half of the loop overwrites the backup.
        spit(main_, c.content);
        spit(main_ + ".bak", backup);
        mark();
        Settings s = settings::load();
        EXPECT_EQ(settings_diff(s, record(0.25f, "alt")), "") << c.what;
        // The order counts: the damaged file is set aside first, then the backup is loaded.
        EXPECT_EQ(lines(), (Lines{kAside + main_ + ".manipuliert", kFromBackup})) << c.what;
        EXPECT_FALSE(exists(main_)) << c.what;
        EXPECT_EQ(slurp(main_ + ".manipuliert"), c.content) << c.what;
        EXPECT_EQ(slurp(main_ + ".bak"), backup) << c.what;

        // The backup damaged as well: defaults, and the backup stays where it is.
        spit(main_, c.content);
        spit(main_ + ".bak", c.content);
        mark();
        EXPECT_EQ(settings_diff(settings::load(), Settings{}), "") << c.what;
        // No line about the backup may appear here, because nothing was loaded from it.
        EXPECT_EQ(lines(), (Lines{kAside + main_ + ".manipuliert"})) << c.what;
        EXPECT_EQ(slurp(main_ + ".bak"), c.content) << c.what;
    }
}

TEST_F(SettingsFiles, SizeLimitIsOneMiB) {
    std::string text = settings::serialize(record(0.3f, "gross"));
    // Pads the text so that the sealed file has exactly 1048576 bytes. A text of 1000 bytes would
    // get "x=" and 1047529 filler bytes. The loaded record must still match, so the unknown key
    // has to be ignored.
    text += "x=" + std::string((1 << 20) - 45 - text.size() - 2, 'y');
    std::string sealed = savecrypt::encrypt(text);
    ASSERT_EQ(sealed.size(), 1u << 20);
    spit(main_, sealed);
    EXPECT_EQ(settings_diff(settings::load(), record(0.3f, "gross")), "");
    EXPECT_EQ(lines(), Lines{});

    spit(main_, "");
    EXPECT_EQ(settings_diff(settings::load(), Settings{}), "");
    EXPECT_EQ(lines(), Lines{});  // empty counts as missing: nothing moved, nothing logged
    EXPECT_TRUE(exists(main_));
}

TEST_F(SettingsFiles, CrashBetweenTheRenamesLoadsTheBackup) {
    ASSERT_TRUE(settings::save(record(0.77f, "vorher")));
    ASSERT_TRUE(settings::save(record(0.33f, "nachher")));
    // Imitates a save stopped after the old main file became the backup and before the new one
    // took its place.
    unlink(main_.c_str());
    spit(main_ + ".tmp", "halb geschrieb");
    mark();
    Settings s = settings::load();
    EXPECT_FLOAT_EQ(reverb_mix(s), 0.77f);
    EXPECT_EQ(lines(), Lines{kFromBackup});
    // A load neither reads nor removes a half-written temporary file.
    EXPECT_EQ(slurp(main_ + ".tmp"), "halb geschrieb");
}

TEST_F(SettingsFiles, SaveAfterFallbackKeepsTheBackup) {
    ASSERT_TRUE(settings::save(record(0.25f, "alt")));
    ASSERT_TRUE(settings::save(record(0.5f, "neu")));
    const std::string backup = slurp(main_ + ".bak");
    spit(main_, "kaputt");
    EXPECT_FLOAT_EQ(reverb_mix(settings::load()), 0.25f);
    // The load before this moved the damaged file away, so this save finds no main file to turn
    // into a backup. Were it still there, it could push out the last good record.
    ASSERT_TRUE(settings::save(record(0.6f, "danach")));
    EXPECT_EQ(slurp(main_ + ".bak"), backup);
    EXPECT_FLOAT_EQ(reverb_mix(settings::load()), 0.6f);
    // The next damaged file replaces the one set aside before.
    spit(main_, "wieder kaputt");
    settings::load();
    EXPECT_EQ(slurp(main_ + ".manipuliert"), "wieder kaputt");
}

// Each save writes a file of its own: whatever lies under the old temporary name is not in the
// way. A regular file in the way of the directory is: nothing can be written, nothing changes.
// (The tests run as root, where permission bits do not stop writing.)
TEST_F(SettingsFiles, UnwritableDirectory) {
    ASSERT_TRUE(settings::save(record(0.25f, "alt")));
    ASSERT_EQ(mkdir((main_ + ".tmp").c_str(), 0700), 0);
    mark();
    ASSERT_TRUE(settings::save(record(0.5f, "neu")));
    EXPECT_EQ(lines(), Lines{});
    EXPECT_FLOAT_EQ(reverb_mix(settings::load()), 0.5f);

    const std::string file = dir_ + "/a-file";
    spit(file, "x");
    // A path below a regular file cannot be created or opened, not even by root.
    paths::set_config_dir_for_selftest(file + "/Orvalune");
    mark();
    EXPECT_FALSE(settings::save(Settings{}));
    const std::string tmp = file + "/Orvalune/settings.dat.tmp.";
    const Lines got = lines();
    ASSERT_EQ(got.size(), 1u);
    // The temporary name ends in six characters that vary, so the line is compared up to them and
    // its length is checked separately.
    EXPECT_EQ(got[0].rfind("FEHLER Einstellungen nicht schreibbar: " + tmp, 0), 0u) << got[0];
    EXPECT_EQ(got[0].size(),
              std::string("FEHLER Einstellungen nicht schreibbar: ").size() + tmp.size() + 6);
    EXPECT_EQ(settings_diff(settings::load(), Settings{}), "");
}

TEST_F(SettingsFiles, FailedReplaceLeavesTheTemporaryFile) {
    // A non-empty directory under the main name (and one under the backup name) cannot be
    // replaced by a file.
    ASSERT_EQ(mkdir(main_.c_str(), 0700), 0);
    spit(main_ + "/inside", "x");
    ASSERT_EQ(mkdir((main_ + ".bak").c_str(), 0700), 0);
    spit(main_ + ".bak/inside", "y");
    mark();
    EXPECT_FALSE(settings::save(record(0.4f, "wartet")));
    // The directory is not made the backup, which gives the warning; then the new file cannot
    // replace it, which gives the error.
    EXPECT_EQ(lines(), (Lines{"WARN  Einstellungen keine gewoehnliche Datei, nicht zur Sicherung "
                              "gemacht: " +
                                  main_,
                              "FEHLER Einstellungen nicht ersetzbar"}));
    const std::vector<std::string> tmps = temp_files();
    ASSERT_EQ(tmps.size(), 1u);
    std::string plain;
    ASSERT_EQ(savecrypt::decrypt(slurp(tmps[0]), &plain), 0);
    // The temporary file left behind holds the complete sealed record, so the settings that could
    // not be put in place are not lost.
    EXPECT_NE(plain.find("up0_name=wartet\n"), std::string::npos);
}

}  // namespace
