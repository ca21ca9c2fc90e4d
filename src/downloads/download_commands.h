#pragma once
#include "commands/dispatcher.h"

namespace orlenta {

// reveal_download (account windows, synchronous): shows a file this window downloaded in
// the file manager, while it is still the very file that was saved.
void register_download_commands(CommandTable& table);

}  // namespace orlenta
