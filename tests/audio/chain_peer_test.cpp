// The sound chain on the real server: the engine probe next to stand-in sister applications
// (tools/sister-peer), with ordinary applications' tones measured where the chain ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

constexpr const char* kFamily[] = {"pellavine", "vellorn", "durmasko", "kestrane", "morwicka"};

// One stand-in sister application.
class Peer {
  public:
    ~Peer() {
        quit();
        if (!trace_path_.empty()) std::remove(trace_path_.c_str());
    }
    bool start(const std::vector<std::string>& args) {
        std::string exe = rig::built("tools/sister-peer");
        if (exe.empty()) return false;
        std::vector<std::string> argv = {exe};
        argv.insert(argv.end(), args.begin(), args.end());
        char path[] = "/tmp/sister-peer-trace-XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) {
            close(fd);
            trace_path_ = path;
        }
        if (!proc_.start(argv, {"SISTER_PEER_TRACE=" + trace_path_})) return false;
        std::string line;
        if (!proc_.wait_for_line("ready ", 8000, &line)) return false;
        running_ = true;
        size_t at = line.find("input=");
        input_ = static_cast<uint32_t>(std::stoul(line.substr(at + 6)));
        return true;
    }
    bool command(const std::string& c) {
        return proc_.send(c) && proc_.wait_for_line("done " + c, 5000);
    }
    bool quit() {
        if (!running_) return true;
        running_ = false;
        proc_.send("quit");
        int st = proc_.wait(8000);
        return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }
    uint32_t input() const { return input_; }
    // What the stand-in saw and did about its own route, for a failure's message.
    std::string trace() const {
        std::ifstream in(trace_path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    std::string trace_path_;
    rig::Proc proc_;
    bool running_ = false;
    uint32_t input_ = rig::kNone;
};

// Where the engine's processed sound goes: its only playback stream.
std::string engine_plays_into() {
    for (const rig::SinkInput& in : rig::sink_inputs())
        if (in.app_name == "Orvalune") return in.sink_name;
    return "";
}

// Client properties of the engine's own connection; its index under "#".
std::map<std::string, std::string> engine_client(const probe::Session& p) {
    return rig::client_props(p.pid(), "Orvalune");
}

int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Who plays where, for a failure's message: the streams with their sinks, and the sinks.
std::string routing() {
    return rig::pactl({"list", "short", "sink-inputs"}).out +
           rig::pactl({"list", "short", "sinks"}).out;
}

bool hears_tone(const std::string& sink) {
    rig::Analysis a = rig::measure_until(
        sink + ".monitor",
        [](const rig::Analysis& x) { return x.rms_db > -30 && std::abs(x.hz - 440.0) < 4.4; }, 8000,
        1.0);
    return a.rms_db > -30 && std::abs(a.hz - 440.0) < 4.4;
}

class SoundChain : public RigTest {
  protected:
    void SetUp() override {
        RigTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A stand-in that died in an earlier test must not leave its sink behind.
        for (const rig::Module& m : rig::modules())
            for (const char* f : kFamily)
                if (m.args.find(std::string("sink_name=") + f + " ") != std::string::npos)
                    rig::pactl({"unload-module", std::to_string(m.index)});
        before_ = probe::server_state();
    }
    // Every test ends with the server as it found it.
    void expect_server_as_before() {
        probe::ServerState after;
        bool same = rig::wait_until(
            [&] {
                after = probe::server_state();
                return after == before_;
            },
            3000);
        EXPECT_TRUE(same) << "before:\n"
                          << probe::describe(before_) << "after:\n"
                          << probe::describe(after);
    }
    probe::ServerState before_;
};

TEST_F(SoundChain, AloneNoChainAndTheNormalTakeover) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    before_ = probe::server_state();
    {
        probe::Session p;
        ASSERT_TRUE(p.start({"--preset", "clean"}));
        ASSERT_TRUE(p.wait_running(true, 10000));
        EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));
        EXPECT_EQ(rig::default_sink(), "orvalune");
        EXPECT_EQ(engine_plays_into(), "speakers");
        EXPECT_EQ(p.last().get("output_desc"), "Speakers");
        // The version goes out even when no one else is there to read it.
        EXPECT_EQ(engine_client(p)["quorrel.app.version"], "1.0.4 (Build 1052)");
        ASSERT_TRUE(p.quit());
        EXPECT_EQ(p.log_count("Sound chain: sister apps running: none\n"), 1);
        EXPECT_EQ(p.log_count("Sound chain: sister apps running:"), 1);
        EXPECT_EQ(p.log_count("Sound chain: orvalune"), 0);
        EXPECT_EQ(p.log_count("Sound chain: leaving"), 0);
    }
    expect_server_as_before();
}

