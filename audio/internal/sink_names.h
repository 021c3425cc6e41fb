// The application family's sinks, the one table of their names: which sinks are never offered as
// outputs or followed, which belong to a sister application, and the chain's ranks.
#pragma once

#include <string>

namespace audio::sink_names {

struct FamilySink {
    const char* sink;
    int rank;         // place in the sound chain: 0 this application ... 4 the visualiser
    const char* app;  // "application.name" of the member's client and streams, its display name
};

// The equalizer has two sink names; its newer one comes first.
inline constexpr FamilySink kFamily[] = {
    {"orvalune", 0, "Orvalune"}, {"pellavine", 1, "Pellavine"}, {"vellorn", 1, "Pellavine"},
    {"durmasko", 2, "Durmasko"}, {"kestrane", 3, "Kestrane"},   {"morwicka", 4, "Morwicka"},
};
inline constexpr int kEqualizerRank = 1;
inline constexpr int kLastRank = 4;

// The first entry of that rank (the newer name), or null.
constexpr const FamilySink* first_of_rank(int rank) {
    for (const FamilySink& f : kFamily)
        if (f.rank == rank) return &f;
    return nullptr;
}
// The equalizer's "application.name".
inline constexpr const char* kEqualizerApp = first_of_rank(kEqualizerRank)->app;

// The family sink of that name, or null.
const FamilySink* find(const std::string& sink);
// The own sink and the equalizer's sinks: never an output device, never followed.
bool is_front(const std::string& name);
// Every sink of the family.
bool is_family(const std::string& name);
// The equalizer's sinks.
bool is_equalizer(const std::string& name);

}  // namespace audio::sink_names
