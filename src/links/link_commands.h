#pragma once
#include <optional>
#include <string>

namespace orlenta {
class CommandTable;
struct App;

// take_whatsapp_links and use_for_whatsapp_links.
void register_link_commands(CommandTable& table);

// Makes the application the default handler of "whatsapp", "whatsapp-consumer" and
// "whatsapp-smb", one after another, each on the main thread while the calling worker
// waits; stops at the first error and answers its text.
std::optional<std::string> register_whatsapp_schemes(App& app);

}  // namespace orlenta
