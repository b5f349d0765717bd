/*
 * Reads the server's settings through BrantorINI into a ServerConfig, turning every problem into
 * Error text instead of an exception. OpenServerDatabase loads that configuration each time. It
 * then reuses the single connection KeepServerDatabase left on the calling thread, but only when
 * its path and its file's device and inode still match. Otherwise it opens a new connection and
 * checks its schema version.
 */
#include "suite/db/ServerConfig.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <optional>
#include <utility>

#include "platform/core/IniFile.h"
#include "platform/core/SysUtils.h"
#include "runtime/BrantorINI.h"
#include "suite/db/Seed.h"

namespace suitedb {

namespace {

// The file a connection was kept for: a file removed and made anew at the
// same path is another database.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  // A missing file gives no identity, so a kept connection cannot match it and a connection to it
  // is not kept.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

struct KeptDatabase {
  Database Db;
  FileIdentity File;
};

// One slot per thread, so a kept connection is never handed to another thread.
thread_local std::optional<KeptDatabase> kept;

std::string UpdateShareOf(const BrantorINI::TBrantorIniS& ini) {
  if (ini.InstallPath.empty()) return {};
  std::string share =
      platform::Trim(platform::IniFile(ini.IniFileName).ReadString("Update", "SharePath", ""));
  // Backslashes become slashes; for example "Share\Zips" becomes InstallPath + "Share/Zips/", and
  // an empty value becomes InstallPath + "Update/".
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
  // At most six digits (999999 MiB) keeps the shift below within int64; "25" gives 25 << 20 =
  // 26214400 bytes, while "-1" or "2.5" give the default.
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
    // Install path, work folders, share and limit are filled before the Loaded check, so they are
    // set even when Error is.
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
      // An absolute name is used as is; a relative one is joined to InstallPath, which ends in
      // "/".
      config.DatabaseFile = name[0] == '/' ? name : ini.InstallPath + name;
    }
  } catch (const std::exception& e) {
    // Any exception while reading becomes Error, which keeps the promise that LoadServerConfig
    // never raises.
    config.Error = e.what();
  }
  return config;
}

Database OpenServerDatabase() {
  const ServerConfig config = LoadServerConfig();
  if (!config.Error.empty()) throw platform::Exception(config.Error);
  // exchange always empties the slot; a kept connection that does not match is dropped when taken
  // leaves scope.
  if (std::optional<KeptDatabase> taken = std::exchange(kept, std::nullopt)) {
    if (taken->Db.Path() == config.DatabaseFile && IdentityOf(config.DatabaseFile) == taken->File)
      return std::move(taken->Db);
  }
  // Only a new connection is checked here; a reused one is handed back as it was kept.
  Database db = Database::Open(config.DatabaseFile);
  CheckSchemaVersion(db);
  return db;
}

void KeepServerDatabase(Database&& db) {
  sqlite3* handle = db.Handle();
  // No SQLite handle (PostgreSQL) or an open transaction (autocommit off) means the connection is
  // not kept.
  if (!handle || !sqlite3_get_autocommit(handle)) return;
  const std::optional<FileIdentity> file = IdentityOf(db.Path());
  if (!file) return;
  kept.reset();
  kept.emplace(KeptDatabase{std::move(db), *file});
}

}  // namespace suitedb
