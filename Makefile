# The two set-up commands: `make run` and `make test`.
SHELL := /bin/bash
DEBUG_DIR   := build/debug
RELEASE_DIR := build/release
FUZZ_DIR    := build/fuzz
JOBS        ?= $(shell nproc)

.PHONY: all deps debug release run test bench fuzz format format-check clean install deb test-package

all: release

# SKIP_DEPS=1: the caller has just run the install script (.ci/run does, before make exists).
deps:
ifneq ($(SKIP_DEPS),1)
	@scripts/install-deps.sh
endif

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

# PREFIX defaults to the one the build was configured with (/usr/local); DESTDIR is honoured.
install: release
	@cmake --install $(RELEASE_DIR) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package of the Release build, in build/release/package/.
deb: release
	@rm -f $(RELEASE_DIR)/package/orvalune_*.deb
	@cd $(RELEASE_DIR) && cpack -G DEB >/dev/null
	@ls $(RELEASE_DIR)/package/orvalune_*.deb

# Validators, lintian, and the package installed into a clean Debian 12 root and purged again.
test-package: deb
	@scripts/test-package.sh $(RELEASE_DIR)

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
