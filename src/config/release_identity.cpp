/*
 * Returns the release version and update public key, each from a macro the build may predefine,
 * else from the defaults here.
 */
#include "config/release_identity.h"

#ifndef ORLENTA_RELEASE_VERSION
#define ORLENTA_RELEASE_VERSION "0.1.1"
#endif
#ifndef ORLENTA_UPDATE_PUBLIC_KEY
#define ORLENTA_UPDATE_PUBLIC_KEY                                                               \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEZFMjdCRjY0RTAxRkQ5RgpSV1NmL1FGTzludmlq" \
  "MFhlM3dnUlI5RS9aNTJsVmdDdjliVmxETytlQnovRG1vOUNMeXhBRUF2dgo="
#endif

namespace orlenta {

// Views of string literals, valid for the whole run.
std::string_view release_version() { return ORLENTA_RELEASE_VERSION; }
std::string_view update_public_key() { return ORLENTA_UPDATE_PUBLIC_KEY; }

}  // namespace orlenta
