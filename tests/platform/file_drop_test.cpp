// A real file drag (XDND through the X server) from another window onto a web view: the
// files go to the window's drop handler and never to the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/file_drop.h"
#include "platform/gtk_test_support.h"
#include "linux/linux_main_thread.h"
#include "linux/linux_windows.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {

using test::run_until;

// Away from where the other tests' windows open (the top-left corner).
constexpr int kTargetX = 850, kTargetY = 560, kSourceX = 850, kSourceY = 940;

bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}
std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Waits until the X server has mapped a window just shown (not only GTK's request).
bool wait_viewable(GtkWidget* window) {
  bool mapped = false;
  gulong id = g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, bool* flag) -> gboolean {
                                 *flag = true;
                                 return FALSE;
                               }),
                               &mapped);
  bool ok = run_until([&] { return mapped; });
  g_signal_handler_disconnect(window, id);
  return ok;
}

// A small window that starts a drag of one file when pressed.
struct DragSource {
  DragSource() {
    gtk_window_set_default_size(GTK_WINDOW(window), 80, 40);
    gtk_window_move(GTK_WINDOW(window), kSourceX, kSourceY);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON_MOTION_MASK);
    g_signal_connect(box, "button-press-event", G_CALLBACK((+[](GtkWidget* w, GdkEvent* e, DragSource*) -> gboolean {
                       GtkTargetEntry entry{const_cast<char*>("text/uri-list"), 0, 0};
                       GtkTargetList* targets = gtk_target_list_new(&entry, 1);
                       gtk_drag_begin_with_coordinates(w, targets, GDK_ACTION_COPY, 1, e, -1, -1);
                       gtk_target_list_unref(targets);
                       return TRUE;
                     })),
                     this);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK((+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, DragSource*) {
                       const gchar* uris[] = {"file:///tmp/dropped%20file.txt", nullptr};
                       gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
                     })),
                     this);
    g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, bool* flag) { *flag = true; }),
                     &dragging);
    gtk_widget_show_all(window);
  }
  ~DragSource() { gtk_widget_destroy(window); }

  bool dragging = false;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_event_box_new();
};

class FileDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    windows_ = std::make_unique<LinuxWindows>(
        main_, LinuxWindows::Options{home_.data_dir(), [this](std::string_view) -> std::optional<ServedAsset> {
                                       return ServedAsset{"/drop.html", page_, "text/html"};
                                     }, nullptr});
    windows_->set_command_route({[](const std::string&, const Caller&) { return true; }, [this](Call call) {
                                   page_said_.push_back(call.command);
                                   call.responder.resolve(nullptr);
                                   return true;
                                 },
                                 {}});
    platform::WindowSpec spec;
    spec.label = "wa-default";
    spec.url = "app://localhost/drop.html";
    spec.width = 400;
    spec.height = 300;
    spec.visible = false;
    spec.on_drop = [this](const platform::DropEvent& e) { events_.push_back(e); };
    windows_->create(spec);
    GtkWidget* target = GTK_WIDGET(windows_->gtk_window("wa-default"));
    gtk_window_move(GTK_WINDOW(target), kTargetX, kTargetY);
    windows_->show("wa-default");
    ASSERT_TRUE(wait_viewable(target));
    ASSERT_TRUE(run_until([&] { return said("ready"); }));
  }

  bool said(const std::string& what) const {
    return std::find(page_said_.begin(), page_said_.end(), what) != page_said_.end();
  }

  // Presses on the source and moves over the web view in small timed steps, as a hand
  // would (GTK reads each step from the X server before the next), until `arrived`.
  bool drag_over_target(DragSource& source, const std::function<bool()>& arrived) {
    if (!wait_viewable(source.window)) return false;
    struct Mover {
      DragSource* source;
      int step = 0;
    } mover_state{&source};
    guint mover = g_timeout_add(20, [](gpointer p) -> gboolean {
      auto* m = static_cast<Mover*>(p);
      // Press on the source, again if a busy machine lost the press before the drag began.
      if (!m->source->dragging && m->step++ % 10 == 0)
        xdotool("mouseup 1 mousemove " + at(kSourceX + 20, kSourceY + 20) + " mousedown 1");
      else
        xdotool("mousemove " + at(kTargetX + 100 + m->step++ % 3, kTargetY + 100));
      return G_SOURCE_CONTINUE;
    }, &mover_state);
    const bool ok = run_until(arrived, std::chrono::seconds(40));
    g_source_remove(mover);
    return ok;
  }

  const std::string page_ =
      "<!doctype html><body style='margin:0;height:100vh'><script>"
      "const api = window.orlenta;"
      "document.addEventListener('dragover', (e) => { e.preventDefault(); api.core.invoke('dragover', {}); });"
      "document.addEventListener('drop', (e) => { e.preventDefault(); api.core.invoke('drop', {}); });"
      "api.core.invoke('ready', {});</script></body>";
  test::TempHome home_;
  LinuxMainThread main_;
  std::unique_ptr<LinuxWindows> windows_;
  std::vector<std::string> page_said_;
  std::vector<platform::DropEvent> events_;
};

TEST_F(FileDrop, FilesGoToTheHandlerAndNotThePage) {
  DragSource source;
  ASSERT_TRUE(drag_over_target(source, [&] { return !events_.empty() && !events_.back().paths.empty(); }))
      << "drag began: " << source.dragging << ", events: " << events_.size();
  EXPECT_EQ(events_.back().kind, platform::DropEventKind::Hover);
  ASSERT_TRUE(xdotool("mouseup 1"));
  ASSERT_TRUE(run_until([&] { return events_.back().kind == platform::DropEventKind::Drop; }));

  const platform::DropEvent& drop = events_.back();
  EXPECT_EQ(drop.paths, std::vector<std::filesystem::path>{"/tmp/dropped file.txt"});
  EXPECT_NEAR(drop.x, 100, 10);
  EXPECT_NEAR(drop.y, 100, 10);
  // GTK's leave right before the drop is not reported as a leave.
  for (const auto& e : events_) EXPECT_NE(e.kind, platform::DropEventKind::Leave);
  EXPECT_FALSE(said("dragover"));
  EXPECT_FALSE(said("drop"));
}

}  // namespace
}  // namespace orlenta::linux_platform
