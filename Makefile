# make        installs missing Debian packages, configures and builds both presets
# make test   builds what is stale and runs both presets' test suites, and the
#             curve and module tests under the sanitizers
# make bench  runs the benchmarks of both builds and prints their tables

JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: all deps build native windows sanitize test clean bench

all: build

deps:
	@scripts/install-deps

build: native windows

native windows: deps
	@test -f build/$@/CMakeCache.txt || cmake --preset $@
	cmake --build --preset $@

# The sanitize preset: Gradix.so and the curve, module and frame tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer, only for make test.
sanitize: deps
	@test -f build/$@/CMakeCache.txt || cmake --preset $@
	cmake --build --preset $@

test: build sanitize
	ctest --preset native -j $(JOBS)
	ctest --preset windows -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

clean:
	rm -rf build

# The Windows suite and the Google Benchmark it links are built only here.
# The two suites run one after the other, so that neither slows the other.
bench: build
	cmake --build --preset native --target bench
	cmake --build --preset windows --target bench
	bench/report.py build/native/bench/curve_benchmarks.json build/windows/bench/curve_benchmarks.json

# make check-powers   x^2..x^5 of curves/Powers.h against the correctly rounded
#                     value on all 2^32 singles (native, all cores, minutes)
.PHONY: check-powers
check-powers: native
	cmake --build --preset native --target check-powers

# make verify   every input of every expression through the native module and
#               through Gradix.mfx under Wine, compared with each other and
#               with tests/reference/full.txt (all cores, tens of minutes);
#               results in build/verify
.PHONY: verify
verify: build
	scripts/verify-builds build/verify

# make reference   rewrites tests/reference/ from the native module's sampled
#                  and full runs (minutes): only when results are meant to
#                  change, committed with the reason (docs/verification.md)
.PHONY: reference
reference: native
	scripts/update-reference
