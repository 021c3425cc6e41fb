// The rack's lifecycle and its thread-safe readouts; the block procedure is in rack_block.cpp.
#include "fx/rack.h"

#include <algorithm>
#include <cmath>

#include "fx/internal/denormals.h"
#include "fx/internal/effects.h"
#include "fx/internal/rack_block.h"
#include "fx/internal/rack_impl.h"

namespace fx {

// Owns the rack's state and cuts audio of any length into blocks that fit the work buffers,
// passing them in order to rack_block. Construction and a change of rate both go through init,
// which allocates. New parameters are merely stored; the block code glides towards them.
struct Rack::Impl : RackState {};

namespace {

int block_frames(float sample_rate) {
    // About 10 ms: 48000 Hz gives 480 frames. The floor of 64 takes over below 6500 Hz.
    return std::max(64, static_cast<int>(sample_rate / 100.0f));
}

void size_buffers(RackState& s, int frames) {
    s.block = frames;
    for (auto* v : {&s.in_l, &s.in_r, &s.chain_l, &s.chain_r, &s.wet_l, &s.wet_r})
        v->assign(static_cast<size_t>(frames), 0.0f);
}

void init(RackState& s) {
    size_buffers(s, block_frames(s.sample_rate));
    for (const Effect& e : kEffects) e.prepare(s);
}

}  // namespace

Rack::Rack() : impl_(new Impl) {
    init(*impl_);
}

Rack::~Rack() {
    delete impl_;
}

void Rack::set_format(float sample_rate) {
    // Written as a negation so that NaN is rejected too. An unchanged rate returns early, which
    // keeps the running effect tails.
    if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate) || sample_rate == impl_->sample_rate)
        return;
    impl_->sample_rate = sample_rate;
    init(*impl_);
}

void Rack::set_params(const Params& p) {
    impl_->params = p;
}

void Rack::process(float* samples, int frames) {
    if (frames < 1 || samples == nullptr) return;
    flush_denormals();
    const int block = impl_->block;
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        rack_block(*impl_, samples + 2 * static_cast<size_t>(start), n);
    }
}

void Rack::reset() {
    rack_clear_all(*impl_);
}

// Reading and zeroing are one atomic step, so a peak stored in between cannot be lost.
void Rack::take_levels(float out[kModuleCount]) {
    for (int i = 0; i < kModuleCount; ++i)
        out[i] = impl_->level[i].exchange(0.0f, std::memory_order_relaxed);
}

uint64_t Rack::limiter_blocks() const {
    return impl_->limiter_blocks.load(std::memory_order_relaxed);
}

uint64_t Rack::resets() const {
    return impl_->resets.load(std::memory_order_relaxed);
}

}  // namespace fx
