/*
 * Signs in to a local server for a test, makes that session the process's session, and on
 * destruction restores the earlier session and signs out. GivePassword sets a user's password
 * directly in a database file.
 */
#include "suite/server/identity/test/SignedIn.h"

#include "suite/db/Database.h"
#include "suite/server/identity/Users.h"

namespace identity::test {

SignedIn::SignedIn(int port, const std::string& user, const std::string& password,
                   const std::string& company, const std::string& database)
    : port_(port),
      session_(platform::remote::SignIn("127.0.0.1", port, user, password, company, database)),
      previous_(platform::remote::ProcessSession()) {
  platform::remote::SetProcessSession(session_.Id);
}

SignedIn::~SignedIn() {
  platform::remote::SetProcessSession(previous_);
  // The earlier session is restored first, then this session is ended on the server.
  platform::remote::SignOut("127.0.0.1", port_, session_.Id);
}

void SignedIn::GivePassword(const std::string& databaseFile, const std::string& user,
                            const std::string& password) {
  suitedb::Database db = suitedb::Database::Open(databaseFile);
  Users users(db, HashCost{1, 8192});
  users.SetPassword(user, password, "test", 1);
}

}  // namespace identity::test
