#include "linux/acceleration_policy.h"

namespace orlenta::linux_platform {
namespace {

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

}  // namespace orlenta::linux_platform
