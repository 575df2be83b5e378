# cmake -DNPM=<npm> -DVERSION=<x.y.z> -DSHA512=<hash> -DWORK_DIR=<dir> -DOUT_DIR=<dir> [-DCACHE_DIR=<dir>]
#       -P FetchRuffle.cmake
# Unpacks the files the player page loads from the pinned Ruffle web package into OUT_DIR. The
# tarball is the first one with the known SHA-512 (the registry's integrity of the version) of:
# the build's copy in WORK_DIR, the machine's copy in CACHE_DIR, a fresh `npm pack`. A copy with
# any other hash is never used. A fetched tarball is kept in both folders, so that rebuilds and
# new build folders on the machine need no registry.
foreach(var NPM VERSION SHA512 WORK_DIR OUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "FetchRuffle.cmake needs -D${var}=...")
  endif()
endforeach()

set(name ruffle-rs-ruffle-${VERSION}.tgz)
set(tarball ${WORK_DIR}/${name})

# Whether `file` exists and has the known hash.
function(check_tarball file result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS ${file})
    file(SHA512 ${file} hash)
    if(hash STREQUAL SHA512)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
check_tarball(${tarball} have_good_tarball)

# The machine's copy is copied first and checked as copied, so a copy that changes meanwhile is
# never unpacked.
if(NOT have_good_tarball AND CACHE_DIR AND EXISTS ${CACHE_DIR}/${name})
  file(COPY_FILE ${CACHE_DIR}/${name} ${tarball} RESULT copied)
  check_tarball(${tarball} have_good_tarball)
  if(have_good_tarball)
    message(STATUS "Ruffle ${VERSION} from the machine's copy ${CACHE_DIR}/${name}")
  else()
    message(STATUS "The machine's copy ${CACHE_DIR}/${name} does not have the known hash: fetching it again")
  endif()
endif()

if(NOT have_good_tarball)
  file(REMOVE ${tarball})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env npm_config_cache=${WORK_DIR}/npm-cache npm_config_update_notifier=false
            ${NPM} pack @ruffle-rs/ruffle@${VERSION} --ignore-scripts --silent --pack-destination ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${tarball})
    message(FATAL_ERROR "npm pack @ruffle-rs/ruffle@${VERSION} failed (${rc}): ${out}${err}")
  endif()
  check_tarball(${tarball} have_good_tarball)
  if(NOT have_good_tarball)
    file(SHA512 ${tarball} hash)
    file(REMOVE ${tarball})
    message(FATAL_ERROR "The Ruffle ${VERSION} tarball has SHA-512 ${hash}, expected ${SHA512}: refusing to use it")
  endif()
  # Into the machine's copy under a name of its own, then renamed: builds running at the same
  # time never see half a file. A cache that cannot be written only costs the next fetch.
  if(CACHE_DIR)
    string(RANDOM LENGTH 8 suffix)
    set(partial ${CACHE_DIR}/${name}.${suffix}.partial)
    execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${CACHE_DIR} RESULT_VARIABLE copied)
    if(copied EQUAL 0)
      file(COPY_FILE ${tarball} ${partial} RESULT copied)
    endif()
    if(copied EQUAL 0)
      file(RENAME ${partial} ${CACHE_DIR}/${name} RESULT copied)
    endif()
    if(NOT copied EQUAL 0)
      file(REMOVE ${partial})
      message(STATUS "Cannot keep Ruffle ${VERSION} in ${CACHE_DIR}: ${copied}")
    endif()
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
