#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace suiteadmin {

/* The rows one table of a move gave. */
struct MovedTable {
  std::string Name;
  int64_t Rows = 0;
};

/* Copies a SQLite database of the suite into an empty PostgreSQL database:
   the schema made first (without reference data), then every row of every
   table of the schema the source holds (the columns both have; a column
   the source lacks gets its default), and the prepared report tables (names
   of letters and digits only) with their columns, made as their values
   ask (BIGINT, DOUBLE PRECISION, TEXT or BYTEA). Rows go in batches of
   prepared inserts, parents before the tables that refer to them and each
   table in the order its rows went in, with their exact values: blobs as
   bytes, numbers as numbers. Each column that numbers itself continues past
   the highest value moved. It is one transaction of the target: any
   failure leaves it as it was. A text that is not UTF-8 (or holds a NUL),
   which PostgreSQL cannot keep, refuses the move naming the table, the
   column and the row's key. Tables of neither kind are left out and named
   in Skipped. Raises DbError (or platform::Exception for a source or target
   of the wrong engine). */
std::vector<MovedTable> MoveDatabase(suitedb::Database& source, suitedb::Database& target,
                                     std::vector<std::string>* skipped = nullptr);

/* True when the bytes are well-formed UTF-8 without a NUL. */
bool IsStorableText(std::string_view text);

}  // namespace suiteadmin
