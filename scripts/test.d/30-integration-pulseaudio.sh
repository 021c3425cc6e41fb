#!/usr/bin/env bash
# Integration tests against a private PulseAudio daemon.
exec bash "$ROOT/scripts/integration.sh" pulse
