/*
 * Sends desktop notifications over D-Bus as chains of asynchronous calls made on the notifier's
 * loop thread. show and when_authorized post a task that opens an Exchange (one cancellable, one
 * timeout source and the session bus) and then chains Step callbacks through call, each carried by
 * a heap Continuation that its GLib callback takes back. Every exchange stays in waiting_ until
 * close removes it, destroys its timer and hands success or a failure text to its answer. The
 * destructor sets stopping_, cancels what still waits and blocks until the last exchange closes or
 * five seconds pass.
 */
#include "linux/linux_notifier.h"

#include <gio/gio.h>
#include <unistd.h>

#include <exception>
#include <future>
#include <string>
#include <utility>

namespace orlenta::linux_platform {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "Orlenta Archive";

// The GetCapabilities reply is a tuple holding one string array; its first child is that array.
// The strings stay owned by the variant, so only the array is freed, and a null array ends the
// loop at once.
bool has_body_markup(GVariant* capabilities) {
  g_autoptr(GVariant) list = g_variant_get_child_value(capabilities, 0);
  g_autofree const gchar** names = g_variant_get_strv(list, nullptr);
  for (const gchar** name = names; name && *name; ++name)
    if (g_strcmp0(*name, "body-markup") == 0) return true;
  return false;
}

// The body as the server will show it: text stays text, even where the server reads markup.
std::string shown_body(const std::string& body, bool server_reads_markup) {
  if (!server_reads_markup) return body;
  // Escaping turns markup characters such as < and & into entities, so a server that parses markup
  // shows them as typed.
  g_autofree gchar* escaped = g_markup_escape_text(body.c_str(), -1);
  return escaped;
}

// Notify's arguments in order: app name, replaces id 0 (a new notice), an empty icon, summary,
// body, no actions, a hints dict carrying the sender's pid, and expire timeout -1 (the server's
// default).
GVariant* notify_parameters(const std::string& title, const std::string& body) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "sender-pid", g_variant_new_int64(::getpid()));
  const gchar* const no_actions[] = {nullptr};
  return g_variant_new("(susss^asa{sv}i)", kAppName, 0u, "", title.c_str(), body.c_str(), no_actions, &hints,
                       -1);
}

}  // namespace

// One conversation with the server (a few calls in a row) under one bound: a timer cancels
// whatever call still waits when the bound passes.
struct LinuxNotifier::Exchange {
  // Called once, by close, with nullopt on success or a failure text.
  Answer finished;
  // Every call of the exchange uses this one cancellable, so the timer or stop ends whichever call
  // is pending at that moment.
  GCancellable* cancel = g_cancellable_new();
  GSource* timer = nullptr;
  // Set only by the timer, so describe can tell the bound passing from a cancellation by stop.
  bool timed_out = false;
  // Owned reference from g_bus_get_finish; stays null when the bus could not be reached.
  GDBusConnection* bus = nullptr;

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    g_object_unref(cancel);
    if (bus) g_object_unref(bus);
  }
};

// What an asynchronous call carries to its callback.
struct LinuxNotifier::Continuation {
  LinuxNotifier* self;
  ExchangePtr exchange;
  Step next;

  // Hands the reply to the next step, or ends the exchange with the call's failure.
  void resume(GVariant* reply, const GError* error) {
    // A null reply means the call failed or was cancelled; describe turns the error into the text
    // close reports.
    if (!reply) return self->close(exchange, self->describe(*exchange, error));
    next(exchange, reply);
  }
};

LinuxNotifier::LinuxNotifier(std::chrono::milliseconds answer_bound) : answer_bound_(answer_bound) {}

LinuxNotifier::~LinuxNotifier() {
  // Cancelled calls answer at once; the bound only guards against a loop that is stuck.
  auto drained = std::make_shared<std::promise<void>>();
  // stop must run on the loop thread, where all exchange state lives; on_drained_ is set first so
  // an empty waiting_ fulfils the promise at once.
  loop_.post([this, drained] {
    on_drained_ = [drained] { drained->set_value(); };
    stop();
  });
  // The promise is shared with the task, so a late set_value after this wait gave up still has a
  // live target.
  drained->get_future().wait_for(std::chrono::seconds(5));
}

void LinuxNotifier::show(const std::string& title, const std::string& body, Answer answered) {
  loop_.post([this, title, body, answered = std::move(answered)] {
    // Three steps: get the bus, ask GetCapabilities to learn whether bodies are read as markup,
    // then Notify with the body escaped if so, then close with no failure.
    open(answered, [this, title, body](const ExchangePtr& exchange, GVariant*) {
      call(exchange, "GetCapabilities", nullptr, "(as)",
           [this, title, body](const ExchangePtr& exchange, GVariant* capabilities) {
             const std::string shown = shown_body(body, has_body_markup(capabilities));
             call(exchange, "Notify", notify_parameters(title, shown), "(u)",
                  [this](const ExchangePtr& exchange, GVariant*) { close(exchange, std::nullopt); });
           });
    });
  });
}

