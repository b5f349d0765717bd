/*
 * Makes a test session for a user and sets it as the process's caller while an ActAs lives,
 * putting the earlier caller back when it is destroyed. Both constructors that take a user name go
 * through Made to the constructor that takes a sign-in.
 */
#include "suite/server/identity/test/ActAs.h"

#include <stdexcept>
#include <utility>

namespace identity::test {

namespace {

std::shared_ptr<const SignedInUser> Made(suitedb::Database& db, const std::string& user,
                                         const std::string& company, const std::string& database) {
  std::shared_ptr<SignedInUser> signIn =
      MakeSession(db, user, company, database, "local:test", NowSeconds());
  // MakeSession gives null when it finds no such user, company and database, and that becomes an
  // exception here.
  if (!signIn)
    throw std::runtime_error("no user " + user + " of company " + company + " with database " +
                             database + " to act for");
  // The session's Id is replaced by one built from the user id.
  signIn->Id = "test:" + signIn->UserId;
  return signIn;
}

}  // namespace

ActAs::ActAs(suitedb::Database& db, const std::string& user, const std::string& company,
             const std::string& database)
    : ActAs(Made(db, user, company, database)) {}

ActAs::ActAs(const std::string& databaseFile, const std::string& user, const std::string& company,
             const std::string& database)
    : ActAs([&] {
        // The connection belongs to the lambda and closes once Made returns, while the shared
        // pointer keeps the sign-in.
        suitedb::Database db = suitedb::Database::Open(databaseFile);
        return Made(db, user, company, database);
      }()) {}

ActAs::ActAs(std::shared_ptr<const SignedInUser> signIn)
    : session_(std::move(signIn)), previous_(CurrentCaller()) {
  SetProcessCaller(session_);
}

ActAs::~ActAs() { SetProcessCaller(std::move(previous_)); }

}  // namespace identity::test
