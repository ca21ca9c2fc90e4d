#pragma once
// The content of an archived message that is encrypted: its compact JSON, written and read
// back with code made for this one shape.
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

struct ArchivePayload {
  std::string chat;
  std::string sender;
  std::string body;
  std::string timestamp;
  bool outgoing = false;
};

// Compact JSON of the five fields in their order, strings escaped as the program's JSON
// writer escapes them, so the bytes match what it would write. None when a text is not
// UTF-8.
std::optional<std::string> encode_archive_payload(std::string_view chat, std::string_view sender,
                                                  std::string_view body, std::string_view timestamp,
                                                  bool outgoing);

// Exactly one JSON object holding the five fields with their types, other keys skipped,
// then nothing but white space. None for anything else: a missing field, a key given
// twice, a value of another type, malformed JSON, bytes that are not UTF-8 or an escape
// that is not a Unicode scalar value.
std::optional<ArchivePayload> decode_archive_payload(std::string_view text);
// The same into `out`, whose strings keep their capacity from one call to the next (a list
// decodes row after row). False, with `out` in any state, where the above answers none.
bool decode_archive_payload_into(std::string_view text, ArchivePayload& out);

// Appends `text` as a JSON string the way the program's JSON writer dumps it: quote,
// backslash and control characters escaped (the short forms where JSON has them, else
// \u00xx in lowercase), everything else as it is. False when `text` is not UTF-8 (the
// writer would refuse it); `out` then holds the bytes as they are.
bool append_json_string(std::string& out, std::string_view text);

}  // namespace orlenta
