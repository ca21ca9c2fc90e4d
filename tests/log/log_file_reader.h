#pragma once
// Reads the diagnostic log of the current (test) environment.
#include <sstream>
#include <string>
#include <vector>

#include "log/diagnostic_log.h"
#include "support/file_text.h"

namespace orlenta::test {

inline std::string log_text() {
  auto path = log_file_path();
  return path ? file_text(*path) : "";
}

// The messages of the log, time stamps removed.
inline std::vector<std::string> log_messages() {
  std::vector<std::string> out;
  std::istringstream in(log_text());
  for (std::string line; std::getline(in, line);) {
    const auto close = line.find("] ");
    out.push_back(line.rfind("[", 0) == 0 && close != std::string::npos ? line.substr(close + 2) : line);
  }
  return out;
}

}  // namespace orlenta::test
