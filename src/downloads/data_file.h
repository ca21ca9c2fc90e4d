#pragma once
// Files a page hands over as data: addresses. Such an address names no maker and carries the
// whole file, so its size is bounded and its text never names the file.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlenta {
struct App;

// The longest data: address taken as a file (about 24 MB of file in base64).
inline constexpr std::size_t kMaxDataFileAddressBytes = std::size_t{32} << 20;

// What the engine can read as a file name at the end of a data: address: its last bytes up
// to the first "#", and up to the first "?" too, each as written and percent-decoded. Bounded.
struct AddressEnds {
  std::vector<std::string> ends;
};
AddressEnds address_ends(std::string_view address);

// Whether a name the engine suggests may be its own reading of the address: what follows the
// address's last "/" (or the one before, when that is empty), decoded, with characters
// replaced by "_" or dropped and an extension appended. So, comparing letters and digits
// only, the name, with or without its extension, is what follows a "/" of the address; a
// name with no letters or digits counts too.
bool read_from_address(std::string_view suggested, const AddressEnds& address);

// The name a data: file is saved under. Its MIME type (from the address's start) chooses the
// extension from a small table of types that open as what they say; a name the link's download
// attribute gave is kept when it already ends so. A suggestion for a document the engine was
// told to save (`saved_document`), or one read from the address, is never a name. Otherwise
// "download" and the type's extension, or "download.bin" for any other type.
std::string data_file_name(std::string_view address_start, const std::string& suggested, bool saved_document,
                           const AddressEnds& address);

// A person's data: file too large to take: logged, and the user told.
void refuse_large_data_file(App& app);

}  // namespace orlenta