TEST_F(SoundChain, HeadPlaysIntoTheEqualizerWhichEndsOnTheDevice) {
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--version", "3.2 (Build 7)",
                          "--play-into", "speakers"}));
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    rig::Tone into_eq;  // an ordinary application the user had put on the equalizer's sink
    ASSERT_TRUE(into_eq.start(440.0, 0.1f, "pellavine", "rig into eq"));
    rig::Tone elsewhere;  // on a device that is neither the chain's end nor the default
    ASSERT_TRUE(elsewhere.start(440.0, 0.1f, "headphones", "rig elsewhere"));

    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.state() == 1 && s.flag("active") && s.get("output_desc") == "Pellavine";
        },
        10000))
        << p.last().get("output_desc");
    EXPECT_EQ(p.last().get("output"), "speakers");
    EXPECT_EQ(engine_plays_into(), "pellavine");
    EXPECT_EQ(rig::default_sink(), "orvalune");
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));
    EXPECT_TRUE(rig::on_sink(into_eq.sink_input(), "orvalune"));
    EXPECT_EQ(rig::sink_of(elsewhere.sink_input()), "headphones");
    EXPECT_EQ(rig::sink_of(eq.input()), "speakers");  // a member's stream is never gathered
    EXPECT_EQ(p.log_count("Sound chain: sister apps running: pellavine (3.2 (Build 7), chain 2)\n"),
              1);
    EXPECT_EQ(p.log_count("Sound chain: orvalune -> pellavine -> speakers (we are head, plays "
                          "into pellavine)\n"),
              1);
    EXPECT_EQ(p.log_count("Kette: Orvalune vorn"), 0);
    // The start-up default was a real device: it is the chain's device now, for everyone to read.
    std::map<std::string, std::string> props = engine_client(p);
    EXPECT_EQ(props["quorrel.chain.device"], "speakers");
    EXPECT_EQ(props["quorrel.app.version"], "1.0.4 (Build 1052)");

    elsewhere.stop();
    into_eq.stop();
    EXPECT_TRUE(hears_tone("speakers"));  // tone -> orvalune -> pellavine -> speakers

    // Stopping hands the chain to the equalizer.
    ASSERT_TRUE(p.quit());
    EXPECT_EQ(p.log_count("Sound chain: leaving, pellavine takes over"), 1);
    EXPECT_EQ(rig::default_sink(), "pellavine");
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "pellavine");
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::sink_of(eq.input()), "speakers");
    EXPECT_TRUE(hears_tone("speakers"));  // through the equalizer alone
    tone.stop();
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, MemberStreamThatFollowedTheDefaultIsTakenOutOfTheLoop) {
    // This equalizer leaves its stream where the server puts it: a stream merely connected to the
    // old default can follow the default into our sink, and the chain would feed itself.
    Peer eq;
    ASSERT_TRUE(
        eq.start({"--sink", "pellavine", "--chain2", "--no-reroute", "--play-into", "speakers"}));
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.state() == 1 && s.flag("active") && s.get("output_desc") == "Pellavine";
        },
        10000));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));
    EXPECT_TRUE(rig::on_sink(eq.input(), "speakers")) << rig::sink_of(eq.input());
    EXPECT_TRUE(hears_tone("speakers"));
    ASSERT_TRUE(p.quit());
    EXPECT_EQ(rig::sink_of(eq.input()), "speakers");
    tone.stop();
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, EffectsOffLeavesTheChainAndDisarmsTheWatchdog) {
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--play-into", "speakers"}));
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    {
        probe::Session p;
        ASSERT_TRUE(p.start({"--preset", "clean"}));
        ASSERT_TRUE(p.wait_running(true, 10000));
        ASSERT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));
        ASSERT_TRUE(p.send("off"));
        ASSERT_TRUE(p.wait_running(false, 8000));
        EXPECT_TRUE(rig::wait_until([] { return !rig::has_sink("orvalune"); }, 3000));
        EXPECT_EQ(p.log_count("Sound chain: leaving, pellavine takes over"), 1);
        EXPECT_EQ(rig::default_sink(), "pellavine");
        EXPECT_TRUE(rig::on_sink(tone.sink_input(), "pellavine"));
        EXPECT_EQ(p.last().get("output"), "speakers");
        // An armed watchdog would now put the default back on the device and the streams with it,
        // before it ends.
        const pid_t watchdog = p.watchdog_pid();
        ASSERT_GT(watchdog, 0);
        p.proc().signal(SIGKILL);
        p.proc().wait(5000);
        EXPECT_TRUE(rig::wait_until([&] { return !rig::alive(watchdog); }, 5000));
        EXPECT_EQ(rig::default_sink(), "pellavine");
        EXPECT_EQ(rig::sink_of(tone.sink_input()), "pellavine");
    }
    tone.stop();
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, OlderEqualizerBehindUsGetsThePlaybackAndTheApplicationsAtOff) {
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "vellorn", "--play-into", "speakers"}));
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    EXPECT_EQ(p.log_count(", old chain)\n"), 1);
    EXPECT_EQ(p.log_count("Sound chain: sister apps running: vellorn (2.0.0, old chain)\n"), 1)
        << p.log();
    EXPECT_EQ(p.log_count("Sound chain: orvalune"), 0);
    EXPECT_EQ(p.last().get("output"), "vellorn");
    EXPECT_EQ(engine_plays_into(), "vellorn");
    // On PipeWire the session manager makes the new default the server's a moment later.
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));
    EXPECT_TRUE(hears_tone("speakers"));  // tone -> orvalune -> vellorn -> speakers

    ASSERT_TRUE(p.send("off"));
    ASSERT_TRUE(p.wait_running(false, 8000));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "vellorn"));
    EXPECT_EQ(rig::default_sink(), "vellorn");
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(p.log_count("Sound chain: leaving"), 0);
    ASSERT_TRUE(p.quit());
    tone.stop();
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, OlderEqualizerInFrontStaysTheDefaultAndMovesAwayAtOff) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::on_sink(tone.sink_input(), "orvalune"));

    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--play-into", "orvalune", "--follow-default"}));
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "pellavine"; }, 5000));
    EXPECT_TRUE(rig::on_sink(tone.sink_input(), "pellavine"));
    // Should the stand-in's own playback stay on its own sink, the engine's log tells whether the
    // engine moved it there, the stand-in's trace what the stand-in saw.
    // The stand-in moves its playback back itself, a moment after the session manager moved it.
    EXPECT_TRUE(rig::on_sink(eq.input(), "orvalune")) << "input " << eq.input() << "\n"
                                                      << routing() << p.log() << eq.trace();
    EXPECT_EQ(engine_plays_into(), "speakers");
    EXPECT_TRUE(hears_tone("speakers")) << routing();  // tone -> pellavine -> orvalune -> speakers
    EXPECT_EQ(p.log_count("Aeltere Pellavine-Fassung spielt in Orvalune — Kette umgedreht: "
                          "Pellavine vorn"),
              1);
    EXPECT_EQ(p.log_count("Sound chain: sister apps running: pellavine (2.0.0, old chain)\n"), 1);

    ASSERT_TRUE(p.send("off"));
    ASSERT_TRUE(p.wait_running(false, 8000));
    EXPECT_TRUE(rig::wait_until([] { return !rig::has_sink("orvalune"); }, 5000));
    EXPECT_EQ(rig::sink_of(eq.input()), "speakers") << "input " << eq.input() << "\n" << routing();
    EXPECT_EQ(rig::default_sink(), "pellavine");
    EXPECT_EQ(rig::sink_of(tone.sink_input()), "pellavine");
    EXPECT_TRUE(hears_tone("speakers")) << routing();
    ASSERT_TRUE(p.quit());
    EXPECT_EQ(p.log_count("Kette: Orvalune vorn"), 1);
    tone.stop();
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, MembersAgreeOnTheDevice) {
    Peer comp;
    ASSERT_TRUE(comp.start({"--sink", "durmasko", "--chain2", "--play-into", "headphones",
                            "--announce", "headphones", "2000"}));
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--default", "--play-into", "durmasko",
                          "--announce", "speakers", "1000"}));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "pellavine"; }, 3000));

    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    auto output_is = [&](const std::string& dev, int ms) {
        return p.wait(
            [&](const probe::Status& s) {
                return s.state() == 1 && s.flag("active") && s.get("output") == dev;
            },
            ms);
    };
    // The newer announcement wins, and the head plays into the next member. A pass may follow
    // the announcement before the one that finds the chain, so the two are waited for together.
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.state() == 1 && s.flag("active") && s.get("output") == "headphones" &&
                   s.get("output_desc") == "Pellavine";
        },
        10000))
        << p.last().get("output") << " " << p.last().get("output_desc");
    EXPECT_EQ(p.log_count("Sound chain: orvalune -> pellavine -> durmasko -> headphones (we are "
                          "head, plays into pellavine)\n"),
              1);
    EXPECT_EQ(engine_client(p).count("quorrel.chain.device"), 0u);

    // The user's pick goes out at once.
    int64_t t0 = wall_ms();
    ASSERT_TRUE(p.send("output speakers"));
    ASSERT_TRUE(output_is("speakers", 5000));
    std::map<std::string, std::string> props;
    ASSERT_TRUE(rig::wait_until(
        [&] {
            props = engine_client(p);
            return props["quorrel.chain.device"] == "speakers";
        },
        3000));
    int64_t picked = std::strtoll(props["quorrel.chain.device_ms"].c_str(), nullptr, 10);
    EXPECT_GE(picked, t0);
    EXPECT_LE(picked, wall_ms());
    EXPECT_EQ(p.log_count("Sound chain: user picked speakers - shared with the chain"), 1);

    // Following the chain again: our choice is the newest. Another member's choice with the very
    // same time does not displace it; one a millisecond newer does.
    ASSERT_TRUE(p.send("output"));
    ASSERT_TRUE(comp.command("announce headphones " + std::to_string(picked)));
    EXPECT_FALSE(p.wait([](const probe::Status& s) { return s.get("output") != "speakers"; }, 1500))
        << p.last().get("output");
    ASSERT_TRUE(comp.command("announce headphones " + std::to_string(picked + 1)));
    EXPECT_TRUE(output_is("headphones", 5000)) << p.last().get("output");

    // A real device the user makes the system default is shared, and the head takes the default
    // back.
    int64_t t1 = wall_ms();
    ASSERT_EQ(rig::pactl({"set-default-sink", "speakers"}).status, 0);
    EXPECT_TRUE(output_is("speakers", 5000)) << p.last().get("output");
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000));
    props = engine_client(p);
    EXPECT_EQ(props["quorrel.chain.device"], "speakers");
    EXPECT_GE(std::strtoll(props["quorrel.chain.device_ms"].c_str(), nullptr, 10), t1);

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(rig::default_sink(), "pellavine");
    ASSERT_TRUE(eq.quit());
    ASSERT_TRUE(comp.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, AnnouncedDeviceOutlivesAReconnect) {
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--play-into", "speakers"}));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(p.send("output headphones"));
    std::map<std::string, std::string> props;
    ASSERT_TRUE(rig::wait_until(
        [&] {
            props = engine_client(p);
            return props["quorrel.chain.device"] == "headphones";
        },
        5000));
    const std::string client = props["#"];
    const std::string picked = props["quorrel.chain.device_ms"];

    // The server drops our connection; the new one starts without any client properties.
    ASSERT_TRUE(rig::kill_client(static_cast<uint32_t>(std::stoul(client))));
    ASSERT_TRUE(rig::wait_until([&] { return p.log_count("Tonserver verbunden") == 2; }, 8000))
        << p.log();
    ASSERT_TRUE(p.wait_running(true, 10000));
    EXPECT_TRUE(rig::wait_until(
        [&] {
            props = engine_client(p);
            return props["#"] != client && props.count("quorrel.app.version") &&
                   props.count("quorrel.chain.device");
        },
        5000));
    EXPECT_NE(props["#"], client);
    EXPECT_EQ(props["quorrel.app.version"], "1.0.4 (Build 1052)");
    EXPECT_EQ(props["quorrel.chain.device"], "headphones");
    EXPECT_EQ(props["quorrel.chain.device_ms"], picked) << p.log();  // the time of the user's pick

    ASSERT_TRUE(p.quit());
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, ClientListSwitchedOffReadsNeitherVersionsNorAnnouncements) {
    struct Case {
        bool no_clients;
        const char* output;
        const char* siblings;
    };
    const Case cases[] = {
        {false, "speakers", "Sound chain: sister apps running: pellavine (2.0.0, chain 2)\n"},
        {true, "headphones",
         "Sound chain: sister apps running: pellavine (version unknown, chain 2)\n"},
    };
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--default", "--play-into",
                          "headphones", "--announce", "speakers", "1000"}));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "pellavine"; }, 3000));
    for (const Case& c : cases) {
        probe::Session p;
        if (c.no_clients) setenv("ORVQ2_CHAIN_NOCLIENTS", "1", 1);
        bool started = p.start({"--preset", "clean"});
        unsetenv("ORVQ2_CHAIN_NOCLIENTS");
        ASSERT_TRUE(started);
        // Without the announcements, the chain ends where the equalizer's stream ends today.
        EXPECT_TRUE(p.wait(
            [&](const probe::Status& s) {
                return s.state() == 1 && s.flag("active") && s.get("output") == c.output;
            },
            10000))
            << c.no_clients << " " << p.last().get("output");
        EXPECT_EQ(p.log_count(c.siblings), 1) << p.log();
        EXPECT_EQ(engine_client(p)["quorrel.app.version"], "1.0.4 (Build 1052)");
        ASSERT_TRUE(p.quit());
        ASSERT_TRUE(eq.command("default"));
    }
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, HeadGivesUpWhenTheDefaultKeepsBeingReset) {
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--play-into", "speakers"}));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.state() == 1 && s.flag("active") && s.get("output_desc") == "Pellavine";
        },
        10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));

    const std::string give_up = probe::kGiveUpLine;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_GE(probe::reset_default_until_give_up(p), 1) << "the server refused a reset";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_TRUE(rig::wait_until([&] { return p.log_count(give_up) == 1; }, 3000)) << p.log();
    ASSERT_TRUE(p.wait([](const probe::Status& s) { return s.flag("select_output"); }, 3000));
    EXPECT_TRUE(rig::holds_for([] { return rig::default_sink() == "speakers"; }, 500));
    EXPECT_EQ(engine_plays_into(), "pellavine");  // still the head, only no longer the default

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(rig::default_sink(), "speakers");
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

