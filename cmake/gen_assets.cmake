# The embedded page table: every file of settings-ui/ compiled into the program as bytes.
set(PAGE_FOLDER ${CMAKE_SOURCE_DIR}/settings-ui)
set(EMBEDDED_ASSETS_CPP ${GENERATED_DIR}/embedded_assets.cpp)
file(GLOB_RECURSE PAGE_FILES CONFIGURE_DEPENDS ${PAGE_FOLDER}/*)
add_custom_command(
  OUTPUT ${EMBEDDED_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DPAGE_FOLDER=${PAGE_FOLDER} -DOUTPUT=${EMBEDDED_ASSETS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_page_assets.cmake
  DEPENDS ${PAGE_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_page_assets.cmake
  COMMENT "Embedding the page assets"
  VERBATIM)
list(APPEND GENERATED_SOURCES ${EMBEDDED_ASSETS_CPP})
