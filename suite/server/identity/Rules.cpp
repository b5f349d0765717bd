#include "suite/server/identity/Rules.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "suite/db/Audit.h"

namespace identity {

namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}
std::function<void(const std::string&)>& LogTarget() {
  static std::function<void(const std::string&)> log;
  return log;
}

// Bytes of a client's text fit for one log line: controls and bytes beyond
// ASCII as \xNN, at most `most` of them.
std::string Printable(std::string_view text, size_t most = 64) {
  std::string out;
  for (const char c : text.substr(0, most)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '\\') {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  if (text.size() > most) out += "...";
  return out;
}

bool SameId(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void SetRefusalLog(std::function<void(const std::string&)> log) {
  const std::lock_guard lock(LogLock());
  LogTarget() = std::move(log);
}

void Refuse(const AuditLog& audit, const SignedInUser* caller, const std::string& address,
            std::string_view what, const std::string& message) {
  const std::string user = caller ? caller->UserId : std::string();
  const std::string from = !address.empty() ? address : caller ? caller->Address : std::string();
  try {
    if (suitedb::Database* db = audit.Database())
      suitedb::RecordAudit(*db, {NowSeconds(), user, from, "refused", "refused",
                                 std::string(what.substr(0, 128)) + ": " + message});
  } catch (const std::exception&) {
    // The refusal stands without its entry; the log line below has it.
  }
  const std::string line =
      "refused " + Printable(what) + " for " +
      (user.empty() ? std::string("a caller who has not signed in") : "user " + user) +
      (from.empty() ? std::string() : " from " + Printable(from)) + ": " + Printable(message, 512);
  {
    const std::lock_guard lock(LogLock());
    if (LogTarget())
      LogTarget()(line);
    else
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  throw EAccessDenied(message);
}

std::shared_ptr<const SignedInUser> RequireCaller(const AuditLog& audit, std::string_view what) {
  std::shared_ptr<const SignedInUser> caller = CurrentCaller();
  if (!caller) Refuse(audit, nullptr, "", what, "Sign in first: this call needs a signed-in user");
  return caller;
}

namespace {

// Refuses a call that names another user, company or database (kind, as
// the message says it) than the caller's own one.
void RequireOwn(const AuditLog& audit, const SignedInUser& caller, const char* kind,
                const std::string& own, const char* signedAs, std::string_view named,
                std::string_view what) {
  if (SameId(named, own)) return;
  Refuse(audit, &caller, "", what,
         std::string("The call names ") + kind + " '" + Printable(named) +
             "', but the caller is signed in " + signedAs + " '" + own + "'");
}

}  // namespace

void RequireOwnUser(const AuditLog& audit, const SignedInUser& caller, std::string_view named,
                    std::string_view what) {
  RequireOwn(audit, caller, "user", caller.UserId, "as", named, what);
}

void RequireOwnCompany(const AuditLog& audit, const SignedInUser& caller, std::string_view named,
                       std::string_view what) {
  RequireOwn(audit, caller, "company", caller.CompanyId, "to", named, what);
}

void RequireOwnDatabase(const AuditLog& audit, const SignedInUser& caller, std::string_view named,
                        std::string_view what) {
  RequireOwn(audit, caller, "database", caller.DbName, "to", named, what);
}

bool MayDesignCompanyLayout(const SignedInUser& caller) { return caller.HasRole(kDesignRole); }

bool MaySeePrices(suitedb::Database& db, std::string_view userId, std::string_view program) {
  const std::string rights =
      db.QueryText(
            "SELECT rights FROM user_right WHERE user_id = ?1 AND program_code IN (?2, '*') "
            "ORDER BY program_code = '*' LIMIT 1",
            {std::string(userId), std::string(program)})
          .value_or("NNNNNNNN");
  // As the window reads the rights text: a missing 8th flag is not "N".
  return rights.size() < 8 || rights[7] != 'N';
}

}  // namespace identity
