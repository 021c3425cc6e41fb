// One frame: the base layer, the live meters, the scope, the title and the overlay.
#include "platform/internal/shared.h"

namespace platform {

void compose() {}

}  // namespace platform
