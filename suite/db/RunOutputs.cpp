/*
 * Copies a run's output file into the run_output table as numbered parts, reads it back, and
 * checks a bare file name against a run's list of output paths. StoreRunOutput replaces every part
 * kept under one job, run number and name in a single transaction. A reader calls RunOutputParts
 * for the count, then ReadRunOutputPart for parts 0 to Parts - 1.
 */
#include "suite/db/RunOutputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

namespace suitedb {

void StoreRunOutput(Database& db, const std::string& jobId, int64_t runNo, const std::string& name,
                    const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Failing here comes before the transaction opens, so nothing kept before is touched.
  if (!file) throw platform::Exception("cannot open " + path + ": " + std::strerror(errno));
  std::vector<char> buffer(static_cast<size_t>(kRunOutputPartBytes));
  // Only the runner that holds the run writes its outputs: the other
  // writers of the database go on meanwhile.
  Transaction transaction(db, Transaction::Scope::OwnRows);
  // Every old part goes first, so a shorter new file leaves no parts of the longer copy behind.
  db.Execute("DELETE FROM run_output WHERE job_id = ? AND run_no = ? AND name = ?",
             {jobId, runNo, name});
  Statement insert = db.Prepare(
      "INSERT INTO run_output (job_id, run_no, name, part, bytes) VALUES (?, ?, ?, ?, ?)");
  for (int64_t part = 0;; ++part) {
    // Reads a whole part, short only at the end of the file.
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<size_t>(file.gcount());
    if (file.bad()) throw platform::Exception("cannot read " + path);
    // An empty file still stores part 0 with no bytes. A file of exactly one part reads 0 bytes on
    // the second pass and stops at 1 part, not 2.
    if (got == 0 && part > 0) break;
    insert.Reset();
    insert.BindAll({jobId, runNo, name, part, Blob{std::string_view(buffer.data(), got)}}).Run();
    // A short part ends the file: 2.5 MiB gives two full parts and a half part, 3 in all.
    if (got < buffer.size()) break;
  }
  transaction.Commit();
}

RunOutputSize RunOutputParts(Database& db, const std::string& jobId, int64_t runNo,
                             const std::string& name) {
  Statement sizes = db.Prepare(
      "SELECT count(*), coalesce(sum(length(bytes)), 0) FROM run_output WHERE job_id = ? AND "
      "run_no = ? AND name = ?");
  sizes.BindAll({jobId, runNo, name});
  if (!sizes.Step()) return {};
  return {sizes.ColumnInt(0), sizes.ColumnInt(1)};
}

std::string ReadRunOutputPart(Database& db, const std::string& jobId, int64_t runNo,
                              const std::string& name, int64_t part) {
  Statement bytes = db.Prepare(
      "SELECT bytes FROM run_output WHERE job_id = ? AND run_no = ? AND name = ? AND part = ?");
  bytes.BindAll({jobId, runNo, name, part});
  if (!bytes.Step())
    throw platform::Exception("no part " + std::to_string(part) + " of " + name + " of run " +
                              jobId + " #" + std::to_string(runNo));
  return bytes.ColumnText(0);
}

bool IsOutputOfRun(const std::string& name, const std::string& lines) {
  // The three-character view keeps the NUL, which a plain literal would stop at.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return false;
  for (size_t at = 0; at < lines.size();) {
    // A last line without a newline ends at the string's end.
    const size_t end = std::min(lines.find('\n', at), lines.size());
    if (platform::ExtractFileName(std::string_view(lines).substr(at, end - at)) == name)
      return true;
    at = end + 1;
  }
  return false;
}

}  // namespace suitedb
