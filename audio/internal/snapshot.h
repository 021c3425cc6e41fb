// What one decision pass knows about the server; built fresh, thrown away after the pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

struct SinkEntry {
    uint32_t index = UINT32_MAX;
    std::string name;
    std::string description;
    uint32_t owner_module = UINT32_MAX;
    bool muted = false;
    uint32_t monitor_source = UINT32_MAX;
};

struct InputEntry {
    uint32_t index = UINT32_MAX;
    uint32_t sink = UINT32_MAX;
    uint32_t client = UINT32_MAX;
    bool is_self = false;  // "application.name" is exactly "Orvalune"
    bool is_eq = false;    // "application.name" is exactly "Pellavine"
};

struct Snapshot {
    std::string default_sink;
    std::vector<SinkEntry> sinks;
    std::vector<InputEntry> inputs;
    bool other_instance = false;
    // Every request was answered in time; without it, what is missing is unknown, not absent.
    bool complete = false;
};

// First sink of that name, or null.
const SinkEntry* find_sink(const Snapshot& snap, const std::string& name);

}  // namespace audio
