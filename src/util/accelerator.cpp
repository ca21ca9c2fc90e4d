/*
 * Parses "+"-joined shortcut text into modifier flags plus one X keysym, and renders the result
 * back as GTK accelerator text. Each token is trimmed and lower-cased, then tried as a modifier
 * first and as a key second. Any error returns no accelerator together with a message.
 */
#include "util/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace orlenta {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // Passing bytes through unsigned char keeps tolower defined for values above 127.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Uses isspace, so tabs and newlines around a token are dropped as well as spaces.
std::string_view trim(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Sets the modifier a lower-case token names; false when it names none.
bool apply_modifier(const std::string& token, Accelerator& acc) {
  // Each name maps to a member pointer, so one loop sets whichever flag it names; several names
  // share control, and "altgr" and "option" share alt.
  static const std::array<std::pair<const char*, bool Accelerator::*>, 12> kModifiers{{
      {"cmdorctrl", &Accelerator::control},
      {"commandorcontrol", &Accelerator::control},
      {"cmd", &Accelerator::control},
      {"command", &Accelerator::control},
      {"ctrl", &Accelerator::control},
      {"control", &Accelerator::control},
      {"alt", &Accelerator::alt},
      {"option", &Accelerator::alt},
      {"altgr", &Accelerator::alt},
      {"shift", &Accelerator::shift},
      {"super", &Accelerator::super},
      {"meta", &Accelerator::super},
  }};
  for (const auto& [name, field] : kModifiers) {
    if (token == name) {
      // Repeating a modifier only sets the flag again, so "ctrl+control+w" parses.
      acc.*field = true;
      return true;
    }
  }
  return false;
}

// The keysym a lower-case key token names, or none.
std::optional<std::string> keysym_of(const std::string& token) {
  // A single letter or digit is its own keysym; the caller has lower-cased it, so "W" gives "w".
  if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) return token;
  // Function keys take "f" and one or two digits not starting with 0, so "f0" and "f05" fall
  // through to the named table and fail.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f' &&
      std::all_of(token.begin() + 1, token.end(), [](unsigned char c) { return std::isdigit(c); }) &&
      token[1] != '0') {
    // At most two digits remain, so the number is at most 99; "f13" gives "F13", while "f25" is
    // out of range and fails later.
    int n = std::stoi(token.substr(1));
    // Appended: GCC 12 takes `"F" + std::to_string(n)` for an overlapping copy (-Wrestrict).
    if (n >= 1 && n <= 24) return std::string("F").append(std::to_string(n));
  }
  // Punctuation appears both by name and as its character; a literal "+" always splits tokens, so
  // only "plus" names that key.
  static const std::vector<std::pair<const char*, const char*>> kNamed{
      {"space", "space"},         {"tab", "Tab"},
      {"enter", "Return"},        {"return", "Return"},
      {"escape", "Escape"},       {"esc", "Escape"},
      {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"del", "Delete"},          {"insert", "Insert"},
      {"ins", "Insert"},          {"home", "Home"},
      {"end", "End"},             {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},  {"up", "Up"},
      {"down", "Down"},           {"left", "Left"},
      {"right", "Right"},         {"arrowup", "Up"},
      {"arrowdown", "Down"},      {"arrowleft", "Left"},
      {"arrowright", "Right"},    {"printscreen", "Print"},
      {"plus", "plus"},           {"minus", "minus"},
      {"-", "minus"},             {"equal", "equal"},
      {"=", "equal"},             {"comma", "comma"},
      {",", "comma"},             {"period", "period"},
      {".", "period"},            {"slash", "slash"},
      {"/", "slash"},             {"backslash", "backslash"},
      {"\\", "backslash"},        {"semicolon", "semicolon"},
      {";", "semicolon"},         {"quote", "apostrophe"},
      {"'", "apostrophe"},        {"backquote", "grave"},
      {"`", "grave"},             {"bracketleft", "bracketleft"},
      {"[", "bracketleft"},       {"bracketright", "bracketright"},
      {"]", "bracketright"},
  };
  for (const auto& [name, keysym] : kNamed)
    if (token == name) return std::string(keysym);
  return std::nullopt;
}

AcceleratorParse failure(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

AcceleratorParse parse_accelerator(std::string_view text) {
  // Blank text is caught here, so it gets the "empty" message rather than the "empty part" one.
  if (trim(text).empty()) return failure("the accelerator is empty");
  Accelerator acc;
  bool have_key = false;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    const std::string_view raw = rest.substr(0, plus);
    const std::string_view token = trim(raw);
    // Catches "++", a leading or trailing "+", and blank parts: "Ctrl+" fails here.
    if (token.empty()) return failure("accelerator \"" + std::string(text) + "\" has an empty part");
    const std::string name = lower(token);
    if (!apply_modifier(name, acc)) {
      auto keysym = keysym_of(name);
      // The message quotes the trimmed token in its original case.
      if (!keysym) return failure("unknown key or modifier \"" + std::string(token) + "\"");
      // Unknown names are reported before duplicate keys, so "a+zz" reports "zz" as unknown.
      if (have_key)
        return failure("accelerator \"" + std::string(text) + "\" has more than one key");
      acc.keysym = *keysym;
      have_key = true;
    }
    // For the last token, find gave npos and substr took the whole rest of the text.
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  // Modifiers alone, such as "Ctrl+Shift", fail here.
  if (!have_key) return failure("accelerator \"" + std::string(text) + "\" has no key");
  return {acc, {}};
}

std::string gtk_accelerator_text(const Accelerator& accelerator) {
  std::string out;
  // Modifiers come out in a fixed order whatever the input order: "Shift+Ctrl+W" gives
  // "<Control><Shift>w".
  if (accelerator.control) out += "<Control>";
  if (accelerator.alt) out += "<Alt>";
  if (accelerator.shift) out += "<Shift>";
  if (accelerator.super) out += "<Super>";
  return out + accelerator.keysym;
}

}  // namespace orlenta
