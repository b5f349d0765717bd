/*
 * Turns a finished run's notify setting into rows of notice_outbox and later delivers them as an
 * in-app message (channel M), a mail over SMTP through libcurl (E) or a short message through a
 * gateway program (S). WriteNotices stores what NoticesOf reads from either a numeric method or an
 * XML recipient list, and NoticesOf drops the whole list when it is refused. SendDueNotices
 * repeatedly claims one due row under a lease token inside a transaction, counts the attempt, and
 * builds the content with ContentOf, narrowed by ForRecipient to the outputs the recipient may
 * see. It then sends outside the transaction and records success or a retry. Every update after
 * the claim matches the token, so a row reclaimed since by another sender is left alone; rows
 * whose sender died on its last attempt are failed by GiveUpAbandoned at the next claim.
 */
#include "suite/server/JobRunner/Notices.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "runtime/SafeXml.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Seed.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/WebToken.h"

namespace jobrunner {

using platform::Variant;
using suitedb::U8;

namespace {

// The instant as local-time text; this is the form written to sending_at, tried_at, created_at and
// sent_at and to the message log line.
std::string Local(int64_t instant) { return LocalText(InstantToLocal(instant)); }

// An attribute that is absent and one that is empty both give "", and NoticesOf relies on that to
// fall back to the user's record; the libxml copy is freed here, so callers only hold a
// std::string.
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return "";
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// Column is pasted into the SQL text, so it must be one of the fixed names the callers pass (name,
// mobile, mail); only the user is bound. Gives "" when the query yields no value.
std::string Master(suitedb::Database& db, const char* column, const std::string& user) {
  return db.QueryText(std::string("SELECT ") + column + " FROM app_user WHERE user_id = ?", {user})
      .value_or("");
}

// A server setting looked up by its name in MA001, its value in MA003; "" when the query yields
// none.
std::string Setting(suitedb::Database& db, const char* name) {
  return db.QueryText("SELECT MA003 FROM VRKINTMA WHERE MA001 = ?", {std::string(name)})
      .value_or("");
}

// Standard base64 with '=' padding, three bytes to four characters. Example: "Ma" (0x4D 0x61)
// makes n = 0x4D6100, whose six-bit groups 19, 22 and 4 give "TWE", then '=' because there is no
// third byte. Empty input gives "".
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Two lowercase digits a byte, high nibble first: "A" (0x41) gives "41". Any bytes, including a
// recipient id, come out as plain letters and digits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[(static_cast<unsigned char>(c) >> 4) & 15];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Why a recipient list is not read; "" for a text that is simply no list.
std::string RefusalText(SafeXml::TRefusal why) {
  // Any other refusal value, including none, falls to default and gives "", so NoticesOf goes on
  // with whatever Parse returned.
  switch (why) {
    case SafeXml::TRefusal::TooLarge:
      return U8(u8"超过 ") + std::to_string(SafeXml::kMaxBytes) + U8(u8" 字节");
    case SafeXml::TRefusal::DocumentType:
      return U8(u8"含有文件类型或实体宣告 (DOCTYPE/ENTITY)");
    case SafeXml::TRefusal::TooDeep:
      return U8(u8"元素超过 ") + std::to_string(SafeXml::kMaxDepth) + U8(u8" 层");
    default:
      return "";
  }
}

// Between 1 and 32 characters of digits, '+', '-' or space; a number with anything else, such as
// letters or a newline, never reaches the gateway's arguments.
bool IsPhoneNumber(const std::string& number) {
  if (number.empty() || number.size() > 32) return false;
  for (const char c : number)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ')) return false;
  return true;
}

// What a notice says: a title and a text, and the run's first output; a
// mail's subject names the report and the day the run is for as well.
struct TContent {
  // Link is the first recorded output (or ""); Subject adds the run's day to the title for mails.
  std::string Title, Text, Link, Subject;
  std::string Head;  // the text without the outputs' names
  std::string JobId, Owner, Program;
  int RunNo = 0;
  std::vector<std::string> Outputs;  // the recorded files
};

// One query reads the run and its job. When no such run exists only JobId and RunNo are set and
// every text stays empty. Status "D" counts as done; any other status is reported as a failure.
TContent ContentOf(suitedb::Database& db, const std::string& jobId, int runNo) {
  suitedb::Statement q = db.Prepare(
      "SELECT r.status, r.message, r.outputs, r.ended_at, j.program_code, "
      "coalesce((SELECT name FROM program WHERE code = j.program_code), j.program_code), "
      "r.run_date, r.due_local, j.user_id "
      "FROM job_run r JOIN job j ON j.job_id = r.job_id WHERE r.job_id = ? AND r.run_no = ?");
  q.BindAll({jobId, int64_t{runNo}});
  TContent c;
  c.JobId = jobId;
  c.RunNo = runNo;
  if (!q.Step()) return c;
  const bool done = q.ColumnText(0) == "D";
  c.Title = q.ColumnText(5) + U8(u8" 第 ") + std::to_string(runNo) +
            (done ? U8(u8" 次执行完成") : U8(u8" 次执行失败"));
  // The day the run is for: a series' run date, else the day it was due.
  const std::string day = q.ColumnText(6);
  // An 8-character run date such as yyyymmdd becomes yyyy-mm-dd; otherwise the first 10 characters
  // of due_local are taken. When both are empty the subject carries no day in brackets.
  const std::string period = day.size() == 8
                                 ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6)
                                 : q.ColumnText(7).substr(0, 10);
  c.Subject = q.ColumnText(5) + (period.empty() ? "" : U8(u8"（") + period + U8(u8"）")) +
              U8(u8" 第 ") + std::to_string(runNo) +
              (done ? U8(u8" 次执行完成") : U8(u8" 次执行失败"));
  c.Program = q.ColumnText(4);
  c.Owner = q.ColumnText(8);
  const std::string outputs = q.ColumnText(2);
  c.Head = U8(u8"作业 ") + jobId + " (" + q.ColumnText(4) + U8(u8") 结束于 ") + q.ColumnText(3) +
           "\n" + q.ColumnText(1);
  c.Text = c.Head;
  if (!outputs.empty()) c.Text += "\n" + outputs;
  // Everything before the first newline: the whole column when it has one line, "" when it is
  // empty.
  c.Link = outputs.substr(0, outputs.find('\n'));
  // Empty lines are skipped by the end > at test; on the last piece end equals size, so at becomes
  // size + 1 and the loop stops. Example: "a\n\nb" gives {"a", "b"}.
  for (size_t at = 0; at < outputs.size();) {
    const size_t end = std::min(outputs.find('\n', at), outputs.size());
    if (end > at) c.Outputs.push_back(outputs.substr(at, end - at));
    at = end + 1;
  }
  return c;
}

// What a recipient is told: the outputs their rights allow (OutputsFor),
// named in the text, the first of them the link.
TContent ForRecipient(suitedb::Database& db, TContent c, const std::string& recipient) {
  // When the rights filter keeps every output, c comes back unchanged, Text still built from the
  // raw outputs column; otherwise Text and Link are rebuilt from Head and the kept outputs only.
  std::vector<std::string> given =
      OutputsFor(c.Outputs, RecipientMaySeePrices(db, recipient, c.Program));
  if (given.size() == c.Outputs.size()) return c;
  c.Outputs = std::move(given);
  c.Text = c.Head;
  for (const std::string& output : c.Outputs) c.Text += "\n" + output;
  c.Link = c.Outputs.empty() ? "" : c.Outputs.front();
  return c;
}

// The whole mail and how many bytes of it libcurl has read so far.
struct TMailPayload {
  std::string Text;
  size_t At = 0;
};

// libcurl's read callback: hands over up to size * count bytes from At on, and returns 0 once all
// of Text is gone, which libcurl takes as the end of the upload.
size_t ReadPayload(char* buffer, size_t size, size_t count, void* user) {
  auto* payload = static_cast<TMailPayload*>(user);
  const size_t n = std::min(size * count, payload->Text.size() - payload->At);
  std::copy_n(payload->Text.data() + payload->At, n, buffer);
  payload->At += n;
  return n;
}

// A header's text as RFC 2047 encoded-words (UTF-8, base64), each whole
// characters of at most 45 bytes, folded onto lines of their own (Fold),
// else apart by a space (in a parameter's quoted value, which is not
// folded).
std::string EncodedWords(const std::string& text, bool fold = true) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    // The end steps back while it points at a UTF-8 continuation byte (10xxxxxx), so no word
    // splits a character. Example: one ASCII byte followed by three-byte characters puts character
    // starts at 1, 4, … 43, 46; bytes 45 and 44 are continuation bytes, so the first word ends at
    // 43.
    size_t end = std::min(at + 45, text.size());
    while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    if (!out.empty()) out += fold ? "\r\n " : " ";
    out += "=?UTF-8?B?" + Base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

// A file name as an RFC 2231 parameter value: UTF-8, its bytes outside
// letters, digits and a few marks percent-encoded.
std::string ParameterValue(const std::string& text) {
  // The "UTF-8''" prefix is the charset with an empty language; PercentEncoded keeps letters,
  // digits and the listed marks.
  return "UTF-8''" + suitedb::PercentEncoded(text, "!#$&+-.^_`|~");
}

// Text as the mail's HTML part shows it, its line breaks kept.
std::string Html(const std::string& text) {
  // Escaping runs first, so the inserted <br> tags are not escaped themselves.
  std::string out;
  for (const char c : platform::HtmlEscaped(text)) {
    if (c == '\n')
      out += "<br>\n";
    else
      out += c;
  }
  return out;
}

// Bytes in base64, lines of 76 characters.
std::string Base64Lines(const std::string& bytes) {
  // Every line ends in CRLF, the last one too, which lets a boundary line follow directly; the
  // reserve adds about two bytes for each 76 characters (size / 38).
  const std::string body = Base64(bytes);
  std::string out;
  out.reserve(body.size() + body.size() / 38 + 2);
  for (size_t i = 0; i < body.size(); i += 76) out.append(body, i, 76).append("\r\n");
  return out;
}

std::string MediaType(const std::string& name) {
  // Chosen by the lowercased extension; an unknown or missing extension goes as
  // application/octet-stream.
  const std::string ext = platform::LowerCase(platform::ExtractFileExt(name));
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == ".csv") return "text/csv";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

// One output of a run as a mail takes it: the server's copy, else the
// recorded file on this machine.
struct TOutput {
  std::string Name, Path;
  int64_t Bytes = 0;
  bool Kept = false;  // the database has a copy
};

// The size comes from the database copy when it has parts, else from the file on disk. An output
// found in neither is left out here but is still named in the text.
std::vector<TOutput> OutputsOf(suitedb::Database& db, const TContent& c) {
  std::vector<TOutput> outputs;
  for (const std::string& path : c.Outputs) {
    TOutput o{platform::ExtractFileName(path), path};
    const suitedb::RunOutputSize size = suitedb::RunOutputParts(db, c.JobId, c.RunNo, o.Name);
    std::error_code error;
    if (size.Parts > 0) {
      o.Kept = true;
      o.Bytes = size.Bytes;
    } else if (const auto bytes = std::filesystem::file_size(path, error); !error) {
      o.Bytes = static_cast<int64_t>(bytes);
    } else {
      continue;  // neither kept nor here: the text names it
    }
    outputs.push_back(std::move(o));
  }
  return outputs;
}

// Takes a TOutput that OutputsOf built for the same c. A file is read whole; failbit without eof
// means it could not be opened or read, and that throws. A kept output is the concatenation of
// parts 0 to Parts - 1 in order.
std::string OutputBytes(suitedb::Database& db, const TContent& c, const TOutput& o) {
  if (!o.Kept) {
    std::ifstream in(o.Path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw platform::Exception("cannot read " + o.Path);
    return bytes;
  }
  std::string bytes;
  const suitedb::RunOutputSize size = suitedb::RunOutputParts(db, c.JobId, c.RunNo, o.Name);
  for (int64_t part = 0; part < size.Parts; ++part)
    bytes += suitedb::ReadRunOutputPart(db, c.JobId, c.RunNo, o.Name, part);
  return bytes;
}

std::string Megabytes(int64_t bytes) {
  char text[32];
  // Binary megabytes with one decimal: 5242880 bytes gives "5.0 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// The address of a run's output on the web-report site (the first active
// site of web_site), signed for the job's user for kMailLinkLifetime; ""
// when no site is set up.
std::string OutputAddress(suitedb::Database& db, const TContent& c, const std::string& name,
                          int64_t now) {
  // Trailing slashes are cut from the site address before the path is appended. Each query value
  // is percent-encoded with only unreserved marks kept; SendKey carries the run number.
  std::string site =
      db.QueryText("SELECT url FROM web_site WHERE active = 'Y' ORDER BY site_id LIMIT 1", {})
          .value_or("");
  while (!site.empty() && site.back() == '/') site.pop_back();
  if (site.empty()) return "";
  const auto escaped = [](const std::string& text) {
    return suitedb::PercentEncoded(text, "-._~");
  };

  const std::string url = site + suitedb::kRunOutputWebPath + "?UserID=" + escaped(c.Owner) +
                          "&ReportID=" + escaped(c.Program) + "&MainTable=" + escaped(c.JobId) +
                          "&SendKey=" + std::to_string(c.RunNo) + "&ExtName=" + escaped(name);
  return identity::SignWebAddress(db, url, now, kMailLinkLifetime);
}

// The mail of a notice: text and HTML, and the outputs attached, or links
// to them with the reason (Why) they are not attached.
std::string MailText(suitedb::Database& db, const TNotice& n, const TContent& c,
                     const std::string& from, const std::string& messageId, int64_t now,
                     const std::vector<TOutput>& outputs, const std::string& why) {
  // The Date header is always in UTC, built with gmtime_r and strftime in RFC 5322 form.
  char date[64];
  const std::time_t at = static_cast<std::time_t>(now);
  std::tm tm{};
  ::gmtime_r(&at, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  // The recipient's display name, put in front of the address in To when there is one.
  const std::string name = Master(db, "name", n.Recipient);
  std::string text = c.Text,
              html = "<p><b>" + Html(c.Title) + "</b></p>\n<p>" + Html(c.Text) + "</p>\n";
  // A reason means the outputs are not attached: it follows the text, then one link per output
  // that has a web address. When no output gets an address, a note saying no web_site is set up
  // takes the place of the list.
  if (!why.empty()) {
    text += "\n\n" + why;
    html += "<p>" + Html(why) + "</p>\n";
    std::string links;
    for (const TOutput& o : outputs) {
      const std::string address = OutputAddress(db, c, o.Name, now);
      if (address.empty()) continue;
      text += "\n" + o.Name + ": " + address;
      links += "<li><a href=\"" + Html(address) + "\">" + Html(o.Name) + "</a></li>\n";
    }
    if (!links.empty()) {
      html += "<ul>\n" + links + "</ul>\n";
    } else {
      const std::string none =
          U8(u8"没有设定网页报表站点 (web_site)，请在桌面的“我的报表”中打开。");
      text += "\n" + none;
      html += "<p>" + Html(none) + "</p>\n";
    }
  }
  // The boundaries hold "_", which base64 never does.
  const std::string mixed = "=_vkrunner_mixed_" + Hex(messageId.substr(0, 8));
  const std::string alternative = "=_vkrunner_alternative_" + Hex(messageId.substr(0, 8));
  // Every header value is ours or checked before; the texts go encoded.
  std::string mail =
      std::string("Date: ") + date + "\r\nFrom: <" + from +
      ">\r\nTo: " + (name.empty() ? "" : EncodedWords(name) + " ") + "<" + n.Address +
      ">\r\nMessage-ID: <" + messageId +
      ">\r\nSubject: " + EncodedWords(c.Subject.empty() ? c.Title : c.Subject) +
      "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + mixed +
      "\"\r\n\r\n--" + mixed + "\r\nContent-Type: multipart/alternative; boundary=\"" +
      alternative + "\"\r\n\r\n--" + alternative +
      "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
      "base64\r\n\r\n" +
      Base64Lines(text) + "--" + alternative +
      "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: "
      "base64\r\n\r\n" +
      Base64Lines("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n" + html +
                  "</body></html>\n") +
      "--" + alternative + "--\r\n";
  // Attachments go only when no reason was given. Each output's bytes are read here, so a read
  // failure throws out of SendMail and SendDueNotices records it as the failure reason.
  if (why.empty())
    for (const TOutput& o : outputs)
      mail += "--" + mixed + "\r\nContent-Type: " + MediaType(o.Name) + "; name=\"" +
              EncodedWords(o.Name, false) +
              "\"\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename*=" +
              ParameterValue(o.Name) + "\r\n\r\n" + Base64Lines(OutputBytes(db, c, o));
  mail += "--" + mixed + "--\r\n";
  return mail;
}

// "" when sent, else why not.
std::string SendMail(suitedb::Database& db, const TNotice& n, const TContent& c,
                     const std::string& messageId, int64_t now) {
  std::string server = Setting(db, "MailServer");
  if (server.empty()) return U8(u8"没有设定邮件服务器 (MailServer)");
  if (server.rfind("smtp://", 0) != 0 && server.rfind("smtps://", 0) != 0)
    server = "smtp://" + server;
  std::string from = Setting(db, "MailFrom");
  if (from.empty()) from = "vkrunner@localhost";
  if (!IsPlainMailAddress(n.Address)) return U8(u8"邮箱地址不正确：") + n.Address;
  if (!IsPlainMailAddress(from)) return U8(u8"寄件人地址不正确：") + from;
  // curl_global_init runs once per process, as a function-local static; if it failed, every later
  // mail fails with "libcurl".
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return "libcurl";
  // Outputs up to the limit go attached; larger ones, or a mail the relay
  // refuses for its size, as links to the web-report site.
  const std::vector<TOutput> outputs = OutputsOf(db, c);
  // Outputs were recorded but none can be found: the mail is not sent, and the reason lists their
  // file names.
  if (outputs.empty() && !c.Outputs.empty()) {
    // A mail without the outputs it is about would say nothing.
    std::string names;
    for (const std::string& path : c.Outputs)
      names += (names.empty() ? "" : U8(u8"、")) + platform::ExtractFileName(path);
    return U8(u8"输出文件已不存在（服务器没有副本，文件也已删除），邮件未送出：") + names;
  }
  int64_t total = 0;
  for (const TOutput& o : outputs) total += o.Bytes;
  // When the outputs together exceed the configured limit, the reason is set and the mail carries
  // links instead of attachments.
  const int64_t limit = suitedb::LoadServerConfig().MailAttachmentLimit;
  std::string why;
  if (total > limit)
    why = U8(u8"输出文件共 ") + Megabytes(total) + U8(u8"，超过邮件附件上限 ") + Megabytes(limit) +
          U8(u8"，没有附上；请从网页报表站点取得：");
  // At most two rounds: the second only after a size refusal of a mail that carried attachments.
  for (int round = 0;; ++round) {
    TMailPayload payload;
    payload.Text = MailText(db, n, c, from, messageId, now, outputs, why);
    // A new easy handle each round, released by the unique_ptr on every return.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return "libcurl";
    curl_slist* to = curl_slist_append(nullptr, ("<" + n.Address + ">").c_str());
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl.get(), CURLOPT_URL, server.c_str());
    // libcurl refuses any scheme other than smtp and smtps, whatever MailServer says.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, to);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadPayload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &payload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // Timeouts without signals, as libcurl needs in a process with several threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    const CURLcode done = curl_easy_perform(curl.get());
    // The recipient list is freed whatever perform returned; the handle is still needed for the
    // response code.
    curl_slist_free_all(to);
    if (done == CURLE_OK) return "";
    long code = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    const std::string failure =
        U8(u8"邮件未送出：") + (error[0] ? std::string(error) : curl_easy_strerror(done));
    // Refused for its size (552, 5.3.4) with outputs attached: once more
    // with links.
    if (code != 552 || round > 0 || !why.empty() || outputs.empty()) return failure;
    why =
        U8(u8"邮件服务器因邮件过大拒收附上输出文件的邮件 (552)，没有附上；请从网页报表站点取得：");
  }
}

// "" when sent, else why not.
std::string SendShortMessage(suitedb::Database& db, const TNotice& n, const TContent& c,
                             int64_t now) {
  const std::string gateway = Setting(db, "SmsGateway");
  if (gateway.empty()) return U8(u8"没有设定短信网关 (SmsGateway)");
  if (!IsPhoneNumber(n.Address)) return U8(u8"手机号码不正确：") + n.Address;
  // Only the title is sent, with tabs and line breaks made spaces, so it stays one argument and
  // one log line.
  std::string text = c.Title;
  for (char& ch : text)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  // With a "file:" gateway, a tab-separated line (local time, number, text) is appended to the
  // named file; the result is the stream's state after writing.
  if (gateway.rfind("file:", 0) == 0) {
    // The stand-in gateway: one line a message in a file.
    std::ofstream out(gateway.substr(5), std::ios::app);
    out << Local(now) << '\t' << n.Address << '\t' << text << '\n';
    return out ? "" : U8(u8"短信记录文件无法写入：") + gateway.substr(5);
  }
  // The gateway program gets the number and the text as separate arguments, with no shell. A child
  // whose exec fails exits with 127, which is reported as a failure with that code.
  const pid_t pid = ::fork();
  if (pid < 0) return "fork";
  if (pid == 0) {
    const char* argv[] = {gateway.c_str(), n.Address.c_str(), text.c_str(), nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  // Polls every 10 ms, up to 1500 times, about 15 seconds in all.
  for (int i = 0; i < 1500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  // Still running: it is killed and reaped, so no zombie is left behind.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return U8(u8"短信网关超过 15 秒没有回应");
  }
  // Only exit code 0 counts as sent; death by a signal is reported as -1.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return U8(u8"短信网关回报失败 (") + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
         ")";
}

std::string NewToken() {
  // One generator per thread, seeded once. The token is owner + "/" + this number, and the update
  // matches fail when another sender has since claimed the row with its own token.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return std::to_string(random());
}

// The notices whose sender died during their last attempt (their lease ran
// out with every attempt used) end as failed, saying so. Inside the
// caller's transaction.
void GiveUpAbandoned(suitedb::Database& db, int64_t now, int64_t nowMs) {
  // In the shown code only a sender that stopped during its last attempt leaves such a row
  // pending, since a failed last attempt sets status F directly.
  struct TLeft {
    std::string JobId;
    int64_t RunNo;
    std::string Recipient, Channel;
    int64_t Attempts;
    std::string SendingAt, LastError;
  };
  // The rows are collected before any update, so the select is not being stepped while the same
  // table changes.
  std::vector<TLeft> left;
  {
    suitedb::Statement& q = db.Reuse(
        "SELECT job_id, run_no, recipient, channel, attempts, sending_at, last_error FROM "
        "notice_outbox WHERE status = 'P' AND next_try <= ? AND lease_until < ? AND attempts >= ?");
    q.BindAll({now, nowMs, int64_t{kMaxNoticeAttempts}});
    while (q.Step())
      left.push_back({q.ColumnText(0), q.ColumnInt(1), q.ColumnText(2), q.ColumnText(3),
                      q.ColumnInt(4), q.ColumnText(5), q.ColumnText(6)});
  }
  for (const TLeft& l : left) {
    std::string why =
        U8(u8"发送此通知的程序在第 ") + std::to_string(l.Attempts) + U8(u8" 次发送时中断");
    if (!l.SendingAt.empty()) why += U8(u8"（开始于 ") + l.SendingAt + U8(u8"）");
    why += U8(u8"，不再重试，对方可能已经收到");
    if (!l.LastError.empty()) why += U8(u8"；上一次：") + l.LastError;
    db.Execute(
        "UPDATE notice_outbox SET status = 'F', token = '', sending_at = '', last_error = ? WHERE "
        "job_id = ? AND run_no = ? AND recipient = ? AND channel = ?",
        {why, l.JobId, l.RunNo, l.Recipient, l.Channel});
  }
}

}  // namespace

// Attempts are clamped to 1 … kMaxNoticeAttempts - 1, and the static_assert ties the table's four
// entries to that. Example: attempts 2 gives 120 seconds; 0 or less gives 30; the last attempt or
// beyond gives 3600.
int64_t AbandonedNoticeDelay(int attempts) {
  static constexpr int64_t kDelays[] = {30, 120, 600, 3600};
  static_assert(std::size(kDelays) == kMaxNoticeAttempts - 1);
  return kDelays[std::clamp(attempts, 1, kMaxNoticeAttempts - 1) - 1];
}

// A recipient without an app_user row is never allowed prices, so unknown recipients get the
// outputs without them.
bool RecipientMaySeePrices(suitedb::Database& db, const std::string& recipient,
                           const std::string& program) {
  return db.QueryText("SELECT 1 FROM app_user WHERE user_id = ?", {recipient}).has_value() &&
         identity::MaySeePrices(db, recipient, program);
}

bool MailsSomebodyWithoutPrices(suitedb::Database& db, const Variant& notify,
                                const std::string& jobUser, const std::string& program) {
  // Only mail recipients are checked; the first one without the right answers true.
  for (const TNotice& n : NoticesOf(db, notify, jobUser))
    if (n.Channel == 'E' && !RecipientMaySeePrices(db, n.Recipient, program)) return true;
  return false;
}

// The stem is the name before its last dot (the whole name when there is none), and it must end
// with the suffix and be longer than it: a name that is only the suffix does not count.
bool IsNoPriceOutput(const std::string& file) {
  const std::string name = platform::ExtractFileName(file);
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string_view suffix = JobRequest::kNoPriceSuffix;
  return stem.size() > suffix.size() &&
         stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// With no output carrying the suffix, everyone gets all outputs. Otherwise a recipient allowed
// prices gets only the priced ones and any other only the bare ones: {a.pdf, a<suffix>.pdf}
// becomes {a.pdf} or {a<suffix>.pdf}.
std::vector<std::string> OutputsFor(const std::vector<std::string>& outputs, bool mayPrices) {
  std::vector<std::string> priced, bare;
  for (const std::string& output : outputs)
    (IsNoPriceOutput(output) ? bare : priced).push_back(output);
  if (bare.empty()) return outputs;
  return mayPrices ? priced : bare;
}

// Exactly one '@', neither first nor last, at most kMaxAddressBytes, only printable ASCII other
// than space, and none of the marks that would break the angle-bracketed headers and SMTP
// commands.
bool IsPlainMailAddress(const std::string& address) {
  const size_t at = address.find('@');
  if (address.empty() || address.size() > kMaxAddressBytes || at == 0 || at == std::string::npos ||
      at + 1 == address.size() || address.find('@', at + 1) != std::string::npos)
    return false;
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7F || std::string_view("<>\"(),;:\\[]").find(c) != std::string::npos)
      return false;
  }
  return true;
}

// A number picks the channel for the job's user: 2 a message, 3 a short message to their mobile, 4
// both, anything else none. A text other than "" or "N" is an XML list. Repeats are not removed
// here.
std::vector<TNotice> NoticesOf(suitedb::Database& db, const Variant& notify,
                               const std::string& jobUser, std::string* refused) {
  std::vector<TNotice> notices;
  std::string why;
  if (notify.IsNumeric()) {
    const int method = notify.AsInteger();
    if (method == 2 || method == 4) notices.push_back({jobUser, 'M', ""});
    if (method == 3 || method == 4)
      notices.push_back({jobUser, 'S', Master(db, "mobile", jobUser)});
  } else if (const std::string text = suitedb::FromClient(notify); !text.empty() && text != "N") {
    // The list is read as UTF-8 whatever it declares; nothing outside it is
    // fetched or expanded.
    SafeXml::TRefusal refusal;
    const SafeXml::TDocument doc = SafeXml::Parse(text, refusal);
    why = RefusalText(refusal);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // Only the root's direct child elements are read. Msg holds flags by position: a 'Y' at 0 asks
    // for a message, at 1 for a short message, at 2 for a mail; Mob and Mail override the number
    // and address from the user's record.
    for (xmlNode* r = root ? root->children : nullptr; r; r = r->next) {
      if (r->type != XML_ELEMENT_NODE) continue;
      const std::string id = Attribute(r, "ID"), flags = Attribute(r, "Msg");
      if (id.empty()) continue;
      if (flags.size() > 0 && flags[0] == 'Y') notices.push_back({id, 'M', ""});
      if (flags.size() > 1 && flags[1] == 'Y') {
        std::string mobile = Attribute(r, "Mob");
        if (mobile.empty()) mobile = Master(db, "mobile", id);
        notices.push_back({id, 'S', mobile});
      }
      if (flags.size() > 2 && flags[2] == 'Y') {
        std::string mail = Attribute(r, "Mail");
        if (mail.empty()) mail = Master(db, "mail", id);
        notices.push_back({id, 'E', mail});
      }
    }
  }
  // No address that long is real; such a list tells nobody.
  for (const TNotice& n : notices)
    if (why.empty() && n.Address.size() > kMaxAddressBytes)
      why = (n.Channel == 'E' ? U8(u8"邮箱地址超过 ") : U8(u8"手机号码超过 ")) +
            std::to_string(kMaxAddressBytes) + U8(u8" 字节 (") + n.Recipient + ")";
  // Any reason, from the parse or from an overlong address, clears the whole list so nobody is
  // notified, and the reason gets a prefix.
  if (!why.empty()) {
    notices.clear();
    why = U8(u8"通知未发出，收件人清单") + why;
  }
  if (refused) *refused = why;
  return notices;
}

std::string WriteNotices(suitedb::Database& db, const std::string& jobId, int runNo, int64_t now,
                         const Variant& notify, const std::string& user) {
  // Each notice becomes a pending row due at now. The refusal is returned for the caller to
  // report; "" when the list was taken.
  std::string refused;
  for (const TNotice& n : NoticesOf(db, notify, user, &refused))
    db.Execute(
        "INSERT OR IGNORE INTO notice_outbox (job_id, run_no, recipient, channel, address, "
        "next_try) VALUES (?, ?, ?, ?, ?, ?)",
        {jobId, int64_t{runNo}, n.Recipient, std::string(1, n.Channel), n.Address, now});
  return refused;
}

int SendDueNotices(suitedb::Database& db, const std::string& owner, int64_t now, int64_t nowMs,
                   int64_t leaseMs) {
  // Counts successful sends and returns once nothing is due or nothing more can be claimed.
  int sent = 0;
  for (;;) {
    // A look first, without the write lock, as there is mostly nothing.
    if (!db.QueryText("SELECT 1 FROM notice_outbox WHERE status = 'P' AND next_try <= ? AND "
                      "lease_until < ? LIMIT 1",
                      {now, nowMs}))
      return sent;
    const std::string token = owner + "/" + NewToken();
    std::string jobId;
    int runNo = 0, attempts = 0;
    TNotice n;
    {
      // Claimed and marked as being sent, its attempt counted, before it
      // goes: a sender that dies from here on leaves it so.
      suitedb::Transaction transaction(db);
      // In the same transaction as the claim, so rows past their last attempt are failed rather
      // than left pending forever.
      GiveUpAbandoned(db, now, nowMs);
      // Claims the oldest due row whose lease has ended and that still has attempts left; ?3 fills
      // both sending_at and tried_at.
      suitedb::Statement& take = db.Reuse(
          "UPDATE notice_outbox SET token = ?1, lease_until = ?2, attempts = attempts + 1, "
          "sending_at = ?3, tried_at = ?3 WHERE (job_id, run_no, recipient, channel) = (SELECT "
          "job_id, run_no, recipient, channel FROM notice_outbox WHERE status = 'P' AND "
          "next_try <= ?4 AND "
          "lease_until < ?5 AND attempts < ?6 ORDER BY next_try LIMIT 1) "
          "RETURNING job_id, run_no, recipient, channel, address, attempts");
      take.BindAll({token, nowMs + leaseMs, Local(now), now, nowMs, int64_t{kMaxNoticeAttempts}});
      if (!take.Step()) {
        transaction.Commit();
        return sent;
      }
      jobId = take.ColumnText(0);
      runNo = static_cast<int>(take.ColumnInt(1));
      n = {take.ColumnText(2), take.ColumnText(3).c_str()[0], take.ColumnText(4)};
      attempts = static_cast<int>(take.ColumnInt(5));
      // Steps the statement to its end so the update is finished before Commit.
      while (take.Step()) {
      }
      // Should its sender die, a mail or short message may be out already:
      // it waits for its lease and a delay before it is tried again.
      if (n.Channel != 'M' && attempts < kMaxNoticeAttempts)
        db.Execute(
            "UPDATE notice_outbox SET next_try = ? WHERE job_id = ? AND run_no = ? AND recipient "
            "= ? AND channel = ? AND token = ?",
            {now + (leaseMs + 999) / 1000 + AbandonedNoticeDelay(attempts), jobId, int64_t{runNo},
             n.Recipient, std::string(1, n.Channel), token});
      transaction.Commit();
    }
    // Content is built after the commit, with no transaction held during the send.
    const TContent c = ForRecipient(db, ContentOf(db, jobId, runNo), n.Recipient);
    std::string why;
    try {
      if (n.Channel == 'M') {
        suitedb::WriterTurn turn(db);
        db.Execute(
            "INSERT OR IGNORE INTO user_message (user_id, created_at, title, body, job_id, run_no, "
            "link) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {n.Recipient, Local(now), c.Title, c.Text, jobId, int64_t{runNo}, c.Link});
      } else if (n.Channel == 'E') {
        // The Message-ID depends only on the job, run and recipient, so every attempt of one
        // notice carries the same ID.
        why = SendMail(db, n, c,
                       jobId + "." + std::to_string(runNo) + "." + Hex(n.Recipient) + "@vkrunner",
                       now);
      } else {
        why = SendShortMessage(db, n, c, now);
      }
    } catch (const std::exception& e) {
      // Any exception becomes this attempt's failure reason.
      why = e.what();
    }
    suitedb::WriterTurn turn(db);
    // Both updates match the token, so a row another sender has claimed since is not touched.
    if (why.empty()) {
      db.Execute(
          "UPDATE notice_outbox SET status = 'S', sent_at = ?, token = '', sending_at = '', "
          "last_error = '' WHERE job_id = ? AND run_no = ? AND recipient = ? AND channel = ? AND "
          "token = ?",
          {Local(now), jobId, int64_t{runNo}, n.Recipient, std::string(1, n.Channel), token});
      ++sent;
    } else {
      // A failure on the last attempt ends the row as F; otherwise it is pending again with its
      // lease freed. The next try waits 10 << (attempts - 1) seconds, the shift capped at 10: 10,
      // 20, then 40 seconds after attempts 1, 2, 3.
      const bool last = attempts >= kMaxNoticeAttempts;
      db.Execute(
          "UPDATE notice_outbox SET status = ?, next_try = ?, lease_until = 0, token = '', "
          "sending_at = '', last_error = ? WHERE job_id = ? AND run_no = ? AND recipient = ? AND "
          "channel = ? AND token = ?",
          {std::string(last ? "F" : "P"), now + (int64_t{10} << std::min(attempts - 1, 10)), why,
           jobId, int64_t{runNo}, n.Recipient, std::string(1, n.Channel), token});
    }
  }
}

}  // namespace jobrunner
