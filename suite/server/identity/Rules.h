#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "suite/db/Database.h"
#include "suite/server/identity/SignedInUser.h"

namespace identity {

/* What a caller may see and change, in one place. Every server object asks
   here before it reads or changes a user's data:

   - a call needs a caller (a signed-in user): RequireCaller;
   - a user id a call names (a job request's environment, GetUserJobs, a
     scheme's creator, ...) must be the caller's own, in any letter case:
     RequireOwnUser; so must the owner of a job, run or message it reaches;
   - a company or database a call names must be the sign-in's:
     RequireOwnCompany, RequireOwnDatabase;
   - the company layout of a program is changed only with the role
     "design": MayDesignCompanyLayout;
   - prices and amounts are shown only with the 8th flag of the rights on
     the program (user_right) of the user who stored the job, whatever the
     client asks: MaySeePrices;
   - administrators (role "admin") see every user's jobs and runs, through
     vkadmin on the server's machine, not through a client's call.

   A refusal raises EAccessDenied with a message naming what was refused,
   and leaves one entry in the audit log (action "refused", when a database
   is at hand) and one line in the refusal log (standard error unless
   SetRefusalLog chose another place). */

/* Where a refusal is recorded: a database at hand (nullptr: none), or a way
   to open one that is asked only when a call is refused, so that a call let
   through opens nothing. The opener returns nullptr when it cannot open. */
class AuditLog {
 public:
  AuditLog(suitedb::Database* db) : db_(db) {}  // NOLINT(google-explicit-constructor)
  explicit AuditLog(std::function<suitedb::Database*()> open) : open_(std::move(open)) {}

  suitedb::Database* Database() const { return open_ ? open_() : db_; }

 private:
  suitedb::Database* db_ = nullptr;
  std::function<suitedb::Database*()> open_;
};

std::shared_ptr<const SignedInUser> RequireCaller(const AuditLog& audit, std::string_view what);

void RequireOwnUser(const AuditLog& audit, const SignedInUser& caller, std::string_view named,
                    std::string_view what);
void RequireOwnCompany(const AuditLog& audit, const SignedInUser& caller, std::string_view named,
                       std::string_view what);
void RequireOwnDatabase(const AuditLog& audit, const SignedInUser& caller, std::string_view named,
                        std::string_view what);

bool MayDesignCompanyLayout(const SignedInUser& caller);
bool MaySeePrices(suitedb::Database& db, std::string_view userId, std::string_view program);

/* Raises EAccessDenied(message) after recording the refusal (see above);
   caller may be null (no sign-in). */
[[noreturn]] void Refuse(const AuditLog& audit, const SignedInUser* caller,
                         const std::string& address, std::string_view what,
                         const std::string& message);

/* Where refusal lines go (one line each, without a line end); an empty
   function restores standard error. */
void SetRefusalLog(std::function<void(const std::string&)> log);

}  // namespace identity
