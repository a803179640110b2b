# Front door of the project. `make demo` and `make test` do all the set-up.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors in every tree made here (and so in CI); a tree
# configured by hand has them as warnings unless it asks.
WERROR ?= ON
TREE_FLAGS = -DVORNEL_WERROR=$(WERROR) $(CMAKE_FLAGS)

.PHONY: all deps deps-demo deps-test build asan win tsan demo test bench fuzz install clean

all: build

# The Debian packages of a set (scripts/install-deps.sh): `make demo` needs
# only its own, everything else the test set. Each set is checked once for
# each content of the script, which a stamp in build/ records; `make deps`
# checks the test set again whatever the stamp says.
DEPS_KEY := $(firstword $(shell sha256sum scripts/install-deps.sh))
deps:
	@bash scripts/install-deps.sh test

deps-demo deps-test: deps-%: build/.deps/%-$(DEPS_KEY)

build/.deps/%-$(DEPS_KEY):
	@bash scripts/install-deps.sh $*
	@mkdir -p $(@D) && rm -f $(@D)/$*-* && touch $@

# Each build tree is configured by cmake and then built by its own Makefile
# run as a sub-make of this one, so that trees built in one invocation (as
# `make test` does) share a single pool of $(JOBS) jobs and the cores stay
# busy while one tree configures or links.
# A tree configured with another generator is built by cmake --build.
build asan win: deps-test
	@$(MAKE) --no-print-directory -j$(JOBS) tree-$@

# $(call build-tree,TREE[,TARGET]). The '+' hands the job pool to the
# tree's own make, which make sees no $(MAKE) of in the unexpanded line.
define build-tree
	+@if [ -f $(1)/Makefile ]; then $(MAKE) -C $(1) --no-print-directory $(2); \
	else cmake --build $(1) -j$(JOBS) $(if $(2),--target $(2)); fi
endef

.PHONY: tree-build tree-asan tree-win
tree-build:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNEL_TESTS=ON $(TREE_FLAGS) >/dev/null
	$(call build-tree,build)

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
tree-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNEL_SANITIZE=ON $(TREE_FLAGS) >/dev/null
	$(call build-tree,build-asan)

# Vornel.dll and its test host, cross-built with mingw-w64 and run under wine.
tree-win:
	@cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  $(TREE_FLAGS) >/dev/null
	$(call build-tree,build-win)

# libVornel.so, its units library, the tool and the test hosts cross-built
# for 64-bit ARM Linux, their tests run under qemu. The plain tree's
# cross-platform comparison (ctest-build) runs this tree's host, built first
# so that the plain tree's suites need not wait for the rest; `make dist`
# adds this tree's release archive (dist-arm) to the others.
.PHONY: arm tree-arm tree-arm-host ctest-arm dist-arm
arm: deps-test
	@$(MAKE) --no-print-directory -j$(JOBS) tree-arm
tree-arm-host:
	@cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
	  $(TREE_FLAGS) >/dev/null
	$(call build-tree,build-arm,vornel_xhost)
tree-arm: tree-arm-host
	$(call build-tree,build-arm)
ctest-arm: tree-arm
	$(CTEST) --test-dir build-arm -j$(JOBS)
dist-arm: arm
	@bash scripts/dist.sh linux build-arm dist

# The library and its threads test only, under ThreadSanitizer.
tsan: deps-test
	@$(MAKE) --no-print-directory -j$(JOBS) ctest-tsan

.PHONY: tree-tsan ctest-tsan
tree-tsan:
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNEL_TSAN=ON $(TREE_FLAGS) >/dev/null
	$(call build-tree,build-tsan,test_threads)

ctest-tsan: tree-tsan
	$(CTEST) --test-dir build-tsan -R '^threads_'

