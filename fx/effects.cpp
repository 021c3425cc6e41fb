#include "fx/internal/effects.h"

namespace fx {

void effects_prepare(Rack::Impl& s) {
    const float sr = s.sample_rate;
    pitch_prepare(s.pitch, sr);
    filter_clear(s.filter);
    drive_clear(s.drive);
    chorus_prepare(s.chorus, sr);
    flanger_prepare(s.flanger, sr);
    phaser_clear(s.phaser);
    echo_prepare(s.echo, sr);
    reverb_prepare(s.reverb, sr);
}

void effect_clear(Rack::Impl& s, int module) {
    switch (module) {
        case kPitch:
            pitch_clear(s.pitch);
            break;
        case kFilter:
            filter_clear(s.filter);
            break;
        case kDrive:
            drive_clear(s.drive);
            break;
        case kChorus:
            chorus_clear(s.chorus);
            break;
        case kFlanger:
            flanger_clear(s.flanger);
            break;
        case kPhaser:
            phaser_clear(s.phaser);
            break;
        case kEcho:
            echo_clear(s.echo);
            break;
        case kReverb:
            reverb_clear(s.reverb);
            break;
        default:
            break;
    }
}

void effect_process(Rack::Impl& s, int module, float* left, float* right, int frames) {
    const Module& m = s.params.modules[module];
    const float sr = s.sample_rate;
    switch (module) {
        case kPitch:
            pitch_process(s.pitch, m, left, right, frames);
            break;
        case kFilter:
            filter_process(s.filter, m, sr, left, right, frames);
            break;
        case kDrive:
            drive_process(s.drive, m, sr, left, right, frames);
            break;
        case kChorus:
            chorus_process(s.chorus, m, sr, left, right, frames);
            break;
        case kFlanger:
            flanger_process(s.flanger, m, sr, left, right, frames);
            break;
        case kPhaser:
            phaser_process(s.phaser, m, sr, left, right, frames);
            break;
        case kEcho:
            echo_process(s.echo, m, sr, left, right, frames);
            break;
        case kReverb:
            reverb_process(s.reverb, m, left, right, frames);
            break;
        default:
            break;
    }
}

}  // namespace fx
