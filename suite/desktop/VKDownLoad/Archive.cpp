#include "suite/desktop/VKDownLoad/Archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/core/SysUtils.h"
#include "suite/desktop/VKDownLoad/Internal.h"

namespace vkdownload {

using Internal::Descriptor;
using Internal::SystemError;

namespace {

namespace fs = std::filesystem;

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Reader = std::unique_ptr<archive, ReadFree>;
using Writer = std::unique_ptr<archive, WriteFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

std::string ArchiveError(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// A folder inside another, named ".unzip-XXXXXX", removed with everything
// in it when it goes out of scope.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& parent) {
    std::string pattern = platform::IncludeTrailingPathDelimiter(parent) + ".unzip-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
    error_ = errno;
  }
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::string& Path() const { return path_; }  // "" when it could not be made
  int Error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

// Makes a folder the working folder until it goes out of scope.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    saved_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    entered_ = saved_ >= 0 && ::chdir(folder.c_str()) == 0;
    error_ = errno;
  }
  ~WorkingFolder() {
    if (saved_ < 0) return;
    if (entered_ && ::fchdir(saved_) != 0) {
      // The old working folder is gone; there is nothing to go back to.
    }
    ::close(saved_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  bool Entered() const { return entered_; }
  int Error() const { return error_; }

 private:
  int saved_ = -1;
  bool entered_ = false;
  int error_ = 0;
};

// The parts of a name, "/" and "\" both separating them; "." names no part.
std::vector<std::string> PartsOf(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

// Why an entry of this name may not be unpacked; "" when it may.
std::string UnsafeName(const std::string& name) {
  if (name.empty()) return "an entry has no name";
  const bool absolute = name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':');
  bool climbs = false;
  for (const std::string& part : PartsOf(name)) climbs = climbs || part == "..";
  if (absolute || climbs) return "unsafe entry name " + name;
  return {};
}

// Why this entry's kind may not be unpacked; "" for a file or a folder.
std::string UnacceptedKind(archive_entry* entry, const std::string& name) {
  const mode_t type = archive_entry_filetype(entry);
  if (type == AE_IFLNK || archive_entry_symlink(entry) != nullptr)
    return "symbolic link entries are not accepted: " + name;
  // A zip has no hard links; a reader that ever reports one is refused too.
  if (archive_entry_hardlink(entry) != nullptr)
    return "hard link entries are not accepted: " + name;
  if (type != AE_IFREG && type != AE_IFDIR)
    return "only files and folders are accepted: " + name + " is neither";
  return {};
}

// One unpacked entry, by its name below the staging folder.
struct Unpacked {
  std::string Name;  // parts joined by "/"
  bool Folder = false;
};

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string joined;
  for (size_t i = 0; i < count; ++i) joined += (i ? "/" : "") + parts[i];
  return joined;
}

// Checks that every unpacked entry can be put in place in folder: what
// already stands on the way to it is a real folder (not a link to one), and
// a file does not stand where a folder is. Nothing is changed.
std::string CheckPlaces(const std::vector<Unpacked>& items, const std::string& folder) {
  for (const Unpacked& item : items) {
    const std::vector<std::string> parts = PartsOf(item.Name);
    for (size_t n = 1; n <= parts.size(); ++n) {
      const std::string place = folder + Joined(parts, n);
      struct stat info {};
      if (::lstat(place.c_str(), &info) != 0) break;  // the rest is new
      const bool last = n == parts.size();
      if (last && !item.Folder) {
        if (S_ISDIR(info.st_mode)) return "cannot replace the folder " + place + " by a file";
      } else if (!S_ISDIR(info.st_mode)) {
        return "cannot unpack into " + place + ": it is not a folder";
      }
    }
  }
  return {};
}

// Moves the unpacked entries from staging into folder, making the folders
// they need.
std::string PutInPlace(const std::vector<Unpacked>& items, const std::string& staging,
                       const std::string& folder) {
  for (const Unpacked& item : items) {
    const std::vector<std::string> parts = PartsOf(item.Name);
    const size_t folders = item.Folder ? parts.size() : parts.size() - 1;
    for (size_t n = 1; n <= folders; ++n) {
      const std::string place = folder + Joined(parts, n);
      if (::mkdir(place.c_str(), 0755) != 0 && errno != EEXIST)
        return "cannot make the folder " + place + ": " + SystemError(errno);
    }
    if (item.Folder) continue;
    const std::string from = staging + item.Name;
    const std::string to = folder + item.Name;
    if (::rename(from.c_str(), to.c_str()) != 0)
      return "cannot put " + to + " in place: " + SystemError(errno);
  }
  return {};
}

// Unpacks the archive below the working folder (the staging folder).
std::string Extract(const std::string& archiveFile, const UnzipLimits& limits,
                    std::vector<Unpacked>& items) {
  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) return "out of memory";
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), archiveFile.c_str(), 1 << 16) != ARCHIVE_OK)
    return "cannot open the archive " + archiveFile + ": " + ArchiveError(reader.get());
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                        ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
  std::set<std::string> seen;
  size_t count = 0;
  uint64_t written = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    if (read < ARCHIVE_WARN)
      return "cannot read the archive " + archiveFile + ": " + ArchiveError(reader.get());
    if (++count > limits.MaxEntries)
      return "the archive holds more than " + std::to_string(limits.MaxEntries) + " entries";
    const char* pathname = archive_entry_pathname(entry);
    const std::string name = pathname ? pathname : "";
    std::string refused = UnsafeName(name);
    if (refused.empty()) refused = UnacceptedKind(entry, name);
    if (!refused.empty()) return refused;

    // Unpacked under the name it is put in place by, so that a "\" or a "."
    // in the archive's name cannot make the two differ.
    const std::string joined = Joined(PartsOf(name), PartsOf(name).size());
    if (joined.empty()) {
      if (archive_entry_filetype(entry) == AE_IFDIR) continue;  // the folder itself
      return "unsafe entry name " + name;
    }
    archive_entry_set_pathname(entry, joined.c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
      return "cannot unpack " + name + ": " + ArchiveError(writer.get());
    const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int data = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (data == ARCHIVE_EOF) break;
      if (data < ARCHIVE_WARN)
        return "cannot read " + name + " from the archive: " + ArchiveError(reader.get());
      written += size;
      if (written > limits.MaxBytes)
        return "the archive unpacks to more than " + std::to_string(limits.MaxBytes) + " bytes";
      if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
        return "cannot unpack " + name + ": " + ArchiveError(writer.get());
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
      return "cannot unpack " + name + ": " + ArchiveError(writer.get());
    if (seen.insert(joined).second) items.push_back({joined, folder});
  }
  if (archive_write_close(writer.get()) < ARCHIVE_WARN)
    return "cannot unpack the archive " + archiveFile + ": " + ArchiveError(writer.get());
  return {};
}

