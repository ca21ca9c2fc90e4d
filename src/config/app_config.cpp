/*
 * Holds the program's fixed identity and builds it into an AppContext once per process.
 * app_context keeps a function-local static filled by generate_context. That function runs
 * build_generated_context on a new thread with an 8 MiB stack and waits for it. The builder checks
 * the release version with parse_semantic_version, which relies on parse_number and
 * valid_identifiers.
 */
#include "config/app_config.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <stdexcept>

#include "config/release_identity.h"

namespace orlenta {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The update manifest; its packages are verified against update_public_key().
constexpr const char* kUpdateEndpoint = "https://updates.orlenta-archive.org/latest.json";

// Accepts decimal digits only, with no sign and no leading zero: "0" passes and "01" does not. It
// returns false once another digit could carry the value past UINT64_MAX.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (out > (UINT64_MAX - 9) / 10) return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
  // Empty identifiers fail, so "rc..1", ".rc" and "rc." are all refused.
  if (text.empty()) return false;
  std::size_t run = 0;
  for (char c : text) {
    if (c == '.') {
      if (run == 0) return false;
      run = 0;
      continue;
    }
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
    ++run;
  }
  return run > 0;
}

// Writes into the caller's optional through the thread argument; generate_context joins the thread
// before reading it.
void* build_on_thread(void* out) {
  try {
    *static_cast<std::optional<AppContext>*>(out) = build_generated_context();
  } catch (const std::exception&) {
    // Left empty: the starting thread reports the failure.
  }
  return nullptr;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  // Build metadata is cut off at the first "+" before the pre-release is sought, so a "-" inside
  // it is not taken as the start of a pre-release. "1.2.3-rc.1+b-5" gives build "b-5", pre-release
  // "rc.1" and core "1.2.3".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build_metadata = text.substr(plus + 1);
    if (!valid_identifiers(v.build_metadata)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = text.substr(dash + 1);
    if (!valid_identifiers(v.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto dot1 = text.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, dot1), v.major) ||
      !parse_number(text.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
      !parse_number(text.substr(dot2 + 1), v.patch))
    return std::nullopt;
  return v;
}

AppContext build_generated_context() {
  AppContext ctx;
  ctx.config.product_name = "Orlenta Archive";
  ctx.config.version = std::string(release_version());
  ctx.config.identifier = "com.tovan.orlentaarchive";
  ctx.config.page_folder = "../settings-ui";
  ctx.config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"};
  ctx.config.plugins = Json::object();
  ctx.config.plugins["updater"] = Json{{"endpoints", Json::array({kUpdateEndpoint})},
                                       {"pubkey", std::string(update_public_key())},
                                       {"requireSignedVersion", true}};

  const auto version = parse_semantic_version(ctx.config.version);
  // A version that is not semantic throws. build_on_thread turns that into an empty context, and
  // generate_context turns the empty context into exit status 101.
  if (!version) throw std::runtime_error("invalid version " + ctx.config.version);
  ctx.package = {ctx.config.product_name, *version, "", "", "orlenta-archive"};
  return ctx;
}

AppContext generate_context() {
  std::optional<AppContext> context;
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    // The stack size is set only after the attribute initialised, and the attribute is destroyed
    // either way. Any failure to start the thread ends the process.
    started = pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 &&
              pthread_create(&thread, &attr, build_on_thread, &context) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!context) {
    std::fputs("the application context could not be built\n", stderr);
    std::exit(101);
  }
  return std::move(*context);
}

const AppContext& app_context() {
  // Built once. A concurrent first call waits for that initialisation, as the language guarantees
  // for function-local statics.
  static const AppContext context = generate_context();
  return context;
}

}  // namespace orlenta