TEST_F(SoundChain, HeadRetriesARestrictedEnvironmentOnce) {
    const std::string warning =
        "Sound chain: default device cannot be set here (restricted environment) - the user picks "
        "the sink";
    Peer eq;
    ASSERT_TRUE(eq.start({"--sink", "pellavine", "--chain2", "--play-into", "speakers"}));
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));

    probe::Session p;
    ASSERT_TRUE(probe::start_preloaded(p, DEFAULT_REFUSER, "ORVL_TEST_REFUSE_DEFAULT", "orvalune",
                                       {"--preset", "clean"}));
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.state() == 1 && s.flag("active") && s.flag("select_output");
        },
        10000));
    // Every announcement of another member starts a pass: the first failure is retried once,
    // and after the second the head only reports.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(eq.command("announce nowhere " + std::to_string(i + 1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        if (i == 2) {
            EXPECT_TRUE(rig::wait_until([&] { return p.log_count(warning) == 2; }, 5000));
        }
    }
    EXPECT_EQ(p.log_count(warning + "\n"), 2);
    EXPECT_TRUE(p.last().flag("select_output"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(rig::sink_of(tone.sink_input()),
              "speakers");  // nothing gathered against the user's will
    EXPECT_EQ(engine_plays_into(), "pellavine");
    EXPECT_EQ(p.last().get("output_desc"), "Pellavine");

    ASSERT_TRUE(p.quit());
    EXPECT_EQ(p.log_count("Sound chain: leaving, pellavine takes over"), 1);
    tone.stop();
    ASSERT_TRUE(eq.quit());
    expect_server_as_before();
}

}  // namespace
