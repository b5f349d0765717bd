#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "suite/db/Database.h"
#include "suite/desktop/PilgarWorkCenter/ServerLink.h"
#include "suite/server/identity/Users.h"

namespace identity {
struct SignedInUser;
}

namespace pilgarwc {

/* The user this process is signed in as, at the application server the
   client configuration names (ConfiguredServer), chosen as ServerLink
   chooses:
   - "127.0.0.1": in this process. The server's database is opened here, the
     password checked by identity::Users (with its waiting and lock-out) in
     the process's sign-in table, and the sign-in becomes the caller of
     every server object this process makes (identity::SetProcessCaller).
   - any other address: at the socket server (platform::remote::SignIn); the
     sign-in is then the one every socket connection of the process attaches
     to (platform::remote::SetProcessSession).
   It keeps the sign-in's id and names, never the password. The sign-in it
   holds is the process's: one object a process. */
class UserSession {
 public:
  /* What a sign-in in process works with; tests put in their own. */
  struct Seams {
    /* The server's database; empty: suitedb::OpenServerDatabase. */
    std::function<suitedb::Database()> OpenDatabase;
    identity::HashCost Cost = identity::kDefaultCost;
    /* Seconds since 1970 UTC; empty: identity::NowSeconds. */
    std::function<int64_t()> Clock;
  };

  UserSession();
  explicit UserSession(Seams seams);
  /* Signs out. */
  ~UserSession();
  UserSession(const UserSession&) = delete;
  UserSession& operator=(const UserSession&) = delete;

  /* Signs the user in to that company and database; Password is wiped
     either way. Returns "" when signed in (a sign-in held before is ended
     then), else the server's text for the user (GB), the same whether the
     user or the password was wrong; a sign-in held before stays. Raises
     EOleError when the configuration names no server or the server cannot
     be reached, the database's error when it cannot be opened. */
  std::string SignIn(const std::string& user, std::string& password, const std::string& company,
                     const std::string& database);
  /* Ends the sign-in at the server (quietly when the server is gone) and
     takes it from the process; nothing when none is held. */
  void SignOut();

  bool SignedIn() const { return !id_.empty(); }
  /* True when the sign-in is the socket server's. */
  bool Remote() const { return remote_; }
  const std::string& Id() const { return id_; }
  /* The names as the server stores them (their own case); the user's name
     UTF-8. */
  const std::string& UserId() const { return userId_; }
  const std::string& UserName() const { return userName_; }
  const std::string& CompanyId() const { return companyId_; }
  const std::string& DbName() const { return dbName_; }

 private:
  std::string SignInHere(const std::string& user, std::string& password, const std::string& company,
                         const std::string& database);
  std::string SignInAt(const ServerAddress& server, const std::string& user, std::string& password,
                       const std::string& company, const std::string& database);

  Seams seams_;
  std::string id_, userId_, userName_, companyId_, dbName_;
  bool remote_ = false;
  ServerAddress server_;  // where the held sign-in was made
};

}  // namespace pilgarwc
