#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/db/Database.h"

namespace suitedb {

/* The schema and the reference data (settings, messages, programs, users,
   rights, report blocks, ...), as SQL texts. */
std::string_view SchemaSql();
std::string_view ReferenceDataSql();
/* The tables of the jobs' runs, their notices and the users' messages
   (statements that may run again on a database that has them). */
std::string_view RunTablesSql();
/* The sign-in's tables beside the user master: the audit log and the failed
   sign-ins of unknown ids (statements that may run again). */
std::string_view UserTablesSql();

/* Makes the run tables in a database made before them, and adds the
   columns added to them since (with their defaults, the rows kept);
   nothing when they are there as they are now. */
void EnsureRunTables(Database& db);

/* The same for the users: the sign-in columns of app_user (password hash,
   enabled, failures, lock-out, last sign-in) and the tables of
   UserTablesSql, in a database made before them. */
void EnsureUserTables(Database& db);

/* How much business data the generator makes. Factor 1 gives 300 suppliers,
   200 items and about 8000 receipts with 44000 lines over 2024 and 2025;
   every count scales with Factor (with small minimums). The same Seed and
   Factor always give the same data. */
/* About how many receipt lines factor 1 makes (for asking for a number of
   lines: Factor = lines / kReceiptLinesPerFactor). */
inline constexpr double kReceiptLinesPerFactor = 44000;

struct SeedOptions {
  uint64_t Seed = 82;
  double Factor = 1.0;
};

struct SeedCounts {
  int Plants = 0;
  int Currencies = 0;
  int Suppliers = 0;
  int Items = 0;
  int Receipts = 0;
  int ReceiptLines = 0;
};

/* The version of the schema these programs read and write. A SQLite file
   keeps it as its user_version; a PostgreSQL database in the one-row table
   schema_info(version), which CreateSchema makes there. */
inline constexpr int kSchemaVersion = 1;

/* The database's schema version: a database without one (a SQLite file
   made before the version was kept, user_version 0, or a PostgreSQL
   database without schema_info) counts as version 1. */
int SchemaVersion(Database& db);

/* Raises DbError "the database's schema is version X; this program reads
   version 1" when the database's schema is of another version. The
   programs call it where they open the configured database at start. */
void CheckSchemaVersion(Database& db);

/* Creates the tables and reference data in an empty database, in one
   transaction. Raises DbError when the database already holds tables. */
void CreateSchema(Database& db);

/* The tables of the schema without any row (no reference data), with the
   schema's version, in the transaction of the caller: the target of a
   copy of a whole database. Raises DbError when the database already holds
   tables. */
void CreateEmptySchema(Database& db);

/* The tables a client's own query (SimpleSQL) may read: the integration
   settings and the master data the lookups show anyway. Not the schema,
   users, rights, jobs or schemes. On PostgreSQL the role "vk_lookup" (made
   by CreateSchema, NOLOGIN, granted to the user that makes the schema) may
   read these and nothing else of the suite's. */
inline constexpr const char* kClientReadableTables[] = {"VRKINTMA", "plant", "currency", "supplier",
                                                        "item"};

/* What a new database needs of its engine before the suite's tables: on
   PostgreSQL the collation NOCASE (letter case ignored) and the aggregate
   group_concat, as SQLite has them. Nothing on SQLite. May run again. */
void PrepareEngine(Database& db);

/* Adds the generated plants, currencies, suppliers, items and receipts, in
   one transaction. Raises DbError when they clash with existing rows, and
   EConvertError for a factor that is not a positive number up to 1000. */
SeedCounts GenerateBusinessData(Database& db, const SeedOptions& options);

/* Creates a new database file with the schema, the reference data and the
   generated data. Raises DbError when the file already exists. Given a
   PostgreSQL connection string, fills that database, which must exist and
   hold no tables. */
SeedCounts CreateDatabase(const std::string& path, const SeedOptions& options);

}  // namespace suitedb
