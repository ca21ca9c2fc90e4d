#pragma once
#include "config/app_config.h"

namespace orlenta {

// Semantic-version precedence: major, minor and patch by number, a pre-release below its
// release, pre-release identifiers compared one by one; build metadata does not count.
// Negative, zero or positive as `a` sorts before, with or after `b`.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace orlenta
