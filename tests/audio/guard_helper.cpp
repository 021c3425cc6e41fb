// A stand-in for the application around the watchdog: starts it, then turns stdin lines into
// its calls ("armed NAME", "armed", "disarmed", "stop", "exit") and answers each with "ok".
#include <cstdio>
#include <iostream>
#include <string>

#include "audio/guard.h"

int main() {
    guard::start();
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("armed", 0) == 0)
            guard::armed(line.size() > 6 ? line.substr(6) : "");
        else if (line == "disarmed")
            guard::disarmed();
        else if (line == "stop")
            guard::stop();
        else if (line == "exit")
            return 0;
        std::cout << "ok" << std::endl;
    }
    return 0;
}
