#pragma once
#include <string>
#include <vector>

namespace orlenta::linux_platform {

// Whether a command-line argument is a link the application opens: the WhatsApp
// schemes or a web address. Such arguments arrive as opened links, not as switches.
bool is_link_argument(const std::string& arg);
// The link arguments, program path excluded.
std::vector<std::string> link_arguments(const std::vector<std::string>& args);

// A forwarded launch on the single-instance socket: the working folder, then each
// argument (program path first), every field ended by a NUL byte.
std::string encode_launch(const std::string& cwd, const std::vector<std::string>& args);
// False for a message that is not of that form.
bool decode_launch(const std::string& message, std::string& cwd, std::vector<std::string>& args);

}  // namespace orlenta::linux_platform
