// The suite's database on PostgreSQL: one server the machines of a company
// share. The SQL texts are SQLite's, read here through PgDialect.

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "suite/db/Engine.h"
#include "suite/db/PgDialect.h"

namespace suitedb::engine {

namespace {

// SQLite's result codes for the failures callers tell apart.
constexpr int kError = 1;
constexpr int kBusy = 5;
constexpr int kIoError = 10;
constexpr int kConstraint = 19;
constexpr int kRange = 25;
constexpr int kMisuse = 21;

// The type numbers of the server's built-in types.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

// The lock a write transaction holds to its end, so that writers run one
// after the other as on SQLite.
constexpr int64_t kWriterLock = 0x56524B0001;

}  // namespace

std::string RedactedTarget(const std::string& target) {
  std::string text = target;
  if (const size_t scheme = text.find("://"); scheme != std::string::npos) {
    const size_t at = text.find('@', scheme + 3);
    const size_t slash = text.find('/', scheme + 3);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const size_t colon = text.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at) text.replace(colon + 1, at - colon - 1, "***");
    }
  }
  for (size_t at = text.find("password="); at != std::string::npos;
       at = text.find("password=", at + 1)) {
    const size_t end = text.find(' ', at);
    text.replace(at + 9, (end == std::string::npos ? text.size() : end) - at - 9, "***");
  }
  return text;
}

namespace {

// What the whole connection shares with its statements, which may outlive
// the Database object that made them.
struct PgLink {
  PGconn* Conn = nullptr;
  std::string Target;  // redacted
  int BusyTimeoutMs = 0;
  uint64_t NextName = 0;
  // Counts the connections made: the statements prepared on a lost one are
  // prepared again on the next.
  uint64_t Generation = 0;
  std::vector<std::string> Unused;    // statements to let go of at the next chance
  std::vector<std::string> Channels;  // listened on, again on each new connection
  std::vector<std::string> Notices;   // to send with the transaction's commit
  int ReadsInParts = 0;  // selections read through a cursor in a transaction of their own
  // Reads the answer to a part asked for ahead (see PgStatement::Fetch),
  // so that the connection is free for the next command.
  std::function<void()> AwaitAhead;

  void Quiet() {
    if (!AwaitAhead) return;
    const std::function<void()> await = std::move(AwaitAhead);
    AwaitAhead = nullptr;
    await();
  }
  // Whether a transaction was open after the last statement: one the
  // connection was lost in is gone with it.
  bool InTransaction = false;
  // A write transaction begun but not yet sent: its BEGIN (and the lock of
  // the whole database, LockPending) goes with its first statement, in the
  // same round trip. Nothing of it is on the server yet, so a connection
  // found cut before then is made again as outside a transaction.
  bool BeginPending = false;
  bool LockPending = false;

  std::string BeginText() const {
    return LockPending ? "BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kWriterLock) + ")"
                       : std::string("BEGIN");
  }

  ~PgLink() { PQfinish(Conn); }

  // A connection that could not be made: the server could not be reached
  // now (nothing listens, it is starting or stopping, it is full), which
  // may pass, or it refused (no such database or user, a wrong password),
  // which will not.
  [[noreturn]] void RaiseUnreachable(std::string_view what) const {
    std::string message = PQerrorMessage(Conn);
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    while (!message.empty() && message.back() == ' ') message.pop_back();
    const bool refused = message.find("FATAL:") != std::string::npos &&
                         message.find("the database system is") == std::string::npos &&
                         message.find("too many clients") == std::string::npos;
    throw DbError(std::string(what) + " " + Target + ": " + message, refused ? kError : kIoError,
                  refused ? "28000" : "08006");
  }

  // What every connection is set to, the first one and each made again.
  void Setup() {
    if (PQsetClientEncoding(Conn, "UTF8") != 0) Raise(nullptr, "connect");
    // The server's notices ("... does not exist, skipping") are not errors:
    // they would only fill standard error.
    PQsetNoticeProcessor(
        Conn, [](void*, const char*) {}, nullptr);
    // A lock another connection holds is waited for as long as on SQLite.
    Run("SET lock_timeout = " + std::to_string(BusyTimeoutMs), "connect");
    for (const std::string& channel : Channels) Run("LISTEN " + channel, "listen");
  }

