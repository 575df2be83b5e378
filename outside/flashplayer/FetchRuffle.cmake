# cmake -DNPM=<npm> -DVERSION=<x.y.z> -DSHA256=<hash> -DWORK_DIR=<dir> -DOUT_DIR=<dir> -P FetchRuffle.cmake
# Fetches the pinned Ruffle web package with `npm pack`, checks the tarball against its known
# SHA-256 and unpacks the files the player page loads into OUT_DIR. A tarball already in
# WORK_DIR with the right hash is reused, so rebuilds need no network.
foreach(var NPM VERSION SHA256 WORK_DIR OUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "FetchRuffle.cmake needs -D${var}=...")
  endif()
endforeach()

set(tarball ${WORK_DIR}/ruffle-rs-ruffle-${VERSION}.tgz)
set(have_good_tarball FALSE)
if(EXISTS ${tarball})
  file(SHA256 ${tarball} hash)
  if(hash STREQUAL SHA256)
    set(have_good_tarball TRUE)
  endif()
endif()

if(NOT have_good_tarball)
  file(MAKE_DIRECTORY ${WORK_DIR})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env npm_config_cache=${WORK_DIR}/npm-cache npm_config_update_notifier=false
            ${NPM} pack @ruffle-rs/ruffle@${VERSION} --ignore-scripts --silent --pack-destination ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${tarball})
    message(FATAL_ERROR "npm pack @ruffle-rs/ruffle@${VERSION} failed (${rc}): ${out}${err}")
  endif()
  file(SHA256 ${tarball} hash)
  if(NOT hash STREQUAL SHA256)
    file(REMOVE ${tarball})
    message(FATAL_ERROR "The Ruffle ${VERSION} tarball has SHA-256 ${hash}, expected ${SHA256}: refusing to use it")
  endif()
endif()

set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${unpacked} ${OUT_DIR})
file(MAKE_DIRECTORY ${unpacked} ${OUT_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tarball} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Cannot unpack ${tarball}")
endif()
# The page needs ruffle.js, the two core scripts and the two wasm builds (Ruffle picks one);
# the licences travel with them. Source maps stay behind.
file(GLOB files ${unpacked}/package/*.js ${unpacked}/package/*.wasm ${unpacked}/package/LICENSE_*)
file(COPY ${files} DESTINATION ${OUT_DIR})
file(WRITE ${OUT_DIR}/VERSION "${VERSION}\n")