// Removes a file when it goes out of scope, unless kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

}  // namespace

bool UnzipInto(const std::string& archive, const std::string& folder, const UnzipLimits& limits,
               std::string& error, size_t* entries) {
  error.clear();
  if (entries) *entries = 0;
  try {
    if (archive.empty()) {
      error = "no archive name";
      return false;
    }
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      error = "the target folder " + folder + " does not exist";
      return false;
    }
    // The archive is opened by its full name: the working folder changes.
    std::error_code ignored;
    const std::string archiveFile = fs::absolute(archive, ignored).string();
    const std::string target = platform::IncludeTrailingPathDelimiter(folder);

    const StagingFolder staging(target);
    if (staging.Path().empty()) {
      error = "cannot make a staging folder in " + target + ": " + SystemError(staging.Error());
      return false;
    }
    std::vector<Unpacked> items;
    {
      const WorkingFolder inside(staging.Path());
      if (!inside.Entered()) {
        error = "cannot enter the staging folder " + staging.Path() + ": " +
                SystemError(inside.Error());
        return false;
      }
      error = Extract(archiveFile, limits, items);
    }
    if (error.empty()) error = CheckPlaces(items, target);
    if (error.empty()) error = PutInPlace(items, staging.Path(), target);
    if (!error.empty()) return false;
    if (entries) *entries = items.size();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::string ShareArchiveName(std::string_view fileName) {
  const std::vector<std::string> parts = PartsOf(fileName);
  return platform::LowerCase(parts.empty() ? "" : parts.back()) + ".zip";
}

std::string PublishFile(const std::string& file, const std::string& shareFolder) {
  const Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0)
    throw std::runtime_error("cannot read " + file + ": " + SystemError(errno));
  if (!S_ISREG(info.st_mode)) throw std::runtime_error(file + " is not a file");
  const std::vector<std::string> parts = PartsOf(file);
  const std::string name = parts.empty() ? "" : parts.back();
  const std::string target =
      platform::IncludeTrailingPathDelimiter(shareFolder) + ShareArchiveName(name);
  auto fail = [&target](const std::string& why) {
    return std::runtime_error("cannot write " + target + ": " + why);
  };

  std::string temporary = target + ".part-XXXXXX";
  Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (out.Get() < 0) throw fail(SystemError(errno));
  TemporaryFile cleanup(temporary);
  Writer zip(archive_write_new());
  if (!zip) throw fail("out of memory");
  if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
      archive_write_zip_set_compression_deflate(zip.get()) != ARCHIVE_OK ||
      archive_write_open_fd(zip.get(), out.Get()) != ARCHIVE_OK)
    throw fail(ArchiveError(zip.get()));
  const Entry entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), info.st_mode & 0755);
  archive_entry_set_size(entry.get(), info.st_size);
  archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  if (archive_write_header(zip.get(), entry.get()) < ARCHIVE_WARN)
    throw fail(ArchiveError(zip.get()));
  char buffer[1 << 16];
  int64_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail("cannot read " + file + ": " + SystemError(errno));
    if (n == 0) break;
    if (archive_write_data(zip.get(), buffer, static_cast<size_t>(n)) != n)
      throw fail(ArchiveError(zip.get()));
    copied += n;
  }
  if (copied != info.st_size) throw fail(file + " changed while it was read");
  if (archive_write_close(zip.get()) != ARCHIVE_OK) throw fail(ArchiveError(zip.get()));
  // The archive's own time is the file's: the server announces it as the
  // master's stamp, and a copy unpacked from it carries the same time.
  const struct timespec times[2] = {{0, UTIME_NOW}, info.st_mtim};
  if (::futimens(out.Get(), times) != 0) throw fail(SystemError(errno));
  if (!out.Close()) throw fail(SystemError(errno));
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    throw std::runtime_error("cannot put " + target + " in place: " + SystemError(errno));
  cleanup.Keep();
  return target;
}

}  // namespace vkdownload
