/*
 * Holds the hand-written archive payload encoder and decoder against the general Json library.
 * reference_read applies the payload shape rules through Json::parse with a key-watching callback.
 * expect_same_reading then requires decode_archive_payload to accept exactly the texts the
 * reference accepts and to yield the same five fields. The tests compare encoder bytes with
 * Json::dump, check that invalid UTF-8 is refused when encoding, run a table of accepted and
 * refused texts plus every cut-short prefix of one payload, and pin archive_message_key to a fixed
 * digest.
 */
#include <gtest/gtest.h>

#include <set>

#include "archive/archive_capture.h"
#include "archive/archive_payload.h"
#include "escape_texts.h"
#include "commands/call.h"
#include "util/json.h"
#include "util/json_nesting.h"

using namespace orlenta;

namespace {

// What the general JSON reader makes of a payload: the same shape rules, checked the slow
// way, so the hand-written reader can be held against it.
std::optional<ArchivePayload> reference_read(const std::string& text) {
  // Depth is checked before parsing, so the reference applies the same nesting bound as the reader
  // under test; the depth cases in the table land on both sides of it.
  if (nests_too_deep(text)) return std::nullopt;
  std::set<std::string> keys;
  bool duplicate = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key && !keys.insert(parsed).second) duplicate = true;
    return true;
  };
  // With exceptions off, a parse error yields a discarded value instead of throwing.
  Json value = Json::parse(text, watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate || !value.is_object()) return std::nullopt;
  ArchivePayload out;
  // Each of the four text fields must be present and a string; null, a number or a missing key
  // refuses the whole payload, while unknown keys are ignored.
  for (auto [key, field] : {std::pair{"chat", &out.chat}, {"sender", &out.sender},
                            {"body", &out.body}, {"timestamp", &out.timestamp}}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  // outgoing must be a real boolean, so the string "false" is refused.
  auto outgoing = value.find("outgoing");
  if (outgoing == value.end() || !outgoing->is_boolean()) return std::nullopt;
  out.outgoing = outgoing->get<bool>();
  return out;
}

void expect_same_reading(const std::string& text) {
  SCOPED_TRACE(text);
  auto expected = reference_read(text);
  auto got = decode_archive_payload(text);
  // The two readers must first agree on whether the text is accepted; field values are compared
  // only when it is.
  ASSERT_EQ(got.has_value(), expected.has_value());
  if (!got) return;
  EXPECT_EQ(got->chat, expected->chat);
  EXPECT_EQ(got->sender, expected->sender);
  EXPECT_EQ(got->body, expected->body);
  EXPECT_EQ(got->timestamp, expected->timestamp);
  EXPECT_EQ(got->outgoing, expected->outgoing);
}

// A well-formed payload that other cases wrap, repeat, pad or extend.
const std::string kSound =
    R"({"chat":"Family","sender":"Ana","body":"hi","timestamp":"t","outgoing":true})";

}  // namespace

// For each escape text and both outgoing values, the encoder's bytes must equal the dump of a Json
// object with the same fields, and decoding that dump must give back the body and flag.
TEST(ArchivePayload, WritesTheSameBytesAsTheJsonWriter) {
  for (const auto& text : test::escape_texts()) {
    for (bool outgoing : {false, true}) {
      SCOPED_TRACE(text);
      Json reference = {{"chat", text}, {"sender", "Ana"}, {"body", text}, {"timestamp", text},
                        {"outgoing", outgoing}};
      EXPECT_EQ(encode_archive_payload(text, "Ana", text, text, outgoing), reference.dump());
      auto back = decode_archive_payload(reference.dump());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->body, text);
      EXPECT_EQ(back->outgoing, outgoing);
    }
  }
}

TEST(ArchivePayload, TextThatIsNotUtf8IsRefusedWithTheWritersWords) {
  // A 0xFF byte in the body makes encode_archive_payload return an empty result.
  EXPECT_FALSE(encode_archive_payload("ok", "ok", "bad \xff byte", "ok", false));
  ArchiveCapture r;
  r.body = "bad \xff byte";
  try {
    archive_payload_json(r);
    FAIL() << "encoded";
  } catch (const CommandError& e) {
    // rfind with a start of 0 finds only a match at the very start, so this checks that the
    // message begins with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("could not encode archive record: ", 0), 0u) << e.what();
  }
}

