# The main page script of the account windows: the pieces in page-scripts/main/ joined
# in file-name order into one script, compiled into the program and also written as a
# plain file for the page tests.
file(GLOB MAIN_PAGE_SCRIPT_PIECES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/page-scripts/main/*.js)
set(MAIN_PAGE_SCRIPT_JS ${GENERATED_DIR}/main-page-script.js)
set(MAIN_PAGE_SCRIPT_CPP ${GENERATED_DIR}/main_page_script.cpp)
add_custom_command(
  OUTPUT ${MAIN_PAGE_SCRIPT_JS} ${MAIN_PAGE_SCRIPT_CPP}
  COMMAND ${CMAKE_COMMAND}
    -DPIECES_DIR=${CMAKE_SOURCE_DIR}/page-scripts/main
    -DOUT_JS=${MAIN_PAGE_SCRIPT_JS}
    -DOUT_CPP=${MAIN_PAGE_SCRIPT_CPP}
    -P ${CMAKE_SOURCE_DIR}/cmake/join_page_scripts.cmake
  DEPENDS ${MAIN_PAGE_SCRIPT_PIECES} ${CMAKE_SOURCE_DIR}/cmake/join_page_scripts.cmake
  COMMENT "Joining the main page script"
  VERBATIM)
list(APPEND GENERATED_SOURCES ${MAIN_PAGE_SCRIPT_CPP})
