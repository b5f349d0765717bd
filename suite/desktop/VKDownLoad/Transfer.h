#pragma once

#include <cstdint>
#include <string>

/* The client side of the update share: how a local work library is compared
   with the master copy the server announces, and how the master's archive
   is copied from the share. Paths are byte strings; "/" separates folders. */
namespace vkdownload {

/* True when localFile must be fetched: it is missing (or not a regular
   file), or stamp, trimmed, is not empty and differs from its modification stamp
   (platform::FileModifyStamp, as the server's file information gives it). An empty stamp says the
   server knows no master copy: an existing file is kept as it is. */
bool NeedsUpdate(const std::string& stamp, const std::string& localFile);

/* Copies the file remote (a path on the update share, "\" read as "/") to
   localTarget. The copy is written to a temporary name beside localTarget
   and renamed over it, so localTarget is either the old file or the whole
   new one. bytes receives the size copied. False with error set (the
   reason, naming the file) when remote cannot be read or is no regular
   file, or localTarget cannot be written; no temporary file is left. */
bool CopyRemoteFile(const std::string& remote, const std::string& localTarget, std::string& error,
                    uint64_t* bytes = nullptr);

}  // namespace vkdownload
