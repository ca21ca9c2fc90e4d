/*
 * Turns an account window's drag events into page feedback and hands each drop to the window's
 * DropWorker. The handler tracks the drag under a mutex. On a drop it asks the page for the target
 * and queues a job carrying the paths and a reply channel. The worker reaches the page through
 * window_for's callbacks, which post every script and notification to the main thread.
 */
#include "drops/drop_handler.h"

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>

#include "core/app.h"
#include "drops/drop_feed.h"
#include "drops/drop_worker.h"
#include "log/diagnostic_log.h"
#include "notifications/notifications.h"
#include "util/ignoring_errors.h"

namespace orlenta::drops {
namespace {

// The counter starts at 1, so fetch_add hands out 1 first. It is atomic because every window draws
// ids from this one counter.
std::atomic<std::uint64_t> drop_counter{1};

// The sending end of a target reply: released without a reply, it lets the worker go.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<TargetReply> reply) : reply_(std::move(reply)) {}
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  // Closing on destruction tells a waiting worker that no target will come, whether the page
  // answered with an error or the callback never sent.
  ~ReplySender() { reply_->close(); }
  void send(std::string text) { reply_->send(std::move(text)); }

 private:
  std::shared_ptr<TargetReply> reply_;
};

// Hands each script to the page on the main thread; the reply comes when it has run.
DropWindow window_for(App& app, const std::string& label) {
  DropWindow window;
  window.send = [&app, label](std::string script) {
    auto promise = std::make_shared<std::promise<PageReply>>();
    std::future<PageReply> reply = promise->get_future();
    // The script is moved into the posted task, so each evaluation owns its text. The promise is
    // shared so the engine's callback can fulfil it later.
    app.platform.main_thread.post([&app, label, promise, script = std::move(script)]() mutable {
      try {
        app.platform.windows.eval_with_result(label, script, [promise](platform::ScriptResult r) {
          promise->set_value({r.ok, std::move(r.text)});
        });
      } catch (const std::exception& e) {
        // An evaluation that throws still settles the future, with the error text, so the worker
        // is not left waiting.
        promise->set_value({false, e.what()});
      }
      // This frees the text now instead of when the task is destroyed, since a chunk script runs
      // to tens of megabytes.
      std::string().swap(script);  // the page holds its own copy now
    });
    return reply;
  };
  window.notify = [&app](const std::string& title, const std::string& body) {
    app.platform.main_thread.post([&app, title, body] { show_notification(app, title, body); });
  };
  return window;
}

class DropHandler {
 public:
  DropHandler(App& app, std::string label, std::shared_ptr<DropWorker> worker)
      : app_(app), label_(std::move(label)), worker_(std::move(worker)) {}
  ~DropHandler() { worker_->close(); }

  void on_event(const platform::DropEvent& e) {
    switch (e.kind) {
      case platform::DropEventKind::Hover: {
        std::lock_guard lock(mutex_);
        // The first hover that carries paths starts the drag, and later hovers move it.
        if (!dragging_ && !e.paths.empty()) enter(e);
        else if (dragging_) over(e);
        else leave();  // a drag that carries no files
        break;
      }
      case platform::DropEventKind::Leave: {
        std::lock_guard lock(mutex_);
        leave();
        break;
      }
      case platform::DropEventKind::Drop: {
        {
          std::lock_guard lock(mutex_);
          leave();  // the feedback goes first; the drop itself runs unlocked
        }
        drop(e);
        break;
      }
    }
  }

 private:
  double inner_width() const {
    try {
      return app_.platform.windows.inner_width(label_);
    } catch (const std::exception&) {
      return 0;
    }
  }
  void eval(const std::string& script) {
    ignoring_errors([&] { app_.platform.windows.eval(label_, script); });
  }

  void enter(const platform::DropEvent& e) {
    dragging_ = true;
    width_ = inner_width();
    // A width of 0 means the window could not be measured, and then no feedback is shown for the
    // whole drag.
    hovering_ = width_ > 0;
    x_ = e.x;
    y_ = e.y;
    if (hovering_) eval(hover_script(x_, y_, width_));
  }
  void over(const platform::DropEvent& e) {
    // Unchanged coordinates are skipped, so a pointer at rest does not re-run the hover script on
    // every event.
    if (!hovering_ || (e.x == x_ && e.y == y_)) return;
    x_ = e.x;
    y_ = e.y;
    eval(hover_script(x_, y_, width_));
  }
  void leave() {
    dragging_ = false;
    if (!hovering_) return;
    hovering_ = false;
    eval(hover_end_script());
  }

  void drop(const platform::DropEvent& e) {
    const std::uint64_t id = next_drop_id();
    char at[64];
    // The coordinates are rounded to whole pixels for the log line.
    std::snprintf(at, sizeof at, "(%.0f,%.0f)", e.x, e.y);
    append_log_line("dragdrop: drop #" + std::to_string(id) + ": " + std::to_string(e.paths.size()) +
                    " path(s) at " + at);
    if (e.paths.empty()) {
      show_notification(app_, "Nothing was attached",
                        "That item can't be dropped directly. Drag the file from your file manager, or use the "
                        "attach (+) button.");
      return;
    }
    auto reply = std::make_shared<TargetReply>();
    // Once the local pointer is reset, the sender lives only in the callback, so the reply closes
    // when the engine is done with that callback, whether or not it sent a target.
    auto sender = std::make_shared<ReplySender>(reply);
    try {
      app_.platform.windows.eval_with_result(label_, target_query_script(e.x, e.y, inner_width()),
                                             [sender](platform::ScriptResult r) {
                                               if (r.ok) sender->send(std::move(r.text));
                                             });
    } catch (const std::exception&) {
      // The worker finds no reply and lets the drop go.
    }
    sender.reset();
    // The job carries the reply channel, so the worker, not this thread, waits for the target.
    if (!worker_->enqueue(DropJob{reply, e.paths, id})) {
      append_log_line("dragdrop: drop #" + std::to_string(id) + ": per-window worker unavailable");
      show_notification(app_, "Files not attached", "The drop worker was unavailable. Please try again.");
    }
  }

  App& app_;
  const std::string label_;
  std::shared_ptr<DropWorker> worker_;
  // The drag under way, touched on the main thread only.
  std::mutex mutex_;
  bool dragging_ = false;
  bool hovering_ = false;
  double width_ = 0, x_ = 0, y_ = 0;
};

}  // namespace

std::uint64_t next_drop_id() { return drop_counter.fetch_add(1); }

std::function<void(const platform::DropEvent&)> register_drop_handler(App& app, const std::string& label) {
  auto worker = std::make_shared<DropWorker>(window_for(app, label));
  // Without its thread the worker refuses every drop, and the user is told so.
  (void)worker->start();
  // The returned function owns the handler; releasing it runs ~DropHandler, which closes the
  // worker.
  auto handler = std::make_shared<DropHandler>(app, label, std::move(worker));
  return [handler](const platform::DropEvent& e) { handler->on_event(e); };
}

}  // namespace orlenta::drops
