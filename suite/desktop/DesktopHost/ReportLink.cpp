/*
 * Wraps the report server's methods for the logged-in user: each request goes through call_ (a
 * ServerLink to the class named below, or a caller given for tests), and Call puts the current
 * user name in front of the arguments. Answers arrive as nested one-dimensional Variant arrays
 * that the helpers read position by position; short rows and non-array answers yield empty texts,
 * zeros or empty lists. Status letters map to words through two small tables. An output file is
 * used where it was recorded when present, otherwise fetched part by part into a per-user
 * temporary folder through a side file renamed into place at the end.
 */
#include "suite/desktop/DesktopHost/ReportLink.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/core/CodePage.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/desktop/PilgarWorkCenter/ServerLink.h"

namespace DesktopHost {

using platform::Variant;

namespace {

constexpr char kReportServerClass[] = "ReportCounterS.dmReportCounter";

struct Word {
  const char* Status;
  const char* Text;
};

// Narrow literals are GB bytes.
constexpr Word kRunWords[] = {
    {"W", "等待"}, {"R", "执行中"}, {"D", "完成"}, {"F", "失败"}, {"C", "取消"}, {"H", "暂停"},
};
// Job letters differ from run letters (F is finished for a job but failed for a run), hence a
// separate table.
constexpr Word kJobWords[] = {
    {"Q", "等待"}, {"L", "执行中"}, {"F", "完成"}, {"C", "取消"}, {"S", "停止"}, {"P", "暂停"},
};

template <size_t N>
std::string WordOf(const Word (&words)[N], const std::string& status) {
  // A letter missing from the table is returned as it came, so an unfamiliar server status still
  // shows something.
  for (const Word& w : words)
    if (status == w.Status) return w.Text;
  return status;
}

std::vector<Variant> Elements(const Variant& value) {
  // A null, scalar or multi-dimensional answer reads as no elements, so callers loop zero times
  // instead of failing.
  if (!value.IsArray() || value.DimCount() != 1) return {};
  return value.Array().Items();
}

// Element I of a row as text ("" when the row is shorter).
std::string Text(const std::vector<Variant>& row, size_t i) {
  return i < row.size() ? platform::VarToStr(row[i]) : std::string();
}

int Number(const std::vector<Variant>& row, size_t i) {
  // A missing or null element reads as 0.
  return i < row.size() && !row[i].IsNull() ? row[i].AsInteger() : 0;
}

TRunInfo ReadRun(const Variant& value) {
  const std::vector<Variant> row = Elements(value);
  // Row layout: run number, due time, status, start, end, message, then an optional output list at
  // 6 and counts [written, delivered, failed] at 7.
  TRunInfo run{
      Number(row, 0), Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4), Text(row, 5), {}};
  if (row.size() > 6)
    for (const Variant& file : Elements(row[6])) run.Outputs.push_back(platform::VarToStr(file));
  if (row.size() > 7) {
    const std::vector<Variant> counts = Elements(row[7]);
    run.Notices = Number(counts, 0);
    run.Delivered = Number(counts, 1);
    run.FailedNotices = Number(counts, 2);
  }
  return run;
}

}  // namespace

std::string RunStatusWord(const std::string& status) { return WordOf(kRunWords, status); }

std::string JobStatusWord(const std::string& status) { return WordOf(kJobWords, status); }

std::optional<std::string> OutputWithExtension(const TRunInfo& run, const std::string& extension) {
  for (const std::string& file : run.Outputs) {
    // Both sides are lower-cased, so "Report.PDF" matches ".pdf"; the ".htm" alias applies only
    // when the extension is passed exactly as ".html".
    const std::string ext = platform::LowerCase(platform::ExtractFileExt(file));
    if (ext == platform::LowerCase(extension) || (extension == ".html" && ext == ".htm"))
      return file;
  }
  return std::nullopt;
}

TReportLink::TReportLink(std::function<std::string()> user)
    : user_(std::move(user)), link_(std::make_unique<pilgarwc::ServerLink>(kReportServerClass)) {
  // The lambda holds this and reaches link_ through it; copying is deleted, so no copy can call
  // through another object's link.
  call_ = [this](const char* name, std::vector<Variant>& args) { return link_->Call(name, args); };
}

