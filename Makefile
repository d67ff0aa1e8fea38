# Two commands for a newcomer (`make run`, `make test`); everything else is
# CMake presets. `make help` lists every target.
#
# The builds are quiet: CMake's and Ninja's output goes to make.log in the
# build folder and is shown only when the build fails.
#
# CXX=... chooses the compiler (`make run CXX=clang++`). Each compiler so
# chosen gets a build folder of its own (build/release-clang++), so a cache
# made with another compiler is never reused; the line before the report
# names the compiler that built it.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
PROFILE_ARGS ?=
# REQUIRE_WINDOWS=1: `make test` fails, instead of skipping the Windows
# suite, when the cross compiler or Wine is missing (CI sets it).
REQUIRE_WINDOWS ?=

# The compiler: CXX given on the command line or in the environment names
# the folder; make's own default leaves the choice to CMake.
ifneq ($(filter command line environment,$(origin CXX)),)
  COMPILER_ARGS := -DCMAKE_CXX_COMPILER=$(CXX)
  FOLDER_SUFFIX := -$(notdir $(CXX))
else
  COMPILER_ARGS :=
  FOLDER_SUFFIX :=
endif
# One build folder for the measured configuration and its tests: `make run`
# and `make profile` build the programs alone, `make test` the rest.
RELEASE_DIR := build/release$(FOLDER_SUFFIX)
PROGRAMS := quendrix_bench_main quendrix_profile_main
# What `make install` and `make package` install: the programs, and their
# manual pages and completion (packaging/).
INSTALLED := $(PROGRAMS) quendrix_manual_pages
# `make install`'s prefix; DESTDIR=... stages it elsewhere, as usual.
PREFIX ?= /usr/local

# The Windows suite needs the cross compiler of the toolchain file and a Wine
# that the test runner finds.
WINDOWS_CXX := x86_64-w64-mingw32-g++-posix
HAVE_WINDOWS_TOOLS := $(shell command -v $(WINDOWS_CXX) >/dev/null 2>&1 && \
  cmake/wine-run.sh --find >/dev/null 2>&1 && echo yes)
WINDOWS_MISSING := it needs $(WINDOWS_CXX) (Debian: g++-mingw-w64-x86-64) and Wine (Debian: wine64)

# $(call build,PRESET,FOLDER,EXTRA CMAKE ARGUMENTS[,TARGETS]): configures
# PRESET in FOLDER and builds TARGETS (every target when none is named),
# with the output in FOLDER/make.log, shown on failure; then one line on
# standard error naming the compiler.
define build
@mkdir -p $(2)
@if ! { cmake --preset $(1) -B $(2) $(3) $(CMAKE_ARGS) && \
        cmake --build $(2) -j $(JOBS) $(if $(4),--target $(4)); } \
     >$(2)/make.log 2>&1; then \
   cat $(2)/make.log; echo "make: the build in $(2) failed (its output is above and in $(2)/make.log)" >&2; \
   exit 1; fi
@compiler=$$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$$/\1/p' $(2)/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1); \
  echo "make: built $(1) in $(2) with $$compiler ($$($$compiler --version | head -n 1))" >&2
endef

# $(call suite,NAME,FOLDER,CTEST ARGUMENTS): runs a suite's tests with its
# output in FOLDER/ctest.log; shows each failure's output, each skip's
# reason and a line of counts (tools/test_summary.py, also kept in
# FOLDER/summary.txt), or without Python 3 the end of ctest's own output.
define suite
@status=0; ctest $(3) --output-on-failure --no-tests=error -j $(JOBS) \
   --output-junit $(CURDIR)/$(2)/ctest.xml >$(2)/ctest.log 2>&1 || status=$$?; \
 if command -v python3 >/dev/null 2>&1; then python3 tools/test_summary.py $(1) $(2)/ctest.xml | tee $(2)/summary.txt; \
 else tail -n 20 $(2)/ctest.log; echo "$(1): see $(2)/ctest.log" >$(2)/summary.txt; fi; \
 [ $$status -eq 0 ] || echo "make test: the $(1) suite failed; all its output is in $(2)/ctest.log" >&2; \
 exit $$status
endef

