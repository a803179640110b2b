# Front door of the project. `make demo` and `make test` do all the set-up.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build asan win tsan demo test bench fuzz install clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j$(JOBS) -- --no-print-directory

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNEL_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j$(JOBS) -- --no-print-directory

# Vornel.dll and its test host, cross-built with mingw-w64 and run under wine.
win: deps
	@cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-win -j$(JOBS) -- --no-print-directory

# The library and its threads test only, under ThreadSanitizer.
tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNEL_TSAN=ON >/dev/null
	@cmake --build build-tsan --target test_threads -j$(JOBS) -- --no-print-directory
	ctest --test-dir build-tsan --output-on-failure --timeout 900 -R '^threads_'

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

test: build asan win
	ctest --test-dir build --output-on-failure --timeout 900 -j$(JOBS)
	ctest --test-dir build-asan --output-on-failure --timeout 900 -j$(JOBS)
	ctest --test-dir build-win --output-on-failure --timeout 900
	@$(MAKE) --no-print-directory tsan
	@if [ -f fuzz/run.sh ]; then bash fuzz/run.sh --short; fi
	@echo "all test suites passed"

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
