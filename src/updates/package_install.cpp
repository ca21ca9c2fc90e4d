#include "updates/package_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "commands/io_error_text.h"
#include "updates/update_error.h"
#include "updates/staging_folder.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

[[noreturn]] void refuse(const std::string& why) {
  throw UpdateError("The update package cannot be installed: " + why);
}

// A path inside the tree, without "." components; refused when it is absolute or climbs
// with "..". `subject` names it in the refusal: the member, or the member that links to it.
fs::path inside_path(const fs::path& path, const std::string& subject) {
  if (path.is_absolute()) refuse(subject + " has an absolute path");
  fs::path out;
  for (const auto& part : path) {
    if (part == "..") refuse(subject + " leaves the install folder");
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  return out;
}

// The folders inside the tree that resolving a link walks through: the link's own folder
// and every folder a step of its target starts from. A link must stay inside the tree by
// its text and may pass through no other link of the package, whose own target would move
// it elsewhere (`a -> ..` then `b -> a/..` leaves the tree); ending on one is fine, as that
// link is checked on its own.
std::vector<fs::path> walked_folders(const fs::path& member, const char* target) {
  if (!target || !*target) refuse("the link " + member.string() + " has no target");
  const fs::path t(target);
  if (t.is_absolute()) refuse("the link " + member.string() + " points outside the install folder");
  std::vector<fs::path> walked;
  fs::path at;
  for (const auto& part : member.parent_path()) {
    at /= part;
    walked.push_back(at);
  }
  for (const auto& part : t) {
    if (part.empty() || part == ".") continue;
    if (!at.empty()) walked.push_back(at);
    if (part != "..") {
      at /= part;
    } else if (at.empty()) {
      refuse("the link " + member.string() + " points outside the install folder");
    } else {
      at = at.parent_path();
    }
  }
  return walked;
}

// No member may make files that others can write, and the program must be able to read
// its own tree and the next update to remove it: a folder of mode 000 or 0555 in a package
// would have installed and then kept the program from its resources or left the old
// tree behind.
mode_t usable_mode(mode_t type, mode_t perm) {
  perm &= 0755;
  if (type == AE_IFDIR) return perm | S_IRWXU;
  if (type == AE_IFREG) return perm | S_IRUSR;
  return perm;
}

void unpack(std::string_view package, const fs::path& into) {
  Reader reader(archive_read_new(), archive_read_free);
  Writer writer(archive_write_disk_new(), archive_write_free);
  if (!reader || !writer) refuse("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
    refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "not a gzip-compressed tar");

  std::uint64_t unpacked = 0;
  std::set<fs::path> links;  // nothing is written through, or over, a link of the package
  std::set<fs::path> walked_by_links;
  const auto through_link = [&](const fs::path& path) {
    for (fs::path prefix = path; !prefix.empty(); prefix = prefix.parent_path())
      if (links.contains(prefix)) return true;
    return false;
  };
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "damaged archive");
    const char* name = archive_entry_pathname(entry);
    if (!name || !*name) refuse("a member has no name");
    const fs::path member = inside_path(name, std::string("the member ") + name);
    if (member.empty()) continue;  // "./" itself
    if (through_link(member)) refuse("the member " + member.string() + " goes through a link");
    const mode_t type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      const std::string linker = "the member " + member.string();
      if (!*hard) refuse(linker + " is a hard link without a target");
      const fs::path target = inside_path(hard, linker + " links to " + hard + ", which");
      if (target.empty()) refuse(linker + " links outside the package's files");
      if (through_link(target)) refuse(linker + " links to a file through a link");
      archive_entry_set_hardlink(entry, (into / target).c_str());
    } else if (type == AE_IFLNK) {
      for (const fs::path& folder : walked_folders(member, archive_entry_symlink(entry))) {
        if (links.contains(folder))
          refuse("the link " + member.string() + " points through the link " + folder.string());
        walked_by_links.insert(folder);
      }
      if (walked_by_links.contains(member)) refuse("a link points through the link " + member.string());
      links.insert(member);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      refuse("the member " + member.string() + " is neither a file, a folder nor a link");
    }
    if (archive_entry_size_is_set(entry)) unpacked += static_cast<std::uint64_t>(archive_entry_size(entry));
    if (unpacked > kMaxUnpackedBytes) refuse("it unpacks to more than the size limit");
    archive_entry_set_pathname(entry, (into / member).c_str());
    archive_entry_set_perm(entry, usable_mode(type, archive_entry_perm(entry)));
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      refuse(archive_error_string(writer.get()) ? archive_error_string(writer.get()) : "could not write " + member.string());
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int r = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "damaged archive");
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
        refuse(archive_error_string(writer.get()) ? archive_error_string(writer.get()) : "could not write " + member.string());
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      refuse(archive_error_string(writer.get()) ? archive_error_string(writer.get()) : "could not write " + member.string());
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    refuse(archive_error_string(writer.get()) ? archive_error_string(writer.get()) : "could not finish writing");
}

