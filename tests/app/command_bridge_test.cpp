#include "app/command_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace orlenta {
namespace {

struct Outcome {
  bool ok = false;
  std::string text;
};

struct Harness {
  std::vector<std::string> allowed_commands{"echo", "nosuch"};
  std::optional<Call> dispatched;
  std::optional<Outcome> outcome;
  CommandRoute route{
      [this](const std::string& command, const Caller&) {
        return std::find(allowed_commands.begin(), allowed_commands.end(), command) != allowed_commands.end();
      },
      [this](Call call) {
        if (call.command != "echo") return false;
        dispatched = call;
        call.responder.resolve(call.args);
        return true;
      },
      {}};

  void run(BridgeRequest request) {
    route_command(route, std::move(request),
                  Responder([this](bool ok, const std::string& text) { outcome = Outcome{ok, text}; }));
  }
};

BridgeRequest request(std::string command, std::string body = "{}") {
  BridgeRequest r;
  r.label = "settings";
  r.command = std::move(command);
  r.frame_origin = "app://localhost";
  r.view_url = "app://localhost/index.html";
  r.body = std::move(body);
  return r;
}

TEST(CallerOf, JudgesTheCallingFramesOwnOrigin) {
  struct Case {
    const char* origin;
    const char* view_url;
    std::optional<std::string> page_url;
    bool local;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"app://localhost", "app://localhost/lock.html", "app://localhost/lock.html", true},
           {"https://web.whatsapp.com", "https://web.whatsapp.com/", "https://web.whatsapp.com/", false},
           // A frame of another origin does not borrow the view's address.
           {"https://evil.example", "https://web.whatsapp.com/", "https://evil.example/", false},
           // Prefix tricks do not count as the same origin.
           {"https://web.whatsapp.com", "https://web.whatsapp.com.evil.example/", "https://web.whatsapp.com/", false},
           // An offline error page keeps the address but has an opaque origin.
           {"null", "https://web.whatsapp.com/", std::nullopt, false},
           {"", "https://web.whatsapp.com/", std::nullopt, false},
       }) {
    BridgeRequest r = request("echo");
    r.frame_origin = c.origin;
    r.view_url = c.view_url;
    auto caller = caller_of(r);
    ASSERT_EQ(caller.has_value(), c.page_url.has_value()) << c.origin;
    if (!caller) continue;
    EXPECT_EQ(caller->page_url, *c.page_url) << c.origin;
    EXPECT_EQ(caller->local_page, c.local) << c.origin;
    EXPECT_EQ(caller->label, "settings");
  }
}

TEST(RouteCommand, AnswersEachFailureBeforeAHandlerWithItsText) {
  struct Case {
    BridgeRequest request;
    std::string text;
  };
  BridgeRequest opaque = request("echo");
  opaque.frame_origin = "null";
  BridgeRequest huge = request("echo", std::string(kMaxCommandBody + 1, ' '));
  std::vector<Case> cases{
      {request("secret"), "Command secret not allowed by ACL"},
      {opaque, "Command echo not allowed by ACL"},
      {request("nosuch"), "Command nosuch not found"},
      {request(""), "invalid command request: no command name"},
      {request("echo", "{oops"), "invalid command request: the arguments are not valid JSON"},
      {request("echo", "\"text\""), "invalid command request: the arguments must be a JSON object"},
      {huge, "invalid command request: the body is larger than 67108864 bytes"},
  };
  for (auto& c : cases) {
    Harness h;
    h.run(c.request);
    ASSERT_TRUE(h.outcome) << c.text;
    EXPECT_FALSE(h.outcome->ok) << c.text;
    EXPECT_EQ(h.outcome->text, c.text);
    EXPECT_FALSE(h.dispatched) << c.text;
  }
}

TEST(RouteCommand, RefusesWithThePermissionTablesOwnText) {
  Harness h;
  h.route.refusal = [](const std::string& command) { return "table says no to " + command; };
  h.run(request("secret"));
  ASSERT_TRUE(h.outcome);
  EXPECT_EQ(h.outcome->text, "table says no to secret");
}

TEST(RouteCommand, HandsTheDispatcherTheWholeCall) {
  Harness h;
  BridgeRequest r = request("echo", R"({"a":[1,2]})");
  r.headers = {{"x-orlenta-voice", "token"}};
  h.run(r);
  ASSERT_TRUE(h.dispatched);
  EXPECT_EQ(h.dispatched->args, (Json{{"a", {1, 2}}}));
  EXPECT_EQ(h.dispatched->request.body, R"({"a":[1,2]})");
  EXPECT_EQ(h.dispatched->request.headers.at("x-orlenta-voice"), "token");
  EXPECT_EQ(h.dispatched->caller.page_url, "app://localhost/index.html");
  ASSERT_TRUE(h.outcome);
  EXPECT_TRUE(h.outcome->ok);
  EXPECT_EQ(h.outcome->text, R"({"a":[1,2]})");
}

TEST(RouteCommand, EmptyOrNullBodyIsAnEmptyArgumentObjectAndBytesAreNotParsed) {
  for (const char* body : {"", "null"}) {
    Harness h;
    h.run(request("echo", body));
    ASSERT_TRUE(h.dispatched);
    EXPECT_EQ(h.dispatched->args, Json::object());
  }
  Harness h;
  BridgeRequest r = request("echo", std::string("\x00\xff{", 3));
  r.bytes_payload = true;
  h.run(r);
  ASSERT_TRUE(h.dispatched);
  EXPECT_TRUE(h.dispatched->bytes_payload);
  EXPECT_EQ(h.dispatched->request.body.size(), 3u);
}

TEST(RouteCommand, DeepNestingIsRefusedWithoutBuildingIt) {
  constexpr std::size_t kLevels = 1'000'000;
  std::string nested_objects;
  for (std::size_t i = 0; i < kLevels; ++i) nested_objects += "{\"a\":";
  nested_objects += "1" + std::string(kLevels, '}');
  for (const std::string& body :
       {std::string(kLevels, '['), std::string(kLevels, '[') + std::string(kLevels, ']'),
        R"({"a":)" + std::string(kLevels, '[') + "]}", nested_objects}) {
    Harness h;
    h.run(request("echo", body));
    ASSERT_TRUE(h.outcome);
    EXPECT_EQ(h.outcome->text, "invalid command request: the arguments nest deeper than 128 levels");
    EXPECT_FALSE(h.dispatched);
  }
  // Up to the bound, and brackets inside strings, are ordinary arguments.
  Harness h;
  h.run(request("echo", R"({"a":)" + std::string(127, '[') + std::string(127, ']') +
                            R"(,"b":")" + std::string(500, '[') + "\"}"));
  ASSERT_TRUE(h.dispatched);
}

TEST(RouteCommand, RepeatedKeysAreNotedPerArgument) {
  Harness h;
  h.run(request("echo", R"({"settings":{"zoom":1,"zoom":2},"plain":{"a":[{"b":1,"b":1}]},"twice":1,"twice":2,"fine":{"a":{"a":1}}})"));
  ASSERT_TRUE(h.dispatched);
  EXPECT_EQ(h.dispatched->duplicate_fields,
            (std::map<std::string, std::string>{{"settings", "zoom"}, {"plain", "b"}, {"twice", "twice"}}));
}

}  // namespace
}  // namespace orlenta
