#include "suite/desktop/PilgarWorkCenter/UserSession.h"

#include <utility>

#include "platform/core/Exception.h"
#include "platform/remote/RemoteSession.h"
#include "platform/remote/SocketConnection.h"
#include "suite/db/ServerConfig.h"
#include "suite/server/identity/SignedInUser.h"

namespace pilgarwc {

namespace {

// The sign-ins made in this process, for the server objects made here.
identity::SessionTable& ProcessSessions() {
  static identity::SessionTable table;
  return table;
}

// Where a sign-in in process comes from, for the audit log.
constexpr char kLocalAddress[] = "local:desktop";

}  // namespace

UserSession::UserSession() : UserSession(Seams{}) {}

UserSession::UserSession(Seams seams) : seams_(std::move(seams)) {
  if (!seams_.OpenDatabase) seams_.OpenDatabase = [] { return suitedb::OpenServerDatabase(); };
  if (!seams_.Clock) seams_.Clock = identity::NowSeconds;
}

UserSession::~UserSession() {
  try {
    SignOut();
  } catch (const std::exception&) {
    // Going away: the server ends an idle sign-in by itself.
  }
}

std::string UserSession::SignIn(const std::string& user, std::string& password,
                                const std::string& company, const std::string& database) {
  ServerAddress server;
  try {
    server = ConfiguredServer();
  } catch (...) {
    identity::Wipe(password);
    throw;
  }
  if (server.InProcess()) return SignInHere(user, password, company, database);
  return SignInAt(server, user, password, company, database);
}

std::string UserSession::SignInHere(const std::string& user, std::string& password,
                                    const std::string& company, const std::string& database) {
  identity::SignInRequest request{user, password, company, database, kLocalAddress};
  identity::Wipe(password);
  identity::SignInAnswer answer;
  try {
    suitedb::Database db = seams_.OpenDatabase();
    identity::Users users(db, seams_.Cost);
    // A copy goes in (and is wiped there); this one is wiped below.
    answer = ProcessSessions().SignIn(users, db, request, seams_.Clock());
  } catch (...) {
    identity::Wipe(request.Password);
    throw;
  }
  identity::Wipe(request.Password);
  if (!answer.Made) return answer.Message;

  SignOut();
  identity::SetProcessCaller(answer.Made);
  const identity::SignedInUser& made = *answer.Made;
  id_ = made.Id;
  userId_ = made.UserId;
  userName_ = made.UserName;
  companyId_ = made.CompanyId;
  dbName_ = made.DbName;
  remote_ = false;
  server_ = ServerAddress{"127.0.0.1", 0};
  return {};
}

std::string UserSession::SignInAt(const ServerAddress& server, const std::string& user,
                                  std::string& password, const std::string& company,
                                  const std::string& database) {
  platform::remote::SessionInfo made;
  // The sign-in's connection, and every later one of this process, speak
  // TLS as the configuration asks.
  platform::remote::SetProcessTls({server.Tls, server.TlsTrust});
  try {
    // A copy goes in (and is wiped there); this one is wiped below.
    made = platform::remote::SignIn(server.Address, server.Port, user, password, company, database);
  } catch (const platform::EOleException& refused) {
    identity::Wipe(password);
    return refused.Message();
  } catch (...) {
    identity::Wipe(password);
    throw;
  }
  identity::Wipe(password);

  SignOut();
  platform::remote::SetProcessSession(made.Id);
  id_ = made.Id;
  userId_ = made.UserId;
  userName_ = made.UserName;
  companyId_ = made.CompanyId;
  dbName_ = made.DbName;
  remote_ = true;
  server_ = server;
  return {};
}

void UserSession::SignOut() {
  if (id_.empty()) return;
  const std::string id = std::exchange(id_, {});
  userId_.clear();
  userName_.clear();
  companyId_.clear();
  dbName_.clear();
  if (!remote_) {
    identity::SetProcessCaller(nullptr);
    ProcessSessions().SignOut(id);
    return;
  }
  platform::remote::SetProcessSession("");
  platform::remote::SignOut(server_.Address, server_.Port, id);
}

}  // namespace pilgarwc
