# The platform, chosen here once for every library and test. A source that
# differs by platform is one file per platform, named for what it needs:
# NAME_windows.cpp for Windows, NAME_linux.cpp for what only Linux has (its
# /proc and /sys, its scheduling calls), NAME_posix.cpp for what any POSIX
# system has. quendrix_platform_sources picks the file of each NAME for the
# system being built for; nothing else in the build tests the platform to
# choose a source.
if(WIN32)
  set(QUENDRIX_PLATFORMS windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(QUENDRIX_PLATFORMS linux posix)
else()
  set(QUENDRIX_PLATFORMS posix)
endif()

# The processor, for the little code that is its own (the time-stamp
# counter, the fence around a reading): NAME_x86_64.cpp on x86-64,
# NAME_none.cpp, a fallback, elsewhere.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QUENDRIX_PROCESSOR x86_64)
else()
  set(QUENDRIX_PROCESSOR none)
endif()

# quendrix_platform_sources(TARGET [OPTIONAL] [SUFFIX TEXT] NAME...): adds to
# TARGET, for each NAME (a path without its ending, relative to the current
# source folder), NAME_PLATFORM<SUFFIX>.cpp of the first of
# QUENDRIX_PLATFORMS that has such a file. A NAME with none fails the
# configuration, naming the files it looked for; with OPTIONAL it is left
# out (a test that only one platform has).
function(quendrix_platform_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OPTIONAL" "SUFFIX" "")
  foreach(name IN LISTS arg_UNPARSED_ARGUMENTS)
    set(found "")
    set(looked "")
    foreach(platform IN LISTS QUENDRIX_PLATFORMS)
      set(candidate ${name}_${platform}${arg_SUFFIX}.cpp)
      list(APPEND looked ${candidate})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${candidate})
        set(found ${candidate})
        break()
      endif()
    endforeach()
    if(found)
      target_sources(${target} PRIVATE ${found})
    elseif(NOT arg_OPTIONAL)
      message(FATAL_ERROR "${target} needs ${name} for ${CMAKE_SYSTEM_NAME}, and none of ${looked} is there")
    endif()
  endforeach()
endfunction()
