# Joins page-script pieces (PIECES_DIR/*.js, in file-name order) into one script.
# Writes OUT_JS (the plain script) and OUT_CPP (orlenta::page_scripts::main_page_script()).
# Run with cmake -P; gen_page_scripts.cmake wires it into the build.
foreach(var PIECES_DIR OUT_JS OUT_CPP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "join_page_scripts: ${var} is not set")
  endif()
endforeach()

file(GLOB pieces ${PIECES_DIR}/*.js)
list(SORT pieces)
if(NOT pieces)
  message(FATAL_ERROR "join_page_scripts: no pieces in ${PIECES_DIR}")
endif()

set(script "")
foreach(piece ${pieces})
  file(READ ${piece} text)
  string(APPEND script "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND script "\n")
  endif()
endforeach()

set(delim "orlenta_js")
string(FIND "${script}" ")${delim}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "join_page_scripts: the script contains the literal's closing delimiter")
endif()

file(WRITE ${OUT_JS} "${script}")
file(WRITE ${OUT_CPP}
"// Generated from page-scripts/main/ at build time; edit the pieces there.
#include \"windows/page_scripts.h\"

namespace orlenta::page_scripts {
namespace {
constexpr char kMainPageScript[] = R\"${delim}(${script})${delim}\";
}  // namespace

std::string_view main_page_script() {
  return {kMainPageScript, sizeof(kMainPageScript) - 1};
}

}  // namespace orlenta::page_scripts
")
