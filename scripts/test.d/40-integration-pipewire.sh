#!/usr/bin/env bash
# The same integration tests against a private PipeWire with its PulseAudio service.
exec bash "$ROOT/scripts/integration.sh" pipewire