.PHONY: help run profile test test-windows test-windows-clang windows install package lint format format-check clean

help:
	@echo "make run        build the Release configuration and run the benchmark"
	@echo "make profile    build it and run the latency profile (PROFILE_ARGS=\"--cpu 2\" passes options)"
	@echo "make test       build and run every test: the Linux suite, then the Windows suite under"
	@echo "                Wine when the cross compiler and Wine are installed (REQUIRE_WINDOWS=1:"
	@echo "                fail instead of skipping it)"
	@echo "make windows    build the Windows programs and their zip (build/windows, no Wine needed)"
	@echo "make install    build the Release programs, manual pages and completion and install them"
	@echo "                under PREFIX (default /usr/local; DESTDIR=... stages them)"
	@echo "make package    build the Debian package (build/release/quendrix_VERSION_ARCH.deb)"
	@echo "make test-windows        build and run the Windows suite under Wine (MinGW-w64 GCC)"
	@echo "make test-windows-clang  the same, built with Clang for MinGW-w64"
	@echo "make lint       clang-tidy and the clang-format check, as CI runs them"
	@echo "make format     reformat every C++ file with the checked-in .clang-format"
	@echo "make format-check  the clang-format check alone (make lint runs it too)"
	@echo "make clean      remove every build folder"
	@echo
	@echo "CXX=clang++ builds with another compiler, in a folder of its own; JOBS=N sets the"
	@echo "parallel jobs; CMAKE_ARGS=... passes options to CMake's configure step."

run:
	$(call build,release,$(RELEASE_DIR),$(COMPILER_ARGS),$(PROGRAMS))
	@./$(RELEASE_DIR)/bench/quendrix-bench

profile:
	$(call build,release,$(RELEASE_DIR),$(COMPILER_ARGS),$(PROGRAMS))
	@./$(RELEASE_DIR)/profile/quendrix-profile $(PROFILE_ARGS)

# Ends with a line per suite: its counts, or why it did not run.
test:
	$(call build,release,$(RELEASE_DIR),$(COMPILER_ARGS))
	$(call suite,Linux,$(RELEASE_DIR),--test-dir $(RELEASE_DIR))
ifeq ($(HAVE_WINDOWS_TOOLS),yes)
	@$(MAKE) --no-print-directory test-windows
	@echo; tail -q -n 1 $(RELEASE_DIR)/summary.txt build/windows/summary.txt
else ifneq ($(REQUIRE_WINDOWS),)
	@echo "make test: FAILED: the Windows suite cannot run: $(WINDOWS_MISSING)" >&2; exit 1
else
	@echo; tail -n 1 $(RELEASE_DIR)/summary.txt; echo "Windows: skipped: $(WINDOWS_MISSING)"
endif

test-windows:
	$(call build,windows,build/windows)
	$(call suite,Windows,build/windows,--preset windows)

test-windows-clang:
	$(call build,windows-clang,build/windows-clang)
	$(call suite,Windows,build/windows-clang,--preset windows-clang)

windows:
	$(call build,windows,build/windows,,$(PROGRAMS))
	@cd build/windows && cpack -G ZIP >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@echo "The Windows programs: build/windows/bench/quendrix-bench.exe and" \
	  "build/windows/profile/quendrix-profile.exe; zipped with their docs in" \
	  "build/windows/$$(cd build/windows && ls quendrix-*-windows-x86_64.zip)"

install:
	$(call build,release,$(RELEASE_DIR),$(COMPILER_ARGS),$(INSTALLED))
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# The package of the release build: dpkg-shlibdeps (Debian: dpkg-dev)
# computes its dependencies.
package:
	$(call build,release,$(RELEASE_DIR),$(COMPILER_ARGS),$(INSTALLED))
	@cd $(RELEASE_DIR) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@echo "The Debian package: $(RELEASE_DIR)/$$(cd $(RELEASE_DIR) && ls -t quendrix_*.deb | head -n 1)"

lint:
	JOBS=$(JOBS) WINDOWS_CXX=$(WINDOWS_CXX) tools/lint.sh all

format:
	tools/lint.sh format

format-check:
	tools/lint.sh format-check

clean:
	rm -rf build
