// Opening links and mail addresses with the desktop's handler.
#include "platform/internal/shared.h"
#include "platform/platform.h"

namespace compat {
void* sdl_library() {
    return nullptr;
}
}  // namespace compat

namespace platform {
void open_uri(const std::string&) {}
}  // namespace platform
