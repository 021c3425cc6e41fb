/*
 * Decides from a snapshot of the sound server where this application plays when sister
 * applications run too, and which streams have to move. plan() first settles the common output
 * device from the user's pick, the default sink or a name left by on_peek(), then picks the next
 * member by rank. What must last between passes, such as the chosen device and the text last
 * logged, lives in State. gather() and untangle() only return lists of moves; carrying them out is
 * left to the caller.
 */
#include "audio/internal/chain.h"

#include "audio/engine.h"
#include "audio/internal/sink_names.h"
#include "support/logger.h"

namespace chain {
namespace {

using audio::sink_names::FamilySink;
using audio::sink_names::first_of_rank;
using audio::sink_names::kFamily;
using audio::sink_names::kLastRank;

constexpr const char* kOwn = audio::kSinkName;

bool family(const std::string& name) {
    return rank(name) >= 0;
}

// The result points into snap, so it is valid only while snap lives unchanged.
const ChainSink* find(const ChainSnap& snap, const std::string& name) {
    for (const ChainSink& s : snap.sinks)
        if (s.name == name) return &s;
    return nullptr;
}

bool listed(const ChainSnap& snap, const std::string& name) {
    return find(snap, name) != nullptr;
}

std::string sink_name(const ChainSnap& snap, uint32_t index) {
    for (const ChainSink& s : snap.sinks)
        if (s.index == index) return s.name;
    return "";
}

std::string version_of(const ChainSnap& snap, const std::string& member) {
    // Versions are keyed by application, so an older equalizer's "vellorn" is found as
    // "pellavine".
    const FamilySink* f = first_of_rank(rank(member));
    const std::string key = f ? f->sink : member;
    std::string v;
    for (const auto& [name, text] : snap.versions)
        if (name == key) v = text;
    return v.empty() ? "version unknown" : v;
}

// Logs the first list and after that only changes, since plan() comes here on every pass.
void note_siblings(const ChainSnap& snap, const std::vector<Member>& all, State& st) {
    std::string list = siblings(snap, all);
    if (st.siblings_logged && list == st.sibling_note) return;
    st.siblings_logged = true;
    st.sibling_note = list;
    logger::info("Sound chain: sister apps running: " + list);
}

void note_role(const std::vector<Member>& all, const ChainPlan& p, State& st) {
    std::string text = std::string(p.head ? "head" : "member") + ", plays into " +
                       (p.plays_into.empty() ? "-" : p.plays_into);
    if (text == st.role_note) return;
    // This application heads the order it describes, also in the pass that loads its sink.
    std::string order;
    bool own = false;
    for (const Member& m : all) own = own || m.name == kOwn;
    if (!own) order = std::string(kOwn) + " -> ";
    for (int r = 0; r <= kLastRank; ++r)
        for (const Member& m : all)
            if (rank(m.name) == r) order += m.name + " -> ";
    logger::info("Sound chain: " + order + (p.device.empty() ? "?" : p.device) + " (we are " +
                 text + ")");
    st.role_note = text;
}

}  // namespace

int rank(const std::string& sink) {
    const FamilySink* f = audio::sink_names::find(sink);
    return f ? f->rank : -1;
}

std::string app_of_rank(int r) {
    const FamilySink* f = first_of_rank(r);
    return f ? f->app : "";
}

std::string member_of_app(const std::string& app_name) {
    for (const FamilySink& f : kFamily)
        if (app_name == f.app) return f.sink;
    return "";
}

std::vector<Member> members(const ChainSnap& snap) {
    std::vector<Member> out;
    for (const ChainSink& s : snap.sinks)
        if (family(s.name)) out.push_back({s.name, s.chain2});
    return out;
}

// The gate for device candidates: a family sink as the end would feed the chain into itself, and a
// device no longer listed drops out.
bool listed_outside_family(const ChainSnap& snap, const std::string& name) {
    return !name.empty() && !family(name) && listed(snap, name);
}

// Records the choice for this application and flags it to be announced. agreed() compares the time
// with shared_ms, so both must come from the same clock.
void share(State& st, const std::string& device, int64_t now_ms) {
    st.chain_dev = device;
    st.chain_dev_ms = now_ms;
    st.announce = true;
    st.announce_dev = device;
    st.announce_ms = now_ms;
}

// The later choice wins and a tie keeps our own: 500 here against 700 shared gives the shared
// device, 700 against 700 ours. A choice whose device is gone does not count.
std::string agreed(const ChainSnap& snap, const State& st) {
    bool own = listed_outside_family(snap, st.chain_dev);
    bool other = listed_outside_family(snap, snap.shared_device);
    if (own) return other && st.chain_dev_ms < snap.shared_ms ? snap.shared_device : st.chain_dev;
    return other ? snap.shared_device : "";
}

// Tries in turn the agreed device, the end of another member's stream, the fallback and the first
// other sink outside the family. Empty if there is none.
std::string device(const ChainSnap& snap, const std::string& fallback, State& st, int64_t now_ms) {
    std::string dev = agreed(snap, st);
    if (!dev.empty()) return dev;
    // Where another member's stream ends is where the chain ends today; remembered, not announced.
    for (const ChainInput& in : snap.inputs) {
        if (in.member.empty() || in.client == snap.own_client) continue;
        std::string into = sink_name(snap, in.sink);
        if (into.empty() || family(into)) continue;
        st.chain_dev = into;
        st.chain_dev_ms = now_ms;
        return into;
    }
    if (listed_outside_family(snap, fallback)) return fallback;
    // auto_null is the sound server's dummy sink, loaded when there is no real one.
    for (const ChainSink& s : snap.sinks)
        if (!s.name.empty() && !family(s.name) && s.name.rfind("auto_null", 0) != 0) return s.name;
    return "";
}

// Goes by rank rather than snapshot order, so a mere reordering of sinks of different rank does
// not make note_siblings() log again.
std::string siblings(const ChainSnap& snap, const std::vector<Member>& all) {
    std::string list;
    for (int r = 1; r <= kLastRank; ++r) {
        for (const Member& m : all) {
            if (rank(m.name) != r) continue;
            if (!list.empty()) list += ", ";
            list += m.name + " (" + version_of(snap, m.name) +
                    (m.chain2 ? ", chain 2)" : ", old chain)");
        }
    }
    return list.empty() ? "none" : list;
}

// One member without chain 2 switches the chain off altogether, and our own sink alone is no
// chain.
bool active(const std::vector<Member>& all) {
    bool other = false;
    for (const Member& m : all) {
        if (m.name == kOwn) continue;
        if (!m.chain2) return false;
        other = true;
    }
    return other;
}

std::string next_member(const std::vector<Member>& all) {
    return next_after(all, 0);
}

// Finds the lowest rank greater than above: with ranks 0, 1 and 3, above = 1 gives the sink of
// rank 3 and above = 3 an empty name. Of equal ranks the first listed wins.
std::string next_after(const std::vector<Member>& all, int above) {
    const Member* best = nullptr;
    for (const Member& m : all) {
        int r = rank(m.name);
        if (r > above && (!best || r < rank(best->name))) best = &m;
    }
    return best ? best->name : "";
}

ChainPlan plan(const ChainSnap& snap, const std::string& want, const std::string& follow, State& st,
               int64_t now_ms) {
    // The first pass only notes the wish it finds, so that a start is not announced as a fresh
    // pick.
    if (!st.want_seen_set) {
        st.want_seen_set = true;
        st.chain_want_seen = want;
    }
    if (want != st.chain_want_seen) {
        st.chain_want_seen = want;
        if (listed_outside_family(snap, want)) {
            logger::info("Sound chain: user picked " + want + " - shared with the chain");
            share(st, want, now_ms);
        }
    } else if (listed_outside_family(snap, snap.default_sink) &&
               snap.default_sink != agreed(snap, st)) {
        // A default sink outside the family that differs from the agreed device counts as a choice
        // for the whole chain.
        share(st, snap.default_sink, now_ms);
        st.chain_peek.clear();
    } else {
        if (listed_outside_family(snap, st.chain_peek) && st.chain_peek != agreed(snap, st))
            share(st, st.chain_peek, now_ms);
        // A peeked name is good for one pass; kept longer, it could override a later choice.
        st.chain_peek.clear();
    }

    std::vector<Member> all = members(snap);
    note_siblings(snap, all, st);

    ChainPlan p;
    if (!active(all)) return p;
    // Rank 0 is the lowest there is: in an active chain this application always leads.
    p.active = true;
    p.head = true;
    std::string next = next_member(all);
    p.device = listed_outside_family(snap, want) ? want : device(snap, follow, st, now_ms);
    // With another member present the sound passes through it first; the device is then only the
    // end of the chain.
    p.plays_into = next.empty() ? p.device : next;
    note_role(all, p, st);
    return p;
}

void on_peek(State& st, const std::string& default_sink) {
    if (!family(default_sink)) st.chain_peek = default_sink;
}

std::vector<Move> gather(const ChainSnap& snap, const std::string& device) {
    std::vector<Move> out;
    const ChainSink* own = find(snap, kOwn);
    if (!own) return out;
    for (const ChainInput& in : snap.inputs) {
        // Members route themselves; only ordinary applications are gathered.
        if (in.client == snap.own_client || !in.member.empty() || in.sink == own->index) continue;
        const ChainSink* into = nullptr;
        for (const ChainSink& s : snap.sinks)
            if (s.index == in.sink) into = &s;
        // The stream's sink may be absent from the snapshot; without its name there is nothing to
        // judge by.
        if (!into) continue;
        // A stream on a device that is neither the chain's nor the default one stays where it is.
        if (into->name == device || family(into->name) || into->name == snap.default_sink)
            out.push_back({in.index, own->index});
    }
    return out;
}

// A member playing into our sink would close a loop, as we play into the next member. With ranks
// 0, 1 and 3, a stream of rank 1 goes on to rank 3 and one of rank 3 to the device.
std::vector<Move> untangle(const ChainSnap& snap, const std::string& device) {
    std::vector<Move> out;
    const ChainSink* own = find(snap, kOwn);
    if (!own) return out;
    std::vector<Member> all = members(snap);
    for (const ChainInput& in : snap.inputs) {
        int r = rank(in.member);
        if (in.client == snap.own_client || r <= 0 || in.sink != own->index) continue;
        std::string to = next_after(all, r);
        if (to.empty()) to = device;
        // No move is listed if the target is not in the snapshot.
        if (const ChainSink* dest = find(snap, to)) out.push_back({in.index, dest->index});
    }
    return out;
}

}  // namespace chain
