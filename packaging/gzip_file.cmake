# Writes OUTPUT, a gzip-compressed file, from INPUT with GZIP: a manual
# page from its scdoc source when SCDOC is given, else INPUT as it is (the
# changelog). Run as a script (cmake -P) by the build; OUTPUT is replaced
# only when it is complete.
if(DEFINED SCDOC)
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}.text
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT}.text)
    message(FATAL_ERROR "scdoc failed on ${INPUT}: ${error}")
  endif()
else()
  configure_file(${INPUT} ${OUTPUT}.text COPYONLY)
endif()
# -n: no name or time stamp in the header, so that the file is the same
# from build to build.
execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT}.text OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE status ERROR_VARIABLE error)
file(REMOVE ${OUTPUT}.text)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${error}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
