#include "app/internal/device_list.h"

#include <cerrno>
#include <ctime>

#include "audio/engine.h"
#include "audio/guard.h"
#include "support/console.h"

namespace device_list {
namespace {

// A signal must not cut the pause short.
void sleep_ms(long ms) {
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

int run() {
    audio::start(false);
    // State 3 also means the server answered: another running instance owns the sound, and
    // the devices are listed all the same.
    auto reached = [](const audio::Status& s) { return s.state == 1 || s.state == 3; };
    for (int i = 0; i < 40 && !reached(audio::status()); ++i) sleep_ms(100);
    // One reading decides both whether the server was reached and which device is marked.
    const audio::Status st = audio::status();
    int code = 1;
    if (reached(st)) {
        for (const audio::Device& d : audio::devices())
            con::printf("%s %-60s %s\n", d.name == st.follow ? "*" : " ", d.name.c_str(),
                        d.description.c_str());
        code = 0;
    } else {
        con::print("Kein Tonserver erreichbar.\n");
    }
    audio::stop();
    guard::stop();
    return code;
}

}  // namespace device_list