  // A connection the server or the network cut is made again before the
  // next statement (never in the middle of one: a statement that failed
  // with the connection is not run twice). Raises when the server cannot
  // be reached now; the call after tries again.
  void EnsureConnected() {
    Quiet();
    if (PQstatus(Conn) == CONNECTION_OK) return;
    if (InTransaction && !BeginPending) {
      // The statements after it must not run on their own: the caller's
      // transaction fails as a whole (its rollback ends it here).
      throw DbError("the connection to the database " + Target +
                        " was lost inside a transaction, which the server rolled back",
                    kIoError, "08006");
    }
    PQreset(Conn);
    if (PQstatus(Conn) != CONNECTION_OK) RaiseUnreachable("reconnect");
    ++Generation;
    Unused.clear();  // went with the old connection
    Setup();
  }

  [[noreturn]] void Raise(const PGresult* result, std::string_view what) const {
    std::string message(what);
    message += ": ";
    std::string state;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (result) {
      if (const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE)) state = s;
    }
    if (primary) {
      // One line, as a log takes it: the message, then its detail and hint.
      message += primary;
      for (const int field : {PG_DIAG_MESSAGE_DETAIL, PG_DIAG_MESSAGE_HINT})
        if (const char* more = PQresultErrorField(result, field))
          message += std::string("; ") + more;
    } else {
      message += result ? PQresultErrorMessage(result) : PQerrorMessage(Conn);
    }
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    while (!message.empty() && message.back() == ' ') message.pop_back();
    int code = kError;
    if (PQstatus(Conn) != CONNECTION_OK || state.starts_with("08") || state.starts_with("57P")) {
      code = kIoError;
      message += " (the connection to the database " + Target + " was lost)";
    } else if (state.starts_with("23")) {
      code = kConstraint;
    } else if (state == "40001" || state == "40P01" || state == "55P03") {
      code = kBusy;
    } else if (state == "54000" || state == "54001") {
      code = 18;  // too big
    }
    throw DbError(std::move(message), code, std::move(state));
  }

  // Whether a statement that just failed may be sent once more on a new
  // connection: only when the connection was found cut, no transaction was
  // open (one lost with it fails as a whole), and the caller says a second
  // run cannot do twice what the first may have done.
  bool MayTryAgain(int attempt, bool harmless) const {
    return attempt == 0 && harmless && (!InTransaction || BeginPending) &&
           PQstatus(Conn) != CONNECTION_OK;
  }

  void NoteTransaction() {
    const PGTransactionStatusType status = PQtransactionStatus(Conn);
    InTransaction = BeginPending || status == PQTRANS_INTRANS || status == PQTRANS_INERROR ||
                    (status == PQTRANS_UNKNOWN && InTransaction);
  }

  // Runs a text of statements without values; raises for a failure.
  void Run(const std::string& sql, std::string_view what) {
    Quiet();
    const bool begins = BeginPending;
    const std::string text = begins ? BeginText() + (sql.empty() ? "" : "; " + sql) : sql;
    PGresult* result = PQexec(Conn, text.c_str());
    // Sent, whatever came of it: the server holds the transaction now, or
    // the connection went with it.
    if (begins && PQstatus(Conn) == CONNECTION_OK) BeginPending = false;
    NoteTransaction();
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
      const std::unique_ptr<PGresult, decltype(&PQclear)> held(result, PQclear);
      Raise(result, what);
    }
    PQclear(result);
  }

  // Lets go of statements no one uses any more, a few at a time in one call.
  void ReleaseUnused() {
    if (Unused.size() < 32 || PQtransactionStatus(Conn) != PQTRANS_IDLE) return;
    std::string sql;
    for (const std::string& name : Unused) sql += "DEALLOCATE " + name + ";";
    Unused.clear();
    Quiet();
    PQclear(PQexec(Conn, sql.c_str()));
  }
};

