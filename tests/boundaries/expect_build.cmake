# Builds TARGET in BUILD_DIR; EXPECT "builds" or "fails" (for want of HEADER, nothing else).
if(NOT EXISTS ${SOURCE_DIR}/${HEADER})
  message(FATAL_ERROR "${HEADER} does not exist: the probe proves nothing")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "builds")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${HEADER} should be visible to ${TARGET}:\n${out}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} built although ${HEADER} is not its to include")
else()
  string(REPLACE "." "\\." pattern "${HEADER}")
  # GCC's words, then clang's.
  if(NOT out MATCHES "${pattern}: No such file or directory" AND
     NOT out MATCHES "'${pattern}' file not found")
    message(FATAL_ERROR "${TARGET} failed, but not for want of ${HEADER}:\n${out}")
  endif()
endif()
