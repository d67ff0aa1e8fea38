# Writes OUTPUT, a C++ source that defines quendrix::source_commit(): the
# commit SOURCE_DIR is checked out at, with "-dirty" after it when tracked
# files differ from it or files git does not ignore are new, or "unknown"
# when SOURCE_DIR is not the top of a git work tree (an unpacked archive, or
# no git at all). Run as a script (cmake -P) on every build; OUTPUT is only
# rewritten when its text changes.
set(commit unknown)
find_program(QUENDRIX_GIT git)
if(QUENDRIX_GIT)
  execute_process(COMMAND ${QUENDRIX_GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(status EQUAL 0 AND NOT top STREQUAL "")
    file(REAL_PATH "${top}" top)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${QUENDRIX_GIT} -C ${SOURCE_DIR} rev-parse --verify HEAD
      OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit ${head})
      # --no-optional-locks: the look-up must not take the index's lock
      # from a git command the developer runs at the same time.
      execute_process(COMMAND ${QUENDRIX_GIT} --no-optional-locks -C ${SOURCE_DIR} status --porcelain
        OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
      if(NOT status EQUAL 0)
        set(commit unknown)
      elseif(NOT changes STREQUAL "")
        string(APPEND commit -dirty)
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/source_commit.cmake on every build.
#include \"profile/measure/provenance.hpp\"

std::string_view quendrix::source_commit() noexcept { return \"${commit}\"; }
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
