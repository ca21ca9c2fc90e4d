#include "linux/acceleration_policy.h"

namespace orlenta::linux_platform {
namespace {

// Marks a view that has been switched to drawing without acceleration.
constexpr const char* kLeftAccelerationKey = "orlenta-left-acceleration";

// What a new view's settings say, to go back to when a compositor starts.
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

void follow_acceleration_policy(WebKitWebView* view, WebKitHardwareAccelerationPolicy policy) {
  if (g_object_get_data(G_OBJECT(view), kLeftAccelerationKey)) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (webkit_settings_get_hardware_acceleration_policy(settings) == policy) return;
  if (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
    g_object_set_data(G_OBJECT(view), kLeftAccelerationKey, GINT_TO_POINTER(TRUE));
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
  // A zoom change lays the whole page out (a redraw, a resize request or a style change the
  // page cannot see do not); the page gets one resize event and keeps its zoom.
  const double zoom = webkit_web_view_get_zoom_level(view);
  webkit_web_view_set_zoom_level(view, zoom + 0.001);
  webkit_web_view_set_zoom_level(view, zoom);
}

}  // namespace orlenta::linux_platform
