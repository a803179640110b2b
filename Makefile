# Front door of the project. `make demo` and `make test` do all the set-up.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build asan win tsan demo test bench fuzz install clean

all: build

deps:
	@bash scripts/install-deps.sh

# Each build tree is configured by cmake and then built by its own Makefile
# run as a sub-make of this one, so that trees built in one invocation (as
# `make test` does) share a single pool of $(JOBS) jobs and the cores stay
# busy while one tree configures or links.
# A tree configured with another generator is built by cmake --build.
build asan win: deps
	@$(MAKE) --no-print-directory -j$(JOBS) tree-$@

# $(call build-tree,TREE[,TARGET])
define build-tree
	@if [ -f $(1)/Makefile ]; then $(MAKE) -C $(1) --no-print-directory $(2); \
	else cmake --build $(1) -j$(JOBS) $(if $(2),--target $(2)); fi
endef

.PHONY: tree-build tree-asan tree-win
tree-build:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	$(call build-tree,build)

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
tree-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNEL_SANITIZE=ON >/dev/null
	$(call build-tree,build-asan)

# Vornel.dll and its test host, cross-built with mingw-w64 and run under wine.
tree-win:
	@cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(call build-tree,build-win)

# libVornel.so, its units library, the tool and the test hosts cross-built
# for 64-bit ARM Linux, their tests run under qemu. The plain tree's
# cross-platform comparison runs this tree's host, built first so that the
# plain tree's suites need not wait for the rest; `make dist` adds this
# tree's release archive to the others.
.PHONY: arm tree-arm tree-arm-host ctest-arm dist-arm clean-arm
arm: deps
	@$(MAKE) --no-print-directory -j$(JOBS) tree-arm
tree-arm-host:
	@cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(call build-tree,build-arm,vornel_xhost)
tree-arm: tree-arm-host
	$(call build-tree,build-arm)
ctest-build: tree-arm-host
ctest-arm: tree-arm
	$(CTEST) --test-dir build-arm -j$(JOBS)
dist: dist-arm
dist-arm: arm
	@bash scripts/dist.sh linux build-arm dist
clean: clean-arm
clean-arm:
	rm -rf build-arm

# The library and its threads test only, under ThreadSanitizer.
tsan: deps
	@$(MAKE) --no-print-directory -j$(JOBS) ctest-tsan

.PHONY: tree-tsan ctest-tsan
tree-tsan:
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNEL_TSAN=ON >/dev/null
	$(call build-tree,build-tsan,test_threads)

ctest-tsan: tree-tsan
	$(CTEST) --test-dir build-tsan -R '^threads_'

# The demo runs the tool (which links both libraries) and, for the plots,
# the Python package over those libraries: it builds only them.
DEMO_TARGETS = vornel
demo: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build build --target $(DEMO_TARGETS) -j$(JOBS) -- --no-print-directory
	@./build/tools/vornel demo
	@if /usr/bin/python3 -c 'import numpy, matplotlib' 2>/dev/null; then \
	  echo "Plots of the refined curves:"; \
	  PYTHONPATH=python /usr/bin/python3 -m vornel demo-plots --out out/plots; fi

# Every suite of the four trees and a short fuzzing run, as one graph of
# $(JOBS) jobs: a tree's suites start as soon as that tree is built, while
# the others still compile. The plain tree's cross-platform comparison runs
# the Windows host, so its suites wait for the Windows tree too. Each job's
# output is printed whole when it ends. The Windows tests' wine prefix is
# made in the background meanwhile, outside the pool: making it is mostly
# waiting on wine's start-up, and the first run under wine waits for it.
CTEST = ctest --output-on-failure --timeout 900
.PHONY: test-all ctest-build ctest-asan ctest-win fuzz-short
test: deps
	@mkdir -p build-win && VORNEL_WINEPREFIX=$(CURDIR)/build-win/wineprefix \
	  bash tests/windows/wine-run.sh --prefix >build-win/wineprefix-setup.log 2>&1 &
	@$(MAKE) --no-print-directory -j$(JOBS) --output-sync=target test-all
	@echo "all test suites passed"

test-all: ctest-build ctest-win ctest-asan ctest-tsan ctest-arm fuzz-short

ctest-build: tree-build tree-win
	$(CTEST) --test-dir build -j$(JOBS)

ctest-asan: tree-asan
	$(CTEST) --test-dir build-asan -j$(JOBS)

ctest-win: tree-win
	$(CTEST) --test-dir build-win

fuzz-short:
	@if [ -f fuzz/run.sh ]; then bash fuzz/run.sh --short; fi

bench: build
	@cmake --build build --target benchmarks -j$(JOBS)
	@bash bench/run.sh build
	@bash bench/instructions.sh build

# Long fuzzing runs (FUZZ_SECONDS per target, 60 by default).
fuzz: deps
	@bash fuzz/run.sh

install: build
	@cmake --install build --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf build build-asan build-win build-fuzz build-tsan

# Release archives and their SHA-256 list in dist/, from the plain and the
# cross build.
.PHONY: dist
dist: build win
	@bash scripts/dist.sh all build build-win dist

# Long runs, outside `make test`: every script of tests/long/ in turn,
# given the plain build (the power function's ten-million-case run and the
# million boundary-seeking tables against the Python model among them).
.PHONY: check-long mutants
check-long: build
	@set -e; for s in tests/long/*.sh; do echo "== $$s"; bash "$$s" build; done

# Mutation runner: lists every small change to the library that the quick
# suites miss (MUTANT_ARGS, e.g. --jobs 4 curves/level_scan.cpp).
mutants: deps
	@bash tests/mutation/run.sh $(MUTANT_ARGS)
