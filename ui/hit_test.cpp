#include "ui/internal/input.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

int hit(float, float) {
    return 0;
}
int cursor_at(float, float) {
    return 0;
}

}  // namespace ui
