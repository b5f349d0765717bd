#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exception.h"
#include "suite/db/Database.h"

namespace identity {

/* The users of the suite's database and how they sign in.

   A password is a byte string of 1 to 1024 bytes (any bytes: GB text as a
   client sends it); it is kept only as an Argon2id hash string (libsodium's
   crypto_pwhash_str, which holds its own salt and cost), never in clear, and
   appears in no message, log or audit entry.

   Failed sign-ins in a row are counted per user id. From the fifth on, the
   next attempt is taken only after a wait that doubles with each failure
   (5 s after the fifth, 10 s after the sixth, ... 80 s after the ninth);
   one before is refused as "throttled" without looking at the password.
   The tenth locks the user out ("locked") until an administrator unlocks or
   enables the user. A sign-in that succeeds clears the count.

   Nothing of a sign-in's answer tells whether the user exists: an unknown id
   gets the answer of a wrong password, after the same hashing work (a
   password checked against a hash of the same cost), and its failures are
   counted and waited for and locked out the same way (table
   sign_in_unknown). Only the right password of a disabled user is told
   "disabled".

   Every sign-in attempt and every change made here is recorded in the audit
   log (suitedb::RecordAudit). Times are seconds since 1970 UTC, given by the
   caller. Names are UTF-8, as stored. The object works on the connection it
   is given (one thread at a time, as the connection). */

/* The cost of one hash: Argon2id's passes and memory. */
struct HashCost {
  uint64_t OpsLimit = 0;
  size_t MemLimit = 0;
};
/* 3 passes over 64 MiB: about 0.1 s for one sign-in on the development
   machine (bench/IdentityBench.cpp measures it against 0.5 s). */
inline constexpr HashCost kDefaultCost{3, size_t{64} << 20};

inline constexpr size_t kMaxPasswordBytes = 1024;
inline constexpr int kFailuresBeforeWait = 5;
inline constexpr int kFailuresToLock = 10;
inline constexpr int64_t kFirstWaitSeconds = 5;
/* The ids without a user whose failures are kept (the oldest go first). */
inline constexpr int kUnknownIdsKept = 10000;

/* A password refused as such (empty, or longer than kMaxPasswordBytes), or
   a user id or name refused by Add; the message says why, never the
   password. */
class EIdentityError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  const char* ClassName() const noexcept override;
};

/* Overwrites a password held in memory (before its string is freed). */
void Wipe(std::string& password);

/* Why the password cannot be one, or nullopt when it can: looks at its
   length only, so a megabyte is refused at once. */
std::optional<std::string> PasswordProblem(std::string_view password);

enum class SignInOutcome {
  Success,
  Refused,    // unknown user, wrong password, no password set: one answer
  Disabled,   // the right password of a user who may not sign in
  Throttled,  // too soon after the fifth or a later failure: try at RetryAt
  Locked,     // ten failures in a row: an administrator must lift it
};

struct SignInResult {
  SignInOutcome Outcome = SignInOutcome::Refused;
  std::string UserId;   // Success: the id as stored (its own case)
  int64_t RetryAt = 0;  // Throttled: the first second another attempt is taken
  /* The text for the user (GB): one text for every refusal that must not
     tell whether the user exists. */
  std::string Message() const;
};

/* A user as the administrator sees it. */
struct UserInfo {
  std::string Id;
  std::string Name;
  bool Enabled = true;
  bool HasPassword = false;
  int Failures = 0;
  int64_t LockedAt = 0;  // 0: not locked out
  int64_t LastSignInAt = 0;
  std::string LastSignInFrom;
  std::string Roles;  // comma-separated
};

class Users {
 public:
  /* Works on db, giving a database made before the sign-in its columns and
     tables (suitedb::EnsureUserTables). Raises EIdentityError when the
     hashing library cannot start. */
  explicit Users(suitedb::Database& db, HashCost cost = kDefaultCost);

  /* Checks the password of the user id (as typed, any case) from the
     client's address at the moment now; see the rules above. */
  SignInResult Authenticate(std::string_view userId, std::string_view password,
                            const std::string& address, int64_t now);

  /* A new user, enabled, with the password. Raises EIdentityError for an id
     that is not 1 to 64 ASCII letters, digits, '-' and '_', or is taken
     already; a name that is empty, longer than 128 bytes or holds control
     characters; a refused password. `by` says who did it, for the audit log. */
  void Add(const std::string& userId, const std::string& name, std::string_view password,
           const std::string& by, int64_t now);
  /* Replaces the user's password (the lock-out stays as it is). False when
     there is no such user; raises EIdentityError for a refused password. */
  bool SetPassword(const std::string& userId, std::string_view password, const std::string& by,
                   int64_t now);
  /* Enable also lifts a lock-out and clears the failures; Unlock does only
     that. Each returns false when there is no such user. */
  bool Enable(const std::string& userId, const std::string& by, int64_t now);
  bool Disable(const std::string& userId, const std::string& by, int64_t now);
  bool Unlock(const std::string& userId, const std::string& by, int64_t now);
  /* Gives the user exactly these roles (comma-separated "admin" and
     "design", or empty for none). False when there is no such user; raises
     EIdentityError for a role that is not one of them. */
  bool SetRoles(const std::string& userId, const std::string& roles, const std::string& by,
                int64_t now);
  /* True when the user exists and has a password (the installation gives the
     demonstration users theirs only when they have none). */
  bool HasPassword(const std::string& userId);
  /* Every user, by id. */
  std::vector<UserInfo> List();

  /* How many hashes this object computed or checked (a sign-in that looks
     at the password: one). */
  uint64_t HashesComputed() const { return hashes_; }

 private:
  struct Attempts;
  std::string Hash(std::string_view password);
  bool Verify(const std::string& hash, std::string_view password);
  const std::string& StandInHash();
  void Audit(const std::string& userId, const std::string& address, const std::string& action,
             const std::string& outcome, const std::string& detail, int64_t now);
  bool Change(const std::string& userId, const char* sql, const std::string& action,
              const std::string& by, int64_t now);

  suitedb::Database& db_;
  HashCost cost_;
  uint64_t hashes_ = 0;
  std::string standIn_;  // a hash of a random password at cost_, for unknown users
};

}  // namespace identity
