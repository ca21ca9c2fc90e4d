#include "linux/acceleration_policy.h"

namespace orlenta::linux_platform {
namespace {

// What a new view's settings say: the policy where a compositor runs.
WebKitHardwareAccelerationPolicy engine_default() {
  static const auto policy = [] {
    auto* settings_class = static_cast<GObjectClass*>(g_type_class_ref(WEBKIT_TYPE_SETTINGS));
    GParamSpec* property = g_object_class_find_property(settings_class, "hardware-acceleration-policy");
    const auto value = static_cast<WebKitHardwareAccelerationPolicy>(G_PARAM_SPEC_ENUM(property)->default_value);
    g_type_class_unref(settings_class);
    return value;
  }();
  return policy;
}

}  // namespace

WebKitHardwareAccelerationPolicy acceleration_policy_for(GdkScreen* screen) {
  return screen && !gdk_screen_is_composited(screen) ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : engine_default();
}

bool follow_acceleration_policy(WebKitWebView* view, WebKitHardwareAccelerationPolicy policy) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  const auto now = webkit_settings_get_hardware_acceleration_policy(settings);
  if (policy != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER || now == policy) return false;
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
  // A zoom change lays the whole page out (a redraw, a resize request or a style change the
  // page cannot see do not); the page gets one resize event and keeps its zoom.
  const double zoom = webkit_web_view_get_zoom_level(view);
  webkit_web_view_set_zoom_level(view, zoom + 0.001);
  webkit_web_view_set_zoom_level(view, zoom);
  return true;
}

}  // namespace orlenta::linux_platform
