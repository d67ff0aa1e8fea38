# Two commands for a newcomer; everything else is CMake presets.
#   make run      build the Release configuration and run the benchmark
#   make profile  build the Release configuration and run the latency profile
#                 (PROFILE_ARGS=... passes options, e.g. PROFILE_ARGS="--cpu 2")
#   make test     build and run every test
# `make test` also runs the Windows suite under Wine when the cross compiler
# and Wine are installed, and says so when it skips it.
#   make windows       build the Windows program (no Wine needed)
#   make test-windows  build and run the Windows suite under Wine
#   make test-windows-clang  the same, built with Clang for MinGW-w64
#
# For contributors (CONTRIBUTING.md):
#   make lint    clang-tidy and the clang-format check, as CI runs them
#   make format  reformat every C++ file with the checked-in .clang-format

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

# The Windows suite needs the cross compiler of the toolchain file and a Wine
# that the test runner finds.
WINDOWS_CXX := x86_64-w64-mingw32-g++-posix
HAVE_WINDOWS_TOOLS := $(shell command -v $(WINDOWS_CXX) >/dev/null 2>&1 && \
  cmake/wine-run.sh --find >/dev/null 2>&1 && echo yes)

PROFILE_ARGS ?=

.PHONY: run profile test test-windows test-windows-clang windows lint format clean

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
ifeq ($(HAVE_WINDOWS_TOOLS),yes)
	$(MAKE) --no-print-directory test-windows
else
	@echo "make test: SKIPPED the Windows suite: it needs $(WINDOWS_CXX)" \
	  "(Debian: g++-mingw-w64-x86-64) and Wine (Debian: wine64)"
endif

test-windows:
	cmake --preset windows $(CMAKE_ARGS)
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

test-windows-clang:
	cmake --preset windows-clang $(CMAKE_ARGS)
	cmake --build --preset windows-clang -j $(JOBS)
	ctest --preset windows-clang -j $(JOBS)

windows:
	cmake --preset windows-release $(CMAKE_ARGS)
	cmake --build --preset windows-release -j $(JOBS)
	@echo "The Windows program: build/windows-release/bench/quendrix-bench.exe"

lint:
	JOBS=$(JOBS) WINDOWS_CXX=$(WINDOWS_CXX) tools/lint.sh all

format:
	tools/lint.sh format

clean:
	rm -rf build