using PgLinkPtr = std::shared_ptr<PgLink>;

class PgStatement final : public StatementEngine {
 public:
  PgStatement(PgLinkPtr link, std::string_view sql, std::string_view* rest)
      : link_(std::move(link)) {
    const size_t length = pg::FirstStatementLength(sql);
    if (rest) *rest = sql.substr(length);
    if (pg::HoldsNoStatement(sql.substr(0, length)))
      throw DbError("prepare: no statement in the text", kMisuse);
    sql_ = pg::TranslateStatement(sql.substr(0, length));
    link_->EnsureConnected();
    link_->ReleaseUnused();
    name_ = "vk" + std::to_string(++link_->NextName);
    MakeOnServer();
    PGresult* described = PQdescribePrepared(link_->Conn, name_.c_str());
    const std::unique_ptr<PGresult, decltype(&PQclear)> held(described, PQclear);
    if (PQresultStatus(described) != PGRES_COMMAND_OK) link_->Raise(described, "prepare");
    const int params = PQnparams(described);
    for (int i = 0; i < params; ++i) paramTypes_.push_back(PQparamtype(described, i));
    values_.resize(static_cast<size_t>(params));
    binary_.resize(static_cast<size_t>(params), 0);
    for (int i = 0; i < PQnfields(described); ++i) {
      names_.emplace_back(PQfname(described, i));
      types_.push_back(PQftype(described, i));
    }
  }

