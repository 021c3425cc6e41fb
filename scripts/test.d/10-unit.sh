#!/usr/bin/env bash
# Unit tests: everything labelled "unit", without a sound server.
set -uo pipefail
cd "$BUILD_DIR" && ctest -L unit --output-on-failure -j "$(nproc)" --timeout 600
