#include "updates/update_triggers.h"

#include "core/app.h"
#include "updates/update_check.h"
#include "updates/updates.h"

namespace orlenta {

// Starts an unforced update check with no outcome callback, and only when the updates record
// exists.
void trigger_update_check(App& app) {
  if (!app.updates) return;
  check_for_update(app, false, {});
}

}  // namespace orlenta
