#include "updates/update_triggers.h"

namespace orlenta {

void trigger_update_check(App&) {}

}  // namespace orlenta
