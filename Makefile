# The two set-up commands: `make run` and `make test`.
SHELL := /bin/bash
DEBUG_DIR   := build/debug
RELEASE_DIR := build/release
FUZZ_DIR    := build/fuzz
JOBS        ?= $(shell nproc)

.PHONY: all deps debug release run test bench fuzz format format-check clean

all: release

deps:
	@scripts/install-deps.sh

debug: deps
	@cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVL_SANITIZE=ON >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVL_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	$(RELEASE_DIR)/Orvalune $(ARGS)

test: debug
	@scripts/test.sh $(DEBUG_DIR)

bench: release
	@scripts/bench.sh $(RELEASE_DIR)

fuzz: deps
	@scripts/fuzz.sh $(FUZZ_DIR) $(or $(FUZZ_SECONDS),60)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
