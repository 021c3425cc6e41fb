/*
 * Answers questions about a sink name from the kFamily table, by exact match and then by rank.
 */
#include "audio/internal/sink_names.h"

namespace audio::sink_names {

const FamilySink* find(const std::string& sink) {
    for (const FamilySink& f : kFamily)
        if (sink == f.sink) return &f;
    return nullptr;
}

// A name outside the table has no rank and is never in front.
bool is_front(const std::string& name) {
    const FamilySink* f = find(name);
    return f && f->rank <= kEqualizerRank;
}

bool is_family(const std::string& name) {
    return find(name) != nullptr;
}

bool is_equalizer(const std::string& name) {
    const FamilySink* f = find(name);
    return f && f->rank == kEqualizerRank;
}

}  // namespace audio::sink_names
