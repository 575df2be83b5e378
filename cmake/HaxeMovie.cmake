# talvic_haxe_movie(<target> SOURCE_DIR <dir> OUTPUT <file.swf> [MAIN <class>] [HEADER <w:h:fps:colour>])
# Compiles the Haxe sources of one movie (an AS3 .swf) with Debian's haxe. The movie is rebuilt
# when any .hx file of its folder changes.
find_program(TALVIC_HAXE_PROGRAM haxe REQUIRED)

function(talvic_haxe_movie target)
  cmake_parse_arguments(M "" "SOURCE_DIR;OUTPUT;MAIN;HEADER" "" ${ARGN})
  if(NOT M_MAIN)
    set(M_MAIN Main)
  endif()
  if(NOT M_HEADER)
    set(M_HEADER 640:480:24:FFFFFF)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${M_SOURCE_DIR}/*.hx)
  get_filename_component(out_dir ${M_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${M_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${TALVIC_HAXE_PROGRAM} -cp ${M_SOURCE_DIR} -main ${M_MAIN} -swf ${M_OUTPUT}
            -swf-version 10 -swf-header ${M_HEADER}
    DEPENDS ${sources}
    COMMENT "Compiling the movie ${M_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${M_OUTPUT})
endfunction()
