#pragma once
// A page that takes drop feed messages: it records every script and answers each one as
// the test says (by default "OK", and "QUEUED:n" for a commit of n files).
#include <functional>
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
  // Answers one script; by default the page takes everything and keeps every file.
  std::function<drops::PageReply(const std::string&)> answer = [](const std::string& script) {
    static const std::regex files(R"(op:"commit",drop:\d+,files:(\d+))");
    std::smatch m;
    if (std::regex_search(script, m, files)) return drops::PageReply{true, "\"QUEUED:" + m[1].str() + "\""};
    return drops::PageReply{true, "\"OK\""};
  };

  drops::DropWindow window() {
    return {[this](std::string script) {
              scripts.push_back(script);
              return answer(script);
            },
            [this](const std::string& title, const std::string& body) { notices.emplace_back(title, body); }};
  }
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