  ~PgStatement() override {
    Reset();
    if (generation_ == link_->Generation) link_->Unused.push_back(name_);
  }
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  void Bind(int index, const SqlValue& value) override {
    if (index < 1 || index > static_cast<int>(values_.size()))
      throw DbError("bind: column index out of range", kRange);
    const size_t i = static_cast<size_t>(index - 1);
    std::optional<std::string>& slot = values_[i];
    binary_[i] = 0;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      slot.reset();
    } else if (const auto* n = std::get_if<int64_t>(&value)) {
      slot = std::to_string(*n);
    } else if (const auto* d = std::get_if<double>(&value)) {
      if (std::isnan(*d)) {
        slot = "NaN";
      } else if (std::isinf(*d)) {
        slot = *d > 0 ? "Infinity" : "-Infinity";
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", *d);
        slot = text;
      }
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      slot = *s;
      // Bytes for a byte column go as they are, never read as an escape text.
      binary_[i] = paramTypes_[i] == kBytea ? 1 : 0;
    } else {
      slot = std::string(std::get<Blob>(value).Bytes);
      binary_[i] = 1;
    }
  }

  bool Step() override {
    if (!result_) {
      if (inParts_ && ReadOnly())
        OpenCursor();
      else
        Execute();
      row_ = 0;
    } else {
      ++row_;
      if (!cursor_.empty() && row_ >= rows_ && rows_ == kPartRows) Fetch();
    }
    return row_ < rows_;
  }

  void ReadInParts() override { inParts_ = true; }

  void Reset() override {
    CloseCursor();
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    rows_ = 0;
  }

  void ClearBindings() override {
    for (auto& value : values_) value.reset();
    std::fill(binary_.begin(), binary_.end(), 0);
  }

  int ParameterCount() const override { return static_cast<int>(values_.size()); }
  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  std::string ColumnName(int column) const override {
    return column >= 0 && column < ColumnCount() ? names_[static_cast<size_t>(column)] : "";
  }

  int ColumnType(int column) const override {
    if (!HasValue(column)) return kNullColumn;
    switch (types_[static_cast<size_t>(column)]) {
      case kBool:
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid:
        return kIntegerColumn;
      case kFloat4:
      case kFloat8:
      case kNumeric:
        return kFloatColumn;
      case kBytea:
        return kBlobColumn;
      default:
        return kTextColumn;
    }
  }

  int64_t ColumnInt(int column) const override {
    if (!HasValue(column)) return 0;
    const char* text = PQgetvalue(result_, row_, column);
    if (types_[static_cast<size_t>(column)] == kBool) return text[0] == 't' ? 1 : 0;
    const int type = ColumnType(column);
    if (type == kFloatColumn) return static_cast<int64_t>(std::strtod(text, nullptr));
    return std::strtoll(text, nullptr, 10);
  }

  double ColumnDouble(int column) const override {
    if (!HasValue(column)) return 0;
    const char* text = PQgetvalue(result_, row_, column);
    if (types_[static_cast<size_t>(column)] == kBool) return text[0] == 't' ? 1 : 0;
    return std::strtod(text, nullptr);
  }

  std::string ColumnText(int column) const override {
    if (!HasValue(column)) return {};
    const char* text = PQgetvalue(result_, row_, column);
    const Oid type = types_[static_cast<size_t>(column)];
    if (type == kBool) return text[0] == 't' ? "1" : "0";
    if (type == kBytea) {
      size_t length = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
      if (!bytes) throw DbError("column: the bytes could not be read", kError);
      std::string value(reinterpret_cast<const char*>(bytes), length);
      PQfreemem(bytes);
      return value;
    }
    return std::string(text, static_cast<size_t>(PQgetlength(result_, row_, column)));
  }

  size_t ColumnBytes(int column) const override {
    if (!HasValue(column)) return 0;
    const auto length = static_cast<size_t>(PQgetlength(result_, row_, column));
    // A byte value comes as "\x" and two hex digits a byte.
    return types_[static_cast<size_t>(column)] == kBytea && length >= 2 ? (length - 2) / 2 : length;
  }
  bool ReadOnly() const override { return pg::ReadsOnly(sql_); }
  int64_t Changes() const override { return changes_; }

 private:
  bool HasValue(int column) const {
    return result_ && row_ >= 0 && row_ < rows_ && column >= 0 && column < ColumnCount() &&
           !PQgetisnull(result_, row_, column);
  }

  void MakeOnServer() {
    // Preparing changes nothing: on a connection found cut it is done again
    // on a new one.
    for (int attempt = 0;; ++attempt) {
      PGresult* made = PQprepare(link_->Conn, name_.c_str(), sql_.c_str(), 0, nullptr);
      const std::unique_ptr<PGresult, decltype(&PQclear)> held(made, PQclear);
      if (PQresultStatus(made) == PGRES_COMMAND_OK) break;
      if (!link_->MayTryAgain(attempt, true)) link_->Raise(made, "prepare");
      link_->EnsureConnected();
    }
    generation_ = link_->Generation;
  }

  // The bound values as libpq takes them (NULL for a missing one).
  struct TBound {
    std::vector<const char*> Values;
    std::vector<int> Lengths;
  };
  TBound Bound() const {
    TBound bound{std::vector<const char*>(values_.size()), std::vector<int>(values_.size())};
    for (size_t i = 0; i < values_.size(); ++i) {
      if (values_[i]) {
        bound.Values[i] = values_[i]->data();
        bound.Lengths[i] = static_cast<int>(values_[i]->size());
      }
    }
    return bound;
  }

  // A selection read in parts: a cursor over it, in a read-only transaction
  // of its own when none is open, and its first part.
  void OpenCursor() {
    const int n = static_cast<int>(values_.size());
    const TBound bound = Bound();
    const std::vector<const char*>& values = bound.Values;
    const std::vector<int>& lengths = bound.Lengths;
    for (int attempt = 0;; ++attempt) {
      link_->EnsureConnected();
      if (link_->BeginPending) link_->Run("", "begin");
      const bool own = !link_->InTransaction;
      const std::string cursor = "vkc" + std::to_string(++link_->NextName);
      PGresult* begun = own ? PQexec(link_->Conn, "BEGIN READ ONLY") : nullptr;
      PGresult* declared =
          !own || PQresultStatus(begun) == PGRES_COMMAND_OK
              ? PQexecParams(link_->Conn,
                             ("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + sql_).c_str(), n,
                             paramTypes_.data(), values.data(), lengths.data(), binary_.data(), 0)
              : nullptr;
      const std::unique_ptr<PGresult, decltype(&PQclear)> heldBegin(begun, PQclear);
      const std::unique_ptr<PGresult, decltype(&PQclear)> heldDeclare(declared, PQclear);
      link_->NoteTransaction();
      if (declared && PQresultStatus(declared) == PGRES_COMMAND_OK) {
        cursor_ = cursor;
        ownsTransaction_ = own;
        if (own) ++link_->ReadsInParts;
        break;
      }
      if (own) {
        if (PQstatus(link_->Conn) == CONNECTION_OK) PQclear(PQexec(link_->Conn, "ROLLBACK"));
        link_->InTransaction = false;
      }
      // Nothing was read yet: on a connection found cut it starts again.
      if (!link_->MayTryAgain(attempt, own)) link_->Raise(declared ? declared : begun, "step");
    }
    Fetch();
  }

  // The next part of a selection read in parts. While the caller works
  // through one part the server makes the next: it is asked for as soon as
  // a full part came, and its answer read when it is needed (or before the
  // connection's next command).
  void Fetch() {
    PQclear(result_);
    result_ = nullptr;
    row_ = 0;
    rows_ = 0;
    PGresult* part = nullptr;
    AwaitAhead();
    if (next_) {
      std::swap(part, next_);
    } else {
      link_->Quiet();
      part = PQexec(link_->Conn, FetchText().c_str());
    }
    if (PQresultStatus(part) != PGRES_TUPLES_OK) {
      const std::unique_ptr<PGresult, decltype(&PQclear)> held(part, PQclear);
      CloseCursor();
      link_->Raise(part, "step");
    }
    result_ = part;
    rows_ = PQntuples(part);
    if (rows_ == kPartRows && PQsendQuery(link_->Conn, FetchText().c_str()) == 1) {
      ahead_ = true;
      link_->AwaitAhead = [this] { AwaitAhead(); };
    }
  }

  std::string FetchText() const {
    return "FETCH FORWARD " + std::to_string(kPartRows) + " FROM " + cursor_;
  }

  // Reads the answer to the part asked for ahead into next_.
  void AwaitAhead() {
    if (!ahead_) return;
    ahead_ = false;
    link_->AwaitAhead = nullptr;
    while (PGresult* r = PQgetResult(link_->Conn)) {
      if (next_)
        PQclear(r);
      else
        next_ = r;
    }
  }

  void CloseCursor() noexcept {
    if (cursor_.empty()) return;
    AwaitAhead();
    PQclear(next_);
    next_ = nullptr;
    link_->Quiet();
    PGconn* conn = link_->Conn;
    if (PQstatus(conn) == CONNECTION_OK) {
      const bool good = PQtransactionStatus(conn) == PQTRANS_INTRANS;
      if (ownsTransaction_)
        PQclear(PQexec(conn, (good ? "CLOSE " + cursor_ + "; COMMIT" : "ROLLBACK").c_str()));
      else if (good)
        PQclear(PQexec(conn, ("CLOSE " + cursor_).c_str()));
    }
    if (ownsTransaction_) {
      --link_->ReadsInParts;
      link_->InTransaction = false;
    }
    cursor_.clear();
    ownsTransaction_ = false;
  }

  void Execute() {
    const int n = static_cast<int>(values_.size());
    const TBound bound = Bound();
    const std::vector<const char*>& values = bound.Values;
    const std::vector<int>& lengths = bound.Lengths;
    // A query that only reads is sent once more on a new connection when
    // the one it went out on was found cut; a write never is (it may have
    // been done before the connection went).
    const bool reads = ReadOnly();
    PGresult* result = nullptr;
    for (int attempt = 0;; ++attempt) {
      link_->EnsureConnected();
      if (generation_ != link_->Generation) MakeOnServer();
      // The first statement of a write transaction carries its beginning;
      // until the server has it, a cut connection loses nothing.
      const bool begins = link_->BeginPending;
      result = begins ? ExecuteAfterBegin(n, values.data(), lengths.data())
                      : PQexecPrepared(link_->Conn, name_.c_str(), n, values.data(), lengths.data(),
                                       binary_.data(), 0);
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        link_->NoteTransaction();
        break;
      }
      const std::unique_ptr<PGresult, decltype(&PQclear)> held(result, PQclear);
      if (!link_->MayTryAgain(attempt, reads || begins)) {
        link_->NoteTransaction();
        link_->Raise(result, "step");
      }
    }
    result_ = result;
    rows_ = PQntuples(result);
    const char* changed = PQcmdTuples(result);
    changes_ = changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
  }

  // BEGIN, the lock of the whole database when asked for, and the statement,
  // sent together in a pipeline: one round trip. The statement's result, or
  // the first failure's (the statements after a failure are not run).
  PGresult* ExecuteAfterBegin(int n, const char* const* values, const int* lengths) {
    PGconn* conn = link_->Conn;
    std::vector<std::string> steps = {"BEGIN"};
    if (link_->LockPending)
      steps.push_back("SELECT pg_advisory_xact_lock(" + std::to_string(kWriterLock) + ")");
    bool sent = PQenterPipelineMode(conn) == 1;
    for (const std::string& step : steps)
      sent = sent &&
             PQsendQueryParams(conn, step.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent &&
           PQsendQueryPrepared(conn, name_.c_str(), n, values, lengths, binary_.data(), 0) == 1;
    sent = sent && PQpipelineSync(conn) == 1;
    PGresult* answer = nullptr;
    if (sent) {
      for (size_t i = 0; i <= steps.size(); ++i) {
        PGresult* r = PQgetResult(conn);
        while (PGresult* more = PQgetResult(conn)) PQclear(more);  // the end of its results
        const ExecStatusType status = PQresultStatus(r);
        const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        if (!answer && (failed || i == steps.size())) {
          answer = r;
        } else {
          PQclear(r);
        }
      }
      PQclear(PQgetResult(conn));  // the pipeline's end
    }
    PQexitPipelineMode(conn);
    if (PQstatus(conn) == CONNECTION_OK) link_->BeginPending = false;
    return answer ? answer : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
  }

  PgLinkPtr link_;
  std::string sql_;
  std::string name_;
  uint64_t generation_ = 0;  // of the connection it was prepared on
  std::vector<Oid> paramTypes_;
  std::vector<std::optional<std::string>> values_;
  std::vector<int> binary_;
  std::vector<std::string> names_;
  std::vector<Oid> types_;
  // A selection read in parts is fetched this many rows at a time.
  static constexpr int kPartRows = 8192;
  bool inParts_ = false;
  std::string cursor_;  // open while a selection is read in parts
  bool ownsTransaction_ = false;
  bool ahead_ = false;        // the next part is asked for
  PGresult* next_ = nullptr;  // and here once its answer is read
  PGresult* result_ = nullptr;
  int row_ = -1;
  int rows_ = 0;
  int64_t changes_ = 0;
};

