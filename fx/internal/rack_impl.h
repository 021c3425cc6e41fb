// The rack's state, shared by the files that make up the rack. Rack::Impl is this record; the
// block procedure and the effects take it as RackState, so the public header keeps Impl private.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "fx/internal/chorus.h"
#include "fx/internal/drive.h"
#include "fx/internal/echo.h"
#include "fx/internal/filter.h"
#include "fx/internal/flanger.h"
#include "fx/internal/phaser.h"
#include "fx/internal/pitch_shifter.h"
#include "fx/internal/reverb.h"
#include "fx/params.h"

namespace fx {

// The interface reads levels and counters while the audio thread writes them; a lock hidden in
// std::atomic would break the promise that processing never blocks.
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

struct RackState {
    float sample_rate = 48000.0f;
    Params params;

    float mix_s[kModuleCount] = {};
    float fade[kModuleCount] = {};
    bool cleared[kModuleCount] = {true, true, true, true, true, true, true, true};
    std::atomic<float> level[kModuleCount] = {};

    float amount_s = 1.0f;
    float gain_s = 1.0f;
    float width_s = 1.0f;
    float env = 0.0f;

    std::atomic<uint64_t> limiter_blocks{0};
    std::atomic<uint64_t> resets{0};

    int block = 480;
    std::vector<float> in_l, in_r, chain_l, chain_r, wet_l, wet_r;

    PitchShifter pitch;
    Filter filter;
    Drive drive;
    Chorus chorus;
    Flanger flanger;
    Phaser phaser;
    Echo echo;
    Reverb reverb;
};

}  // namespace fx
