#pragma once

// A workbook read back for tests by an independent reader (Python's
// openpyxl, run as a child process).

#include <map>
#include <string>
#include <vector>

namespace pvqr82s::test {

struct TCell {
  char Type = 0;       // 'n' number, 'd' date, 's' text, 'b' truth value
  std::string Format;  // the number format
  bool Bold = false;
  std::string Text;  // the text, the date as yyyy-mm-dd, the number's exact text
  double Number = 0;
};

struct TSheet {
  std::string Name, Frozen, Filter;  // the top-left unfrozen cell; the auto-filter's range
  /* How it prints: "landscape" or "portrait" (or ""), the pages it is
     fitted to across and down ("" when not fitted; "0": as many as it
     takes) and the rows printed on every page (e.g. "$3:$3"). */
  std::string Orientation, FitWidth, FitHeight, TitleRows;
  std::map<std::string, double> Widths;      // by column letter
  std::map<int, std::map<int, TCell>> Rows;  // by row and column, from 1
  int LastRow() const { return Rows.empty() ? 0 : Rows.rbegin()->first; }
};

/* The workbook's sheets; raises std::runtime_error, saying why, when the
   reader is missing or cannot read it. */
std::vector<TSheet> ReadWorkbook(const std::string& path);

}  // namespace pvqr82s::test