class PgConnection final : public ConnectionEngine {
 public:
  explicit PgConnection(PgLinkPtr link) : link_(std::move(link)) {}

  Engine Kind() const override { return Engine::PostgreSQL; }
  std::unique_ptr<StatementEngine> Prepare(std::string_view sql, std::string_view* rest) override {
    return std::make_unique<PgStatement>(link_, sql, rest);
  }
  void ExecScript(std::string_view sql) override {
    link_->EnsureConnected();
    link_->Run(pg::TranslateScript(sql), "script");
  }
  bool HoldsNoStatement(std::string_view sql) override { return pg::HoldsNoStatement(sql); }
  int64_t LastInsertRowId() const override {
    throw DbError("the last row's number is not kept on PostgreSQL: the statement returns it",
                  kMisuse);
  }
  bool HasTable(std::string_view name) override {
    return Count(
               "SELECT count(*) FROM information_schema.tables WHERE table_schema = "
               "current_schema() AND table_name::text IN (?1, lower(?1))",
               {std::string(name)}) > 0;
  }
  bool HasColumn(std::string_view table, std::string_view column) override {
    return Count(
               "SELECT count(*) FROM information_schema.columns WHERE table_schema = "
               "current_schema() AND table_name::text IN (?1, lower(?1)) AND column_name::text IN "
               "(?2, "
               "lower(?2))",
               {std::string(table), std::string(column)}) > 0;
  }
  int TableCount() override {
    return static_cast<int>(
        Count("SELECT count(*) FROM information_schema.tables WHERE "
              "table_schema = current_schema() AND table_type = 'BASE TABLE'",
              {}));
  }
  void BeginWrite(bool wholeDatabase) override {
    if (link_->ReadsInParts > 0)
      throw DbError("begin: a selection is being read in parts on this connection", kMisuse);
    // Nothing is sent yet: the beginning goes with the first statement. A
    // connection found cut then (the server restarted since the last
    // statement) is made again for it.
    link_->EnsureConnected();
    link_->BeginPending = true;
    link_->LockPending = wholeDatabase;
    link_->InTransaction = true;
  }
  void Commit() override {
    // The transaction's notices go in the same call as its commit: one round
    // trip, and they are sent only if it commits.
    std::string sql;
    for (const std::string& channel : link_->Notices) sql += "NOTIFY " + channel + "; ";
    link_->Notices.clear();
    if (link_->BeginPending && sql.empty()) {
      // Nothing was written: nothing to send.
      link_->BeginPending = false;
      link_->InTransaction = false;
      return;
    }
    link_->Run(sql + "COMMIT", "commit");
  }
  void Rollback() noexcept override {
    link_->Notices.clear();
    link_->BeginPending = false;
    link_->Quiet();
    if (PQstatus(link_->Conn) == CONNECTION_OK && PQtransactionStatus(link_->Conn) != PQTRANS_IDLE)
      PQclear(PQexec(link_->Conn, "ROLLBACK"));
    link_->InTransaction = false;
  }
  sqlite3* SqliteHandle() const override { return nullptr; }

