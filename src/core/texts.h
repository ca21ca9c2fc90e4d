#pragma once
// Texts a user or page sees that name a desktop facility, in one place for this platform.
namespace orlenta::texts {

inline constexpr const char* kKeyStoreName = "system keyring";
inline constexpr const char* kKeyInvalidLength =
    "the archive key in the system keyring has an invalid length";
inline constexpr const char* kKeyAddFailed = "could not add the archive key in the system keyring: {}";
inline constexpr const char* kKeyReadFailed =
    "could not read the archive key from the system keyring: {}";
inline constexpr const char* kKeyringNeededToOpen = "Keyring access is needed to open the archive.";
inline constexpr const char* kKeyringNeededToClear = "Keyring access is needed to clear the archive.";
inline constexpr const char* kBrowserOpenFailed = "links: could not open the default browser";
inline constexpr const char* kMultipleAccountsNeedStores = "Multiple accounts require macOS 14 or newer.";

}  // namespace orlenta::texts
