#include "suite/server/identity/test/ActAs.h"

#include <stdexcept>
#include <utility>

namespace identity::test {

namespace {

std::shared_ptr<const Session> Made(suitedb::Database& db, const std::string& user,
                                    const std::string& company, const std::string& database) {
  std::shared_ptr<Session> session =
      MakeSession(db, user, company, database, "local:test", NowSeconds());
  if (!session)
    throw std::runtime_error("no user " + user + " of company " + company + " with database " +
                             database + " to act for");
  session->Id = "test:" + session->UserId;
  return session;
}

}  // namespace

ActAs::ActAs(suitedb::Database& db, const std::string& user, const std::string& company,
             const std::string& database)
    : ActAs(Made(db, user, company, database)) {}

ActAs::ActAs(const std::string& databaseFile, const std::string& user, const std::string& company,
             const std::string& database)
    : ActAs([&] {
        suitedb::Database db = suitedb::Database::Open(databaseFile);
        return Made(db, user, company, database);
      }()) {}

ActAs::ActAs(std::shared_ptr<const Session> session)
    : session_(std::move(session)), previous_(CurrentCaller()) {
  SetProcessCaller(session_);
}

ActAs::~ActAs() { SetProcessCaller(std::move(previous_)); }

}  // namespace identity::test
