#pragma once
#include <string>

namespace orlenta {

// "404 Not Found": the status with its registered reason phrase (the code alone when the
// code is unassigned or marked unused).
std::string status_text(long status);

}  // namespace orlenta
