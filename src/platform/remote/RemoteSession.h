#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform::remote {

/* A sign-in at the application server, as the server answered
   the sign-in. The client keeps the id, never the password. */
struct SessionInfo {
  std::string Id;  // 64 hex digits
  std::string UserId;
  std::string UserName;  // UTF-8
  std::string CompanyId;
  std::string DbName;
  std::vector<std::string> Roles;
};

/* The class name the server's own sign-in calls go to (not a server
   object): SignIn(user, password, company, database), Attach(sign-in id),
   SignOut() and Who(), each answering [id, user, name, company, database,
   roles] (SignOut: ""). */
inline constexpr char kSessionClass[] = "VkSession";

/* The sign-in every socket connection of this process attaches to when it
   connects (and connects again after the server closed it for being idle),
   before its first call; empty (the default): none, and a server that
   wants a sign-in refuses the calls. */
void SetProcessSession(const std::string& id);
std::string ProcessSession();

/* Signs in at the socket server at address:port over a connection of its
   own and returns the sign-in; the password is wiped. That connection is
   closed, at the server too, when it returns. Raises EOleException
   with the server's answer (a GB text that does not tell whether the user
   exists) when the server refuses, EOleError when it cannot be reached. */
SessionInfo SignIn(const std::string& address, int port, const std::string& user,
                   std::string password, const std::string& company, const std::string& database,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

/* Ends the sign-in at the server; quiet when the server is gone or the
   sign-in ended already. */
void SignOut(const std::string& address, int port, const std::string& id,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace platform::remote
