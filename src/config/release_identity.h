#pragma once
// The running release's version and the minisign public key its updates are verified
// against, both compiled in. This file's source is the one piece that test builds of the
// executable compile with other values (tests sign their releases with their own key).
#include <string_view>

namespace orlenta {

std::string_view release_version();
// The base64 text of the whole public-key file.
std::string_view update_public_key();

}  // namespace orlenta
