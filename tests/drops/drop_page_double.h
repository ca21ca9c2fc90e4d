#pragma once
// A page that takes drop feed messages: it records every script and answers each one as
// the test says (by default "OK", and "QUEUED:n" for a commit of n files), or never.
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "drops/drop_worker.h"
#include "util/base64.h"

namespace orlenta::test {

struct FedMessage {
  std::string op;
  std::vector<std::string> parts;  // of a chunk
};

inline FedMessage read_message(const std::string& script) {
  static const std::regex op(R"(op:"([a-z]+)\")");
  std::smatch m;
  FedMessage out;
  if (std::regex_search(script, m, op)) out.op = m[1];
  if (out.op == "chunk") {
    const auto open = script.find("parts:[") + 7;
    const auto close = script.rfind("]});");
    for (std::size_t at = open; at < close;) {
      const auto end = script.find('"', at + 1);
      out.parts.push_back(script.substr(at + 1, end - at - 1));
      at = end + 2;
    }
  }
  return out;
}

struct DropPage {
  std::vector<std::string> scripts;
  std::vector<std::pair<std::string, std::string>> notices;
  // Answers one script; none: the page never runs it. By default the page takes everything
  // and keeps every file.
  std::function<std::optional<drops::PageReply>(const std::string&)> answer = [](const std::string& script) {
    static const std::regex files(R"(op:"commit",drop:\d+,files:(\d+))");
    std::smatch m;
    if (std::regex_search(script, m, files)) return drops::PageReply{true, "\"QUEUED:" + m[1].str() + "\""};
    return drops::PageReply{true, "\"OK\""};
  };
  drops::PageWaits waits;

  drops::DropWindow window() {
    return {[this](std::string script) {
              scripts.push_back(script);
              std::promise<drops::PageReply> reply;
              std::future<drops::PageReply> out = reply.get_future();
              if (auto r = answer(script)) reply.set_value(*r);
              else unanswered.push_back(std::move(reply));
              return out;
            },
            [this](const std::string& title, const std::string& body) { notices.emplace_back(title, body); }, waits};
  }
  // The scripts the page never ran; kept, so their replies stay pending rather than broken.
  std::vector<std::promise<drops::PageReply>> unanswered;
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const auto& s : scripts) out.push_back(read_message(s).op);
    return out;
  }
  // The bytes the page would rebuild from the chunk messages of every file, in order.
  std::string received() const {
    std::string out;
    for (const auto& s : scripts)
      for (const auto& part : read_message(s).parts) out += decode_base64_strict(part).value_or("<bad part>");
    return out;
  }
};

}  // namespace orlenta::test