# The demo runs the tool (which links both libraries) and, for the plots,
# the Python package over those libraries: it configures the plain tree
# without its tests, builds only the tool, and shows the build's output only
# when the build fails. It stops before printing anything when it cannot
# make its output folder.
DEMO_OUT = out
demo: deps-demo
	@mkdir -p $(DEMO_OUT)/plots
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNEL_TESTS=OFF $(TREE_FLAGS) >/dev/null
	@echo "building the tool and the libraries (output in build/demo-build.log)"
	@cmake --build build --target vornel -j$(JOBS) >build/demo-build.log 2>&1 || \
	  { tail -n 50 build/demo-build.log; exit 1; }
	@./build/tools/vornel demo --out $(DEMO_OUT)
	@if /usr/bin/python3 -c 'import numpy, matplotlib' 2>/dev/null; then \
	  echo "Plots of the refined curves:"; \
	  PYTHONPATH=python /usr/bin/python3 -m vornel demo-plots --out $(DEMO_OUT)/plots; \
	else echo "No plots: /usr/bin/python3 lacks numpy or matplotlib (Debian: python3-numpy python3-matplotlib)"; fi

# Every suite of the five trees (plain, sanitizer, ThreadSanitizer, Windows,
# aarch64) and a short fuzzing run, as one graph of $(JOBS) jobs: a tree's
# suites start as soon as that tree is built, while the others still
# compile. The plain tree's cross-platform comparison runs the Windows and
# the aarch64 host, so its suites wait for the Windows tree and the aarch64
# host too. Each job's
# output is printed whole when it ends. The Windows tests' wine prefix and
# its server are made in the background meanwhile, outside the pool: making
# them is mostly waiting on wine's start-up, and the first run under wine
# waits for them. The server is stopped once every suite has passed.
# The suites' own builds (install, archives) are makes of their own, not
# part of this one's job pool.
CTEST = env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL ctest --output-on-failure --timeout 900
WINE_PREFIX = VORNEL_WINEPREFIX=$(CURDIR)/build-win/wineprefix
.PHONY: test-all ctest-build ctest-asan ctest-win fuzz-short
test: deps-test
	@mkdir -p build-win && $(WINE_PREFIX) \
	  bash tests/windows/wine-run.sh --prefix >build-win/wineprefix-setup.log 2>&1 &
	@$(MAKE) --no-print-directory -j$(JOBS) --output-sync=target test-all
	@$(WINE_PREFIX) bash tests/windows/wine-run.sh --stop
	@echo "all test suites passed"

test-all: ctest-build ctest-win ctest-asan ctest-tsan ctest-arm fuzz-short

ctest-build: tree-build tree-win tree-arm-host
	$(CTEST) --test-dir build -j$(JOBS)

ctest-asan: tree-asan
	$(CTEST) --test-dir build-asan -j$(JOBS)

ctest-win: tree-win
	$(CTEST) --test-dir build-win

fuzz-short:
	@bash fuzz/run.sh --short

bench: build
	@cmake --build build --target benchmarks -j$(JOBS)
	@bash bench/run.sh build
	@bash bench/instructions.sh build

# Long fuzzing runs (FUZZ_SECONDS per target, 60 by default).
fuzz: deps-test
	@bash fuzz/run.sh

install: build
	@cmake --install build --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf build build-asan build-win build-arm build-fuzz build-tsan

# Release archives and their SHA-256 list in dist/, from the plain, the
# Windows and the aarch64 tree; the aarch64 archive is made first, so that
# the two calls do not write SHA256SUMS at once.
.PHONY: dist
dist: build win dist-arm
	@bash scripts/dist.sh all build build-win dist

# Long runs, outside `make test`: every script of tests/long/ in turn,
# given the plain build (the power function's ten-million-case run, the
# million boundary-seeking tables against the Python model and the 300,000
# blocks of the property-file soak among them).
.PHONY: check-long mutants
check-long: build
	@set -e; for s in tests/long/*.sh; do echo "== $$s"; bash "$$s" build; done

# Mutation runner: lists every small change to the library that the quick
# suites miss (MUTANT_ARGS, e.g. --jobs 4 curves/level_scan.cpp).
mutants: deps-test
	@bash tests/mutation/run.sh $(MUTANT_ARGS)
