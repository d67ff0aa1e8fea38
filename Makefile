# Two commands for a newcomer; everything else is CMake presets.
#   make run      build the Release configuration and run the benchmark
#   make profile  build the Release configuration and run the latency profile
#                 (PROFILE_ARGS=... passes options, e.g. PROFILE_ARGS="--cpu 2")
#   make test     build and run every test
# `make test` also runs the Windows suite under Wine when the cross compiler
# and Wine are installed, and says so when it skips it.
#
# For contributors (CONTRIBUTING.md):
#   make lint    clang-tidy and the clang-format check, as CI runs them
#   make format  reformat every C++ file with the checked-in .clang-format

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

PROFILE_ARGS ?=

.PHONY: run profile test lint format clean

run:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./build/release/bench/quendrix-bench

profile:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./build/release/profile/quendrix-profile $(PROFILE_ARGS)

test:
	cmake --preset dev $(CMAKE_ARGS)
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

lint:
	JOBS=$(JOBS) tools/lint.sh all

format:
	tools/lint.sh format

clean:
	rm -rf build
