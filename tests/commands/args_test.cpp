/*
 * Checks how command arguments are read from a call's JSON object and how refusals are worded,
 * then checks the strict JSON parser and the float formatter. Each arg_* accessor runs through
 * call_with, which wraps a JSON value as the arguments of a command named cmd, and error_of, which
 * turns a thrown CommandError into its text so messages compare as plain strings. Every argument
 * refusal starts with a prefix naming the key and the command, then gives a cause in a fixed
 * wording. The parser cases cover duplicate keys, a byte order mark, trailing text, malformed
 * input and a nesting bound of 128, each with and without a table of record fields.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/json_decode.h"

using namespace orlenta;

namespace {

// Sets only the command name and the arguments, so every expected message in these tests names
// command cmd.
Call call_with(Json args) {
  Call c;
  c.command = "cmd";
  c.args = std::move(args);
  return c;
}

// Returns the text of a CommandError, or "(no error)" when f returns normally; any other exception
// type is not caught here, so gtest reports it as a failure rather than as a wording mismatch.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(Args, DecodesEachKindAndRefusesWithTheBridgeTexts) {
  // Each case below lists only the cause that follows this prefix.
  const std::string prefix = "invalid args `k` for command `cmd`: ";
  struct Case {
    std::string kind;
    Json value;
    std::string cause;  // empty: decodes
  } cases[] = {
      {"text", "x", ""},
      {"text", 5, "invalid type: integer `5`, expected a string"},
      {"text", nullptr, "invalid type: null, expected a string"},
      {"text", Json::array(), "invalid type: sequence, expected a string"},
      {"text", Json::object(), "invalid type: map, expected a string"},
      {"bool", true, ""},
      {"bool", "x", "invalid type: string \"x\", expected a boolean"},
      {"bool", 1, "invalid type: integer `1`, expected a boolean"},
      {"u32", 0, ""},
      {"u32", 4294967295u, ""},
      {"u32", -1, "invalid value: integer `-1`, expected u32"},
      {"u32", 4294967296u, "invalid value: integer `4294967296`, expected u32"},
      {"u32", 30.5, "invalid type: floating point `30.5`, expected u32"},
      {"u32", 30.0, "invalid type: floating point `30.0`, expected u32"},
      {"u32", true, "invalid type: boolean `true`, expected u32"},
      {"i64", -9223372036854775807 - 1, ""},
      {"i64", 18446744073709551615u, "invalid value: integer `18446744073709551615`, expected i64"},
      {"i64", "7", "invalid type: string \"7\", expected i64"},
      {"opt_bool", false, ""},
      {"opt_bool", nullptr, ""},
      {"opt_bool", 0, "invalid type: integer `0`, expected a boolean"},
  };
  // Each case calls exactly one accessor, chosen by kind, on an object that holds the value under
  // k. For example, 4294967296u is one past the u32 maximum, so it is refused as an invalid value,
  // while 30.0 is refused as a type even though its value is whole.
  for (const auto& c : cases) {
    Call call = call_with({{"k", c.value}});
    std::string err = error_of([&] {
      if (c.kind == "text") arg_text(call, "k");
      if (c.kind == "bool") arg_bool(call, "k");
      if (c.kind == "u32") arg_u32(call, "k");
      if (c.kind == "i64") arg_i64(call, "k");
      if (c.kind == "opt_bool") arg_optional_bool(call, "k");
    });
    // The value's dump is streamed on failure so that the failing case can be told apart from the
    // others.
    EXPECT_EQ(err, c.cause.empty() ? "(no error)" : prefix + c.cause) << c.kind << " " << c.value.dump();
  }
}

TEST(Args, ValuesComeBackUnchanged) {
  // Each key holds a different kind, and u is the u32 maximum so the top of the range is checked;
  // "absent" is not in the object, so the optional accessor gives nullopt instead of an error.
  Call call = call_with({{"s", "héllo"}, {"b", true}, {"u", 4294967295u}, {"i", -5}, {"o", true}});
  EXPECT_EQ(arg_text(call, "s"), "héllo");
  EXPECT_TRUE(arg_bool(call, "b"));
  EXPECT_EQ(arg_u32(call, "u"), 4294967295u);
  EXPECT_EQ(arg_i64(call, "i"), -5);
  EXPECT_EQ(arg_optional_bool(call, "o"), true);
  EXPECT_EQ(arg_optional_bool(call, "absent"), std::nullopt);
}

TEST(Args, MissingKeysBytesPayloadsAndNonObjects) {
  Call call = call_with({{"other", 1}});
  EXPECT_EQ(error_of([&] { arg_text(call, "id"); }),
            "invalid args `id` for command `cmd`: command cmd missing required key id");
  EXPECT_EQ(error_of([&] { arg_value(call, "settings"); }),
            "invalid args `settings` for command `cmd`: command cmd missing required key settings");

  // With bytes_payload set, the refusal changes from a missing key to a bytes-payload message, and
  // this holds even for the optional accessor, which otherwise gives nullopt for a missing key.
  Call bytes = call_with(Json::object());
  bytes.bytes_payload = true;
  EXPECT_EQ(error_of([&] { arg_text(bytes, "msg"); }),
            "invalid args `msg` for command `cmd`: command cmd expected a value for key msg but "
            "the IPC call used a bytes payload");
  EXPECT_EQ(error_of([&] { arg_optional_bool(bytes, "requestAccess"); }),
            "invalid args `requestAccess` for command `cmd`: command cmd expected a value for key "
            "requestAccess but the IPC call used a bytes payload");

  // An argument value that is not an object holds no keys.
  Call not_object = call_with(Json::array({"x"}));
  EXPECT_EQ(error_of([&] { arg_text(not_object, "msg"); }),
            "invalid args `msg` for command `cmd`: command cmd missing required key msg");
}

TEST(JsonDecode, StrictParserRefusesDuplicatesByteOrderMarksAndTrailingText) {
  // Whitespace around the document is accepted, and the same key in different objects (a at the
  // top and a inside b) does not count as a duplicate.
  EXPECT_EQ(parse_json_strict(" {\"a\":1,\"b\":{\"a\":2}}\n\t"), Json::parse(R"({"a":1,"b":{"a":2}})"));
  struct Case {
    std::string text;
    std::string message_start;
  } refused[] = {
      {R"({"zoom":1,"zoom":2})", "duplicate field `zoom`"},
      {R"({"a":[{"id":"x","id":"y"}]})", "duplicate field `id`"},
      {"\xEF\xBB\xBF{}", ""},
      {"{} x", ""},
      {"", ""},
      {"{\"a\":\"\xff\"}", ""},
      {"[1,]", ""},
      {"NaN", ""},
  };
  // Only the start of the message is checked. An empty message_start matches any text, so those
  // cases only require std::invalid_argument to be thrown.
  for (const auto& c : refused) {
    try {
      parse_json_strict(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

TEST(JsonDecode, DeepNestingIsRefusedBeforeParsing) {
  // A million levels of arrays, of objects and of unclosed braces. The same depth message for all
  // three, in both parser modes, shows that depth is judged before syntax: even the unclosed input
  // is refused for its depth.
  const std::string deep_array = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  std::string deep_object;
  for (int i = 0; i < 1'000'000; ++i) deep_object += R"({"a":)";
  deep_object += "1" + std::string(1'000'000, '}');
  for (const std::string& text : {deep_array, deep_object, std::string(1'000'000, '{')}) {
    for (bool record_aware : {false, true}) {
      try {
        record_aware ? parse_json_strict(text, RecordFields{{"", {"a"}}}) : parse_json_strict(text);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "nesting deeper than 128 levels");
      }
    }
  }
  // Exactly 128 levels is the bound itself, and it is accepted.
  EXPECT_NO_THROW(parse_json_strict(std::string(128, '[') + std::string(128, ']')));
}

TEST(JsonDecode, RecordAwareParserRefusesOnlyRepeatedFields) {
  // Keys of the RecordFields map are paths: empty for the top-level object, /accounts/[] for each
  // element of the accounts array, and /a~1b for the member named a/b, with ~1 standing for a
  // slash as in JSON Pointer. Each path lists the fields that may not repeat there.
  const RecordFields fields = {{"", {"zoom"}}, {"/accounts/[]", {"id"}}, {"/a~1b", {"k"}}};
  // A duplicate at a path that is not listed, or of a field that is not listed at its path, is let
  // through. Here x repeats at the top, and zoom repeats only inside x.
  EXPECT_NO_THROW(parse_json_strict(R"({"x":1,"x":{"zoom":1,"zoom":2},"zoom":1})", fields));
  EXPECT_NO_THROW(parse_json_strict(R"({"accounts":[{"name":"a","name":"b"}],"other":[{"id":1,"id":2}]})", fields));
  EXPECT_NO_THROW(parse_json_strict(R"({"a":{"b":{"k":1,"k":2}}})", fields));
  const std::pair<std::string, std::string> refused[] = {
      {R"({"zoom":1,"x":0,"zoom":2})", "duplicate field `zoom`"},
      {R"({"accounts":[{"id":"a"},{"id":"x","id":"y"}]})", "duplicate field `id`"},
      {R"({"a/b":{"k":1,"k":2}})", "duplicate field `k`"},
  };
  // Unlike the plain parser cases, the whole message must match here, not just its start.
  for (const auto& [text, message] : refused) {
    try {
      parse_json_strict(text, fields);
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), message) << text;
    }
  }
}

TEST(JsonDecode, FloatsInTheirShortestRoundTripFormWithAFraction) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{1.0, "1.0"},     {0.925, "0.925"}, {1.15, "1.15"},   {2.0, "2.0"},
               {0.5, "0.5"},     {-0.0, "-0.0"},   {30.5, "30.5"},   {1e16, "1e16"},
               {1e15, "1000000000000000.0"},       {1e-7, "1e-7"},   {0.0001, "0.0001"},
               {1.0000000000000002, "1.0000000000000002"},           {123.456e300, "1.23456e302"}};
  // Each value must print as the expected text and parse back to the same double. Whole values get
  // a trailing .0 up to 1e15, so 1e15 prints as 1000000000000000.0, while 1e16 prints as 1e16 and
  // 1e-7 as 1e-7, with no fraction.
  for (const auto& c : cases) {
    EXPECT_EQ(float_text(c.value), c.text);
    // The round-trip check cannot tell -0.0 from 0.0 because the two compare equal, so only the
    // text check covers the sign.
    EXPECT_EQ(std::stod(float_text(c.value)), c.value);
  }
}