void LinuxNotifier::when_authorized(std::function<void()> then) {
  loop_.post([this, then = std::move(then)] {
    // then runs only on success; every failure is dropped without a trace here.
    auto answered = [then](const std::optional<std::string>& failure) {
      if (!failure) then();
    };
    open(answered, [this](const ExchangePtr& exchange, GVariant*) {
      call(exchange, "GetServerInformation", nullptr, "(ssss)",
           [this](const ExchangePtr& exchange, GVariant*) { close(exchange, std::nullopt); });
    });
  });
}

void LinuxNotifier::open(Answer finished, Step with_bus) {
  // Both refusals answer at once and create no exchange; finished may be empty, hence the checks.
  if (stopping_) {
    if (finished) finished("the notice was dropped: the application is quitting");
    return;
  }
  if (waiting_.size() >= kMostWaiting) {
    if (finished) finished("the notice was dropped: too many notices wait for the notification server");
    return;
  }
  auto exchange = std::make_shared<Exchange>();
  exchange->finished = std::move(finished);
  waiting_.insert(exchange);

  // The bound in milliseconds becomes the timeout, e.g. 5000 gives five seconds from opening,
  // covering all the exchange's calls together.
  exchange->timer = g_timeout_source_new(static_cast<guint>(answer_bound_.count()));
  // The source holds only a raw Exchange pointer with no destroy notify; close destroys the
  // source, which ends that use.
  g_source_set_callback(
      exchange->timer,
      [](gpointer data) -> gboolean {
        auto* waiting = static_cast<Exchange*>(data);
        waiting->timed_out = true;
        // The pending call then finishes cancelled and reaches resume with a null reply.
        g_cancellable_cancel(waiting->cancel);
        return G_SOURCE_REMOVE;
      },
      exchange.get(), nullptr);
  g_source_attach(exchange->timer, loop_.context());

  // The shared session connection: made once, without waiting, and reused after.
  g_bus_get(
      G_BUS_TYPE_SESSION, exchange->cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Taking the Continuation back into a unique_ptr frees it on every path out of the
        // callback.
        std::unique_ptr<Continuation> pending(static_cast<Continuation*>(data));
        g_autoptr(GError) error = nullptr;
        pending->exchange->bus = g_bus_get_finish(result, &error);
        if (!pending->exchange->bus) return pending->resume(nullptr, error);
        // The first Step gets no reply, only the exchange with its bus set.
        pending->next(pending->exchange, nullptr);
      },
      new Continuation{this, exchange, std::move(with_bus)});
}

void LinuxNotifier::call(const ExchangePtr& exchange, const char* method, GVariant* parameters,
                         const char* reply_type, Step next) {
  // GDBus checks the reply against reply_type and reports a mismatch as an error; the call's own
  // timeout equals the bound, and its G_IO_ERROR_TIMED_OUT is reported by describe like the timer.
  g_dbus_connection_call(
      exchange->bus, kName, kPath, kName, method, parameters, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(answer_bound_.count()), exchange->cancel,
      [](GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Continuation> pending(static_cast<Continuation*>(data));
        g_autoptr(GError) error = nullptr;
        // The reply is released when the callback returns, so a Step must not keep the GVariant
        // pointer.
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        pending->resume(reply, error);
      },
      new Continuation{this, exchange, std::move(next)});
}

void LinuxNotifier::close(const ExchangePtr& exchange, const std::optional<std::string>& failure) {
  // Only the first close of an exchange gets past this, so finished runs at most once even if a
  // late callback closes it again.
  if (!waiting_.erase(exchange)) return;
  // Destroying detaches the timer so it can no longer cancel; the unref drops the reference from
  // g_timeout_source_new.
  g_source_destroy(exchange->timer);
  g_source_unref(exchange->timer);
  exchange->timer = nullptr;
  try {
    if (exchange->finished) exchange->finished(failure);
  } catch (const std::exception& e) {
    g_warning("notification answer failed: %s", e.what());
  }
  // std::exchange empties on_drained_ before calling it, so the drain signal fires once.
  if (stopping_ && waiting_.empty() && on_drained_) std::exchange(on_drained_, nullptr)();
}

std::string LinuxNotifier::describe(const Exchange& exchange, const GError* error) const {
  // Checked first: while stopping, every failure comes from stop's cancellation. Otherwise the
  // bound, e.g. 5000 gives "... within 5000 ms", then the error's own message.
  if (stopping_) return "the notice was dropped: the application is quitting";
  if (exchange.timed_out || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return "the notice was dropped: no answer from the notification server within " +
           std::to_string(answer_bound_.count()) + " ms";
  return error ? error->message : "the notification server could not be reached";
}

void LinuxNotifier::stop() {
  stopping_ = true;
  // With nothing waiting the drain signal fires at once; otherwise each cancelled call ends
  // through resume and close, and the last close fires it.
  if (waiting_.empty()) return std::exchange(on_drained_, nullptr)();
  for (const ExchangePtr& exchange : waiting_) g_cancellable_cancel(exchange->cancel);
}

}  // namespace orlenta::linux_platform
