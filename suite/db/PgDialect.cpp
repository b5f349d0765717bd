/*
 * Rewrites SQLite-style SQL into PostgreSQL text and answers a few questions about statements, all
 * on one tokenizer. Tokens cuts the text into pieces that, joined in order, give back the whole
 * text. Translate copies those pieces to its output and swaps only the ones a rewrite touches.
 * Lexemes, FirstStatementLength, HoldsNoStatement and ReadsOnly read the same tokens and skip
 * blanks and comments.
 */
#include "suite/db/PgDialect.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace suitedb::pg {

namespace {

// Name is a double-quoted name; Other covers numbers and any single character no other kind
// claims.
enum class Kind { Blank, Comment, String, Name, Word, Parameter, Other };

struct Token {
  Kind What;
  std::string_view Text;
};

bool WordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool WordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The length of the tag "$...$" that opens a dollar-quoted string at i, or 0.
size_t DollarTag(std::string_view sql, size_t i) {
  size_t j = i + 1;
  while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
  // A tag is either "$$" or has a body that starts like a word: "$ab$" gives 4, while "$1$" gives
  // 0, so a digit cannot open a tag.
  if (j < sql.size() && sql[j] == '$' && (j == i + 1 || WordStart(sql[i + 1]))) return j - i + 1;
  return 0;
}

// Cuts the text into tokens; an unclosed string, name or comment runs to the
// end (the server then reports the text as it is).
std::vector<Token> Tokens(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const size_t start = i;
    const char c = sql[i];
    Kind kind = Kind::Other;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      kind = Kind::Blank;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      kind = Kind::Comment;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
      kind = Kind::Comment;
    } else if (c == '\'' || c == '"') {
      // A doubled quote stays inside.
      ++i;
      while (i < sql.size()) {
        if (sql[i] == c) {
          if (i + 1 < sql.size() && sql[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = c == '\'' ? Kind::String : Kind::Name;
    } else if (c == '$' && DollarTag(sql, i) > 0) {
      // A dollar-quoted string: $$...$$ or $tag$...$tag$.
      const size_t tag = DollarTag(sql, i);
      // The closing tag must match the opening one exactly, so "$a$ x $b$ y $a$" is one string of
      // the whole length.
      const size_t end = sql.find(sql.substr(i, tag), i + tag);
      i = end == std::string_view::npos ? sql.size() : end + tag;
      kind = Kind::String;
    } else if (WordStart(c)) {
      while (i < sql.size() && WordPart(sql[i])) ++i;
      kind = Kind::Word;
    } else if (c == '?') {
      ++i;
      while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      kind = Kind::Parameter;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // A number with its letters (1e5, 0x1F) is one token, never a word.
      while (i < sql.size() && (WordPart(sql[i]) || sql[i] == '.')) ++i;
      kind = Kind::Other;
    } else {
      ++i;
    }
    // Every branch moves i forward by at least one and the pieces touch, so the tokens always
    // cover the text without gaps; Translate depends on this to copy unchanged text exactly.
    tokens.push_back({kind, sql.substr(start, i - start)});
  }
  return tokens;
}

bool Is(const Token& token, std::string_view word) {
  // The word must be given in upper case; only the token is folded, so "select" matches "SELECT".
  // A quoted name or a string never matches.
  if (token.What != Kind::Word || token.Text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(token.Text[i])) != word[i]) return false;
  return true;
}

bool Significant(const Token& token) {
  return token.What != Kind::Blank && token.What != Kind::Comment;
}

// The significant token before position i, or nullptr.
const Token* Previous(const std::vector<Token>& tokens, size_t i) {
  // Tokens at i and after are not looked at.
  while (i-- > 0)
    if (Significant(tokens[i])) return &tokens[i];
  return nullptr;
}

// The next significant token after position i, or tokens.size().
size_t Next(const std::vector<Token>& tokens, size_t i) {
  for (++i; i < tokens.size(); ++i)
    if (Significant(tokens[i])) return i;
  return tokens.size();
}

std::string Translate(std::string_view sql, bool script) {
  const std::vector<Token> tokens = Tokens(sql);
  std::string out;
  out.reserve(sql.size() + 32);
  int highest = 0;        // the highest parameter number so far
  int depth = 0;          // of parentheses
  bool ignoring = false;  // an INSERT OR IGNORE waits for its ON CONFLICT
  bool statementStart = true;
  bool definition = script;  // column types are rewritten
  const auto endIgnoring = [&] {
    if (!ignoring) return;
    // Before the blanks that close the statement, not after them.
    size_t keep = out.size();
    while (keep > 0 && std::isspace(static_cast<unsigned char>(out[keep - 1]))) --keep;
    out.insert(keep, " ON CONFLICT DO NOTHING");
    ignoring = false;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (!Significant(token)) {
      out += token.Text;
      continue;
    }
    if (statementStart) {
      statementStart = false;
      depth = 0;
      // Column types are also rewritten in a single CREATE or ALTER statement, not only in a
      // script.
      definition = script || Is(token, "CREATE") || Is(token, "ALTER");
      if (Is(token, "PRAGMA")) {
        // Engine settings of SQLite: nothing to do here.
        while (i < tokens.size() && tokens[i].Text != ";") ++i;
        statementStart = true;
        continue;
      }
    }
    if (token.What == Kind::Parameter) {
      int number = highest + 1;
      // "? ?5 ?" becomes "$1 $5 $6": a bare "?" always follows the highest number seen so far.
      if (token.Text.size() > 1) number = std::stoi(std::string(token.Text.substr(1)));
      highest = std::max(highest, number);
      out += '$';
      out += std::to_string(number);
      continue;
    }
    if (token.Text == "(") ++depth;
    if (token.Text == ")") --depth;
    if (token.Text == ";") {
      endIgnoring();
      out += ';';
      statementStart = true;
      continue;
    }
    if (Is(token, "INSERT")) {
      const size_t orAt = Next(tokens, i);
      const size_t ignoreAt = orAt < tokens.size() ? Next(tokens, orAt) : tokens.size();
      // Only "OR" and "IGNORE" with blanks or comments between them are dropped; output continues
      // with the token after IGNORE.
      if (ignoreAt < tokens.size() && Is(tokens[orAt], "OR") && Is(tokens[ignoreAt], "IGNORE")) {
        out += token.Text;
        i = ignoreAt;
        ignoring = true;
        continue;
      }
    }
    // ON CONFLICT must come before a top-level RETURNING; a RETURNING inside parentheses is left
    // alone.
    if (ignoring && depth == 0 && Is(token, "RETURNING")) endIgnoring();
    if (Is(token, "BINARY")) {
      const Token* before = Previous(tokens, i);
      if (before && Is(*before, "COLLATE")) {
        out += "\"C\"";
        continue;
      }
    }
    if (definition) {
      if (Is(token, "INTEGER")) {
        const size_t primary = Next(tokens, i);
        const size_t key = primary < tokens.size() ? Next(tokens, primary) : tokens.size();
        // Only the type word is replaced; the PRIMARY KEY that follows is still copied as it is.
        if (key < tokens.size() && Is(tokens[primary], "PRIMARY") && Is(tokens[key], "KEY")) {
          out += "BIGINT GENERATED BY DEFAULT AS IDENTITY";
        } else {
          out += "BIGINT";
        }
        continue;
      }
      if (Is(token, "REAL")) {
        out += "DOUBLE PRECISION";
        continue;
      }
      if (Is(token, "BLOB")) {
        out += "BYTEA";
        continue;
      }
    }
    out += token.Text;
  }
  // A last statement without ";" still gets its ON CONFLICT DO NOTHING here.
  if (ignoring) {
    endIgnoring();
  }
  return out;
}

}  // namespace

std::string TranslateStatement(std::string_view sql) { return Translate(sql, false); }

std::string TranslateScript(std::string_view sql) { return Translate(sql, true); }

std::vector<Lexeme> Lexemes(std::string_view sql) {
  std::vector<Lexeme> out;
  for (const Token& token : Tokens(sql)) {
    if (!Significant(token)) continue;
    // The piece just before a "(" is marked Called, whatever its kind; the "(" itself is then
    // added as a Symbol.
    if (!out.empty() && token.Text == "(") out.back().Called = true;
    Lexeme::Kind kind = Lexeme::Symbol;
    switch (token.What) {
      case Kind::Word:
        kind = Lexeme::Word;
        break;
      case Kind::Name:
        kind = Lexeme::QuotedName;
        break;
      case Kind::String:
        kind = Lexeme::String;
        break;
      case Kind::Parameter:
        kind = Lexeme::Parameter;
        break;
      // Numbers and single characters both become Symbol.
      default:
        break;
    }
    out.push_back({kind, std::string(token.Text), false});
  }
  return out;
}

size_t FirstStatementLength(std::string_view sql) {
  size_t length = 0;
  bool seen = false;  // a token of the statement itself
  for (const Token& token : Tokens(sql)) {
    length += token.Text.size();
    // Leading ";" do not end the statement: for ";SELECT 1; SELECT 2" the length runs through
    // "SELECT 1;" (10), and for "SELECT 1; SELECT 2" it is 9.
    if (token.Text == ";" && seen) return length;
    if (Significant(token) && token.Text != ";") seen = true;
  }
  // A text with no closing ";" after a statement counts as one statement.
  return sql.size();
}

bool HoldsNoStatement(std::string_view sql) {
  for (const Token& token : Tokens(sql))
    if (Significant(token) && token.Text != ";") return false;
  return true;
}

bool ReadsOnly(std::string_view sql) {
  const std::vector<Token> tokens = Tokens(sql);
  size_t first = 0;
  while (first < tokens.size() && !Significant(tokens[first])) ++first;
  // A text with only blanks and comments counts as read-only.
  if (first == tokens.size()) return true;
  const Token& word = tokens[first];
  if (Is(word, "SELECT") || Is(word, "VALUES") || Is(word, "SHOW") || Is(word, "EXPLAIN") ||
      Is(word, "TABLE"))
    return true;
  if (!Is(word, "WITH")) return false;
  // A writing word anywhere in a WITH, including in later statements, makes the whole text a
  // write; the same words inside strings or quoted names do not count.
  return std::none_of(tokens.begin(), tokens.end(), [](const Token& t) {
    return Is(t, "INSERT") || Is(t, "UPDATE") || Is(t, "DELETE") || Is(t, "MERGE");
  });
}

}  // namespace suitedb::pg
