#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace orlenta {
class CommandTable;
struct App;

// take_whatsapp_links and use_for_whatsapp_links.
void register_link_commands(CommandTable& table);

// How long the three registrations may take together, and the answer when the main thread
// has not done them by then.
inline constexpr std::chrono::seconds kRegistrationWait{10};
inline constexpr const char* kRegistrationTimeoutText =
    "the default handler could not be set: the application did not answer within 10 seconds";

// Makes the application the default handler of "whatsapp", "whatsapp-consumer" and
// "whatsapp-smb", one after another, each on the main thread while the calling worker
// waits (at most kRegistrationWait in all); stops at the first error and answers its text.
std::optional<std::string> register_whatsapp_schemes(App& app);

}  // namespace orlenta
