#include "commands/dispatcher.h"

namespace orlenta {

void CommandTable::add(const std::string& name, CommandMode mode, CommandHandler handler) {
  commands_[name] = CommandSpec{mode, std::move(handler)};
}

const CommandSpec* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace orlenta
