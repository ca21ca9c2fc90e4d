#pragma once
// Files a page hands over as data: addresses. Such an address names no maker and carries the
// whole file, so its size is bounded and its text never names the file.
#include <cstddef>
#include <string>
#include <string_view>

namespace orlenta {
struct App;

// The longest data: address taken as a file (about 24 MB of file in base64).
inline constexpr std::size_t kMaxDataFileAddressBytes = std::size_t{32} << 20;

// The name a data: file is saved under. Its MIME type (from the address's start) chooses the
// extension from a small table of types that open as what they say; a name the link's download
// attribute gave is kept when it already ends so. The engine's own reading of the address's
// text (`address_name`: what follows its last "/") is never a name. Otherwise "download" and
// the type's extension, or "download.bin" for any other type.
std::string data_file_name(std::string_view address_start, const std::string& suggested,
                           const std::string& address_name);

// What follows the address's last "/", bounded: what the engine suggests as a name when the
// link gave none.
std::string address_name(std::string_view address);

// A person's data: file too large to take: logged, and the user told.
void refuse_large_data_file(App& app);

}  // namespace orlenta
