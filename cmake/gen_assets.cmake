# The embedded page table: every file of settings-ui/ compiled into the program as bytes.
set(PAGE_FOLDER ${CMAKE_SOURCE_DIR}/settings-ui)
set(EMBEDDED_ASSETS_CPP ${GENERATED_DIR}/embedded_assets.cpp)
file(GLOB_RECURSE PAGE_FILES CONFIGURE_DEPENDS ${PAGE_FOLDER}/*)
# The list of page files, rewritten only when it changes: removing a page then rebuilds
# the table too (a removed file is no longer a dependency that could be newer).
string(REPLACE ";" "\n" PAGE_FILE_LIST "${PAGE_FILES}")
file(CONFIGURE OUTPUT ${GENERATED_DIR}/page_files.txt CONTENT "${PAGE_FILE_LIST}\n" @ONLY)
add_custom_command(
  OUTPUT ${EMBEDDED_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DPAGE_FOLDER=${PAGE_FOLDER} -DOUTPUT=${EMBEDDED_ASSETS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_page_assets.cmake
  DEPENDS ${PAGE_FILES} ${GENERATED_DIR}/page_files.txt ${CMAKE_SOURCE_DIR}/cmake/embed_page_assets.cmake
  COMMENT "Embedding the page assets"
  VERBATIM)
list(APPEND GENERATED_SOURCES ${EMBEDDED_ASSETS_CPP})
