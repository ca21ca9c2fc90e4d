#pragma once
#include <string_view>

#include "util/remove_path.h"

namespace orlenta {

// One log line for a removal that left something behind, naming it as `what`
// ("updates: a leftover staging folder"); nothing when it left nothing.
void log_removal_left(std::string_view what, const RemovalLeft& left);

}  // namespace orlenta
