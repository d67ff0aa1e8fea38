# Two commands for a newcomer; everything else is CMake presets.
#   make run   build the Release configuration and run the benchmark
#   make test  build and run every test
# `make test` also runs the Windows suite under Wine when the cross compiler
# and Wine are installed, and says so when it skips it.
#
# For contributors (CONTRIBUTING.md):
#   make lint    clang-tidy and the clang-format check, as CI runs them
#   make format  reformat every C++ file with the checked-in .clang-format

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: run test lint format clean

run:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./build/release/bench/quendrix-bench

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
