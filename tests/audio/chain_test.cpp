// The chain decisions without a server: members and order, the old and the new protocol, the
// agreement on the end device and the log lines the other members' users get to read.
#include "audio/internal/chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logger.h"

namespace {

using chain::ChainInput;
using chain::ChainSink;
using chain::ChainSnap;

constexpr uint32_t kOwnClient = 7;

// Sinks by name with indices 0, 1, ...; a trailing "*" marks a version-2 sink.
ChainSnap snap_of(const std::vector<std::string>& sinks, const std::string& def = "") {
    ChainSnap s;
    s.default_sink = def;
    s.own_client = kOwnClient;
    uint32_t i = 0;
    for (std::string n : sinks) {
        bool v2 = !n.empty() && n.back() == '*';
        if (v2) n.pop_back();
        s.sinks.push_back({i++, n, v2});
    }
    return s;
}

uint32_t index_of(const ChainSnap& s, const std::string& name) {
    for (const ChainSink& k : s.sinks)
        if (k.name == name) return k.index;
    return UINT32_MAX;
}

// Log messages (level and text, without the time) written since construction.
class LogSince {
  public:
    LogSince() : mark_(logger::tail(1000).size()) {}
    std::vector<std::string> lines() const {
        std::vector<std::string> all = logger::tail(1000);
        std::vector<std::string> out;
        for (size_t i = mark_; i < all.size(); ++i) out.push_back(all[i].substr(9));
        return out;
    }

