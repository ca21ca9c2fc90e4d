// The acceleration policy an open view ends up with as compositors stop and start.
#include <gtest/gtest.h>

#include <vector>

#include "linux/acceleration_policy.h"
#include "platform/gtk_test_support.h"

namespace orlenta::linux_platform {
namespace {

constexpr auto kNever = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
constexpr auto kAlways = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;

struct Case {
  const char* what;
  WebKitHardwareAccelerationPolicy made_with;
  std::vector<WebKitHardwareAccelerationPolicy> followed;
  WebKitHardwareAccelerationPolicy ends_with;
};

TEST(AccelerationPolicy, AViewThatLeftAccelerationNeverTakesItBack) {
  test::ensure_gtk();
  const Case cases[] = {
      {"made under a compositor that stops", kAlways, {kNever}, kNever},
      {"made under a compositor that stops and starts", kAlways, {kNever, kAlways}, kNever},
      {"made under a compositor that stops, starts, stops and starts", kAlways, {kNever, kAlways, kNever, kAlways},
       kNever},
      {"made without a compositor, one starts", kNever, {kAlways}, kAlways},
      {"made without a compositor, one starts, stops and starts", kNever, {kAlways, kNever, kAlways}, kNever},
  };
  for (const Case& c : cases) {
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_hardware_acceleration_policy(settings, c.made_with);
    for (auto policy : c.followed) follow_acceleration_policy(view, policy);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), c.ends_with) << c.what;
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }
}

}  // namespace
}  // namespace orlenta::linux_platform
