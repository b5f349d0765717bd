-- The sign-in's own tables beside the user master. Made with the schema,
-- and by the sign-in (EnsureUserTables) in a database made before them
-- (every statement may run again).

-- What happened to users and their sign-ins: one row per sign-in attempt
-- (outcome success, failure, disabled, throttled or locked) and per
-- administrative change of a user. Never a password, in any form.
CREATE TABLE IF NOT EXISTS audit_log (
  seq     INTEGER PRIMARY KEY,
  at      INTEGER NOT NULL,                -- seconds since 1970 UTC
  user_id TEXT NOT NULL DEFAULT '',        -- the user concerned (as typed at a sign-in)
  address TEXT NOT NULL DEFAULT '',        -- where it came from: a client address, "local:<login>"
  action  TEXT NOT NULL,                   -- sign-in, user add, user passwd, ...
  outcome TEXT NOT NULL,
  detail  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS audit_log_by_user ON audit_log (user_id, at);

-- The failed sign-ins of user ids that name no user, counted as a user's
-- are, so that waiting and lock-out look the same for an id whether a user
-- has it or not. The oldest rows go beyond a bound (identity::Users).
CREATE TABLE IF NOT EXISTS sign_in_unknown (
  user_id         TEXT PRIMARY KEY COLLATE NOCASE,
  failures        INTEGER NOT NULL DEFAULT 0,
  last_failure_at INTEGER NOT NULL DEFAULT 0,
  locked_at       INTEGER NOT NULL DEFAULT 0
);

-- The server's secrets, by name (32 random bytes each, made by the first
-- process that needs one: identity::ServerSecret): "web-report" signs the
-- addresses of the web-report site, "portal" the company portal's tickets.
CREATE TABLE IF NOT EXISTS server_secret (
  name  TEXT PRIMARY KEY,
  value BLOB NOT NULL
);