  private:
    size_t mark_;
};

TEST(ChainTable, RanksNamesAndApplications) {
    struct Case {
        const char* sink;
        int rank;
        const char* app;
    };
    const Case cases[] = {{"orvalune", 0, "Orvalune"}, {"pellavine", 1, "Pellavine"},
                          {"vellorn", 1, "Pellavine"}, {"durmasko", 2, "Durmasko"},
                          {"kestrane", 3, "Kestrane"}, {"morwicka", 4, "Morwicka"},
                          {"speakers", -1, ""},        {"orvalune.2", -1, ""},
                          {"Pellavine", -1, ""},       {"", -1, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(chain::rank(c.sink), c.rank) << c.sink;
        EXPECT_EQ(chain::app_of_rank(c.rank), c.app) << c.sink;
    }
    EXPECT_EQ(chain::member_of_app("Pellavine"), "pellavine");
    EXPECT_EQ(chain::member_of_app("Orvalune"), "orvalune");
    EXPECT_EQ(chain::member_of_app("Morwicka"), "morwicka");
    EXPECT_EQ(chain::member_of_app("pellavine"), "");
    EXPECT_EQ(chain::member_of_app("Firefox"), "");
}

TEST(ChainMembers, ActiveOnlyWhenEveryOtherMemberSpeaksVersionTwo) {
    struct Case {
        std::vector<std::string> sinks;
        bool active;
        const char* next;
    };
    const Case cases[] = {
        {{"speakers", "orvalune*"}, false, ""},
        {{"speakers", "orvalune*", "pellavine*"}, true, "pellavine"},
        {{"speakers", "pellavine*"}, true, "pellavine"},  // own sink not loaded yet
        {{"speakers", "orvalune*", "vellorn"}, false, "vellorn"},
        {{"orvalune*", "durmasko*", "pellavine"}, false, "pellavine"},
        {{"morwicka*", "orvalune*", "kestrane*", "durmasko*"}, true, "durmasko"},
        {{"orvalune*", "vellorn*", "pellavine*"}, true, "vellorn"},  // same rank: server order
        {{"speakers", "auto_null"}, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<chain::Member> all = chain::members(snap_of(c.sinks));
        EXPECT_EQ(chain::active(all), c.active) << c.sinks.size() << " " << c.next;
        EXPECT_EQ(chain::next_member(all), c.next);
    }
    // Where each member plays: the next rank present above its own, none after the last.
    std::vector<chain::Member> four =
        chain::members(snap_of({"morwicka*", "orvalune*", "kestrane*", "vellorn*"}));
    EXPECT_EQ(chain::next_after(four, 1), "kestrane");
    EXPECT_EQ(chain::next_after(four, 2), "kestrane");
    EXPECT_EQ(chain::next_after(four, 3), "morwicka");
    EXPECT_EQ(chain::next_after(four, 4), "");
    std::vector<chain::Member> m = chain::members(snap_of({"speakers", "durmasko*", "orvalune*"}));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "durmasko");
    EXPECT_TRUE(m[0].chain2);
    EXPECT_EQ(m[1].name, "orvalune");
}

TEST(ChainMembers, SiblingsListInRankOrderWithVersions) {
    ChainSnap s = snap_of({"morwicka", "orvalune*", "durmasko*", "speakers", "pellavine*"});
    s.versions = {{"durmasko", "0.9"}, {"pellavine", "2.0"}, {"pellavine", "2.1"}};
    EXPECT_EQ(chain::siblings(s, chain::members(s)),
              "pellavine (2.1, chain 2), durmasko (0.9, chain 2), "
              "morwicka (version unknown, old chain)");
    ChainSnap alone = snap_of({"speakers", "orvalune*"});
    EXPECT_EQ(chain::siblings(alone, chain::members(alone)), "none");
    // The older equalizer's client is still "Pellavine": its version is read under that name.
    ChainSnap old_eq = snap_of({"orvalune*", "vellorn"});
    old_eq.versions = {{"pellavine", "1.3"}};
    EXPECT_EQ(chain::siblings(old_eq, chain::members(old_eq)), "vellorn (1.3, old chain)");
}

TEST(ChainAgreement, NewerTimeWinsAndEqualTimesKeepTheOwn) {
    ChainSnap s = snap_of({"speakers", "headphones", "orvalune*", "pellavine*"});
    struct Case {
        const char* own;
        int64_t own_ms;
        const char* other;
        int64_t other_ms;
        const char* agreed;
    };
    const Case cases[] = {
        {"", -1, "", -1, ""},
        {"speakers", 1000, "headphones", 2000, "headphones"},
        {"speakers", 2000, "headphones", 1000, "speakers"},
        {"speakers", 2000, "headphones", 2000, "speakers"},
        {"", -1, "headphones", 1000, "headphones"},
        {"speakers", 1000, "", -1, "speakers"},
        {"gone", 3000, "headphones", 1000, "headphones"},   // own device unplugged
        {"speakers", 1000, "gone", 3000, "speakers"},       // announced but not listed
        {"speakers", 1000, "pellavine", 3000, "speakers"},  // family sinks never end a chain
        {"orvalune", 3000, "headphones", 1000, "headphones"},
        {"gone", 1000, "vellorn", 2000, ""},
    };
    for (const Case& c : cases) {
        chain::State st;
        st.chain_dev = c.own;
        st.chain_dev_ms = c.own_ms;
        s.shared_device = c.other;
        s.shared_ms = c.other_ms;
        EXPECT_EQ(chain::agreed(s, st), c.agreed)
            << c.own << "@" << c.own_ms << " vs " << c.other << "@" << c.other_ms;
    }
}

TEST(ChainDevice, AgreedThenWhereTheChainEndsThenFallbackThenFirstRealSink) {
    ChainSnap s = snap_of({"auto_null", "speakers", "headphones", "orvalune*", "pellavine*"});
    chain::State st;
    s.shared_device = "headphones";
    s.shared_ms = 5;
    EXPECT_EQ(chain::device(s, "speakers", st, 100), "headphones");
    EXPECT_EQ(st.chain_dev, "");

    s.shared_device.clear();
    s.shared_ms = -1;
    // Our own stream and an ordinary application do not say where the chain ends; a member
    // playing into another member does not either.
    s.inputs = {{0, index_of(s, "speakers"), kOwnClient, "orvalune"},
                {1, index_of(s, "speakers"), 20, ""},
                {2, index_of(s, "pellavine"), 21, "durmasko"},
                {3, 99, 22, "kestrane"},
                {4, index_of(s, "headphones"), 23, "pellavine"}};
    EXPECT_EQ(chain::device(s, "speakers", st, 100), "headphones");
    // Adopted without being announced.
    EXPECT_EQ(st.chain_dev, "headphones");
    EXPECT_EQ(st.chain_dev_ms, 100);
    EXPECT_FALSE(st.announce);

    chain::State fresh;
    s.inputs.clear();
    EXPECT_EQ(chain::device(s, "speakers", fresh, 100), "speakers");
    EXPECT_EQ(chain::device(s, "pellavine", fresh, 100), "speakers");  // first real, no auto_null
    EXPECT_EQ(fresh.chain_dev, "");

    ChainSnap only_null = snap_of({"auto_null", "orvalune*", "pellavine*"});
    EXPECT_EQ(chain::device(only_null, "", fresh, 100), "");
}

TEST(ChainPlan, AloneLogsNoneOnceAndStaysInactive) {
    LogSince log;
    chain::State st;
    ChainSnap s = snap_of({"speakers", "orvalune*"}, "orvalune");
    for (int i = 0; i < 3; ++i) {
        chain::ChainPlan p = chain::plan(s, "", "speakers", st, 1000 + i);
        EXPECT_FALSE(p.active);
        EXPECT_FALSE(p.head);
        EXPECT_EQ(p.plays_into, "");
        EXPECT_EQ(p.device, "");
    }
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"INFO  Sound chain: sister apps running: none"});
}