// link_ stays null here; every request goes to the given caller.
TReportLink::TReportLink(std::function<std::string()> user, Caller call)
    : user_(std::move(user)), call_(std::move(call)) {}

TReportLink::~TReportLink() = default;

Variant TReportLink::Call(const char* name, std::vector<Variant> args) {
  // user_ is asked at every request, so a change of login takes effect on the next call without
  // rebuilding the link.
  args.insert(args.begin(), Variant(user_()));
  return call_(name, args);
}

std::vector<TJobInfo> TReportLink::Jobs() {
  std::vector<TJobInfo> jobs;
  for (const Variant& value : Elements(Call("GetUserJobs", {}))) {
    const std::vector<Variant> row = Elements(value);
    // Job row layout: id, program code, program name, created, status, then the runs array at 5,
    // each read by ReadRun.
    TJobInfo job{Text(row, 0), Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4), {}};
    if (row.size() > 5)
      for (const Variant& run : Elements(row[5])) job.Runs.push_back(ReadRun(run));
    jobs.push_back(std::move(job));
  }
  return jobs;
}

std::vector<TMessageInfo> TReportLink::Messages() {
  std::vector<TMessageInfo> messages;
  for (const Variant& value : Elements(Call("GetUserMessages", {}))) {
    const std::vector<Variant> row = Elements(value);
    messages.push_back({Number(row, 0), Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4),
                        Number(row, 5), Text(row, 6), row.size() > 7 && row[7].AsBoolean()});
  }
  return messages;
}

int TReportLink::UnreadCount() { return Call("GetUnreadCount", {}).AsInteger(); }

int TReportLink::RunnerSilence() { return Call("GetRunnerSilence", {}).AsInteger(); }

std::string TReportLink::MarkRead(int seq) {
  return platform::VarToStr(Call("MarkMessageRead", {Variant(static_cast<int32_t>(seq))}));
}

std::string TReportLink::PauseSeries(const std::string& jobId) {
  return platform::VarToStr(Call("PauseSeries", {Variant(jobId)}));
}

std::string TReportLink::ResumeSeries(const std::string& jobId) {
  return platform::VarToStr(Call("ResumeSeries", {Variant(jobId)}));
}

std::string TReportLink::SetCodePage(const std::string& codePage) {
  return platform::VarToStr(Call("SetUserCodePage", {Variant(codePage)}));
}

int TReportLink::ResendFailed(const std::string& jobId, int runNo) {
  std::vector<Variant> args = {Variant(jobId), Variant(static_cast<int32_t>(runNo))};
  return call_("ResendFailed", args).AsInteger();
}

std::vector<std::string> TReportLink::Deliveries(const std::string& jobId, int runNo) {
  static const char* const kChannels[] = {"消息", "短信", "邮件"};
  static const char* const kStates[] = {"等待", "发送中", "已送达", "失败，将重试", "失败，已放弃"};
  std::vector<Variant> args = {Variant(jobId), Variant(static_cast<int32_t>(runNo))};
  std::vector<std::string> lines;
  for (const Variant& item : Elements(call_("GetRunDeliveries", args))) {
    const std::vector<Variant> d = Elements(item);
    // Items with fewer than seven fields are skipped rather than read short.
    if (d.size() < 7) continue;
    const std::string channel = platform::VarToStr(d[0]);
    const int state = d[3].AsInteger();
    // Channel letter E selects the third kChannels text, S the second, anything else the first.
    std::string line = channel == "E" ? kChannels[2] : channel == "S" ? kChannels[1] : kChannels[0];
    line += "  " + platform::VarToStr(d[1]);
    if (const std::string address = platform::VarToStr(d[2]); !address.empty())
      line += " <" + address + ">";
    // A state outside 0..4 prints "?" instead of indexing past kStates; the line then gains the
    // attempt count only when above 0, and the time and reason only when present.
    line += "  " + std::string(state >= 0 && state <= 4 ? kStates[state] : "?");
    if (const int attempts = d[4].AsInteger(); attempts > 0)
      line += "（" + std::to_string(attempts) + " 次）";
    if (const std::string at = platform::VarToStr(d[5]); !at.empty()) line += "  " + at;
    if (const std::string reason = platform::VarToStr(d[6]); !reason.empty()) line += "  " + reason;
    lines.push_back(line);
  }
  return lines;
}

