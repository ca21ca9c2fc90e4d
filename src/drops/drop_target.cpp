/*
 * Converts the page's target reply to a FileDropTarget and back, accepting either an object or a
 * two-element array.
 */
#include "drops/drop_target.h"

#include <exception>

#include "commands/json_decode.h"

namespace orlenta::drops {

std::optional<FileDropTarget> parse_file_drop_target(std::string_view reply) {
  try {
    const Json value = parse_json_strict(reply);
    const Json* chat = nullptr;
    const Json* row = nullptr;
    if (value.is_object() && value.contains("chat") && value.contains("row")) {
      chat = &value["chat"];
      row = &value["row"];
    } else if (value.is_array() && value.size() == 2) {
      chat = &value[0];
      row = &value[1];
    }
    // Wrong types, such as a numeric chat or a string row, give none rather than a converted
    // value.
    if (!chat || !chat->is_string() || !row || !row->is_boolean()) return std::nullopt;
    return FileDropTarget{chat->get<std::string>(), row->get<bool>()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string file_drop_target_json(const FileDropTarget& target) {
  Json value = Json::object();
  value["chat"] = target.chat;
  value["row"] = target.row;
  // The output is compact, and invalid UTF-8 in the chat is replaced instead of throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace orlenta::drops
