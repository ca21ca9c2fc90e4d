// The tray glyphs must read on dark and light panels alike: Linux panels do not tint them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Relative luminance of an sRGB colour with channels in 0..1.
double luminance(double r, double g, double b) {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

struct Reading {
  int glyph = 0;     // pixels at least half opaque
  int readable = 0;  // of those, pixels at 3:1 or more against the ground once composited
};

Reading read_on(GdkPixbuf* icon, double ground) {
  const double ground_luminance = luminance(ground, ground, ground);
  const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  const guchar* pixels = gdk_pixbuf_read_pixels(icon);
  Reading out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      const double alpha = p[3] / 255.0;
      if (alpha < 0.5) continue;
      ++out.glyph;
      auto over = [&](guchar c) { return alpha * (c / 255.0) + (1 - alpha) * ground; };
      if (contrast(luminance(over(p[0]), over(p[1]), over(p[2])), ground_luminance) >= 3.0) ++out.readable;
    }
  }
  return out;
}

TEST(TrayIcons, EachGlyphReadsOnADarkAndALightPanel) {
  for (const char* name : {"tray-normal", "tray-unread"}) {
    const std::string path = std::string(STAGE_DIR) + "/share/orlenta-archive/icons/" + name + ".png";
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.c_str(), &error);
    ASSERT_NE(icon, nullptr) << path << ": " << (error ? error->message : "");
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon)) << name;
    ASSERT_EQ(gdk_pixbuf_get_n_channels(icon), 4) << name;
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 36) << name;
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 36) << name;
    for (const double ground : {0x20 / 255.0, 0xf0 / 255.0}) {
      const Reading reading = read_on(icon, ground);
      SCOPED_TRACE(std::string(name) + " on a ground of " + std::to_string(ground));
      ASSERT_GT(reading.glyph, 200);
      // A good part of the glyph stands out, not a stray pixel or two.
      EXPECT_GE(reading.readable * 4, reading.glyph) << reading.readable << " of " << reading.glyph;
    }
    g_object_unref(icon);
  }
}

}  // namespace
