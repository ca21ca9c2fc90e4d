#pragma once
#include "commands/dispatcher.h"

namespace orlenta {

// archive_capture (account windows), archive_list, archive_status and archive_clear
// (the settings and archive windows); all asynchronous.
void register_archive_commands(CommandTable& table);

}  // namespace orlenta
