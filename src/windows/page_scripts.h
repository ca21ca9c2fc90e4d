#pragma once
#include <string_view>

namespace orlenta::page_scripts {

// Scripts compiled into the program and injected into the account windows
// (generated at build time from page-scripts/).
std::string_view main_page_script();
// Opens the links queued for the window through the web client's own router; the last
// script of every account window.
std::string_view link_normaliser_script();

}  // namespace orlenta::page_scripts
