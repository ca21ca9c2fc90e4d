# The link normaliser, the last script of the account windows, compiled into the program.
set(LINK_NORMALISER_JS ${CMAKE_SOURCE_DIR}/page-scripts/link-normaliser.js)
set(LINK_NORMALISER_CPP ${GENERATED_DIR}/link_normaliser_script.cpp)
add_custom_command(
  OUTPUT ${LINK_NORMALISER_CPP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${LINK_NORMALISER_JS} -DOUT_CPP=${LINK_NORMALISER_CPP}
          -DFUNCTION=link_normaliser_script -P ${CMAKE_SOURCE_DIR}/cmake/embed_page_script.cmake
  DEPENDS ${LINK_NORMALISER_JS} ${CMAKE_SOURCE_DIR}/cmake/embed_page_script.cmake
  COMMENT "Embedding the link normaliser"
  VERBATIM)
list(APPEND GENERATED_SOURCES ${LINK_NORMALISER_CPP})
