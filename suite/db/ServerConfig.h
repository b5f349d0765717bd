#pragma once

#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace suitedb {

/* What the server side needs from the suite's configuration (the registry
   value "ServerPath" and "BrantorS.ini"): the database file, the work
   folders and the update share. */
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
   configuration's Error, or DbError. */
Database OpenServerDatabase();

}  // namespace suitedb
