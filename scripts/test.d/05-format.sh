#!/usr/bin/env bash
# The sources follow .clang-format.
set -uo pipefail
cd "$ROOT" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
