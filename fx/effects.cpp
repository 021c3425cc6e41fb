#include "fx/internal/effects.h"

namespace fx {

namespace {

// Every effect has xxx_prepare(State&, sr), xxx_clear(State&) and
// xxx_process(State&, const Module&, sr, left, right, frames); this binds them to its member.
template <auto member, auto prepare, auto clear, auto process>
constexpr Effect bind() {
    return {[](RackState& s) { prepare(s.*member, s.sample_rate); },
            [](RackState& s) { clear(s.*member); },
            [](RackState& s, const Module& m, float* left, float* right, int frames) {
                process(s.*member, m, s.sample_rate, left, right, frames);
            }};
}

}  // namespace

// In module order (kPitch ... kReverb).
const Effect kEffects[kModuleCount] = {
    bind<&RackState::pitch, pitch_prepare, pitch_clear, pitch_process>(),
    bind<&RackState::filter, filter_prepare, filter_clear, filter_process>(),
    bind<&RackState::drive, drive_prepare, drive_clear, drive_process>(),
    bind<&RackState::chorus, chorus_prepare, chorus_clear, chorus_process>(),
    bind<&RackState::flanger, flanger_prepare, flanger_clear, flanger_process>(),
    bind<&RackState::phaser, phaser_prepare, phaser_clear, phaser_process>(),
    bind<&RackState::echo, echo_prepare, echo_clear, echo_process>(),
    bind<&RackState::reverb, reverb_prepare, reverb_clear, reverb_process>(),
};

}  // namespace fx
