#pragma once

// The suite writes its SQL once, as SQLite reads it. PostgreSQL reads the
// same text after these rewrites, which keep the text's meaning:
//   - "?" and "?N" parameters become "$N" (a bare "?" takes the number after
//     the highest one so far, as SQLite numbers it);
//   - INSERT OR IGNORE becomes INSERT ... ON CONFLICT DO NOTHING;
//   - in a script, the column types INTEGER, REAL and BLOB become BIGINT,
//     DOUBLE PRECISION and BYTEA, an INTEGER PRIMARY KEY column numbers
//     itself, and PRAGMA statements are left out.
// COLLATE NOCASE stays: the database has a collation of that name that
// compares without regard to letter case; COLLATE BINARY (bytes) becomes
// COLLATE "C". Strings, quoted names and
// comments are copied as they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace suitedb::pg {

/* One statement (parameters allowed). */
std::string TranslateStatement(std::string_view sql);

/* A script of statements (schema text, no parameters). */
std::string TranslateScript(std::string_view sql);

/* The significant pieces of a text, in order (blanks and comments left
   out): words, names in double quotes, strings, parameters and single
   characters; Called when the next piece is "(". */
struct Lexeme {
  enum Kind { Word, QuotedName, String, Parameter, Symbol } What;
  std::string Text;
  bool Called = false;
};
std::vector<Lexeme> Lexemes(std::string_view sql);

/* The length of the text's first statement with its ";" (the whole text
   when it has one statement). */
size_t FirstStatementLength(std::string_view sql);

/* True when the text holds no statement: only blanks, comments and ";". */
bool HoldsNoStatement(std::string_view sql);

/* True when the statement starts with a word that only reads (SELECT,
   VALUES, SHOW, EXPLAIN, or WITH without a writing word). */
bool ReadsOnly(std::string_view sql);

}  // namespace suitedb::pg
