# cmake -DFETCH=<FetchRuffle.cmake> -DWORK=<scratch folder> -P FetchRuffleTests.cmake
# The Ruffle fetch against a stand-in npm that packs a small fixture tarball (or junk, or fails)
# and notes each call: where the tarball comes from, and that no copy with another hash is used.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/fixture/package)
file(WRITE ${WORK}/fixture/package/ruffle.js "// player\n")
file(WRITE ${WORK}/fixture/package/core.wasm "wasm")
file(WRITE ${WORK}/fixture/package/ruffle.js.map "{}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${WORK}/good.tgz package WORKING_DIRECTORY ${WORK}/fixture)
file(SHA512 ${WORK}/good.tgz good_hash)
file(WRITE ${WORK}/junk.tgz "not the package")

set(name ruffle-rs-ruffle-9.9.9.tgz)
set(calls ${WORK}/npm-calls)

# The stand-in npm: `serves` is good (the fixture), junk or fail.
function(stand_in_npm serves)
  if(serves STREQUAL "fail")
    set(body "exit 1")
  else()
    set(body "while [ $# -gt 0 ]; do [ \"$1\" = --pack-destination ] && dest=$2; shift; done\ncp '${WORK}/${serves}.tgz' \"$dest/${name}\"")
  endif()
  file(WRITE ${WORK}/npm "#!/bin/sh\necho called >>'${calls}'\n${body}\n")
  file(CHMOD ${WORK}/npm PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# expect(<what went wrong> <condition...>): reports the row and `what` unless the condition holds.
function(expect what)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${row}: ${what}")
  endif()
endfunction()

# Each row: its name, what the machine's copy holds beforehand (none, good, junk), what npm
# serves, whether the fetch succeeds, whether npm is called, and what the machine's copy holds
# afterwards.
set(rows
  "a fresh machine fetches and keeps a copy|none|good|ok|called|good"
  "a new build folder uses the machine's copy without the registry|good|fail|ok|not called|good"
  "a machine's copy with another hash is fetched again and replaced|junk|good|ok|called|good"
  "a registry tarball with another hash is refused and not kept|none|junk|fails|called|none"
  "a registry tarball with another hash is refused over a bad copy|junk|junk|fails|called|junk")
foreach(line IN LISTS rows)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 row)
  list(GET fields 1 before)
  list(GET fields 2 serves)
  list(GET fields 3 outcome)
  list(GET fields 4 npm)
  list(GET fields 5 after)

  set(build ${WORK}/build)
  set(cache ${WORK}/cache)
  file(REMOVE_RECURSE ${build} ${cache} ${calls})
  file(MAKE_DIRECTORY ${cache})
  if(NOT before STREQUAL "none")
    file(COPY_FILE ${WORK}/${before}.tgz ${cache}/${name})
  endif()
  stand_in_npm(${serves})

  execute_process(COMMAND ${CMAKE_COMMAND} -DNPM=${WORK}/npm -DVERSION=9.9.9 -DSHA512=${good_hash}
                          -DWORK_DIR=${build}/work -DOUT_DIR=${build}/out -DCACHE_DIR=${cache} -P ${FETCH}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(outcome STREQUAL "ok")
    expect("the fetch failed: ${out}" "${rc}" EQUAL 0)
    expect("the player's script is missing" EXISTS ${build}/out/ruffle.js)
    expect("the source map was unpacked" NOT EXISTS ${build}/out/ruffle.js.map)
  else()
    expect("the fetch succeeded" NOT "${rc}" EQUAL 0)
    expect("the player's script was unpacked" NOT EXISTS ${build}/out/ruffle.js)
  endif()
  if(npm STREQUAL "called")
    expect("npm was not called" EXISTS ${calls})
  else()
    expect("npm was called" NOT EXISTS ${calls})
  endif()
  if(after STREQUAL "none")
    expect("the machine's copy exists" NOT EXISTS ${cache}/${name})
  else()
    file(SHA512 ${WORK}/${after}.tgz wanted)
    set(kept none)
    if(EXISTS ${cache}/${name})
      file(SHA512 ${cache}/${name} kept)
    endif()
    expect("the machine's copy is not the ${after} tarball" "${kept}" STREQUAL "${wanted}")
  endif()
  file(GLOB partial ${cache}/*.partial)
  list(LENGTH partial partials)
  expect("a partial copy was left behind: ${partial}" partials EQUAL 0)
endforeach()

# A build folder's own good copy needs neither the registry nor the machine's copy.
set(row "a rebuild uses the build folder's copy")
file(REMOVE_RECURSE ${build} ${calls})
file(MAKE_DIRECTORY ${build}/work)
file(COPY_FILE ${WORK}/good.tgz ${build}/work/${name})
stand_in_npm(fail)
execute_process(COMMAND ${CMAKE_COMMAND} -DNPM=${WORK}/npm -DVERSION=9.9.9 -DSHA512=${good_hash}
                        -DWORK_DIR=${build}/work -DOUT_DIR=${build}/out -P ${FETCH}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect("the fetch failed: ${out}" "${rc}" EQUAL 0)
expect("npm was called" NOT EXISTS ${calls})

file(REMOVE_RECURSE ${WORK})
