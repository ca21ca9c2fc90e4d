# Embeds one page script (SOURCE) in the program: writes OUT_CPP with
# std::string_view orlenta::page_scripts::FUNCTION() answering the script's text.
# Run with cmake -P; a gen_*.cmake file wires it into the build.
foreach(var SOURCE OUT_CPP FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_page_script: ${var} is not set")
  endif()
endforeach()

file(READ ${SOURCE} script)
set(delim "orlenta_js")
string(FIND "${script}" ")${delim}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "embed_page_script: ${SOURCE} contains the literal's closing delimiter")
endif()
get_filename_component(name ${SOURCE} NAME)

file(WRITE ${OUT_CPP}
"// Generated from page-scripts/${name} at build time; edit it there.
#include \"windows/page_scripts.h\"

namespace orlenta::page_scripts {
namespace {
constexpr char kScript[] = R\"${delim}(${script})${delim}\";
}  // namespace

std::string_view ${FUNCTION}() {
  return {kScript, sizeof(kScript) - 1};
}

}  // namespace orlenta::page_scripts
")
