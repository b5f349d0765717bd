/*
 * Keeps the suite's users in table app_user and decides their sign-ins. Authenticate reads the row
 * for the typed id, or the counts in sign_in_unknown when no user has it. It refuses locked and
 * throttled ids before any hashing, checks the password against a libsodium Argon2id hash string,
 * and then either clears the failures or counts one more inside a transaction. The administrative
 * methods validate their input, hash where needed, write under a WriterTurn or Transaction, and
 * audit both successes and refusals. The constructor must start sodium before any hashing or
 * random bytes are used.
 */
#include "suite/server/identity/Users.h"

#include <sodium.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "suite/db/Audit.h"
#include "suite/db/Seed.h"

namespace identity {

namespace {

// An id as a sign-in may name it: anything else names no user, is refused
// at once and is not counted (what ids look like is no secret).
bool PlausibleId(std::string_view id) {
  // Allows up to 64 bytes and rejects only C0 control bytes and DEL, so every other byte passes,
  // non-ASCII included.
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// An id a new user may get: it names files and keys elsewhere in the suite.
bool ValidNewId(std::string_view id) {
  // Stricter than PlausibleId and limited to ASCII: "a b" fails on the space and "../x" fails on
  // the dots and the slash.
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

// Reports the first problem in the order empty, too long, control character, so a 200-byte name
// that holds a newline reports its length.
std::optional<std::string> NameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > 128) return "the name is longer than 128 bytes";
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "the name holds a control character";
  return std::nullopt;
}

// The wait after `failures` failures in a row (none before the fifth).
int64_t WaitAfter(int failures) {
  // Examples: 4 failures give 0; 5 give 5 << 0 = 5 s; 6 give 10 s; 9 give 80 s. The cap of 30
  // keeps the shift within int64_t however large the stored count is.
  if (failures < kFailuresBeforeWait) return 0;
  return kFirstWaitSeconds << std::min(failures - kFailuresBeforeWait, 30);
}

std::string HashAt(std::string_view password, HashCost cost) {
  char out[crypto_pwhash_STRBYTES];
  // crypto_pwhash_str writes a zero-terminated string into out, and the return below copies it up
  // to that zero.
  if (crypto_pwhash_str(out, password.data(), password.size(), cost.OpsLimit, cost.MemLimit) != 0)
    throw EIdentityError("the password could not be hashed (out of memory)");
  return out;
}

}  // namespace

const char* EIdentityError::ClassName() const noexcept { return "EIdentityError"; }

// sodium_memzero overwrites the bytes in a way the compiler may not drop; clearing the string
// alone would leave them in its buffer.
void Wipe(std::string& password) {
  sodium_memzero(password.data(), password.size());
  password.clear();
}

// Checks only the length, so any bytes pass, NUL included. The bound is inclusive: exactly
// kMaxPasswordBytes passes, one more is refused.
std::optional<std::string> PasswordProblem(std::string_view password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > kMaxPasswordBytes)
    return "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
  return std::nullopt;
}

std::string SignInResult::Message() const {
  // Refused serves unknown ids, wrong passwords, missing hashes and passwords of a bad length
  // alike, so its text cannot tell which happened.
  switch (Outcome) {
    case SignInOutcome::Success:
      return "登录成功";
    case SignInOutcome::Refused:
      return "用户或密码错误";
    case SignInOutcome::Disabled:
      return "此用户已停用，请联系系统管理员";
    case SignInOutcome::Throttled:
      return "登录失败次数过多，请稍后再试";
    case SignInOutcome::Locked:
      return "此用户已被锁定，请联系系统管理员";
  }
  // Reached only by a value outside the enumerators, which gets an empty text.
  return {};
}