void require_writable(const fs::path& folder) {
  if (::access(folder.c_str(), W_OK) != 0)
    throw UpdateError("Cannot install the update: " + folder.string() +
                      " is not writable for this user (" +
                      io_error_text(std::error_code(errno, std::generic_category())) + ")");
}

// The first entry of a tree that is not this application's: the swap replaces the whole
// install root, so it must hold this application and nothing else. A shared prefix such as
// ~/.local or /usr/local (bin/ and share/ beside other programs, the user's data under
// share/) would go with it, and a package with more would bar every later update.
// The folders of an install tree, which hold the program and its resources.
std::array<fs::path, 3> own_folders(const std::string& name) { return {"bin", "share", "share" / fs::path(name)}; }

std::optional<fs::path> foreign_entry(const fs::path& root, const std::string& name) {
  std::set<fs::path> ours = {"bin" / fs::path(name)};
  for (const fs::path& folder : own_folders(name)) ours.insert(folder);
  for (const fs::path& top : {fs::path("."), fs::path("bin"), fs::path("share")}) {
    std::error_code ec;
    for (fs::directory_iterator it(root / top, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path entry = (top / it->path().filename()).lexically_normal();
      if (!ours.contains(entry)) return entry;
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
      throw UpdateError("Cannot install the update: " + io_error_text(ec));
  }
  return std::nullopt;
}

void require_own_tree(const fs::path& root, const std::string& name) {
  if (const auto entry = foreign_entry(root, name))
    throw UpdateError("Cannot install the update: " + root.string() + " holds more than this application (" +
                      entry->string() + "); update it the way it was installed");
}

}  // namespace

void install_package(std::string_view package, const fs::path& install_root,
                     const std::string& executable_name, const InstallStepHook& reached) {
  const fs::path root = install_root.lexically_normal();
  const fs::path parent = root.parent_path();
  require_writable(root);
  require_writable(parent);
  require_own_tree(root, executable_name);

  // What an install killed midway left: a partial new tree or the whole old one.
  sweep_staging_folders(root);
  const StagingFolder staging(root);
  unpack(package, staging.path());
  struct stat st{};
  // A linked folder of the tree's own would let the next update's checks and the restart
  // follow the link.
  for (const fs::path& folder : own_folders(executable_name))
    if (::lstat((staging.path() / folder).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      refuse("its " + folder.string() + " is not a folder");
  const fs::path exe = staging.path() / "bin" / executable_name;
  if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    refuse("it has no executable bin/" + executable_name);
  if (const auto entry = foreign_entry(staging.path(), executable_name))
    refuse("it holds more than this application (" + entry->string() + ")");
  if (reached) reached(InstallStep::Unpacked);

  if (::syscall(SYS_renameat2, staging.holder_fd(), root.filename().c_str(), staging.holder_fd(),
                staging.name().c_str(), RENAME_EXCHANGE) != 0)
    throw UpdateError("Cannot install the update: " +
                      io_error_text(std::error_code(errno, std::generic_category())));
  // The staging folder now holds the old tree, which goes with it.
  if (reached) reached(InstallStep::Swapped);
}

}  // namespace orlenta
