#include "suite/db/ServerConfig.h"

#include "platform/core/IniFile.h"
#include "platform/core/SysUtils.h"
#include "runtime/BrantorINI.h"
#include "suite/db/Seed.h"

namespace suitedb {

namespace {

std::string UpdateShareOf(const BrantorINI::TBrantorIniS& ini) {
  if (ini.InstallPath.empty()) return {};
  std::string share =
      platform::Trim(platform::IniFile(ini.IniFileName).ReadString("Update", "SharePath", ""));
  for (char& c : share)
    if (c == '\\') c = '/';
  if (share.empty()) share = "Update";
  if (share[0] != '/') share = ini.InstallPath + share;
  return platform::IncludeTrailingPathDelimiter(share);
}

int64_t MailAttachmentLimitOf(const BrantorINI::TBrantorIniS& ini) {
  if (ini.IniFileName.empty()) return kDefaultMailAttachmentLimit;
  const std::string text =
      platform::Trim(platform::IniFile(ini.IniFileName).ReadString("Mail", "MaxAttachmentMB", ""));
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return kDefaultMailAttachmentLimit;
  return std::stoll(text) << 20;
}

}  // namespace

ServerConfig LoadServerConfig() {
  ServerConfig config;
  try {
    const BrantorINI::TBrantorIniS ini;
    config.InstallPath = ini.InstallPath;
    for (const std::string& folder : ini.WorkDLLPaths.Strings())
      config.WorkFolders.push_back(platform::IncludeTrailingPathDelimiter(folder));
    config.UpdateShare = UpdateShareOf(ini);
    config.MailAttachmentLimit = MailAttachmentLimitOf(ini);
    if (!ini.Loaded || ini.InstallPath.empty()) {
      config.Error = "the server installation is not configured (registry value ServerPath" +
                     std::string(ini.LastError.empty() ? "" : ", " + ini.LastError) + ")";
      return config;
    }
    config.DatabaseType = platform::UpperCase(platform::Trim(ini.DBSettings.At(0, 3).AsString()));
    std::string name = platform::Trim(ini.DBSettings.At(0, 4).AsString());
    if (config.DatabaseType != "SQLITE" && config.DatabaseType != "POSTGRESQL") {
      config.Error =
          "main database type " + config.DatabaseType + " is not supported (SQLITE, POSTGRESQL)";
    } else if (name.empty()) {
      config.Error = "no main database ([DBE Setting] MainDBName in " + ini.IniFileName + ")";
    } else if (config.DatabaseType == "POSTGRESQL") {
      if (!Database::IsPostgresTarget(name)) {
        config.Error = "[DBE Setting] MainDBName in " + ini.IniFileName +
                       " is no PostgreSQL connection string (postgresql://... or dbname=...)";
      } else {
        config.DatabaseFile = name;
      }
    } else {
      config.DatabaseFile = name[0] == '/' ? name : ini.InstallPath + name;
    }
  } catch (const std::exception& e) {
    config.Error = e.what();
  }
  return config;
}

Database OpenServerDatabase() {
  const ServerConfig config = LoadServerConfig();
  if (!config.Error.empty()) throw platform::Exception(config.Error);
  Database db = Database::Open(config.DatabaseFile);
  CheckSchemaVersion(db);
  return db;
}

}  // namespace suitedb
