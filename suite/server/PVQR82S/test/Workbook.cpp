/*
 * Runs the configured Python reader on a workbook and turns its output into TSheet records. Each
 * output line is a tab-separated fact tagged S (a sheet), P (its print setup), W (a column width)
 * or C (a cell). P, W and C lines attach to the last sheet read; any other line, or one of them
 * before any sheet, raises. VK_PYTHON3 and VK_READ_XLSX come from the build's definitions.
 */
#include "suite/server/PVQR82S/test/Workbook.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace pvqr82s::test {

namespace {

// Each embedded quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

// An empty line gives one empty field, so f[0] exists for every line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::vector<TSheet> ReadWorkbook(const std::string& path) {
  const std::string python = VK_PYTHON3;
  if (python.empty())
    throw std::runtime_error(
        "no python3 that has openpyxl was found when the build was configured (install "
        "python3-openpyxl)");
  const std::string command =
      Quoted(python) + " " + Quoted(VK_READ_XLSX) + " " + Quoted(path) + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A reader killed by a signal or exiting non-zero raises with its whole output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the reader failed on " + path + ":\n" + output);
  std::vector<TSheet> sheets;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "S" && f.size() == 4) {
      // Order follows TSheet's members: name, frozen cell, filter, then empty print setup, widths
      // and rows.
      sheets.push_back({Unescaped(f[1]), f[2], f[3], "", "", "", "", {}, {}});
    } else if (f[0] == "P" && f.size() == 5 && !sheets.empty()) {
      TSheet& sheet = sheets.back();
      sheet.Orientation = f[1];
      sheet.FitWidth = f[2];
      sheet.FitHeight = f[3];
      sheet.TitleRows = f[4];
    } else if (f[0] == "W" && f.size() == 3 && !sheets.empty()) {
      sheets.back().Widths[f[1]] = std::strtod(f[2].c_str(), nullptr);
    } else if (f[0] == "C" && f.size() == 7 && !sheets.empty()) {
      TCell cell;
      // A cell's fields are row, column, type, format, bold flag and text.
      cell.Type = f[3][0];
      cell.Format = Unescaped(f[4]);
      cell.Bold = f[5] == "1";
      cell.Text = Unescaped(f[6]);
      if (cell.Type == 'n') cell.Number = std::strtod(cell.Text.c_str(), nullptr);
      // A later fact for the same row and column replaces the earlier cell.
      sheets.back().Rows[std::atoi(f[1].c_str())][std::atoi(f[2].c_str())] = cell;
    } else {
      throw std::runtime_error("the reader said what is not a workbook's fact: " + line);
    }
  }
  return sheets;
}

}  // namespace pvqr82s::test
