/*
 * Builds checked output paths for report files and wraps a server library loaded with dlopen. Load
 * opens the library, the constructor looks up its controller export, and NewController calls that
 * export. RunServerController and ServerControllerMessage then invoke "Run" and "MessageText" by
 * name on the controller Variant. The destructor unloads the library unless KeepLoaded was called.
 */
#include "outside/ServerModule.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/core/Exception.h"

namespace Outside {

using platform::Variant;

bool IsNameField(const std::string& field) {
  // The length test comes first, so an empty or overlong field is rejected before its characters
  // are scanned.
  if (field.empty() || field.size() > kMaxNameFieldBytes) return false;
  for (const char c : field)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

std::string ReportOutputPath(const std::string& folder, const std::string& programCode,
                             const std::string& jobKey, const std::string& userId,
                             const std::string& extension) {
  // Each field is checked in turn, and the first bad one is named; only its first 80 characters
  // are quoted, to keep the message short.
  for (const auto& [what, field] :
       {std::pair{"program code", &programCode}, {"job key", &jobKey}, {"user", &userId}})
    if (!IsNameField(*field))
      throw platform::Exception(std::string("the ") + what +
                                " may hold only 1 to 64 letters, digits, '-' and '_' to name a "
                                "report file (\"" +
                                field->substr(0, 80) + "\")");
  namespace fs = std::filesystem;
  const std::string path = folder + ReportOutputName(programCode, jobKey, userId, extension);
  const fs::path inside = fs::absolute(fs::path(folder)).lexically_normal();
  const fs::path target = fs::absolute(fs::path(path)).lexically_normal();
  // Example: folder "Reports/" and path "Reports/P-7-u.pdf" give relative "P-7-u.pdf", one element
  // with no parent, so it is accepted; a result that starts with ".." or passes through a
  // subfolder is rejected.
  const fs::path relative = target.lexically_relative(inside);
  if (folder.empty() || relative.empty() || *relative.begin() == ".." || relative.has_parent_path())
    throw platform::Exception("the report file " + path + " would not lie in the folder " + folder);
  return path;
}

std::unique_ptr<TServerModule> TServerModule::Load(const std::string& path) {
  // Local binding: two programs' server libraries may define the same names.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::unique_ptr<TServerModule>(new TServerModule(handle));
}

TServerModule::TServerModule(void* handle) : handle_(handle) {
  // The export may be missing; export_ then stays null, HasController returns false and
  // NewController throws.
  export_ = reinterpret_cast<TGetSvrController>(dlsym(handle_, kServerControllerExport));
}

TServerModule::~TServerModule() {
  // With keep_ set, the handle is never closed, and the library stays loaded for the rest of the
  // process.
  if (!keep_) dlclose(handle_);
}

Variant TServerModule::NewController() const {
  if (!export_) throw platform::EOleError(std::string("No export ") + kServerControllerExport);
  platform::DispatchPtr controller;
  export_(&controller);
  if (!controller) throw platform::EOleError("The server module gave no controller");
  return Variant(std::move(controller));
}

void RunServerController(const Variant& controller, const Variant& args) {
  platform::CallMethod(controller, "Run", {args});
}

std::string ServerControllerMessage(const Variant& controller) {
  return platform::VarToStr(platform::CallMethod(controller, "MessageText"));
}

}  // namespace Outside
