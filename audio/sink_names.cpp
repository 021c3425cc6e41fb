#include "audio/internal/sink_names.h"

namespace audio::sink_names {
namespace {

constexpr const char* kFront[] = {"orvalune", "pellavine", "vellorn"};
constexpr const char* kFamilyOnly[] = {"durmasko", "kestrane", "morwicka"};

}  // namespace

bool is_front(const std::string& name) {
    for (const char* n : kFront)
        if (name == n) return true;
    return false;
}

bool is_family(const std::string& name) {
    if (is_front(name)) return true;
    for (const char* n : kFamilyOnly)
        if (name == n) return true;
    return false;
}

}  // namespace audio::sink_names