bool TReportLink::FetchOutput(const std::string& jobId, int runNo, const std::string& name,
                              const std::string& path) {
  // Written beside the file and put in its place at the end, so that a
  // fetch that fails half-way leaves no partial report to be opened.
  const std::string partial = path + ".part";
  std::ofstream out;
  try {
    // Starts at 1 so that part 0 is asked for; each answer sets the real total, so an answer
    // saying 3 makes the loop ask for parts 1 and 2 next.
    int32_t parts = 1;
    for (int32_t part = 0; part < parts; ++part) {
      std::vector<Variant> args = {Variant(jobId), Variant(static_cast<int32_t>(runNo)),
                                   Variant(name), Variant(part)};
      const std::vector<Variant> answer = Elements(call_("GetRunOutput", args));
      // Each answer must hold at least the part count at 0 and the bytes at 2.
      if (answer.size() < 3) throw platform::Exception("服务器的回答不完整 (GetRunOutput)");
      parts = answer[0].AsInteger();
      // On the first part this returns before any file is opened, so nothing is written when the
      // server keeps no copy.
      if (parts <= 0) return false;
      if (part == 0) {
        // Opened once, at part 0; trunc discards a side file left by an earlier attempt.
        out.open(partial, std::ios::binary | std::ios::trunc);
        if (!out) throw platform::Exception("无法写入 " + partial);
      }
      const std::string bytes = platform::VarToStr(answer[2]);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  } catch (...) {
    // Any failure, from the server or the stream, removes the side file before the exception goes
    // on to the caller.
    if (out.is_open()) {
      out.close();
      std::remove(partial.c_str());
    }
    throw;
  }
  out.close();
  // The stream is checked after close so that a failed write or flush is caught; rename then
  // replaces any existing file at path in one step.
  if (!out || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    throw platform::Exception("无法写入 " + path);
  }
  return true;
}

namespace {

// A path as the server sends it (GB) as the file system names it.
std::string FileName(const std::string& gb) {
  // Server paths are GBK bytes; the local file system is addressed with UTF-8 names.
  return platform::WideToUtf8(platform::BytesToWide(gb, platform::CP_GBK));
}

// The folder of this system user's own under the temporary folder (made
// when missing, readable by no one else) that the server's copies of
// outputs are fetched into.
std::string OwnTempFolder() {
  // The uid in the folder name gives each system user a separate folder.
  const std::string folder = platform::TempDir() + "vkdesk-" + std::to_string(::getuid()) + "/";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Replaces the mode with owner read, write and execute only; errors from creating or restricting
  // are ignored here, and a folder that cannot be written makes FetchOutput throw instead.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ignored);
  return folder;
}

}  // namespace

std::optional<std::string> TReportLink::OutputHere(const std::string& jobId, int runNo,
                                                   const std::string& recorded, std::string& why) {
  const std::string local = FileName(recorded);
  // A file present under the recorded path is used as it is, with no fetch.
  if (platform::FileExists(local)) return local;
  // Run on another machine (or removed there): the server's copy.
  const std::string name = platform::ExtractFileName(recorded);
  const std::string copy = OwnTempFolder() + FileName(name);
  try {
    // False from FetchOutput means the server holds no copy, an exception means the fetch itself
    // failed; the two put different texts in why.
    if (FetchOutput(jobId, runNo, name, copy)) return copy;
    why = "输出文件在执行作业的机器上，服务器没有保存：" + recorded;
  } catch (const std::exception& e) {
    why = "无法从服务器取得输出文件：" + recorded + "\r\n" + e.what();
  }
  return std::nullopt;
}

}  // namespace DesktopHost
