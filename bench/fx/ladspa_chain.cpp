// A lean LADSPA host for the peer comparison: raw float32 stereo in, the same out, through a
// chain of plugins in blocks of 480 frames like rack-file. A mono plugin runs as two instances,
// one per channel. No resampling, no format conversion beyond de-interleaving.
//
// Usage: ladspa-chain [--plugin FILE:LABEL[:PORT=VALUE,...]]... INPUT|-  > OUTPUT
// PORT is the control port's index among all ports; unnamed control inputs take their default.
#include <dlfcn.h>
#include <ladspa.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Largest n handed to a plugin's run() and the length of each channel buffer, so a bigger read
// would need both to grow together.
constexpr unsigned long kBlock = 480;
constexpr unsigned long kRate = 48000;

// The instances hold raw pointers into controls, so that vector must not be resized or copied
// elsewhere once load() has connected the ports. Moving a Stage is fine, as when the chain in
// main() grows: the moved vector keeps its heap block and the addresses stay valid.
struct Stage {
    const LADSPA_Descriptor* desc = nullptr;
    std::vector<LADSPA_Handle> handles;  // one for a stereo plugin, two for a mono one
    std::vector<float> controls;         // one value per port; audio ports unused
    std::vector<unsigned long> ins, outs;
};

// Picks the start value of a control input from its range hint. Low, middle and high lie at 25, 50
// and 75 % between the bounds, measured on a log scale for logarithmic ports. With bounds 20 and
// 20000, low gives 20 * 1000^0.25, about 112; on a linear scale it would be 5015.
float default_value(const LADSPA_PortRangeHint& h) {
    const LADSPA_PortRangeHintDescriptor d = h.HintDescriptor;
    const float lo = h.LowerBound, hi = h.UpperBound;
    // The logarithm needs positive bounds, so a logarithmic port with a bound at or below zero
    // falls back to linear steps.
    const bool lg = LADSPA_IS_HINT_LOGARITHMIC(d) && lo > 0.0f && hi > 0.0f;
    auto between = [&](float t) {
        return lg ? std::exp(std::log(lo) * (1 - t) + std::log(hi) * t) : lo * (1 - t) + hi * t;
    };
    float v = 0.0f;
    switch (d & LADSPA_HINT_DEFAULT_MASK) {
        case LADSPA_HINT_DEFAULT_MINIMUM:
            v = lo;
            break;
        case LADSPA_HINT_DEFAULT_LOW:
            v = between(0.25f);
            break;
        case LADSPA_HINT_DEFAULT_MIDDLE:
            v = between(0.5f);
            break;
        case LADSPA_HINT_DEFAULT_HIGH:
            v = between(0.75f);
            break;
        case LADSPA_HINT_DEFAULT_MAXIMUM:
            v = hi;
            break;
        case LADSPA_HINT_DEFAULT_1:
            v = 1.0f;
            break;
        case LADSPA_HINT_DEFAULT_100:
            v = 100.0f;
            break;
        case LADSPA_HINT_DEFAULT_440:
            v = 440.0f;
            break;
        default:
            // The port names no default: its lower bound is used if it has one, otherwise 0.
            v = LADSPA_IS_HINT_BOUNDED_BELOW(d) ? lo : 0.0f;
            break;
    }
    if (LADSPA_IS_HINT_SAMPLE_RATE(d)) v *= static_cast<float>(kRate);
    return v;
}