TEST(ChainPlan, HeadInFrontOfTheEqualizerLogsTheOrderOnce) {
    LogSince log;
    chain::State st;
    ChainSnap s = snap_of({"speakers", "orvalune*", "pellavine*"}, "orvalune");
    s.versions = {{"pellavine", "3.2 (Build 7)"}};
    s.inputs = {{0, index_of(s, "speakers"), 30, "pellavine"}};
    chain::ChainPlan p = chain::plan(s, "", "headphones", st, 1000);
    chain::plan(s, "", "headphones", st, 1001);
    EXPECT_TRUE(p.active);
    EXPECT_TRUE(p.head);
    EXPECT_EQ(p.plays_into, "pellavine");
    EXPECT_EQ(p.device, "speakers");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "INFO  Sound chain: sister apps running: pellavine (3.2 (Build 7), chain 2)",
                  "INFO  Sound chain: orvalune -> pellavine -> speakers (we are head, plays into "
                  "pellavine)"}));
}

TEST(ChainPlan, BeforeTheOwnSinkExistsTheOrderStillStartsWithUs) {
    LogSince log;
    chain::State st;
    ChainSnap s = snap_of({"auto_null", "pellavine*"}, "pellavine");
    chain::ChainPlan p = chain::plan(s, "", "", st, 1000);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.plays_into, "pellavine");
    EXPECT_EQ(p.device, "");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1],
              "INFO  Sound chain: orvalune -> pellavine -> ? (we are head, plays into pellavine)");
}

TEST(ChainPlan, OldEqualizerMakesTheChainInactive) {
    LogSince log;
    chain::State st;
    ChainSnap s = snap_of({"speakers", "orvalune*", "vellorn"}, "vellorn");
    chain::ChainPlan p = chain::plan(s, "", "speakers", st, 1000);
    EXPECT_FALSE(p.active);
    EXPECT_EQ(p.plays_into, "");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "INFO  Sound chain: sister apps running: vellorn (version unknown, old chain)"});
    // The siblings line follows every change of the membership.
    s.sinks.push_back({9, "durmasko", true});
    chain::plan(s, "", "speakers", st, 1001);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1],
              "INFO  Sound chain: sister apps running: vellorn (version unknown, old chain), "
              "durmasko (version unknown, chain 2)");
}

TEST(ChainPlan, UserPickIsSharedAtOnceButNotTheFirstChoice) {
    chain::State st;
    ChainSnap s = snap_of({"speakers", "headphones", "orvalune*", "pellavine*"}, "orvalune");
    s.shared_device = "speakers";
    s.shared_ms = 2000;
    {
        LogSince log;
        // A choice already made at start is not news.
        chain::ChainPlan p = chain::plan(s, "headphones", "speakers", st, 1000);
        EXPECT_FALSE(st.announce);
        EXPECT_EQ(p.device, "headphones");
        for (const std::string& l : log.lines())
            EXPECT_EQ(l.find("user picked"), std::string::npos);
    }
    {
        LogSince log;
        chain::ChainPlan p = chain::plan(s, "", "speakers", st, 1500);
        EXPECT_EQ(p.device, "speakers");  // following again: the announced device
        EXPECT_FALSE(st.announce);
        chain::plan(s, "headphones", "speakers", st, 3000);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0],
                  "INFO  Sound chain: user picked headphones - shared with the chain");
        EXPECT_TRUE(st.announce);
        EXPECT_EQ(st.announce_dev, "headphones");
        EXPECT_EQ(st.announce_ms, 3000);
        EXPECT_EQ(chain::agreed(s, st), "headphones");
    }
    // A pick of a family sink or of a missing device is remembered but never shared.
    for (const char* bad : {"pellavine", "unplugged"}) {
        st.announce = false;
        chain::plan(s, bad, "speakers", st, 4000);
        EXPECT_FALSE(st.announce) << bad;
        EXPECT_EQ(st.chain_want_seen, bad);
    }
}

