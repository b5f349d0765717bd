// The host's file information, read apart from the update itself since it
// comes from outside: either notation, the stamp and the share's folder.

#include "runtime/VKDownLoadNewFileU.h"

#include <utility>

namespace VKDownLoadNewFileU {

namespace {

// The text between the opening mark and the closing one, for the tagged
// notation ("<Name>" ... "</Name>") or else the quoted one ("Name = '" ...
// "'"); "" when neither opens, or when the opened one does not close.
std::string FieldOf(const std::string& info, const std::string& name) {
  const std::pair<std::string, std::string> notations[] = {{"<" + name + ">", "</" + name + ">"},
                                                           {name + " = '", "'"}};
  for (const auto& [open, close] : notations) {
    const size_t start = info.find(open);
    if (start == std::string::npos) continue;
    const size_t from = start + open.size();
    const size_t end = info.find(close, from);
    return end == std::string::npos ? std::string() : info.substr(from, end - from);
  }
  return {};
}

}  // namespace

std::string FolderOf(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (path[i - 1] == '/' || path[i - 1] == '\\') return path.substr(0, i);
  return {};
}

TFileInfo ReadFileInfo(const std::string& fileInfo) {
  return {FieldOf(fileInfo, "Modify"), FolderOf(FieldOf(fileInfo, "Path"))};
}

}  // namespace VKDownLoadNewFileU
