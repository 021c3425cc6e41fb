// The effects rack: eight modules in series, effects amount, output stage, limiter, soft clip.
#pragma once

#include <cstdint>

#include "fx/params.h"

namespace fx {

class Rack {
  public:
    Rack();
    ~Rack();
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;

    void set_format(float sample_rate);
    void set_params(const Params& p);
    // Interleaved stereo, in place. Allocates nothing and takes no lock.
    void process(float* samples, int frames);
    void reset();

    // Any thread: peak wet level per module since the previous call.
    void take_levels(float out[kModuleCount]);
    uint64_t limiter_blocks() const;
    uint64_t resets() const;

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace fx
