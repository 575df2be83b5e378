# Project-wide build settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra)
# A library with GNU "unique" symbols can never be unmapped; module libraries must unmap at
# every unload, so that each visit of a module starts them afresh.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)
if(TALVIC_WERROR)
  add_compile_options(-Werror)
endif()
# Debug information names the sources relative to the checkout, so that an installation
# names neither the source tree nor the build tree (as Debian's reproducible builds do).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${CMAKE_BINARY_DIR} build_in_source)
if(NOT build_in_source)
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()

# A unity build (CMAKE_UNITY_BUILD, as the test script builds) compiles a target's sources in
# batches; GCC then takes a test source's fixtures in anonymous namespaces for ones in a header.
if(CMAKE_UNITY_BUILD)
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()

if(TALVIC_SANITIZE)
  add_compile_options(-fsanitize=${TALVIC_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TALVIC_SANITIZE})
  # The sanitizers' instrumentation makes GCC report false "maybe uninitialized" warnings
  # inside the standard library; the plain build keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
  if(TALVIC_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# One folder per machine for what the build fetches or makes the same in every build folder,
# each file checked before use: $XDG_CACHE_HOME/talvic, else ~/.cache/talvic; empty for none.
if(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(default_cache "$ENV{XDG_CACHE_HOME}/talvic")
elseif(IS_ABSOLUTE "$ENV{HOME}")
  set(default_cache "$ENV{HOME}/.cache/talvic")
else()
  set(default_cache "")
endif()
set(TALVIC_DOWNLOAD_CACHE "${default_cache}" CACHE PATH "The machine's copies of what the build fetches (empty: none)")

# Where runnable programs and libraries land, so tests can find fixtures beside them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(TALVIC_TESTS)
  add_custom_target(threaded_tests)
endif()
if(TALVIC_BENCHMARKS)
  add_custom_target(benchmarks)
endif()

function(talvic_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct child folder of the current folder that has a CMakeLists.txt.
function(talvic_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# talvic_add_test(<name> SOURCES ... [LIBS ...] [DEPENDS targets...] [THREADED] [RESOURCE_LOCK lock]
#                 [ONE_PROCESS])
# A GoogleTest executable registered with CTest, one CTest entry per test case.
# THREADED marks tests of threaded code; the ThreadSanitizer build runs only those.
# RESOURCE_LOCK: test cases holding the same lock never run at the same time.
# ONE_PROCESS: one CTest entry runs all cases in one process, for programs whose cases share
# a costly start (the web engine and the movie player start once instead of once per case).
function(talvic_add_test name)
  cmake_parse_arguments(T "THREADED;ONE_PROCESS" "RESOURCE_LOCK" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT TALVIC_TESTS)
    return()
  endif()
  if(TALVIC_TESTS_THREADED_ONLY AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${name} PRIVATE TALVIC_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                             TALVIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # One label per test: the discovery script passes properties on as a flat list, so a
  # second label would be read as a property name.
  set(labels unit)
  if(T_THREADED)
    set(labels threaded)
    add_dependencies(threaded_tests ${name})
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 900 ${lock})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 600 ${lock})
endfunction()

# talvic_add_benchmark(<name> SOURCES ... [LIBS ...] [DEPENDS ...])
# A Google Benchmark program; scripts/bench runs every one of them.
function(talvic_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT TALVIC_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE talvic_bench_main ${B_LIBS})
  target_compile_definitions(${name} PRIVATE TALVIC_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                             TALVIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  if(B_DEPENDS)
    add_dependencies(${name} ${B_DEPENDS})
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# talvic_shared_library(<name> ...sources): a shared library (plug-in, outside component)
# that exports only its marked exports and keeps every linked static library to itself.
function(talvic_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT TALVIC_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# talvic_module_library(<name> ...sources): a library the module host loads by path (a form
# plug-in, or a script plug-in that makes its own exports), with the contract header
# shared/model/uGxPluginContract.h; it unmaps at every unload.
function(talvic_module_library name)
  talvic_shared_library(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE talvic_model_interface)
  talvic_module_runpath(${name})
endfunction()

# A module library finds the installation's libraries (the engine, the encoder) in bin, two
# folders up from modules/<name>/, and in the build beside itself; its copies installed under
# other names keep that, so it is built with it.
function(talvic_module_runpath name)
  set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN;$ORIGIN/../../bin")
endfunction()

# talvic_script_plugin(<name> ...sources): a script plug-in library. The dispatcher base
# (plugins/dispatcher) with the five exports is compiled in; the sources supply
# ScriptPluginLoad. The load and unload steps are linked last, after whatever the folder
# links later, so the load step runs after every static initialiser of the library.
function(talvic_script_plugin name)
  talvic_shared_library(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE talvic_dispatcher)
  talvic_module_runpath(${name})
  # A deferred call reads variables when it runs: spell the name out now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL target_link_libraries ${name} PRIVATE
                 \"$<LINK_LIBRARY:WHOLE_ARCHIVE,talvic_dispatcher_entry>\")")
endfunction()

# --- the installation ---
# `cmake --install <build> --prefix <folder>` lays out a whole installation in <folder>: bin/
# (the program, its settings, the outside components, drvsetup, the Flash player's files),
# modules/ (every module with its library or movie), theme/, textbook/, studyrecord/ and the
# folders the program writes into. Each folder installs what it builds; the demo installation
# in the build folder is made by installing too (content/CMakeLists.txt). Every file that
# refers to another one of the installation does so relative to itself ($ORIGIN), so the
# folder can be moved or copied anywhere.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/talvic CACHE PATH "Where cmake --install lays out the installation" FORCE)
endif()
# Installing again names only what changed.
set(CMAKE_INSTALL_MESSAGE LAZY)

# Built before anything is installed: every target whose files the install rules copy.
add_custom_target(talvic_installed_parts)

# talvic_install_part(<target>...): targets that make files an install rule copies.
function(talvic_install_part)
  add_dependencies(talvic_installed_parts ${ARGN})
endfunction()

# talvic_install_in_bin(<target>...): programs and libraries in bin/.
function(talvic_install_in_bin)
  install(TARGETS ${ARGN} RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
  talvic_install_part(${ARGN})
endfunction()

# talvic_install_module(<target> [AS <module>...]): a module library as modules/<module>/<module>.so,
# once for each module it answers (by default the module of the target's own name). The copies
# keep the library's run path (talvic_module_runpath); they are stripped with the rest of an
# installation made with --strip.
function(talvic_install_module target)
  cmake_parse_arguments(M "" "" "AS" ${ARGN})
  if(NOT M_AS)
    set(M_AS ${target})
  endif()
  foreach(module IN LISTS M_AS)
    install(FILES $<TARGET_FILE:${target}> DESTINATION modules/${module} RENAME ${module}.so)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/modules/${module}/${module}.so\")
endif()")
  endforeach()
  talvic_install_part(${target})
endfunction()

# The installation's README.txt: how to unpack and start it, and the Debian packages it needs at
# run time, from scripts/runtime-packages (which scripts/install-deps reads too).
set(runtime_packages_file ${PROJECT_SOURCE_DIR}/scripts/runtime-packages)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${runtime_packages_file})
file(STRINGS ${runtime_packages_file} runtime_package_lines)
set(runtime_packages)
foreach(line IN LISTS runtime_package_lines)
  if(line MATCHES "^[ \t]*([^ \t#]+)")
    list(APPEND runtime_packages ${CMAKE_MATCH_1})
  endif()
endforeach()
list(JOIN runtime_packages " \\\n        " TALVIC_RUNTIME_PACKAGE_LINES)
set(CPACK_PACKAGE_FILE_NAME talvic-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallationReadme.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

# `cpack` (in the build folder, once it is built) packs the installation into one archive,
# <build>/talvic-<version>-Linux-<processor>.tar.gz, its programs and libraries stripped.
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME talvic)
set(CPACK_PACKAGE_VENDOR talvic)
set(CPACK_STRIP_FILES ON)
include(CPack)
