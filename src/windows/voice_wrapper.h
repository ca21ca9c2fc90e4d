#pragma once
#include <string>

namespace orlenta {

// Wraps the voice script so that it receives the grant token as `voiceGrant`. The token is
// hexadecimal, so the string literal needs no escapes.
inline std::string voice_wrapper(const std::string& script, const std::string& grant_token) {
  return "((voiceGrant) => {\n" + script + "\n})(\"" + grant_token + "\");";
}

}  // namespace orlenta
