#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exception.h"
#include "suite/db/Database.h"
#include "suite/server/identity/Users.h"

namespace identity {

/* Who is asking: a signed-in user of one company and database.

   A sign-in is made by SessionTable::SignIn and named by a
   random id of 64 hex digits; the server keeps it, the client keeps only
   the id. Every server object acts for the caller of the call it runs
   (CurrentCaller): the socket server sets the sign-in of the connection
   around each call; a program that makes the server objects in its own
   process sets its sign-in for the whole process
   (SetProcessCaller). */
struct SignedInUser {
  std::string Id;
  std::string UserId;              // as stored, its own case
  std::string UserName;            // UTF-8
  std::string CompanyId;           // as stored
  std::string DbName;              // as stored
  std::vector<std::string> Roles;  // "admin", "design"
  std::string Address;             // where the sign-in came from
  int64_t SignedInAt = 0;

  bool HasRole(std::string_view role) const;
};

/* The role that sees every user's jobs and runs through vkadmin. */
inline constexpr char kAdminRole[] = "admin";
/* The role that may change a program's company layout. */
inline constexpr char kDesignRole[] = "design";

/* The class name the sign-in's own calls go to on a socket connection:
   SignIn, Attach, SignOut and Who (see SocketServer). */
inline constexpr char kSessionClass[] = "VkSession";

/* A call the caller may not make: before a sign-in, after the sign-in
   ended, naming another user, company or database, or beyond the caller's
   rights. The message says what was refused, never a password. An error
   of the call itself: it passes the call boundary of a server object with
   its own class (as EUnknownName does), so that the client hears
   EAccessDenied, not the member's failure. */
class EAccessDenied : public platform::EOleError {
 public:
  using platform::EOleError::EOleError;
  const char* ClassName() const noexcept override;
};

struct SignInRequest {
  std::string UserId;
  std::string Password;  // wiped by SignIn
  std::string CompanyId;
  std::string DbName;
  std::string Address;
};

struct SignInAnswer {
  SignInResult Result;                       // the outcome of the password check
  std::shared_ptr<const SignedInUser> Made;  // set on success
  /* The text for the user (GB): the password check's, or one text for a
     company or database that the user may not open. */
  std::string Message;
};

/* The sign-ins of one server process. Thread-safe. A sign-in ends at sign
   out or after IdleSeconds without a call (Find), whichever comes first. */
class SessionTable {
 public:
  static constexpr int64_t kDefaultIdleSeconds = 30 * 60;
  explicit SessionTable(int64_t idleSeconds = kDefaultIdleSeconds);

  /* Checks the password (Users::Authenticate, with its throttling and
     audit), then that the company exists with that database; on success
     makes a sign-in. The password is wiped either way. A company or
     database that does not match gets the same answer as a wrong password,
     so that nothing tells which part was wrong. */
  SignInAnswer SignIn(Users& users, suitedb::Database& db, SignInRequest request, int64_t now);

  /* The live sign-in of that id, its idle time restarted; nullptr for an
     id that names none, or one that ended (signed out, idle too long). */
  std::shared_ptr<const SignedInUser> Find(const std::string& id, int64_t now);
  /* Ends the sign-in; false when it was not live. */
  bool SignOut(const std::string& id);
  size_t Count();
  int64_t IdleSeconds() const { return idleSeconds_; }

 private:
  struct Entry {
    std::shared_ptr<const SignedInUser> Held;
    int64_t LastUsedAt = 0;
  };
  void Sweep(int64_t now);

  int64_t idleSeconds_;
  std::mutex lock_;
  std::map<std::string, Entry> sessions_;
  int64_t lastSweep_ = 0;
};

/* Reads a sign-in's company and its database, and the user's roles, into a
   sign-in for that user; nullopt-like empty pointer when the company does
   not exist or keeps another database. For the programs that make their
   server objects in process and for tests. */
std::shared_ptr<SignedInUser> MakeSession(suitedb::Database& db, const std::string& userId,
                                          const std::string& companyId, const std::string& dbName,
                                          const std::string& address, int64_t now);

/* The caller of the server call running on this thread: the one a
   CallerScope set, else the process's, else nullptr. */
std::shared_ptr<const SignedInUser> CurrentCaller();

/* Sets the process's caller (a program that makes its server objects in
   process, after its sign-in); nullptr clears it. */
void SetProcessCaller(std::shared_ptr<const SignedInUser> caller);

/* Makes the caller the current one of this thread for its lifetime. */
class CallerScope {
 public:
  explicit CallerScope(std::shared_ptr<const SignedInUser> caller);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  std::shared_ptr<const SignedInUser> previous_;
};

/* Seconds since 1970 UTC. */
int64_t NowSeconds();

}  // namespace identity
