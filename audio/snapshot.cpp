/*
 * Finds a sink by exact name; the pointer dies with the snapshot's list.
 */
#include "audio/internal/snapshot.h"

namespace audio {

const SinkEntry* find_sink(const Snapshot& snap, const std::string& name) {
    if (name.empty()) return nullptr;
    for (const SinkEntry& s : snap.sinks)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace audio