// The counts of one id, a user's or an unknown one's.
struct Users::Attempts {
  // True only when app_user has the row; otherwise the counts come from sign_in_unknown and
  // StoredId and Hash stay empty.
  bool Known = false;
  // The id in the case the database stores it, which may differ from the typed one; a known user's
  // writes and audit entries use this spelling.
  std::string StoredId;
  std::string Hash;
  bool Enabled = true;
  int Failures = 0;
  int64_t LastFailureAt = 0;
  // Zero when not locked; otherwise the time of the failure that reached kFailuresToLock.
  int64_t LockedAt = 0;
};

Users::Users(suitedb::Database& db, HashCost cost) : db_(db), cost_(cost) {
  // sodium_init must succeed before any hashing or randombytes_buf call; it returns a negative
  // value only when it fails.
  if (sodium_init() < 0) throw EIdentityError("the hashing library cannot start");
  // Gives a database made earlier the tables and columns that the queries below read.
  suitedb::EnsureUserTables(db_);
}

std::string Users::Hash(std::string_view password) {
  // Counted before hashing, so an attempt that throws is counted as well.
  ++hashes_;
  return HashAt(password, cost_);
}

bool Users::Verify(const std::string& hash, std::string_view password) {
  ++hashes_;
  // The cost and salt are read from the hash string itself, so a hash made at a cost other than
  // cost_ still verifies.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& Users::StandInHash() {
  // One per cost and process: a random password nobody knows.
  static std::mutex mutex;
  // Shared by every Users object in the process and keyed by cost, so objects with the same cost
  // compute the random hash once; the mutex guards this map.
  static std::map<std::pair<uint64_t, size_t>, std::string> made;
  // The per-object copy lets later calls return without taking the lock.
  if (standIn_.empty()) {
    const std::lock_guard lock(mutex);
    std::string& hash = made[{cost_.OpsLimit, cost_.MemLimit}];
    if (hash.empty()) {
      unsigned char secret[32];
      randombytes_buf(secret, sizeof secret);
      // Hashed at cost_, so verifying against it takes the same work as verifying a real hash at
      // this cost. The secret is zeroed afterwards, so its password exists nowhere.
      hash = HashAt({reinterpret_cast<const char*>(secret), sizeof secret}, cost_);
      sodium_memzero(secret, sizeof secret);
    }
    standIn_ = hash;
  }
  return standIn_;
}

void Users::Audit(const std::string& userId, const std::string& address, const std::string& action,
                  const std::string& outcome, const std::string& detail, int64_t now) {
  suitedb::RecordAudit(db_, {now, userId, address, action, outcome, detail});
}

