#include "platform/core/test/CoreTestSupport.h"

#include "platform/core/DateTime.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace platform::test {

std::string Show(const Variant& value) {
  if (value.IsArray()) {
    if (value.DimCount() == 2) return "[2d]";
    std::string text = "[";
    for (int32_t i = value.LowBound(); i <= value.HighBound(); ++i)
      text += (i > value.LowBound() ? "," : "") + Show(value[i]);
    return text + "]";
  }
  switch (value.Type()) {
    case VarType::Empty:
      return "<empty>";
    case VarType::Null:
      return "<null>";
    case VarType::Boolean:
      return value.AsBoolean() ? "true" : "false";
    case VarType::Dispatch:
      return "<object>";
    case VarType::Date:
      return "<" + FormatDateTime("yyyy-mm-dd hh:nn:ss", value.AsDate()) + ">";
    case VarType::String:
    case VarType::OleStr:
      return "'" + value.AsString() + "'";
    default:
      return VarToStr(value);
  }
}

TTempFolder::TTempFolder(std::string_view stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern + "/";
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TTempFolder::Write(const std::string& name, std::string_view bytes) const {
  const std::string file = path_ + name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = getenv(name)) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_, old_->c_str(), 1);
  else
    unsetenv(name_);
}

}  // namespace platform::test