TEST(ChainPlan, RealDefaultAndPeekAreSharedWhenTheyDifferFromTheAgreedDevice) {
    chain::State st;
    ChainSnap s = snap_of({"speakers", "headphones", "orvalune*", "pellavine*"}, "headphones");
    s.shared_device = "speakers";
    s.shared_ms = 2000;
    chain::plan(s, "", "", st, 5000);
    EXPECT_TRUE(st.announce);
    EXPECT_EQ(st.announce_dev, "headphones");
    EXPECT_EQ(st.chain_dev_ms, 5000);

    // Agreed already: nothing new to share.
    st.announce = false;
    chain::plan(s, "", "", st, 5100);
    EXPECT_FALSE(st.announce);

    // The takeover put the own sink back before this pass: the peek still saw the user's pick.
    s.default_sink = "orvalune";
    chain::on_peek(st, "orvalune");
    EXPECT_EQ(st.chain_peek, "");
    chain::on_peek(st, "speakers");
    EXPECT_EQ(st.chain_peek, "speakers");
    chain::ChainPlan p = chain::plan(s, "", "", st, 6000);
    EXPECT_TRUE(st.announce);
    EXPECT_EQ(st.announce_dev, "speakers");
    EXPECT_EQ(p.device, "speakers");
    EXPECT_EQ(st.chain_peek, "");

    // A peek of a device that has gone is dropped without sharing.
    st.announce = false;
    chain::on_peek(st, "unplugged");
    chain::plan(s, "", "", st, 7000);
    EXPECT_FALSE(st.announce);
    EXPECT_EQ(st.chain_peek, "");
}

// The head's moves: ordinary applications come to our sink, members' streams that followed the
// default into it go back to where their member plays.
TEST(ChainHead, GathersApplicationsAndUntanglesMembers) {
    ChainSnap s = snap_of({"speakers", "orvalune*", "pellavine*", "durmasko*", "usb"}, "usb");
    const uint32_t speakers = 0, own = 1, eq = 2, comp = 3, usb = 4;
    s.inputs = {
        {10, speakers, 20, ""},          // on the chain's device: gathered
        {11, usb, 21, ""},               // on the default: gathered
        {12, eq, 22, ""},                // on a family sink: gathered
        {13, own, 23, ""},               // already ours: stays
        {14, speakers, kOwnClient, ""},  // our own playback: stays
        {15, eq, 24, "pellavine"},       // a member where it belongs: not gathered
        {16, own, 25, "pellavine"},      // the equalizer feeding us: back into the compressor
        {17, own, 26, "durmasko"},       // the last member feeding us: back to the device
        {18, own, kOwnClient, "orvalune"},
    };
    std::vector<uint32_t> gathered;
    for (const chain::Move& m : chain::gather(s, "speakers")) {
        EXPECT_EQ(m.sink, own);
        gathered.push_back(m.input);
    }
    EXPECT_EQ(gathered, (std::vector<uint32_t>{10, 11, 12}));

    std::vector<chain::Move> back = chain::untangle(s, "speakers");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].input, 16u);
    EXPECT_EQ(back[0].sink, comp);
    EXPECT_EQ(back[1].input, 17u);
    EXPECT_EQ(back[1].sink, speakers);

    // Without our sink there is nothing to gather into and nothing to untangle.
    ChainSnap gone = snap_of({"speakers", "pellavine*"});
    gone.inputs = {{10, 0, 20, ""}};
    EXPECT_TRUE(chain::gather(gone, "speakers").empty());
    EXPECT_TRUE(chain::untangle(gone, "speakers").empty());
}

}  // namespace
