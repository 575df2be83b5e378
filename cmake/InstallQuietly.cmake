# cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -P InstallQuietly.cmake
# Installs the build into PREFIX without cmake --install's line per file: the build step's own
# line says what happens. What goes to the error stream is shown; on failure, everything.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Installing ${BUILD_DIR} into ${PREFIX} failed (${rc}):\n${out}${err}")
endif()
if(err)
  message(NOTICE "${err}")
endif()
