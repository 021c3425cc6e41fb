// Two instances on one server: started in the same moment, exactly one takes the sound over and
// the other stays passive, and nothing of either is left on the server afterwards.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class EngineInstances : public RigTest {};

// Sinks whose name begins with "orvalune" ("orvalune.2" included).
int own_named_sinks() {
    int n = 0;
    for (const rig::Sink& s : rig::sinks())
        if (s.name.rfind("orvalune", 0) == 0) ++n;
    return n;
}

int engine_recordings() {
    std::istringstream in(rig::pactl({"list", "source-outputs"}).out);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("application.name = \"Orvalune\"") != std::string::npos) ++n;
    return n;
}

bool settled(const probe::Status& s) {
    return (s.state() == 1 && s.flag("active")) || s.state() == 3;
}

// What went wrong in one try, empty when nothing did.
std::string one_try() {
    probe::Session a, b;
    // Back to back: both connect, look and load within the same few milliseconds.
    if (!a.start({"--preset", "clean"}) || !b.start({"--preset", "clean"})) return "no probe";
    if (!a.wait(settled, 15000) || !b.wait(settled, 15000)) return "a probe did not settle";
    // Appended piece by piece: " " + std::to_string(n) trips GCC 12's false overlap warning
    // (-Wrestrict, GCC bug 105329) in optimised builds.
    std::string fault;
    const auto note = [&fault](int n, const char* what) {
        fault += ' ';
        fault += std::to_string(n);
        fault += what;
    };
    const int active = (a.last().state() == 1) + (b.last().state() == 1);
    if (active != 1) note(active, " instances took over;");
    const int sinks = own_named_sinks();
    if (sinks != 1) note(sinks, " own sinks;");
    const int recs = engine_recordings();
    if (recs != 1) note(recs, " recordings;");
    if (!a.quit() || !b.quit()) fault += " no clean end;";
    if (!rig::wait_until([] { return own_named_sinks() == 0; }, 3000)) fault += " a sink stayed;";
    if (rig::default_sink() != "speakers") fault += " default " + rig::default_sink() + ";";
    return fault;
}

// The race is lost in a few tries out of ten when it can be lost at all.
TEST_F(EngineInstances, TwoStartsAtOnceLeaveOneOwner) {
    constexpr int kTries = 12;
    int bad = 0;
    std::string faults;
    for (int i = 0; i < kTries; ++i) {
        std::string fault = one_try();
        if (fault.empty()) continue;
        ++bad;
        faults += "try ";
        faults += std::to_string(i + 1);
        faults += ":" + fault + "\n";
        // The next try starts from a clean server again.
        ASSERT_TRUE(rig::control("reset"));
    }
    EXPECT_EQ(bad, 0) << faults;
}

// An instance ends cleanly and the next starts at once: it finds no other instance.
TEST_F(EngineInstances, StartRightAfterACleanEndIsNotPassive) {
    for (int i = 0; i < 4; ++i) {
        probe::Session p;
        ASSERT_TRUE(p.start({"--preset", "clean"}));
        ASSERT_TRUE(p.wait(settled, 15000));
        EXPECT_EQ(p.last().state(), 1) << "start " << i + 1;
        EXPECT_EQ(p.log_count("Eine andere Installation laeuft"), 0) << "start " << i + 1;
        ASSERT_TRUE(p.quit());
    }
    EXPECT_EQ(own_named_sinks(), 0);
    EXPECT_EQ(rig::default_sink(), "speakers");
}

}  // namespace
