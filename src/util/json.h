#pragma once
// JSON for the whole program: key order matters in every file and answer we write.
#include <nlohmann/json.hpp>

namespace orlenta {
using Json = nlohmann::ordered_json;
}
