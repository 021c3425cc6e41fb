// Runs raw float32 stereo at 48 kHz through one rack, in the engine's chunks of 480 frames.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/fx/rack_file_args.h"
#include "fx/rack.h"
#include "fx/simd.h"

int main(int argc, char** argv) {
    rack_file::Options opt;
    std::string error;
    if (!rack_file::parse(argc, argv, opt, error)) {
        std::fprintf(stderr, "rack-file: %s\n%s", error.c_str(), rack_file::kUsage);
        return 2;
    }
    FILE* in = opt.input == "-" ? stdin : std::fopen(opt.input.c_str(), "rb");
    if (in == nullptr) {
        std::perror(("rack-file: " + opt.input).c_str());
        return 1;
    }

    // Switched before the rack is created, so no chunk runs with the fast loops.
    if (opt.baseline) fx::simd::use_fast(false);
    constexpr int kChunk = 480;
    fx::Rack rack;
    rack.set_format(48000.0f);
    rack.set_params(opt.params);
    std::vector<float> buf(2 * kChunk);
    long long frames = 0;
    std::chrono::steady_clock::duration busy{};
    size_t leftover = 0;
    for (;;) {
        const size_t got = std::fread(buf.data(), sizeof(float), buf.size(), in);
        const int n = static_cast<int>(got / 2);
        // Nonzero only after the last read: a full buffer holds 960 floats, an even number.
        leftover = got % 2;
        if (n > 0) {
            // Only process() is timed, so slow reading or writing does not lower the reported
            // speed.
            const auto t0 = std::chrono::steady_clock::now();
            rack.process(buf.data(), n);
            busy += std::chrono::steady_clock::now() - t0;
            if (std::fwrite(buf.data(), sizeof(float), 2 * static_cast<size_t>(n), stdout) !=
                2 * static_cast<size_t>(n)) {
                std::fprintf(stderr, "rack-file: Schreiben nach stdout fehlgeschlagen\n");
                return 1;
            }
            frames += n;
        }
        if (got < buf.size()) break;
    }
    // Asked before fclose, after which the stream may no longer be used.
    const bool read_error = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    if (read_error) {
        std::fprintf(stderr, "rack-file: Lesefehler in %s\n", opt.input.c_str());
        return 1;
    }
    if (leftover) std::fprintf(stderr, "rack-file: unvollstaendiger letzter Frame verworfen\n");
    // stdout is buffered, so a full disk may show only when the last data is flushed.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rack-file: Schreiben nach stdout fehlgeschlagen\n");
        return 1;
    }

    const double audio = static_cast<double>(frames) / 48000.0;
    const double secs = std::chrono::duration<double>(busy).count();
    // The figures go to stderr because stdout carries the audio.
    std::fprintf(stderr, "Audio verarbeitet: %.3f s\n", audio);
    std::fprintf(stderr, "Rechenzeit: %.3f s\n", secs);
    // With empty input nothing was timed and secs is 0, so a dash is printed instead of dividing.
    // Otherwise 10 s of audio in 0.05 s gives 200.0x.
    if (secs > 0)
        std::fprintf(stderr, "Vielfaches der Echtzeit: %.1fx\n", audio / secs);
    else
        std::fprintf(stderr, "Vielfaches der Echtzeit: -\n");
    return 0;
}