SignInResult Users::Authenticate(std::string_view userId, std::string_view password,
                                 const std::string& address, int64_t now) {
  // Made before anything is looked up, so that the first sign-in of the
  // process costs the same whoever it names.
  const std::string& standIn = StandInHash();
  // Cut to 128 bytes so that a huge id does not reach the audit log; an id that passes PlausibleId
  // is at most 64 bytes and is never cut.
  const std::string typed(userId.substr(0, 128));
  SignInResult result;
  // Refused with no query, no hash and no count, so the result keeps its default outcome, Refused.
  if (!PlausibleId(userId)) {
    Audit(typed, address, "sign-in", "failure", "no such user", now);
    return result;
  }

  Attempts a;
  {
    // Reuse returns a statement the database keeps, so it is reset below before anything else
    // binds it.
    suitedb::Statement& user = db_.Reuse(
        "SELECT user_id, password_hash, enabled, failures, last_failure_at, locked_at "
        "FROM app_user WHERE user_id = ?");
    user.Bind(1, typed);
    if (user.Step()) {
      a.Known = true;
      a.StoredId = user.ColumnText(0);
      a.Hash = user.ColumnText(1);
      // Every value but 'N' counts as enabled.
      a.Enabled = user.ColumnText(2) != "N";
      a.Failures = static_cast<int>(user.ColumnInt(3));
      a.LastFailureAt = user.ColumnInt(4);
      a.LockedAt = user.ColumnInt(5);
    }
    user.Reset();
  }
  // With no row in sign_in_unknown either, the counts stay zero.
  if (!a.Known) {
    suitedb::Statement& unknown = db_.Reuse(
        "SELECT failures, last_failure_at, locked_at FROM sign_in_unknown WHERE user_id = ?");
    unknown.Bind(1, typed);
    if (unknown.Step()) {
      a.Failures = static_cast<int>(unknown.ColumnInt(0));
      a.LastFailureAt = unknown.ColumnInt(1);
      a.LockedAt = unknown.ColumnInt(2);
    }
    unknown.Reset();
  }

  // A lock-out is checked first and ends the attempt without hashing, whatever the time or the
  // password.
  if (a.LockedAt != 0) {
    Audit(typed, address, "sign-in", "locked", "", now);
    result.Outcome = SignInOutcome::Locked;
    return result;
  }
  // Example: nine failures, the last at 179. The wait is 80 s, so an attempt at 200 is throttled
  // with RetryAt 259, and one at 259 goes on.
  if (const int64_t wait = WaitAfter(a.Failures); wait > 0 && now < a.LastFailureAt + wait) {
    Audit(typed, address, "sign-in", "throttled", std::to_string(a.Failures) + " failures", now);
    result.Outcome = SignInOutcome::Throttled;
    result.RetryAt = a.LastFailureAt + wait;
    return result;
  }

  std::string why;
  if (const auto problem = PasswordProblem(password)) {
    why = *problem;  // refused before any hashing
  } else {
    // A known user with an empty hash has no password; like an unknown id, it is verified against
    // the random hash.
    const bool hasHash = a.Known && !a.Hash.empty();
    // Verify runs before hasHash is tested, so one hash is always computed. hasHash then turns a
    // match against the random hash into a failure.
    const bool right = Verify(hasHash ? a.Hash : standIn, password) && hasHash;
    // Disabled is told only for the right password. A wrong password for a disabled user falls
    // through and is counted as an ordinary failure.
    if (right && !a.Enabled) {
      Audit(a.StoredId, address, "sign-in", "disabled", "", now);
      result.Outcome = SignInOutcome::Disabled;
      return result;
    }
    if (right) {
      std::string hash = a.Hash;
      std::string detail;
      // A hash made at a cost other than cost_ is redone at cost_ while the password is at hand,
      // which costs a second hash.
      if (crypto_pwhash_str_needs_rehash(hash.c_str(), cost_.OpsLimit, cost_.MemLimit) != 0) {
        hash = Hash(password);
        detail = "password hash renewed";
      }
      int changed;
      {
        suitedb::WriterTurn turn(db_);
        // The locked_at = 0 condition makes the success conditional: a lock written after the read
        // above leaves the row untouched and changed at 0.
        changed = db_.Execute(
            "UPDATE app_user SET failures = 0, last_failure_at = 0, last_sign_in_at = ?, "
            "last_sign_in_from = ?, password_hash = ? WHERE user_id = ? AND locked_at = 0",
            {now, address, hash, a.StoredId});
      }
      if (changed == 0) {  // locked out meanwhile
        Audit(a.StoredId, address, "sign-in", "locked", "", now);
        result.Outcome = SignInOutcome::Locked;
        return result;
      }
      Audit(a.StoredId, address, "sign-in", "success", detail, now);
      result.Outcome = SignInOutcome::Success;
      // The stored spelling of the id is returned, not the typed one.
      result.UserId = a.StoredId;
      return result;
    }
    // Only the audit detail tells these cases apart; the outcome stays Refused.
    why = !a.Known ? "no such user" : a.Hash.empty() ? "no password set" : "wrong password";
  }

  // A failure, counted for the id whether a user has it or not.
  {
    // The count and any lock-out are written in one transaction; for an unknown id the pruning of
    // the table is in it too.
    suitedb::Transaction transaction(db_);
    if (a.Known) {
      // The count is incremented from the stored value, not from a.Failures. The CASE reads the
      // value from before this update, so the failure that makes it ten sets locked_at.
      db_.Execute(
          "UPDATE app_user SET failures = failures + 1, last_failure_at = ?1, "
          "locked_at = CASE WHEN failures + 1 >= ?2 THEN ?1 ELSE locked_at END "
          "WHERE user_id = ?3",
          {now, int64_t{kFailuresToLock}, a.StoredId});
    } else {
      // An id's first failure inserts a row with count 1 and a later one increments it. The
      // numbered parameters reuse now as ?1 and the limit as ?2.
      db_.Execute(
          "INSERT INTO sign_in_unknown (user_id, failures, last_failure_at) VALUES (?3, 1, ?1) "
          "ON CONFLICT (user_id) DO UPDATE SET failures = sign_in_unknown.failures + 1, "
          "last_failure_at = ?1, locked_at = CASE WHEN sign_in_unknown.failures + 1 >= ?2 "
          "THEN ?1 ELSE sign_in_unknown.locked_at END",
          {now, int64_t{kFailuresToLock}, typed});
      // Keeps only the kUnknownIdsKept rows with the latest failures, so the table cannot keep
      // growing with ever new ids.
      db_.Execute(
          "DELETE FROM sign_in_unknown WHERE user_id NOT IN (SELECT user_id FROM sign_in_unknown "
          "ORDER BY last_failure_at DESC LIMIT ?)",
          {int64_t{kUnknownIdsKept}});
    }
    transaction.Commit();
  }
  // Uses the count read earlier plus this failure: nine earlier failures make this the tenth, and
  // the detail ends "; locked out".
  if (a.Failures + 1 >= kFailuresToLock) why += "; locked out";
  // A known user is audited under the stored id, an unknown one under the typed id.
  Audit(a.Known ? a.StoredId : typed, address, "sign-in", "failure", why, now);
  return result;
}