// The table lists accepted forms, then texts refused for shape, for grammar and for strings that
// are not Unicode. Each case is judged only by whether the hand-written reader agrees with
// reference_read, so the reference decides what is expected.
TEST(ArchivePayload, ReadsExactlyWhatTheJsonReaderAccepts) {
  const std::string cases[] = {
      kSound,
      " \t\r\n" + kSound + " \n",
      R"({ "outgoing" : false , "timestamp" : "t" , "body" : "b" , "sender" : "s" , "chat" : "c" })",
      // escapes, including a pair of surrogates and an escaped key name
      R"({"chat":"\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t\u0000","sender":"s","b\u006fdy":"b","timestamp":"t","outgoing":false})",
      // other keys and values of every kind are skipped, nested as deep as they come
      R"({"extra":{"a":[1,-0.5e+3,0,12,1E5,true,false,null,"x",{},[]],"b":{"c":{"d":[[[]]]}}},"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false,"more":"x"})",
      R"({"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false,"nested":{"dup":1,"dup":2}})",
      // a byte-order mark before the text; numbers past a double's range, and below it
      "\xEF\xBB\xBF" + kSound,
      " \xEF\xBB\xBF" + kSound,
      R"({"n":1e400,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":-1e400,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":)" + std::string(400, '9') + R"(,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":1e-400,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      // refused: shape
      R"({"chat":"c","sender":"s","body":"b","timestamp":"t"})",
      R"({"chat":"c","sender":"s","body":"b","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"c","sender":"s","body":"b","b\u006fdy":"b","timestamp":"t","outgoing":false})",
      R"({"x":1,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false,"x":2})",
      R"({"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":"false"})",
      R"({"chat":null,"sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":1,"sender":"s","body":"b","timestamp":"t","outgoing":false})",
      "[" + kSound + "]",
      kSound + kSound,
      kSound + " x",
      "",
      "{}",
      // refused: grammar
      R"({"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false,})",
      R"({,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"c" "sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":tru})",
      R"({"n":01,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":1.,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":.5,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":+1,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":-,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":[1,2},"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":[1,],"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":{"a"},"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"n":nul,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      // refused: strings that are not Unicode text
      R"({"chat":"\ud83d","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"\ude00","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"\ud83d\u0041","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"\u12G4","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      R"({"chat":"\x","sender":"s","body":"b","timestamp":"t","outgoing":false})",
      "{\"chat\":\"tab\there\",\"sender\":\"s\",\"body\":\"b\",\"timestamp\":\"t\",\"outgoing\":false}",
      "{\"chat\":\"\xff\",\"sender\":\"s\",\"body\":\"b\",\"timestamp\":\"t\",\"outgoing\":false}",
      "{\"chat\":\"\xc0\x80\",\"sender\":\"s\",\"body\":\"b\",\"timestamp\":\"t\",\"outgoing\":false}",
      "{\"chat\":\"\xed\xa0\x80\",\"sender\":\"s\",\"body\":\"b\",\"timestamp\":\"t\",\"outgoing\":false}",
      "{\"x\":\"\xf4\x90\x80\x80\",\"chat\":\"c\",\"sender\":\"s\",\"body\":\"b\",\"timestamp\":\"t\",\"outgoing\":false}",
  };
  for (const auto& text : cases) expect_same_reading(text);

  // Nesting under another key up to the program's bound, and one level past it.
  for (std::size_t depth : {kMaxJsonNesting - 1, kMaxJsonNesting}) {
    // The two depths sit on either side of kMaxJsonNesting, so both readers must draw the line at
    // the same depth.
    expect_same_reading(R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') +
                        R"(,"chat":"c","sender":"s","body":"b","timestamp":"t","outgoing":false})");
  }

  // Every cut-short form of a payload with nested extras is refused, as it is by the reader.
  const std::string full = R"({"chat":"c\u00e9","x":{"a":[1,-2.5e3,"s",null]},"sender":"s","body":"b","timestamp":"t","outgoing":true})";
  // n runs from 0 to one less than the size, so every proper prefix is tried, the empty text
  // included.
  for (std::size_t n = 0; n < full.size(); ++n) expect_same_reading(full.substr(0, n));
}

TEST(ArchiveMessageKey, StaysTheDigestOfItsJoinedPieces) {
  // Stored rows are found again by this value, so it may never change.
  archive_crypto::Key key{};
  // Every key byte is 7, so the input is fixed and the expected hex string can be compared
  // exactly.
  key.fill(7);
  EXPECT_EQ(archive_message_key(key, "acct-1", " a ж"),
            "4ffacab5c60ec5dfb564fc4880f51ee0764dac303253ddd69f0029289b979d0b");
}
