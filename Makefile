# make        installs missing Debian packages, configures and builds both presets
# make test   builds what is stale and runs both presets' test suites
# make bench  runs the benchmarks (native)

JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: all deps build native windows test clean bench

all: build

deps:
	@scripts/install-deps

build: native windows

native windows: deps
	@test -f build/$@/CMakeCache.txt || cmake --preset $@
	cmake --build --preset $@

test: build
	ctest --preset native -j $(JOBS)
	ctest --preset windows -j $(JOBS)

clean:
	rm -rf build

bench: native
	cmake --build --preset native --target bench