void Users::Add(const std::string& userId, const std::string& name, std::string_view password,
                const std::string& by, int64_t now) {
  std::optional<std::string> problem;
  // The checks stop at the first problem, in the order id form, id taken, name, password.
  if (!ValidNewId(userId))
    problem = "a user id is 1 to 64 letters, digits, '-' and '_'";
  else if (db_.QueryText("SELECT 1 FROM app_user WHERE user_id = ?", {userId}))
    problem = "the user " + userId + " exists already";
  else if (!(problem = NameProblem(name)))
    problem = PasswordProblem(password);
  // A refusal is audited before the throw, and no hash has been computed for it.
  if (problem) {
    Audit(userId, by, "user add", "refused", *problem, now);
    throw EIdentityError(*problem);
  }
  // Hashed before the transaction begins, so the slow work does not run while it is open.
  const std::string hash = Hash(password);
  {
    suitedb::Transaction transaction(db_);
    db_.Execute("INSERT INTO app_user (user_id, name, password_hash) VALUES (?, ?, ?)",
                {userId, name, hash});
    // The failures counted while the id named no user are not the user's.
    db_.Execute("DELETE FROM sign_in_unknown WHERE user_id = ?", {userId});
    transaction.Commit();
  }
  Audit(userId, by, "user add", "success", name, now);
}

bool Users::SetPassword(const std::string& userId, std::string_view password, const std::string& by,
                        int64_t now) {
  // The password is checked before the user exists. A bad password throws even for an unknown id,
  // while a good password for an unknown id returns false; neither path hashes.
  if (const auto problem = PasswordProblem(password)) {
    Audit(userId, by, "user passwd", "refused", *problem, now);
    throw EIdentityError(*problem);
  }
  if (!db_.QueryText("SELECT 1 FROM app_user WHERE user_id = ?", {userId})) {
    Audit(userId, by, "user passwd", "refused", "no such user", now);
    return false;
  }
  const std::string hash = Hash(password);
  {
    suitedb::WriterTurn turn(db_);
    // The failures and locked_at are left as they are, so a locked user stays locked.
    db_.Execute("UPDATE app_user SET password_hash = ? WHERE user_id = ?", {hash, userId});
  }
  Audit(userId, by, "user passwd", "success", "", now);
  return true;
}

