-- The runs of the stored jobs and the notices of their ends. Made with the
-- schema, and by the programs that use them in a database made before them
-- (every statement may run again).

-- One run of a job: the only run of a job that runs once, each run of a
-- series. A runner holds a run it works on by a claim (token) with a lease
-- it renews; a run is due once per instant of its job.
CREATE TABLE IF NOT EXISTS job_run (
  job_id      TEXT NOT NULL,
  run_no      INTEGER NOT NULL,
  due_at      INTEGER NOT NULL,           -- the instant it is due, seconds since 1970 UTC
  due_local   TEXT NOT NULL,              -- that instant in the server's wall-clock time
  run_date    TEXT NOT NULL DEFAULT '',   -- yyyymmdd the values are for (a series' run)
  status      TEXT NOT NULL,              -- W waiting, R running, D done, F failed, C cancelled
  token       TEXT NOT NULL DEFAULT '',   -- the claim that holds it
  lease_until INTEGER NOT NULL DEFAULT 0, -- milliseconds since 1970 UTC
  attempts    INTEGER NOT NULL DEFAULT 0,
  started_at  TEXT NOT NULL DEFAULT '',
  ended_at    TEXT NOT NULL DEFAULT '',
  message     TEXT NOT NULL DEFAULT '',
  outputs     TEXT NOT NULL DEFAULT '',   -- the output files, one a line
  PRIMARY KEY (job_id, run_no),
  UNIQUE (job_id, due_at)
);
CREATE INDEX IF NOT EXISTS job_run_by_status ON job_run (status, due_at);

-- A notice to send for a run's end: one per run, recipient and channel,
-- written with the run's end and sent after it. A sender holds one by a
-- claim with a lease, as runs are held, and marks it as being sent (the
-- attempt counted, the moment it began) before it hands it on, so that a
-- notice whose sender died is known as such. It is the run's delivery
-- ledger too: waiting (P, no error), failed and to be tried again (P with
-- last_error), sent (S), given up (F); a given-up or failed notice may be
-- set back to waiting by hand (vkadmin resend, the report server's
-- ResendFailed), never a sent one.
CREATE TABLE IF NOT EXISTS notice_outbox (
  job_id      TEXT NOT NULL,
  run_no      INTEGER NOT NULL,
  recipient   TEXT NOT NULL,              -- user or portal user code
  channel     TEXT NOT NULL,              -- M message, S short message, E mail
  address     TEXT NOT NULL DEFAULT '',   -- mobile number or mail address
  status      TEXT NOT NULL DEFAULT 'P',  -- P pending, S sent, F failed for good
  attempts    INTEGER NOT NULL DEFAULT 0,
  next_try    INTEGER NOT NULL DEFAULT 0, -- seconds since 1970 UTC
  token       TEXT NOT NULL DEFAULT '',
  lease_until INTEGER NOT NULL DEFAULT 0, -- milliseconds since 1970 UTC
  last_error  TEXT NOT NULL DEFAULT '',
  sent_at     TEXT NOT NULL DEFAULT '',
  sending_at  TEXT NOT NULL DEFAULT '',   -- when the attempt under way began ('' when none is)
  tried_at    TEXT NOT NULL DEFAULT '',   -- when the last attempt began ('' before the first)
  PRIMARY KEY (job_id, run_no, recipient, channel)
);
CREATE INDEX IF NOT EXISTS notice_outbox_by_status ON notice_outbox (status, next_try);

-- The messages a user reads in the desktop host: one per run and user.
CREATE TABLE IF NOT EXISTS user_message (
  seq        INTEGER PRIMARY KEY,
  user_id    TEXT NOT NULL COLLATE NOCASE,
  created_at TEXT NOT NULL,
  title      TEXT NOT NULL,
  body       TEXT NOT NULL DEFAULT '',
  job_id     TEXT NOT NULL DEFAULT '',
  run_no     INTEGER NOT NULL DEFAULT 0,
  link       TEXT NOT NULL DEFAULT '',    -- an output of the run
  read_flag  TEXT NOT NULL DEFAULT 'N',
  UNIQUE (job_id, run_no, user_id)
);
CREATE INDEX IF NOT EXISTS user_message_by_user ON user_message (user_id, read_flag);

-- The runners that run the jobs: each writes the moment it was last seen
-- working, so that the desktop host can tell a user whose jobs wait that no
-- runner runs.
CREATE TABLE IF NOT EXISTS runner_beat (
  runner  TEXT PRIMARY KEY,               -- name:process
  beat_at INTEGER NOT NULL                -- seconds since 1970 UTC
);

-- The interface code page ("936", "950" or "437") a user's desktop runs
-- with, as the desktop host records it at each login: the runner makes the
-- user's runs in that language.
CREATE TABLE IF NOT EXISTS user_code_page (
  user_id   TEXT PRIMARY KEY COLLATE NOCASE,
  code_page TEXT NOT NULL
);

-- A copy of a run's output file, so that any machine sharing the database
-- can open it: the file in parts of at most 1 MiB (part 0 first; an empty
-- file is one empty part), so that neither writing nor reading it holds the
-- whole file in memory. name is the file's name without its folder.
CREATE TABLE IF NOT EXISTS run_output (
  job_id  TEXT NOT NULL,
  run_no  INTEGER NOT NULL,
  name    TEXT NOT NULL,
  part    INTEGER NOT NULL,
  bytes   BLOB NOT NULL,
  PRIMARY KEY (job_id, run_no, name, part)
);
