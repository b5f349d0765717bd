// One sign-in (identity::Users::Authenticate with the default hash cost:
// Argon2id, 3 passes over 64 MiB) of a user with the right password, a
// wrong one and an unknown id, on a database of the schema and its users,
// against a plain SELECT of the user's row on the same connection (the
// peer: what a sign-in costs without the hash). Medians of N attempts each.
// Goal: one sign-in well under 0.5 s; its ratio to 0.5 s is printed.
//
//   identity_bench [--attempts N]   (N default 15)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Seed.h"
#include "suite/server/identity/Users.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median time of attempt; prepare runs before each, untimed.
double MedianSeconds(
    int attempts, const std::function<void(int)>& attempt,
    const std::function<void()>& prepare = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < attempts; ++i) {
    prepare();
    const Clock::time_point start = Clock::now();
    attempt(i);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int attempts = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--attempts" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      attempts = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: identity_bench [--attempts N]\n");
      return 2;
    }
  }
  const platform::test::TTempFolder temp("vk-identity-bench");
  suitedb::Database db = suitedb::Database::Open(temp.Path() + "suite.db", true);
  suitedb::CreateSchema(db);
  identity::Users users(db);
  users.SetPassword("DS", "demo", "bench", 1);

  // Attempts a minute apart; the failures of DS are cleared before each
  // attempt (untimed), so that no attempt is waited for or locked out.
  int64_t now = 1000;
  const double select = MedianSeconds(attempts, [&](int) {
    db.QueryText("SELECT password_hash || failures || locked_at FROM app_user WHERE user_id = ?",
                 {std::string("DS")});
  });
  const struct {
    const char* What;
    const char* User;
    const char* Password;
    identity::SignInOutcome Expected;
  } kinds[] = {
      {"right password", "DS", "demo", identity::SignInOutcome::Success},
      {"wrong password", "DS", "wrong", identity::SignInOutcome::Refused},
      {"unknown user", "NOBODY", "demo", identity::SignInOutcome::Refused},
  };
  const double goal = 0.5;
  bool met = true;
  std::printf("identity_bench: Argon2id, opslimit %llu, memlimit %zu MiB; %d attempts each\n",
              static_cast<unsigned long long>(identity::kDefaultCost.OpsLimit),
              identity::kDefaultCost.MemLimit >> 20, attempts);
  std::printf("  plain SELECT of the user row:  median %.3f ms\n", select * 1e3);
  for (const auto& kind : kinds) {
    bool answered = true;
    const double seconds = MedianSeconds(
        attempts,
        [&](int i) {
          // Each unknown id once: its failures are counted as a user's.
          const std::string user = std::string(kind.User) == "DS" ? std::string(kind.User)
                                                                  : kind.User + std::to_string(i);
          answered =
              answered &&
              users.Authenticate(user, kind.Password, "127.0.0.1", now).Outcome == kind.Expected;
          now += 60;
        },
        [&] { users.Unlock("DS", "bench", now); });
    const bool ok = answered && seconds < goal;
    met = met && ok;
    std::printf("  sign-in, %-15s median %.3f s = %.0f x the SELECT; goal < %.1f s: %.2f of it%s\n",
                kind.What, seconds, seconds / select, goal, seconds / goal,
                answered ? (ok ? " (met)" : " (NOT met)") : " (wrong answer)");
  }
  std::printf("identity_bench: goal %s\n", met ? "met" : "NOT met");
  return met ? 0 : 1;
}
