/*
 * Installs witness tables that record run endings and sent notices. SQLite takes the trigger
 * bodies inline. PostgreSQL needs a plpgsql function per trigger.
 */
#include "suite/db/test/RunWitness.h"

namespace suitedb::test {

void WitnessRunsAndNotices(Database& db) {
  // The dialect is picked by the connection's engine. Each trigger fires only on an update that
  // names status. It records only a change into D or F, or into S, so an update that leaves a
  // finished run finished adds nothing. An old status of NULL makes the NOT IN or <> test NULL, so
  // that change is not recorded. The PostgreSQL functions return NULL, which an AFTER row trigger
  // ignores.
  db.ExecScript(db.Kind() == Engine::SQLite ? R"(
      CREATE TABLE ended (job_id TEXT, run_no INTEGER);
      CREATE TRIGGER run_ended AFTER UPDATE OF status ON job_run
        WHEN new.status IN ('D', 'F') AND old.status NOT IN ('D', 'F')
        BEGIN INSERT INTO ended VALUES (new.job_id, new.run_no); END;
      CREATE TABLE sent (job_id TEXT, run_no INTEGER, recipient TEXT, channel TEXT);
      CREATE TRIGGER notice_sent AFTER UPDATE OF status ON notice_outbox
        WHEN new.status = 'S' AND old.status <> 'S'
        BEGIN INSERT INTO sent VALUES (new.job_id, new.run_no, new.recipient, new.channel); END;
    )"
                                            : R"(
      CREATE TABLE ended (job_id TEXT, run_no INTEGER);
      CREATE FUNCTION note_ended() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN INSERT INTO ended VALUES (new.job_id, new.run_no); RETURN NULL; END $$;
      CREATE TRIGGER run_ended AFTER UPDATE OF status ON job_run FOR EACH ROW
        WHEN (new.status IN ('D', 'F') AND old.status NOT IN ('D', 'F'))
        EXECUTE FUNCTION note_ended();
      CREATE TABLE sent (job_id TEXT, run_no INTEGER, recipient TEXT, channel TEXT);
      CREATE FUNCTION note_sent() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN INSERT INTO sent VALUES (new.job_id, new.run_no, new.recipient, new.channel);
        RETURN NULL; END $$;
      CREATE TRIGGER notice_sent AFTER UPDATE OF status ON notice_outbox FOR EACH ROW
        WHEN (new.status = 'S' AND old.status <> 'S') EXECUTE FUNCTION note_sent();
    )");
}

}  // namespace suitedb::test
