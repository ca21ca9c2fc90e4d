#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

// A global shortcut: modifiers plus one key, the key named as an X keysym ("w", "F5",
// "space", "Page_Up").
struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string keysym;

  bool operator==(const Accelerator&) const = default;
};

struct AcceleratorParse {
  std::optional<Accelerator> accelerator;
  std::string error;  // set when accelerator is none
};

// Parses accelerator text as the settings page writes it: modifier names and one key name
// joined by "+" ("CmdOrCtrl+Shift+W"). Names are case-insensitive; CmdOrCtrl and Cmd mean
// Control here, Option means Alt, Meta means Super.
AcceleratorParse parse_accelerator(std::string_view text);

// The GTK accelerator text for keybinder ("<Control><Shift>w").
std::string gtk_accelerator_text(const Accelerator& accelerator);

}  // namespace orlenta
