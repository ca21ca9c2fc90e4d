#pragma once
#include <functional>
#include <string>

namespace orlenta::drops {

// What the page made of one evaluated script: the JSON text of its completion value, or
// the evaluation's error text.
struct PageReply {
  bool ok = false;
  std::string text;
};

// Evaluates one script in the window's page and waits until it has run.
using PageSend = std::function<PageReply(std::string script)>;

}  // namespace orlenta::drops