// Fills st from one --plugin text: finds the plugin, sorts its ports, sets the controls, then
// creates and activates the instances. "a.so:amp:1=0.5" splits into file "a.so", label "amp" and
// the setting 1=0.5. The first colon ends the file name, so a path cannot contain one.
bool load(const std::string& spec, Stage& st) {
    const size_t c1 = spec.find(':');
    if (c1 == std::string::npos) return false;
    const size_t c2 = spec.find(':', c1 + 1);
    const std::string file = spec.substr(0, c1);
    // Without a second colon the count is npos, which takes the rest of the text as the label.
    const std::string label = spec.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1);
    // The library stays loaded for the rest of the run, because st.desc and the functions called
    // through it live inside it.
    void* lib = dlopen(file.c_str(), RTLD_NOW);
    if (lib == nullptr) {
        std::fprintf(stderr, "ladspa-chain: %s\n", dlerror());
        return false;
    }
    auto fn = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"));
    if (fn == nullptr) return false;
    // The descriptor function returns null past the library's last plugin, which ends the loop.
    for (unsigned long i = 0; const LADSPA_Descriptor* d = fn(i); ++i)
        if (label == d->Label) st.desc = d;
    if (st.desc == nullptr) {
        std::fprintf(stderr, "ladspa-chain: %s nicht in %s\n", label.c_str(), file.c_str());
        return false;
    }
    const LADSPA_Descriptor* d = st.desc;
    // Sized once, before any port is connected, and indexed by port number. Control outputs get a
    // slot too, since a plugin needs somewhere to write them.
    st.controls.assign(d->PortCount, 0.0f);
    for (unsigned long p = 0; p < d->PortCount; ++p) {
        const LADSPA_PortDescriptor pd = d->PortDescriptors[p];
        // Audio ports are collected in port order, so the first input and output carry the left
        // channel and the second ones the right.
        if (LADSPA_IS_PORT_AUDIO(pd))
            (LADSPA_IS_PORT_INPUT(pd) ? st.ins : st.outs).push_back(p);
        else if (LADSPA_IS_PORT_INPUT(pd))
            st.controls[p] = default_value(d->PortRangeHints[p]);
    }
    // Overrides come after the defaults and replace them one by one: "3=0.5,4=2" sets ports 3 and
    // 4 and leaves the others alone. If a port is given twice, the later value stays.
    if (c2 != std::string::npos) {
        std::string rest = spec.substr(c2 + 1);
        size_t pos = 0;
        while (pos < rest.size()) {
            size_t end = rest.find(',', pos);
            if (end == std::string::npos) end = rest.size();
            const std::string item = rest.substr(pos, end - pos);
            const size_t eq = item.find('=');
            if (eq == std::string::npos) return false;
            const unsigned long port = std::strtoul(item.substr(0, eq).c_str(), nullptr, 10);
            // The range test has to come first, as it guards the index into PortDescriptors.
            if (port >= d->PortCount || !LADSPA_IS_PORT_CONTROL(d->PortDescriptors[port]))
                return false;
            st.controls[port] = std::strtof(item.substr(eq + 1).c_str(), nullptr);
            pos = end + 1;
        }
    }
    const size_t channels = st.ins.size();
    if (channels != st.outs.size() || (channels != 1 && channels != 2)) {
        std::fprintf(stderr, "ladspa-chain: %s hat weder 1 noch 2 Kanaele\n", label.c_str());
        return false;
    }
    // A mono plugin keeps its state, such as filter memory, per instance, so each channel needs
    // its own. Both instances are connected to the same control values.
    const int instances = channels == 1 ? 2 : 1;
    for (int k = 0; k < instances; ++k) {
        LADSPA_Handle h = d->instantiate(d, kRate);
        if (h == nullptr) return false;
        for (unsigned long p = 0; p < d->PortCount; ++p)
            if (LADSPA_IS_PORT_CONTROL(d->PortDescriptors[p]))
                d->connect_port(h, p, &st.controls[p]);
        // activate is optional in LADSPA and may be null. Where present it must be called before
        // the first run().
        if (d->activate) d->activate(h);
        st.handles.push_back(h);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Stage> chain;
    const char* input = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
            // The stage is built in place and then filled, so the order of the --plugin options is
            // the order of processing.
            chain.emplace_back();
            if (!load(argv[++i], chain.back())) {
                std::fprintf(stderr, "ladspa-chain: kann %s nicht laden\n", argv[i]);
                return 2;
            }
        } else {
            input = argv[i];
        }
    }
    if (input == nullptr) {
        std::fprintf(stderr,
                     "Aufruf: ladspa-chain [--plugin DATEI:LABEL[:PORT=WERT,...]]... "
                     "EINGABE|-\n");
        return 2;
    }
    FILE* in = std::strcmp(input, "-") == 0 ? stdin : std::fopen(input, "rb");
    if (in == nullptr) {
        std::perror(input);
        return 1;
    }
    // Two buffer pairs, ping-ponged between stages: some plugins cannot run in place.
    std::vector<float> a[2], b[2];
    for (int c = 0; c < 2; ++c) {
        a[c].assign(kBlock, 0.0f);
        b[c].assign(kBlock, 0.0f);
    }
    std::vector<float> io(2 * kBlock);
    for (;;) {
        const size_t got = std::fread(io.data(), sizeof(float), io.size(), in);
        // fread counts floats, not frames. An odd float at the end of the input is dropped: 7
        // floats give 3 frames.
        const unsigned long n = got / 2;
        if (n > 0) {
            for (unsigned long j = 0; j < n; ++j) {
                a[0][j] = io[2 * j];
                a[1][j] = io[2 * j + 1];
            }
            // src is what the next stage reads, dst where it writes. The first stage goes from a
            // to b, the second from b back to a.
            float* src[2] = {a[0].data(), a[1].data()};
            float* dst[2] = {b[0].data(), b[1].data()};
            for (Stage& st : chain) {
                const LADSPA_Descriptor* d = st.desc;
                if (st.handles.size() == 1) {
                    // A stereo instance needs all four audio ports connected before its single
                    // run().
                    for (int c = 0; c < 2; ++c) {
                        d->connect_port(st.handles[0], st.ins[c], src[c]);
                        d->connect_port(st.handles[0], st.outs[c], dst[c]);
                    }
                    d->run(st.handles[0], n);
                } else {
                    for (int c = 0; c < 2; ++c) {
                        d->connect_port(st.handles[c], st.ins[0], src[c]);
                        d->connect_port(st.handles[c], st.outs[0], dst[c]);
                        d->run(st.handles[c], n);
                    }
                }
                // The output just written becomes the next input. After the loop src therefore
                // points to the last result, or to the untouched input when the chain is empty.
                std::swap(src[0], dst[0]);
                std::swap(src[1], dst[1]);
            }
            for (unsigned long j = 0; j < n; ++j) {
                io[2 * j] = src[0][j];
                io[2 * j + 1] = src[1][j];
            }
            if (std::fwrite(io.data(), sizeof(float), 2 * n, stdout) != 2 * n) return 1;
        }
        // fread comes up short only at the end of the input or on an error; ferror below tells the
        // two apart.
        if (got < io.size()) break;
    }
    return std::ferror(in) != 0 ? 1 : 0;
}
