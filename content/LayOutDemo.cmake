# cmake -DSOURCE_DIR=<content> -DDATA_DIR=<folder> -DSQLITE3=<sqlite3> -P LayOutDemo.cmake
# Lays out the demo course's data afresh: folders, the files of tree/, and one database per
# sql/<path>.sql at <folder>/<path>.db3 (a book.sql between the shared parts in book/).
foreach(var SOURCE_DIR DATA_DIR SQLITE3)
  if(NOT ${var})
    message(FATAL_ERROR "LayOutDemo.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${DATA_DIR})
foreach(folder
    bin modules addin log temp
    resource/image resource/text resource/sound
    theme/default/image theme/default/sound
    theme/virtualcharacters/Lily theme/virtualcharacters/Tom theme/virtualcharacters/Panda
    theme/virtualtitle/新手 theme/virtualtitle/学霸 theme/virtualtitle/达人
    textbook/words/wordaudio textbook/words/wordexample textbook/outsidereading
    studyrecord)
  file(MAKE_DIRECTORY ${DATA_DIR}/${folder})
endforeach()
file(COPY ${SOURCE_DIR}/tree/ DESTINATION ${DATA_DIR})

file(GLOB_RECURSE sql_files RELATIVE ${SOURCE_DIR}/sql ${SOURCE_DIR}/sql/*.sql)
foreach(sql IN LISTS sql_files)
  string(REGEX REPLACE "\\.sql$" ".db3" db ${sql})
  get_filename_component(db_dir ${DATA_DIR}/${db} DIRECTORY)
  file(MAKE_DIRECTORY ${db_dir})
  # A book database is the shared tables, the book's own rows, then the shared outside-reading list.
  set(input ${SOURCE_DIR}/sql/${sql})
  get_filename_component(sql_name ${sql} NAME)
  if(sql_name STREQUAL "book.sql")
    file(READ ${SOURCE_DIR}/book/schema.sql schema)
    file(READ ${input} rows)
    file(READ ${SOURCE_DIR}/book/outside_reading.sql outside)
    string(MAKE_C_IDENTIFIER ${sql} input_name)
    set(input ${DATA_DIR}/temp/${input_name})
    file(WRITE ${input} "${schema}${rows}${outside}")
  endif()
  execute_process(COMMAND ${SQLITE3} -bail ${DATA_DIR}/${db}
    INPUT_FILE ${input}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sqlite3 failed on ${sql}: ${err}")
  endif()
  if(NOT input STREQUAL ${SOURCE_DIR}/sql/${sql})
    file(REMOVE ${input})
  endif()
endforeach()
