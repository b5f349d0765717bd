#include "suite/server/identity/SignedInUser.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "suite/db/Audit.h"
#include "suite/db/Seed.h"

namespace identity {

namespace {

std::string RandomId() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

std::vector<std::string> SplitRoles(const std::string& text) {
  std::vector<std::string> roles;
  size_t from = 0;
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    std::string role = text.substr(from, comma - from);
    role.erase(0, role.find_first_not_of(' '));
    role.erase(role.find_last_not_of(' ') + 1);
    if (!role.empty()) roles.push_back(role);
    from = comma + 1;
  }
  return roles;
}

thread_local std::shared_ptr<const SignedInUser> tCaller;

std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<const SignedInUser>& ProcessCaller() {
  static std::shared_ptr<const SignedInUser> caller;
  return caller;
}

}  // namespace

const char* EAccessDenied::ClassName() const noexcept { return "EAccessDenied"; }

bool SignedInUser::HasRole(std::string_view role) const {
  return std::find(Roles.begin(), Roles.end(), role) != Roles.end();
}

std::shared_ptr<SignedInUser> MakeSession(suitedb::Database& db, const std::string& userId,
                                          const std::string& companyId, const std::string& dbName,
                                          const std::string& address, int64_t now) {
  suitedb::EnsureUserTables(db);
  auto made = std::make_shared<SignedInUser>();
  {
    suitedb::Statement& user =
        db.Reuse("SELECT user_id, name, roles FROM app_user WHERE user_id = ?1");
    user.Bind(1, userId);
    if (!user.Step()) return nullptr;
    made->UserId = user.ColumnText(0);
    made->UserName = user.ColumnText(1);
    made->Roles = SplitRoles(user.ColumnText(2));
    user.Reset();
  }
  {
    suitedb::Statement& company = db.Reuse(
        "SELECT company_id, db_name FROM company WHERE company_id = ?1 COLLATE NOCASE AND "
        "db_name = ?2 COLLATE NOCASE");
    company.BindAll({companyId, dbName});
    if (!company.Step()) return nullptr;
    made->CompanyId = company.ColumnText(0);
    made->DbName = company.ColumnText(1);
    company.Reset();
  }
  made->Address = address;
  made->SignedInAt = now;
  return made;
}

SessionTable::SessionTable(int64_t idleSeconds) : idleSeconds_(idleSeconds) {
  if (sodium_init() < 0) throw EIdentityError("the random source cannot start");
}

SignInAnswer SessionTable::SignIn(Users& users, suitedb::Database& db, SignInRequest request,
                                  int64_t now) {
  SignInAnswer answer;
  answer.Result = users.Authenticate(request.UserId, request.Password, request.Address, now);
  Wipe(request.Password);
  answer.Message = answer.Result.Message();
  if (answer.Result.Outcome != SignInOutcome::Success) return answer;

  std::shared_ptr<SignedInUser> made = MakeSession(db, answer.Result.UserId, request.CompanyId,
                                                   request.DbName, request.Address, now);
  if (!made) {
    // The right password, but a company or database the user cannot open:
    // told as a wrong password is, so that the answer does not confirm it.
    suitedb::RecordAudit(db, {now, answer.Result.UserId, request.Address, "sign-in", "refused",
                              "no such company or database: " + request.CompanyId.substr(0, 64) +
                                  " " + request.DbName.substr(0, 64)});
    answer.Result.Outcome = SignInOutcome::Refused;
    answer.Message = answer.Result.Message();
    return answer;
  }
  made->Id = RandomId();
  const std::lock_guard lock(lock_);
  Sweep(now);
  sessions_[made->Id] = Entry{made, now};
  answer.Made = std::move(made);
  return answer;
}

void SessionTable::Sweep(int64_t now) {
  // At most once a minute: a table of many sign-ins is not walked per call.
  if (now - lastSweep_ < 60) return;
  lastSweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.LastUsedAt >= idleSeconds_)
      it = sessions_.erase(it);
    else
      ++it;
  }
}

std::shared_ptr<const SignedInUser> SessionTable::Find(const std::string& id, int64_t now) {
  const std::lock_guard lock(lock_);
  Sweep(now);
  auto found = sessions_.find(id);
  if (found == sessions_.end()) return nullptr;
  if (now - found->second.LastUsedAt >= idleSeconds_) {
    sessions_.erase(found);
    return nullptr;
  }
  found->second.LastUsedAt = std::max(found->second.LastUsedAt, now);
  return found->second.Held;
}

bool SessionTable::SignOut(const std::string& id) {
  const std::lock_guard lock(lock_);
  return sessions_.erase(id) > 0;
}

size_t SessionTable::Count() {
  const std::lock_guard lock(lock_);
  return sessions_.size();
}

std::shared_ptr<const SignedInUser> CurrentCaller() {
  if (tCaller) return tCaller;
  const std::lock_guard lock(ProcessLock());
  return ProcessCaller();
}

void SetProcessCaller(std::shared_ptr<const SignedInUser> caller) {
  const std::lock_guard lock(ProcessLock());
  ProcessCaller() = std::move(caller);
}

CallerScope::CallerScope(std::shared_ptr<const SignedInUser> caller)
    : previous_(std::move(tCaller)) {
  tCaller = std::move(caller);
}

CallerScope::~CallerScope() { tCaller = std::move(previous_); }

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace identity
