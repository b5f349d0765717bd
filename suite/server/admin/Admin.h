#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace suiteadmin {

/* The administration commands of the suite's server (arguments without the
   program name):
     [--db FILE] jobs [--user U] [--program P]   list jobs, newest last
     [--db FILE] job ID                          one job's stored request, as
                                                 pretty-printed tagged JSON
     [--db FILE] init [--factor F] [--seed N]    create and seed the database
     [--db FILE] setting NAME [VALUE]            print an integration setting
                                                 (VRKINTMA) or set its value
     [--db FILE] runs [JOB]                      the runs of a job (or of all),
                                                 with their output files and
                                                 how many of their notices
                                                 were delivered
     [--db FILE] cancel JOB                      cancel a job: its waiting runs
                                                 and its series end
     [--db FILE] stop JOB                        stop a job's series after the
                                                 runs already made
     [--db FILE] pause JOB                       pause a periodic job's series:
                                                 its waiting run is held
     [--db FILE] resume JOB                      let a paused series go on
     [--db FILE] deliveries RUN                  the notices of a run: channel,
                                                 recipient, address, status
                                                 (waiting, sending, sent,
                                                 failed, given up), attempts,
                                                 last time, reason
     [--db FILE] resend RUN [--recipient R]      set the run's failed and
                                                 given-up notices (of R
                                                 alone) back to be sent, as
                                                 the same mail; sent ones
                                                 stay as they are
     [--db FILE] run                             run one due run here (the job
                                                 runner's work, in the
                                                 foreground)
     [--db FILE] user add ID NAME                a new user, enabled, with a
                                                 password
     [--db FILE] user passwd ID [--if-none]      the user's new password (with
                                                 --if-none only when the user
                                                 has none)
     [--db FILE] user disable ID | enable ID     whether the user may sign in;
                                                 enable also lifts a lock-out
     [--db FILE] user list                       the users: enabled, locked
                                                 out, failures in a row,
                                                 password set, last sign-in
     db create TARGET [--factor F] [--seed N]    fill an empty PostgreSQL
                                                 database as init fills a new
                                                 file
     [--db FILE] db move --to TARGET             copy the SQLite database into
                                                 an empty PostgreSQL database
     publish FILE                                write FILE (a work library)
                                                 into the update share as
                                                 lower-case(its name) + ".zip"
   RUN is JOB/RUNNO, or JOB for the job's last run.
   Without --db the database is the configured one (registry value
   ServerPath, BrantorS.ini). publish uses no database: the share is the
   configured one ([Update] SharePath of BrantorS.ini, by default the
   installation's "Update/" folder, made when missing); the zip holds one
   entry under the file's own name with the file's modification time, and
   the zip itself gets that time, so that the stamp the server announces
   for it is the stamp of a copy unpacked from it. It is written under a
   temporary name and renamed into place, and its name and stamp are
   printed. setting prints the value alone on its line, or sets it and
   prints NAME=VALUE; a name that is no setting fails (the message lists
   the settings there are). A password is never an argument: it is the
   environment variable VK_PASSWORD when set, else the first line of in (on
   a terminal asked for twice with echo off); it is not printed, and the
   user commands are recorded in the audit log as done by
   "local:<login name>". TARGET is a PostgreSQL connection string
   (postgresql://... or host=... dbname=...) of a database that exists and
   holds no table (refused otherwise); db create gives the demonstration
   users that have no password the password "demo", as the installation
   does; db move copies every row in one transaction (see MoveDatabase) and
   prints each table with its rows. Every command but init, db create and
   publish refuses a database of another schema version
   (suitedb::CheckSchemaVersion). Output is UTF-8. Returns the exit code: 0 done, 1
   failed (message on err), 2 bad arguments (usage on err). */
int RunAdmin(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);
/* The same reading passwords from the standard input. */
int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/* A UTF-8 text as it may reach a terminal: control characters (C0, DEL and
   C1) and bytes that are not UTF-8 written as escapes (\n, \t, \r, \xNN,
   \u0085), the backslash doubled, everything else as it is. */
std::string Printable(std::string_view text);

}  // namespace suiteadmin
