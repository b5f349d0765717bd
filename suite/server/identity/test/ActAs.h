#pragma once

#include <memory>
#include <string>

#include "suite/db/Database.h"
#include "suite/server/identity/SignedInUser.h"

namespace identity::test {

/* For the tests that make server objects in their own process: acts for a
   signed-in user for its lifetime. A sign-in made by MakeSession for User of
   Company with its Database (the seed's VRK and VRKDEMO unless named) is
   set as the process's caller (SetProcessCaller); the caller before it is
   put back at the end, so that a case may act for another user inside a
   fixture that acts for one (made on a thread outside any CallerScope, as
   a test's own thread is). Lifetimes nest: one that takes another's place
   is made after the other has ended. Raises std::runtime_error when the user or the
   company with that database is not in the database. */
class ActAs {
 public:
  ActAs(suitedb::Database& db, const std::string& user, const std::string& company = "VRK",
        const std::string& database = "VRKDEMO");
  /* The same on the database file DatabaseFile (for instance
     TestInstallation::DatabaseFile()). */
  ActAs(const std::string& databaseFile, const std::string& user,
        const std::string& company = "VRK", const std::string& database = "VRKDEMO");
  /* Acts for a sign-in the test made itself (a user that has since been
     removed, for instance); nullptr acts for nobody: calls made meanwhile
     have no caller. */
  explicit ActAs(std::shared_ptr<const SignedInUser> signIn);
  ~ActAs();
  ActAs(const ActAs&) = delete;
  ActAs& operator=(const ActAs&) = delete;

  const std::shared_ptr<const SignedInUser>& Caller() const { return session_; }

 private:
  std::shared_ptr<const SignedInUser> session_;
  std::shared_ptr<const SignedInUser> previous_;
};

}  // namespace identity::test
