/*
 * Builds the JavaScript snippets for file drags. The hover scripts and the target query call the
 * page's optional hooks. The begin, chunk, end, abort and commit messages call its drop feed with
 * the drop id and file index, so the page rebuilds each file from ordered chunks before a commit
 * names the target.
 */
#include "drops/drop_feed.h"

#include <charconv>

#include "util/json.h"

namespace orlenta::drops {
namespace {

constexpr std::string_view kFeed = "window.__orlentaDropFeed&&window.__orlentaDropFeed(";

// Shortest decimal form: 300, 412.5.
std::string number(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // A conversion that does not fit the buffer falls back to "0" rather than sending a partial
  // number.
  return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string point(double x, double y, double w) {
  return number(x) + "," + number(y) + "," + number(w);
}

// The start of a message to the page's feed, up to its drop and file.
std::string feed(std::string_view op, std::uint64_t drop, std::size_t file) {
  return std::string(kFeed) + "{op:\"" + std::string(op) + "\",drop:" + std::to_string(drop) +
         ",file:" + std::to_string(file);
}

std::string name_json(std::string_view name) {
  try {
    // A name the JSON library refuses to encode is sent as "file" instead.
    return Json(std::string(name)).dump();
  } catch (const Json::exception&) {
    return "\"file\"";
  }
}

}  // namespace

std::string hover_script(double x, double y, double w) {
  // This is an optional call: on a page without the hook it evaluates to undefined and does
  // nothing.
  return "window.__orlentaFileHover?.(" + point(x, y, w) + ")";
}

std::string hover_end_script() { return "window.__orlentaFileHover?.()"; }

std::string target_query_script(double x, double y, double w) {
  // The origin check comes first, so a page of another origin answers false without its hook ever
  // being called.
  return "location.origin==='" + std::string(kWebClientOrigin) + "' && window.__orlentaFileTarget?.(" +
         point(x, y, w) + ")";
}

std::string begin_message(std::uint64_t drop, std::size_t file, std::string_view name,
                          std::string_view type, std::uint64_t size) {
  return feed("begin", drop, file) + ",name:" + name_json(name) + ",type:\"" + std::string(type) +
         "\",size:" + std::to_string(size) + "});";
}

std::string chunk_message(std::uint64_t drop, std::size_t file, const std::vector<std::string>& parts) {
  const std::string prefix = feed("chunk", drop, file) + ",parts:[";
  // Reserving the full length once avoids regrowing a string of some 22 MB. The 4 covers the
  // closing "]});", and each part adds 3 for its two quotes and a comma, one more than the last
  // part needs.
  std::size_t length = prefix.size() + 4;
  for (const auto& part : parts) length += part.size() + 3;
  std::string script;
  script.reserve(length);
  script += prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) script += ',';
    script += '"';
    script += parts[i];
    script += '"';
  }
  script += "]});";
  return script;
}

std::string end_message(std::uint64_t drop, std::size_t file) { return feed("end", drop, file) + "});"; }

std::string abort_message(std::uint64_t drop, std::size_t file) { return feed("abort", drop, file) + "});"; }

std::string commit_message(std::uint64_t drop, std::size_t files, const FileDropTarget& target) {
  return "window.__orlentaDropFeed?window.__orlentaDropFeed({op:\"commit\",drop:" + std::to_string(drop) +
         ",files:" + std::to_string(files) + ",target:" + file_drop_target_json(target) + "}):\"NOHANDLER\"";
}

}  // namespace orlenta::drops
