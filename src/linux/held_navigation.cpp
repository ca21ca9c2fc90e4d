/*
 * Holds a WebKit policy decision until the page has answered one request in turn or one second has
 * passed, whichever comes first, then lets `allowed` decide it. A heap HeldNavigation has two
 * owners, the timeout source and the editing-command callback. Each of them calls release_held
 * once, and the last call frees the record. decide_held acts only once, so whichever path comes
 * second finds the decision already made.
 */
#include "linux/held_navigation.h"

#include <utility>

#include "linux/window_entry.h"

namespace orlenta::linux_platform {
namespace {

struct HeldNavigation {
  LinuxWindows::Entry* e;
  WebKitPolicyDecision* decision;
  std::function<bool()> allowed;
  GCancellable* alive;
  guint timer = 0;
  int owners = 2;  // the page's answer and the timer
  bool decided = false;
};

// The first caller settles the decision; every later call returns at once.
void decide_held(HeldNavigation* held) {
  if (held->decided) return;
  held->decided = true;
  if (g_cancellable_is_cancelled(held->alive)) {  // the window is gone: nothing is left to go to
    webkit_policy_decision_ignore(held->decision);
    return;
  }
  if (held->allowed()) webkit_policy_decision_use(held->decision);
  else webkit_policy_decision_ignore(held->decision);
}

// The record is freed only by the second release. A decision still open by then is ignored rather
// than left pending.
void release_held(HeldNavigation* held) {
  if (--held->owners > 0) return;
  if (!held->decided) webkit_policy_decision_ignore(held->decision);
  g_object_unref(held->decision);
  g_object_unref(held->alive);
  delete held;
}

}  // namespace

void hold_until_page_told(LinuxWindows::Entry* e, WebKitPolicyDecision* decision, std::function<bool()> allowed) {
  auto* held = new HeldNavigation{e, WEBKIT_POLICY_DECISION(g_object_ref(decision)), std::move(allowed),
                                  G_CANCELLABLE(g_object_ref(e->alive))};
  held->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 1000,
      +[](gpointer data) -> gboolean {
        auto* held = static_cast<HeldNavigation*>(data);
        // Cleared before deciding so the page's callback does not remove a source that is already
        // ending through G_SOURCE_REMOVE.
        held->timer = 0;
        decide_held(held);
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { release_held(static_cast<HeldNavigation*>(data)); });
  // Any request the page answers in turn will do; this one changes nothing in it.
  webkit_web_view_can_execute_editing_command(
      e->view, WEBKIT_EDITING_COMMAND_COPY, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* held = static_cast<HeldNavigation*>(data);
        webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        decide_held(held);
        // Removing the source runs its destroy notify, which drops the timer's share. The release
        // below then drops the page's share and frees the record.
        if (held->timer) g_source_remove(std::exchange(held->timer, 0));
        release_held(held);
      },
      held);
}

}  // namespace orlenta::linux_platform
