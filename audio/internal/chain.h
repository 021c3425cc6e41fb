// The sound chain with the sister applications: who is a member, in which order they play into
// each other, and which real device the chain ends in. Pure decisions over a snapshot of the
// server; the engine reads the snapshot and carries out the announcements.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chain {

inline constexpr const char* kVersion = "1.0.4 (Build 1052)";
inline constexpr const char* kPropChain = "quorrel.chain";
inline constexpr const char* kPropVersion = "quorrel.app.version";
inline constexpr const char* kPropDevice = "quorrel.chain.device";
inline constexpr const char* kPropDeviceMs = "quorrel.chain.device_ms";

// A member's sink as it is shared with the chain code of the other applications.
struct Member {
    std::string name;
    bool chain2 = false;  // its sink carries "quorrel.chain" = "2"
};

// Rank of a family sink (0 this application ... 4 the visualiser), -1 for any other name.
int rank(const std::string& sink);
// Display name of the member with that rank, or empty.
std::string app_of_rank(int rank);
// Member sink name for an "application.name", or empty; the equalizer maps to "pellavine".
std::string member_of_app(const std::string& app_name);

struct ChainSink {
    uint32_t index = UINT32_MAX;
    std::string name;
    bool chain2 = false;
};

struct ChainInput {
    uint32_t index = UINT32_MAX;
    uint32_t sink = UINT32_MAX;
    uint32_t client = UINT32_MAX;
    std::string member;  // member sink name of the stream's application, or empty
};

struct ChainSnap {
    std::string default_sink;
    std::vector<ChainSink> sinks;
    std::vector<ChainInput> inputs;
    std::string shared_device;
    int64_t shared_ms = -1;
    std::vector<std::pair<std::string, std::string>> versions;  // member sink name, version
    uint32_t own_client = UINT32_MAX;
};

struct ChainPlan {
    bool active = false;
    bool head = false;
    std::string plays_into;
    std::string device;
};

// What the chain remembers between passes (control thread; the peek is written by the
// server-change callback under the same main-loop lock).
struct State {
    std::string chain_dev;
    int64_t chain_dev_ms = -1;
    bool want_seen_set = false;
    std::string chain_want_seen;
    std::string chain_peek;
    bool siblings_logged = false;
    std::string sibling_note;
    std::string role_note;
    // A shared choice the other members have not heard about yet.
    bool announce = false;
    std::string announce_dev;
    int64_t announce_ms = -1;
};

// Member sinks present, in server order, the own sink included.
std::vector<Member> members(const ChainSnap& snap);
// A listed sink of no member: a real device the chain can end in.
bool listed_outside_family(const ChainSnap& snap, const std::string& name);
// Remembers a chain device chosen now and marks it for announcement.
void share(State& st, const std::string& device, int64_t now_ms);
// The device the members currently agree on, or empty.
std::string agreed(const ChainSnap& snap, const State& st);
// The device the chain should end in; may adopt where the chain currently ends.
std::string device(const ChainSnap& snap, const std::string& fallback, State& st, int64_t now_ms);
// The siblings list of the log line: "none" or the other members with version and protocol.
std::string siblings(const ChainSnap& snap, const std::vector<Member>& all);
// This application's place in the chain; logs the siblings and role lines when they change.
ChainPlan plan(const ChainSnap& snap, const std::string& want, const std::string& follow, State& st,
               int64_t now_ms);
// A version-2 chain runs: another member exists and every other member speaks version 2.
bool active(const std::vector<Member>& all);
// The member with the smallest rank above ours (the equalizer's both names count as rank 1), in
// server order within a rank; empty when none.
std::string next_member(const std::vector<Member>& all);
// The member a member of that rank plays into: the smallest rank above it; empty when it is last.
std::string next_after(const std::vector<Member>& all, int rank);
// Server-change peek: a real default device is remembered for the next pass.
void on_peek(State& st, const std::string& default_sink);

// The head's moves, decided over the snapshot and carried out by the engine.
struct Move {
    uint32_t input;
    uint32_t sink;
};
// Ordinary applications (no member's, not our own) on the chain's device, a family sink or the
// default, and not on our sink yet: they are gathered on our sink. Empty when it is not listed.
std::vector<Move> gather(const ChainSnap& snap, const std::string& device);
// A member's stream that followed the default into our sink feeds the chain into itself; it goes
// back to where that member plays: the member after it, or the chain's device.
std::vector<Move> untangle(const ChainSnap& snap, const std::string& device);

}  // namespace chain