// Runs one UPDATE whose only parameter is the id, and takes the changed row count as whether the
// user exists.
bool Users::Change(const std::string& userId, const char* sql, const std::string& action,
                   const std::string& by, int64_t now) {
  int changed;
  {
    suitedb::WriterTurn turn(db_);
    changed = db_.Execute(sql, {userId});
  }
  // Audited either way; a missing user is recorded as refused and is not thrown.
  Audit(userId, by, action, changed ? "success" : "refused", changed ? "" : "no such user", now);
  return changed != 0;
}

bool Users::Enable(const std::string& userId, const std::string& by, int64_t now) {
  return Change(userId,
                "UPDATE app_user SET enabled = 'Y', failures = 0, last_failure_at = 0, "
                "locked_at = 0 WHERE user_id = ?",
                "user enable", by, now);
}

bool Users::Disable(const std::string& userId, const std::string& by, int64_t now) {
  // Leaves the failures and any lock-out as they are.
  return Change(userId, "UPDATE app_user SET enabled = 'N' WHERE user_id = ?", "user disable", by,
                now);
}

bool Users::Unlock(const std::string& userId, const std::string& by, int64_t now) {
  return Change(userId,
                "UPDATE app_user SET failures = 0, last_failure_at = 0, locked_at = 0 "
                "WHERE user_id = ?",
                "user unlock", by, now);
}

bool Users::SetRoles(const std::string& userId, const std::string& roles, const std::string& by,
                     int64_t now) {
  // Kept in one order, without repeats, so that the list reads the same.
  bool admin = false, design = false;
  // Splits on commas. An empty item, as in ",admin" or "admin,,design", is an unknown role and
  // throws before any write; a trailing comma ends the loop without one.
  size_t from = 0;
  while (from < roles.size()) {
    size_t comma = roles.find(',', from);
    if (comma == std::string::npos) comma = roles.size();
    const std::string role = roles.substr(from, comma - from);
    if (role == "admin")
      admin = true;
    else if (role == "design")
      design = true;
    else
      throw EIdentityError("a role is admin or design, not '" + role.substr(0, 32) + "'");
    from = comma + 1;
  }
  // Example: "design,admin,design" becomes "admin,design", and an empty list gives "".
  const std::string kept = admin && design ? "admin,design"
                           : admin         ? "admin"
                           : design        ? "design"
                                           : "";
  int changed;
  {
    suitedb::WriterTurn turn(db_);
    // The numbered parameters bind userId to ?1 and kept to ?2.
    changed = db_.Execute("UPDATE app_user SET roles = ?2 WHERE user_id = ?1", {userId, kept});
  }
  Audit(userId, by, "user roles", changed ? "success" : "refused",
        changed ? "roles: " + (kept.empty() ? std::string("none") : kept) : "no such user", now);
  return changed != 0;
}

bool Users::HasPassword(const std::string& userId) {
  // The comparison yields "1" or "0"; a missing row yields no text, so an unknown user gives
  // false.
  return db_.QueryText("SELECT password_hash <> '' FROM app_user WHERE user_id = ?", {userId}) ==
         "1";
}

std::vector<UserInfo> Users::List() {
  suitedb::Statement rows = db_.Prepare(
      "SELECT user_id, name, enabled, password_hash <> '', failures, locked_at, "
      "last_sign_in_at, last_sign_in_from, roles FROM app_user ORDER BY user_id");
  std::vector<UserInfo> users;
  // Column 3 is the comparison password_hash <> '', read as a number; enabled is false only for
  // 'N'.
  while (rows.Step())
    users.push_back({rows.ColumnText(0), rows.ColumnText(1), rows.ColumnText(2) != "N",
                     rows.ColumnInt(3) != 0, static_cast<int>(rows.ColumnInt(4)), rows.ColumnInt(5),
                     rows.ColumnInt(6), rows.ColumnText(7), rows.ColumnText(8)});
  return users;
}

}  // namespace identity
