#pragma once

// An output of a run written through a temporary file beside its path and
// renamed into place at the end, so that a reader never sees half a report.

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/Exception.h"

namespace pvqr82s {

class TOutputFile {
 public:
  explicit TOutputFile(std::string path) : path_(std::move(path)), temp_(path_ + ".part") {}
  ~TOutputFile() {
    std::error_code ignored;
    if (!done_) std::filesystem::remove(temp_, ignored);
  }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  const std::string& Temp() const { return temp_; }
  void Commit() {
    std::error_code error;
    std::filesystem::rename(temp_, path_, error);
    if (error) throw platform::Exception("cannot write " + path_ + ": " + error.message());
    done_ = true;
  }

 private:
  std::string path_, temp_;
  bool done_ = false;
};

}  // namespace pvqr82s
