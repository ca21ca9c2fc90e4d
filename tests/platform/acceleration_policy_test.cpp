// The acceleration policy an open view ends up with as compositors stop and start.
#include <gtest/gtest.h>

#include <vector>

#include "linux/acceleration_policy.h"
#include "platform/gtk_test_support.h"

namespace orlenta::linux_platform {
namespace {

constexpr auto kNever = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
constexpr auto kAlways = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;

// One history: the policy the view was made with, the policies reported one after another as a
// compositor stops or starts, the policy the view must end with, and how many reports made it
// leave acceleration.
struct Case {
  const char* what;
  WebKitHardwareAccelerationPolicy made_with;
  std::vector<WebKitHardwareAccelerationPolicy> followed;
  WebKitHardwareAccelerationPolicy ends_with;
  int switches;  // how many times the view was told to leave acceleration
};

TEST(AccelerationPolicy, AViewLeavesAccelerationOnceAndNeverTakesItBack) {
  test::ensure_gtk();
  const Case cases[] = {
      {"made under a compositor that stops", kAlways, {kNever}, kNever, 1},
      {"made under a compositor that stops and starts", kAlways, {kNever, kAlways}, kNever, 1},
      {"made under a compositor that stops, starts, stops and starts", kAlways, {kNever, kAlways, kNever, kAlways},
       kNever, 1},
      {"made under a compositor that keeps running", kAlways, {kAlways}, kAlways, 0},
      {"made without a compositor, one starts", kNever, {kAlways}, kNever, 0},
      {"made without a compositor, one starts, stops and starts", kNever, {kAlways, kNever, kAlways}, kNever, 0},
  };
  for (const Case& c : cases) {
    // Sinks the floating reference so this code owns the view; each case destroys it, then drops
    // that reference.
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_hardware_acceleration_policy(settings, c.made_with);
    int switches = 0;
    // follow_acceleration_policy returns true only when it moved the view off acceleration; from
    // kAlways the first kNever counts once and a later kAlways never restores it, while a view
    // made with kNever stays there.
    for (auto policy : c.followed) switches += follow_acceleration_policy(view, policy) ? 1 : 0;
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), c.ends_with) << c.what;
    EXPECT_EQ(switches, c.switches) << c.what;
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }
}

}  // namespace
}  // namespace orlenta::linux_platform
