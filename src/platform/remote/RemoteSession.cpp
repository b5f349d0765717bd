/*
 * Keeps the process's sign-in id behind a mutex and signs in and out over short-lived connections.
 * SignIn and SignOut each open their own connection, addressed to kSessionClass. They call the
 * server's session methods on it, then Finish it.
 */
#include "platform/remote/RemoteSession.h"

#include <mutex>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/core/Variant.h"
#include "platform/remote/SocketConnection.h"

namespace platform::remote {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::string& Held() {
  static std::string id;
  return id;
}

// Overwrites a password's bytes before its memory goes back.
void Wipe(std::string& text) {
  // Writing through volatile keeps the zeroing from being dropped as stores to memory that is
  // about to be freed.
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

// Empty items are skipped, so "a,,b," gives a and b.
std::vector<std::string> SplitRoles(const std::string& text) {
  std::vector<std::string> roles;
  size_t from = 0;
  while (from < text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    if (comma > from) roles.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return roles;
}

// A connection for the server's sign-in calls, attached to no sign-in.
std::unique_ptr<TSocketConnection> SignInConnection(const std::string& address, int port,
                                                    std::chrono::milliseconds timeout) {
  auto connection = std::make_unique<TSocketConnection>();
  connection->SetAddress(address);
  connection->SetPort(port);
  // Connect does not attach the process sign-in to a connection for this class.
  connection->SetServerName(kSessionClass);
  connection->SetCallTimeout(timeout);
  return connection;
}

}  // namespace

void SetProcessSession(const std::string& id) {
  const std::lock_guard lock(Lock());
  Held() = id;
}

std::string ProcessSession() {
  const std::lock_guard lock(Lock());
  return Held();
}

SessionInfo SignIn(const std::string& address, int port, const std::string& user,
                   std::string password, const std::string& company, const std::string& database,
                   std::chrono::milliseconds timeout) {
  std::vector<Variant> args = {Variant(user), Variant(password), Variant(company),
                               Variant(database)};
  // The password now lives only in args[1], which is emptied on both the success and the exception
  // path.
  Wipe(password);
  Variant row;
  try {
    auto connection = SignInConnection(address, port, timeout);
    row = CallMethod(connection->AppServer(), "SignIn", args);
    connection->Finish();
  } catch (...) {
    args[1] = Variant();
    throw;
  }
  args[1] = Variant();
  // At least six elements are needed: bounds 0 to 5 give 5 - 0 = 5, which passes.
  if (!row.IsArray() || row.HighBound() - row.LowBound() < 5)
    throw EOleError("The server answered the sign-in with something other than a sign-in");
  // Fields are read relative to the low bound, so a row with any lower bound parses.
  const int low = row.LowBound();
  SessionInfo info;
  info.Id = VarToStr(row[low]);
  info.UserId = VarToStr(row[low + 1]);
  info.UserName = VarToStr(row[low + 2]);
  info.CompanyId = VarToStr(row[low + 3]);
  info.DbName = VarToStr(row[low + 4]);
  info.Roles = SplitRoles(VarToStr(row[low + 5]));
  return info;
}

void SignOut(const std::string& address, int port, const std::string& id,
             std::chrono::milliseconds timeout) {
  try {
    auto connection = SignInConnection(address, port, timeout);
    Variant server = connection->AppServer();
    // Attach binds this connection to the id first, so SignOut ends that sign-in.
    CallMethod(server, "Attach", {Variant(id)});
    CallMethod(server, "SignOut");
    connection->Finish();
  } catch (const std::exception&) {
    // The server is gone or the sign-in ended: nothing is left to end.
  }
}

}  // namespace platform::remote
