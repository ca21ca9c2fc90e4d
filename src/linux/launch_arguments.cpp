/*
 * Recognizes link arguments by scheme prefix, and packs a launch into one NUL-separated message
 * and back. encode_launch writes the working folder and then each argument, each followed by a
 * NUL. decode_launch splits at those NULs and takes the first field as the folder.
 */
#include "linux/launch_arguments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace orlenta::linux_platform {

bool is_link_argument(const std::string& arg) {
  static constexpr std::array<std::string_view, 5> schemes{
      "whatsapp:", "whatsapp-consumer:", "whatsapp-smb:", "http://", "https://"};
  // Only the first 20 characters are lowered, which is enough for the longest prefix,
  // "whatsapp-consumer:" at 18 characters. A shorter argument is taken whole.
  std::string head = arg.substr(0, 20);
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return std::any_of(schemes.begin(), schemes.end(),
                     [&](std::string_view s) { return head.rfind(s, 0) == 0; });
}

std::vector<std::string> link_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  // Index 0 is the program path, so the loop starts at 1.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (is_link_argument(args[i])) out.push_back(args[i]);
  return out;
}

std::string encode_launch(const std::string& cwd, const std::vector<std::string>& args) {
  std::string out = cwd;
  out.push_back('\0');
  for (const std::string& a : args) {
    out.append(a);
    out.push_back('\0');
  }
  return out;
}

bool decode_launch(const std::string& message, std::string& cwd, std::vector<std::string>& args) {
  // The required final NUL means every find below hits a NUL and never returns npos. For example,
  // "/home\0app\0x\0" yields the cwd "/home" and the args {"app", "x"}.
  if (message.empty() || message.back() != '\0') return false;
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find('\0', start);
    fields.emplace_back(message.substr(start, end - start));
    start = end + 1;
  }
  cwd = fields.front();
  args.assign(fields.begin() + 1, fields.end());
  return true;
}

}  // namespace orlenta::linux_platform
