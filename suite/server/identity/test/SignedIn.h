#pragma once

#include <string>

#include "platform/remote/RemoteSession.h"

namespace identity::test {

/* For the tests that reach the server objects through vksocketd: signs the
   user in at the server on Port (loopback) and attaches every socket
   connection the process opens meanwhile to the sign-in, for its lifetime;
   signs out at the end and puts back the sign-in before it (so that a case
   may sign in another user inside a fixture signed in as one). Raises the sign-in's error when the
   server refuses. */
class SignedIn {
 public:
  explicit SignedIn(int port, const std::string& user = "DS", const std::string& password = "demo",
                    const std::string& company = "VRK", const std::string& database = "VRKDEMO");
  ~SignedIn();
  SignedIn(const SignedIn&) = delete;
  SignedIn& operator=(const SignedIn&) = delete;

  const platform::remote::SessionInfo& SignedInUser() const { return session_; }

  /* Gives the user a password in the database file, at the cheapest cost
     (a database the default installation did not make has none). */
  static void GivePassword(const std::string& databaseFile, const std::string& user,
                           const std::string& password = "demo");

 private:
  int port_;
  platform::remote::SessionInfo session_;
  std::string previous_;
};

}  // namespace identity::test
