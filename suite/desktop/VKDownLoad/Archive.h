#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/* The archives of the update share: one zip per work library, unpacked over
   the local copy on the client and written by the server's administrator. */
namespace vkdownload {

/* What one archive may unpack to. */
struct UnzipLimits {
  size_t MaxEntries = 10000;
  uint64_t MaxBytes = uint64_t{1} << 30;  // counted as written, not as the headers claim
};

/* Unpacks the zip archive into folder (which must exist).

   Only regular files and folders are accepted, under relative names without
   a ".." part: a symbolic or hard link, a device or a socket, an absolute or
   climbing name, more than MaxEntries entries or more than MaxBytes of
   unpacked data fails the whole unpack. Everything is unpacked first into a
   staging folder inside folder (libarchive's secure extraction, files
   keeping their archived modification time). Only when all of it is there,
   and nothing in folder stands in the way (a file where a folder goes, a
   link on the way to a place), are the files renamed into place, replacing
   files of the same name. The staging folder is removed in every case, and
   a failure leaves folder as it was (short of the file system failing while
   the files are renamed). False with error set to the reason ("unsafe entry
   name ../x", "symbolic link entries are not accepted: x", "the archive
   unpacks to more than N bytes", ...). entries receives the number of files
   and folders unpacked.

   While it unpacks, the process's working folder is the staging folder
   (libarchive extracts relative to it, and its checks apply to the
   archive's own names); it is put back before returning. */
bool UnzipInto(const std::string& archive, const std::string& folder, const UnzipLimits& limits,
               std::string& error, size_t* entries = nullptr);

/* The name of a file's archive on the update share: the file's name (its
   folder left off) in lower case, followed by ".zip". */
std::string ShareArchiveName(std::string_view fileName);

/* Writes file into shareFolder as ShareArchiveName(file): a zip holding one
   entry under the file's own name, with the file's modification time. The
   archive is written under a temporary name, given the file's modification
   time itself, and renamed into place, so that its stamp is the stamp of a
   freshly unpacked copy. Returns the archive's full name. Raises
   std::runtime_error when the file cannot be read or the archive written
   (nothing is left behind then). */
std::string PublishFile(const std::string& file, const std::string& shareFolder);

}  // namespace vkdownload
