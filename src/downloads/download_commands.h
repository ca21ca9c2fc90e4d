#pragma once
#include "commands/dispatcher.h"

namespace orlenta {

// reveal_download (account windows, synchronous): shows a file this window downloaded in
// the file manager (or its folder in the desktop's handler for folders), while it is still
// the very file that was saved; "not shown" when neither could show it.
void register_download_commands(CommandTable& table);

}  // namespace orlenta
