#pragma once

#include <cstdint>
#include <string>

#include "suite/db/Database.h"

namespace suitedb {

/* The copies of the runs' output files in the database (table run_output),
   so that a user opens a run's report on any machine that shares the
   database, not only on the one that ran it. A file is kept in parts of at
   most kRunOutputPartBytes (an empty file as one empty part): neither
   storing nor reading one ever holds the whole file in memory. */
inline constexpr int64_t kRunOutputPartBytes = 1 << 20;

/* The path, below the web-report site's address, that serves a run's
   output from its copy here to a signed address (the run's mail links to
   it): keys UserID (the job's user), ReportID (its program), MainTable (the
   job), SendKey (the run number) and ExtName (the output's file name). */
inline constexpr char kRunOutputWebPath[] = "/Server/RunOutput.aspx";

/* How much of an output the database keeps: no parts when it has no copy. */
struct RunOutputSize {
  int64_t Parts = 0;
  int64_t Bytes = 0;
};

/* Keeps the file at path as the output name (a file name without folder)
   of the run, replacing a copy kept before, in one transaction: a file that
   cannot be read (or a database that cannot take it) raises and leaves what
   was kept before as it was. */
void StoreRunOutput(Database& db, const std::string& jobId, int64_t runNo, const std::string& name,
                    const std::string& path);

/* The number of parts kept of the output and their total size. */
RunOutputSize RunOutputParts(Database& db, const std::string& jobId, int64_t runNo,
                             const std::string& name);

/* The bytes of one part (0 first). Raises platform::Exception for a part
   that is not kept. */
std::string ReadRunOutputPart(Database& db, const std::string& jobId, int64_t runNo,
                              const std::string& name, int64_t part);

/* Whether Name is the file name, without its folder, of one of a run's
   output files as job_run.outputs keeps them (one a line): never a name
   with a folder, "." or "..". */
bool IsOutputOfRun(const std::string& name, const std::string& lines);

}  // namespace suitedb
