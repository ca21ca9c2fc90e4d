#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace orlenta {

// Whether a command-line switch is present: a whole argument, case-sensitive, anywhere.
inline bool has_switch(const std::vector<std::string>& args, const char* name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

}  // namespace orlenta
