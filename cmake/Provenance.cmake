# What a build bakes into quendrix-profile's provenance.
#
# quendrix_bake_provenance(TARGET SOURCE) gives SOURCE of TARGET the build's
# version, configuration, compiler, target and compile flags as definitions
# (QUENDRIX_VERSION and so on; with a multi-config generator, those of the
# configuration being built), and adds to TARGET a generated source that
# defines source_commit(). That source is written on every build by
# cmake/source_commit.cmake, so a new commit or a change of the tree needs
# no new configure; it is only rewritten when the commit or its mark of local
# changes differ, so an unchanged tree rebuilds nothing.

set(QUENDRIX_PROVENANCE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The compile flags that decide the code: the optimisation level, the
# instruction set and tuning, and the arithmetic's own flags. Warnings,
# definitions and debug information do not change what is measured.
function(quendrix_flags_that_matter out flags)
  separate_arguments(words NATIVE_COMMAND "${flags}")
  set(kept "")
  foreach(word IN LISTS words)
    if(word MATCHES "^(-O|-march=|-mtune=|-mcpu=|-mfpmath=|-ffp-contract=|-ffast-math|-fno-math|-fsanitize=|/O|/arch:|/fp:)")
      list(APPEND kept "${word}")
    endif()
  endforeach()
  list(JOIN kept " " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

function(quendrix_bake_provenance target source)
  # The compiler's target triple, as it names it itself.
  set(triple "${CMAKE_CXX_COMPILER_TARGET}")
  if(triple STREQUAL "" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
      OUTPUT_VARIABLE triple OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(triple STREQUAL "")
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME}" triple)
  endif()

  # The flags of every target (the arithmetic's and the sanitizers'), then
  # those of the configuration being built.
  set(common "${CMAKE_CXX_FLAGS}")
  foreach(interface IN ITEMS quendrix_arithmetic quendrix_sanitizers)
    get_target_property(options ${interface} INTERFACE_COMPILE_OPTIONS)
    if(options)
      list(JOIN options " " options)
      string(APPEND common " ${options}")
    endif()
  endforeach()
  set(flags "")
  if(CMAKE_CONFIGURATION_TYPES)
    set(configurations ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(configurations "${CMAKE_BUILD_TYPE}")
  endif()
  foreach(configuration IN LISTS configurations)
    string(TOUPPER "${configuration}" upper)
    quendrix_flags_that_matter(kept "${CMAKE_CXX_FLAGS_${upper}} ${common}")
    string(APPEND flags "$<$<CONFIG:${configuration}>:${kept}>")
  endforeach()

  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS
    "QUENDRIX_VERSION=\"${PROJECT_VERSION}\""
    "QUENDRIX_BUILD_TYPE=\"$<CONFIG>\""
    "QUENDRIX_COMPILER=\"${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\""
    "QUENDRIX_TARGET=\"${triple}\""
    "QUENDRIX_FLAGS=\"${flags}\"")

  set(commit_source ${CMAKE_CURRENT_BINARY_DIR}/source_commit.cpp)
  add_custom_target(${target}_source_commit
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${commit_source}
            -P ${QUENDRIX_PROVENANCE_DIR}/source_commit.cmake
    BYPRODUCTS ${commit_source}
    COMMENT "Looking up the source commit"
    VERBATIM)
  target_sources(${target} PRIVATE ${commit_source})
  add_dependencies(${target} ${target}_source_commit)
endfunction()
