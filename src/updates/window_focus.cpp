/*
 * Answers focus questions by running them on the main thread. When already on it, the question
 * runs inline; otherwise it is posted with a shared promise and awaited for up to five seconds. An
 * exception from the question and a timeout both answer false.
 */
#include "updates/window_focus.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "core/app.h"

namespace orlenta {
namespace {

constexpr std::chrono::seconds kAnswerWait{5};

bool ask_main_thread(App& app, std::function<bool()> question) {
  const auto safely = [question = std::move(question)] {
    try {
      return question();
    } catch (const std::exception&) {
      return false;
    }
  };
  auto& main = app.platform.main_thread;
  if (main.is_main_thread()) return safely();
  // Shared ownership keeps the promise alive when the caller has already returned after a timeout
  // but the main thread later runs the task.
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  main.post([answer, safely] { answer->set_value(safely()); });
  if (future.wait_for(kAnswerWait) != std::future_status::ready) return false;
  return future.get();
}

}  // namespace

bool window_has_focus(App& app, const std::string& label) {
  return ask_main_thread(app, [&app, label] {
    auto& windows = app.platform.windows;
    return windows.exists(label) && windows.has_focus(label);
  });
}

bool any_window_has_focus(App& app) {
  return ask_main_thread(app, [&app] {
    auto& windows = app.platform.windows;
    for (const auto& label : windows.labels()) {
      try {
        // A window whose focus query throws is skipped, and the search goes on to the next one.
        if (windows.has_focus(label)) return true;
      } catch (const std::exception&) {
      }
    }
    return false;
  });
}

}  // namespace orlenta
