#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orlenta::drops {

// The chat under the pointer as the page names it; given back unchanged at commit.
struct FileDropTarget {
  std::string chat;
  bool row = false;
};

// Reads the page's reply to the target query: the JSON text of {"chat": text, "row":
// boolean} (other keys ignored, a repeated key refused) or of [chat, row]. None for
// anything else, "null" and "false" included.
std::optional<FileDropTarget> parse_file_drop_target(std::string_view reply);

// The target as compact JSON, "chat" first.
std::string file_drop_target_json(const FileDropTarget& target);

}  // namespace orlenta::drops
