#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace suitedb {

/* The mail attachment limit when BrantorS.ini sets none: 10 MiB. */
inline constexpr int64_t kDefaultMailAttachmentLimit = int64_t{10} << 20;

/* What the server side needs from the suite's configuration (the registry
   value "ServerPath" and "BrantorS.ini"): the database file, the work
   folders, the update share and the mail attachment limit. */
struct ServerConfig {
  std::string InstallPath;   // ending in "/"
  std::string DatabaseType;  // [DBE Setting] MainDBType, upper case
  /* [DBE Setting] MainDBName: for SQLITE the file, a relative name taken
     from InstallPath; for POSTGRESQL the server's connection string. */
  std::string DatabaseFile;
  std::vector<std::string> WorkFolders;  // each ending in "/"
  /* The folder the masters of the work libraries are published in, one zip
     each, ending in "/": [Update] SharePath, taken from InstallPath when
     relative, else InstallPath + "Update/"; "" without InstallPath. */
  std::string UpdateShare;
  /* The most bytes of outputs a run's mail carries as attachments:
     [Mail] MaxAttachmentMB (MiB, a whole number from 0; 0: never
     attached), kDefaultMailAttachmentLimit when unset or not such a number.
     A run whose outputs are larger is mailed a link to them. */
  int64_t MailAttachmentLimit = kDefaultMailAttachmentLimit;
  /* Empty when the configuration can be used; otherwise why not (a missing
     registry key, no database, a database type other than SQLITE and
     POSTGRESQL). */
  std::string Error;
};

/* Reads the configuration now (the registry file and the settings file as
   they are at this moment). Never raises; problems go to Error. */
ServerConfig LoadServerConfig();

/* Opens the configured database (which must exist) and checks its schema
   version (CheckSchemaVersion). Raises platform::Exception with the
   configuration's Error, or DbError. Gives the connection KeepServerDatabase
   kept on this thread instead when it is of the configured file, and the
   file is still the one it opened. */
Database OpenServerDatabase();

/* Keeps a connection OpenServerDatabase gave for this thread's next
   OpenServerDatabase (one at a time; the one kept before is closed): the
   server objects of the desktop's own process come and go with its windows,
   and a new SQLite connection reads the whole schema again. A connection in
   a transaction, or on PostgreSQL, is closed instead. */
void KeepServerDatabase(Database&& db);

}  // namespace suitedb
