# make        installs missing Debian packages, configures and builds both presets
#             and the curves for the browser (build/wasm/Curves.wasm)
# make test   builds what is stale and runs both presets' test suites, the
#             curve and module tests under the sanitizers, and the fuzz
#             targets' corpus
# make fuzz   runs every fuzz target for FUZZ_SECONDS (60) each, on JOBS cores
# make bench  runs the benchmarks of both builds and prints their tables
# make dist   writes the release packages of the commit to build/dist

# Every recipe runs in the checkout, wherever make was started: make -f
# path/Makefile works from any folder, spaces in its path and all. Here, before
# any include, MAKEFILE_LIST holds this file's name alone, but as one word a
# space; the shell takes the folder from the whole of it.
ROOT := $(shell cd -- "$$(dirname -- '$(subst ','\'',$(strip $(MAKEFILE_LIST)))')" && pwd)

JOBS ?= $(shell nproc)
# A whole number from 1, or make stops here, before anything is built.
ifneq ($(shell printf '%s' '$(subst ','\'',$(JOBS))' | grep -qEx '[1-9][0-9]*' && echo valid),valid)
$(error JOBS is a number of jobs from 1, not '$(JOBS)')
endif
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: all deps build native windows wasm sanitize fuzz-targets fuzz test clean bench dist

all: build

deps:
	@cd "$(ROOT)" && scripts/install-deps

build: wasm native windows

native windows wasm: deps
	@cd "$(ROOT)" && { test -f build/$@/CMakeCache.txt || cmake --preset $@; }
	cd "$(ROOT)" && cmake --build --preset $@

# The sanitize preset: Gradix.so and the curve, module and frame tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer, only for make test.
sanitize: deps
	@cd "$(ROOT)" && { test -f build/$@/CMakeCache.txt || cmake --preset $@; }
	cd "$(ROOT)" && cmake --build --preset $@

# The fuzz preset: a libFuzzer target a reader of outside bytes, built with
# clang under AddressSanitizer and UndefinedBehaviorSanitizer (fuzz/).
fuzz-targets: deps
	@cd "$(ROOT)" && { test -f build/fuzz/CMakeCache.txt || cmake --preset fuzz; }
	cd "$(ROOT)" && cmake --build --preset fuzz

# Two make test in one checkout take turns: they would share its build trees
# and the tests' work folders. The second says so and waits.
TEST_LOCK = build/.make-test.lock

test: deps
	@cd "$(ROOT)" && mkdir -p build && { flock -n $(TEST_LOCK) true || \
	  echo "make test: another make test runs in this checkout; waiting for it to end" >&2; }
	@cd "$(ROOT)" && flock $(TEST_LOCK) $(MAKE) --no-print-directory -f "$(ROOT)/Makefile" test-in-turn

.PHONY: test-in-turn
test-in-turn: build sanitize fuzz-targets
	cd "$(ROOT)" && ctest --preset native -j $(JOBS)
	cd "$(ROOT)" && ctest --preset windows -j $(JOBS)
	cd "$(ROOT)" && ctest --preset sanitize -j $(JOBS)
	cd "$(ROOT)" && ctest --preset fuzz -j $(JOBS)
	@cd "$(ROOT)" && scripts/proof.py status tests/reference/proven.txt build/native build/windows build/wasm tests/reference/full.txt

# Only a proven Gradix.mfx is packaged: make verify writes the receipt.
dist: windows
	cd "$(ROOT)" && scripts/make-dist build/dist

# make fuzz   every fuzz target for FUZZ_SECONDS each, side by side on JOBS
#             cores; logs, new inputs and findings in build/fuzz/run/TARGET
FUZZ_SECONDS ?= 60
fuzz: fuzz-targets
	cd "$(ROOT)" && scripts/fuzz --seconds $(FUZZ_SECONDS) --jobs $(JOBS) build/fuzz

clean:
	cd "$(ROOT)" && rm -rf build

# The Windows suite and the Google Benchmark it links are built only here.
# The two suites run one after the other, so that neither slows the other.
# BENCH_CPU=N runs them pinned to that processor (taskset), away from other
# work on a shared machine.
bench: build
	cd "$(ROOT)" && $(if $(BENCH_CPU),taskset -c $(BENCH_CPU)) cmake --build --preset native --target bench
	cd "$(ROOT)" && $(if $(BENCH_CPU),taskset -c $(BENCH_CPU)) cmake --build --preset windows --target bench
	cd "$(ROOT)" && bench/report.py build/native/bench/curve_benchmarks.json build/windows/bench/curve_benchmarks.json

# make check-powers   x^2..x^5 of curves/Powers.h against the correctly rounded
#                     value on all 2^32 singles (native, all cores, minutes)
.PHONY: check-powers
check-powers: native
	cd "$(ROOT)" && cmake --build --preset native --target check-powers

# make check-forms   the curves' current forms against the forms they replaced
#                    (checks/PreviousForms.h), bits and errno, on all 2^32
#                    times (the Back curves on make verify's pairs), natively
#                    and for i686 under Wine, on all cores (minutes)
.PHONY: check-forms
check-forms: build
	cd "$(ROOT)" && cmake --build --preset native --target check-forms
	cd "$(ROOT)" && cmake --build --preset windows --target check-forms

# make verify   every input of every expression through the native module and
#               through Gradix.mfx under Wine, compared with each other and
#               with tests/reference/full.txt (JOBS cores, all by default;
#               tens of minutes); results in build/verify
#               (the curves for the browser too: Curves.wasm under Node.js)
.PHONY: verify
verify: build
	cd "$(ROOT)" && scripts/verify-builds --threads $(JOBS) build/verify

# make reference   rewrites tests/reference/ from the native module's sampled
#                  and full runs (minutes, on JOBS cores): only when results
#                  are meant to change, committed with the reason
#                  (docs/verification.md)
.PHONY: reference
reference: native
	cd "$(ROOT)" && scripts/update-reference --threads $(JOBS)
