#pragma once
#include <string_view>

namespace orlenta::page_scripts {

// Scripts compiled into the program and injected into the account windows
// (generated at build time from page-scripts/).
std::string_view main_page_script();

}  // namespace orlenta::page_scripts