  void Notify(const std::string& channel) override {
    if (link_->InTransaction) {
      link_->Notices.push_back(channel);
      return;
    }
    link_->EnsureConnected();
    link_->Run("NOTIFY " + channel, "notify");
  }

  void Listen(const std::string& channel) override {
    link_->EnsureConnected();
    link_->Run("LISTEN " + channel, "listen");
    link_->Channels.push_back(channel);
  }

  bool WaitForNotice(int timeoutMs) override {
    link_->Quiet();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (TakeNotices()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      const int socket = PQsocket(link_->Conn);
      if (socket < 0) {
        // No connection now: the pause passes as a poll's would, and the
        // next statement makes it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
        return false;
      }
      pollfd wanted{socket, POLLIN, 0};
      if (::poll(&wanted, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
      if (PQconsumeInput(link_->Conn) == 0) return false;  // cut: found by the next statement
    }
  }

 private:
  bool TakeNotices() {
    bool any = false;
    while (PGnotify* notice = PQnotifies(link_->Conn)) {
      any = true;
      PQfreemem(notice);
    }
    return any;
  }

 public:
 private:
  int64_t Count(std::string_view sql, const std::vector<SqlValue>& values) {
    PgStatement statement(link_, sql, nullptr);
    for (size_t i = 0; i < values.size(); ++i) statement.Bind(static_cast<int>(i + 1), values[i]);
    return statement.Step() ? statement.ColumnInt(0) : 0;
  }
  PgLinkPtr link_;
};

}  // namespace

std::unique_ptr<ConnectionEngine> ConnectPostgres(const std::string& target, int busyTimeoutMs) {
  auto link = std::make_shared<PgLink>();
  link->Target = RedactedTarget(target);
  link->BusyTimeoutMs = busyTimeoutMs;
  link->Conn = PQconnectdb(target.c_str());
  if (!link->Conn) throw DbError("connect " + link->Target + ": out of memory", kIoError);
  if (PQstatus(link->Conn) != CONNECTION_OK) link->RaiseUnreachable("connect");
  link->Setup();
  return std::make_unique<PgConnection>(std::move(link));
}

}  // namespace suitedb::engine
