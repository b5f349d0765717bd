/*
 * Drives the report-counter server object through its automation interface against a seeded test
 * installation, then reads that installation's database directly to check what each call wrote or
 * refused. The fixture builds the installation, signs in U001 as the default caller and only then
 * creates one server object per test. As and ActAs values change the signed-in caller for as long
 * as they live, and ActAs(nullptr) removes the caller altogether. ScopedClock pins the server's
 * clock, so stored moments and job identifiers become predictable. Shared helpers build requests,
 * scheme records and keys in the array shapes the report window sends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "suite/db/Audit.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/PVQR82S/test/JobValues.h"
#include "suite/server/ReportCounterS/test/SampleRequest.h"
#include "suite/server/identity/PortalTicket.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/WebToken.h"
#include "suite/server/identity/test/ActAs.h"
#include "suite/server/identity/test/RefusalLines.h"

namespace reportcounter {
namespace {

using platform::VarArrayOf;
using platform::Variant;

// Column names that the pvdConSave data set must report, in this order; Schemes compares
// answer[0][0..5] with them. A width of 12 holds the longest name, CREATE_DATE, which is 11
// characters plus its terminator.
constexpr char kFields[][12] = {"NCONDITION",  "CREATOR",    "PROGRAMME",
                                "CREATE_DATE", "SCONDITION", "VCONDITION"};

// The wall-clock time of an instant in the process's zone, as the server
// writes moments.
std::string LocalText(int64_t instant) {
  // Treats the stored integer as seconds since the epoch, the same scale the job_run due_at and
  // runner_beat beat_at columns use in these tests.
  const std::time_t at = static_cast<std::time_t>(instant);
  std::tm local{};
  // localtime_r applies the process's zone, so a comparison with a server-written local text only
  // holds when the server uses the same zone.
  localtime_r(&at, &local);
  char text[32];
  // The result is always 19 characters, so the 32-byte buffer is large enough; the seconds are
  // written even when they are zero.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Server answers carry texts in GB coding, so expected values written as UTF-8 literals go through
// this before they are compared.
std::string Gb(const char8_t* utf8) {
  return suitedb::Utf8ToGb(reinterpret_cast<const char*>(utf8));
}

// A one-off request as the report window sends it: environment 1..14,
// captions and values 1..n, texts as wide strings.
Variant JobRequest(const std::u16string& user = u"U001", int conditions = 3) {
  // The request is built from this shape by the shared helper; only the fields set below differ
  // from its defaults.
  test::TSampleRequest shape;
  shape.User = user;
  shape.Conditions = conditions;
  shape.GenerationMode = 2;
  // A DateTime serial; against the pinned clock 45356.5 it is 0.75 day later, which the server
  // stores as run_at 06:00:00 of the next day.
  shape.RunAt = 45357.25;
  shape.Recipients = u"<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"U001\"/></Root>";
  // Field i gets "sp0" followed by the character i places after '0', so field 1 is sp01 and field
  // 3 is sp03.
  shape.Field = [](int i) { return u"sp0" + std::u16string(1, static_cast<char16_t>(u'0' + i)); };
  Variant request = test::SampleJobRequest(shape);
  // Replaces the value of the last condition, index conditions, with an array of an integer, a
  // text and true, so every request carries one value that is itself an array.
  request[2][conditions] = VarArrayOf({Variant(int32_t{2}), Variant(u"验收日"), Variant(true)});
  return request;
}

Variant PeriodicRequest() {
  // Redim(4) widens the top array to elements 0..4, so the schedule in element 3 and the extra
  // list in element 4 can be set.
  Variant request = JobRequest();
  request.Redim(4);
  // The schedule: a Y flag, a time of day and two one-element integer arrays.
  request[3] = VarArrayOf({Variant(u"Y"), Variant(u"08:30"), VarArrayOf({Variant(int32_t{1})}),
                           VarArrayOf({Variant(int32_t{0})})});
  // The literal is split after each \x03 because a following D or 3 is a hex digit and would
  // otherwise be read as part of the escape, giving one different character.
  request[4] = VarArrayOf({Variant(int32_t{1}), Variant(u"sp03\x03"
                                                        u"D\x03"
                                                        u"3")});
  return request;
}

class ReportCounterTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so install_ and caller_ already exist when this
  // object is created and its first call sees a signed-in caller.
  ReportCounterTest() : server_(platform::CreateOleObject("ReportCounterS.dmReportCounter")) {}

  // Every fixture call goes through the one server object, so state such as the last ErrorDescript
  // text carries over from one call to the next.
  Variant Call(std::string_view name, std::vector<Variant> args = {}) {
    return platform::CallMethod(server_, name, args);
  }
  // The seven elements InsertConTable reads: name, user, a date text, program code, the property
  // list, the values text and the replace flag.
  static Variant Record(const Variant& name, const std::string& properties,
                        const std::string& values, bool replace, const char* user = "U001") {
    return VarArrayOf({name, Variant(user), Variant("20240305"), Variant("PVQR82"),
                       Variant(properties), Variant(values), Variant(replace)});
  }
  // Scheme key as used by ChangeConName, DeleteConTable and the existence check: name, user and
  // program.
  static Variant Key(const Variant& name, const char* user = "U001") {
    return VarArrayOf({name, Variant(user), Variant("PVQR82")});
  }
  // The rows "pvdConSave" serves after LoadTable, as the client data set fetches them.
  Variant Schemes(const char* user = "U001") {
    // LoadTable has to run first with user and program, because AS_GetRecords serves the rows
    // LoadTable selected; an empty answer means success.
    EXPECT_EQ(Call("LoadTable", {VarArrayOf({Variant(user), Variant("PVQR82")})}).AsString(), "");
    const Variant answer = Call("AS_GetRecords", {Variant("pvdConSave")});
    // answer[0] lists the six column names and answer[1] holds the rows; a HighBound of -1 on the
    // rows means none were found.
    EXPECT_EQ(answer[0].HighBound(), 5);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(answer[0][i].AsString(), kFields[i]);
    return answer[1];
  }
  int64_t JobCount() {
    // Counts the jobs of every user and every status; value() presumes a row, which count(*)
    // always yields.
    return std::stoll(install_.Open().QueryText("SELECT count(*) FROM job", {}).value());
  }
  // Acting for another user of the seed for a while.
  identity::test::ActAs As(const char* user, const char* company = "VRK",
                           const char* database = "VRKDEMO") {
    // The caller switch lasts exactly as long as the returned object, so tests keep it in a named
    // variable for the span of the calls it should cover.
    return identity::test::ActAs(install_.DatabaseFile(), user, company, database);
  }

  // Declared first so the installation and its database file exist before caller_ signs in against
  // them.
  suitedb::TestInstallation install_{VK_BIN_DIR};
  // The requests of the tests name U001 unless they say otherwise.
  identity::test::ActAs caller_{install_.DatabaseFile(), "U001"};
  Variant server_;
};

TEST_F(ReportCounterTest, SchemesComeBackByteForByte) {
  // Name is the value sent, StoredName the exact bytes expected in the stored row, and Values the
  // values text to send with it.
  struct Case {
    Variant Name;
    std::string StoredName;
    std::string Values;
  };
  // Holds the separator bytes \x01, \x03 and \x04, a CR LF pair, both kinds of quote, printf-style
  // percent codes and a backslash; the test expects all of them to come back unchanged.
  const std::string awkward =
      "sp01.style=\x03"
      "1\r\nsp04\x03"
      "S001\x01\xBA\xE3\x04S002\x04\r\n'\"%s%d\\";
  // Narrow names must be stored byte for byte; the wide-string name must be stored as its GB
  // coding; the three high bytes use an explicit length so that exactly those bytes are sent.
  const Case cases[] = {
      {Variant("\xB7\xBD\xB0\xB8\xD2\xBB"), "\xB7\xBD\xB0\xB8\xD2\xBB", awkward},
      {Variant(u"方案二"), Gb(u8"方案二"), ""},
      {Variant("it's \"100%\" %s"), "it's \"100%\" %s", "x"},
      {Variant("  spaced  "), "  spaced  ", "y"},
      {Variant("a\x01\x03\x04\r\nb"), "a\x01\x03\x04\r\nb", "z"},
      {Variant(std::string("\xFF\x80\x81", 3)), std::string("\xFF\x80\x81", 3), "\xFF"},
      {Variant("\xCA\xAE\xB8\xF6\xD7\xD6\xB5\xC4\xC3\xFB\xB3\xC6\xB9\xB2\xB6\xFE\xCA\xAE\xD7\xD6"),
       "\xCA\xAE\xB8\xF6\xD7\xD6\xB5\xC4\xC3\xFB\xB3\xC6\xB9\xB2\xB6\xFE\xCA\xAE\xD7\xD6",
       "20 bytes"},
  };
  // Each insert uses replace false; an empty answer means it was accepted, and the stored name is
  // printed when it was not.
  for (const Case& c : cases)
    EXPECT_EQ(Call("InsertConTable", {Record(c.Name, "sp01.style;sp04.text;", c.Values, false)})
                  .AsString(),
              "")
        << c.StoredName;
  const Variant rows = Schemes();
  // One row per case is expected, which holds only because every case name differs from the others
  // by at least one byte.
  ASSERT_EQ(rows.HighBound() + 1, static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.StoredName);
    bool found = false;
    for (int i = 0; i <= rows.HighBound(); ++i) {
      // Rows are matched by name because this test does not fix the order in which they come back.
      if (rows[i][0].AsString() != c.StoredName) continue;
      found = true;
      EXPECT_EQ(rows[i][1].AsString(), "U001");
      EXPECT_EQ(rows[i][2].AsString(), "PVQR82");
      EXPECT_EQ(rows[i][3].AsString(), "20240305");
      EXPECT_EQ(rows[i][4].AsString(), "sp01.style;sp04.text;");
      EXPECT_EQ(rows[i][5].AsString(), c.Values);
    }
    EXPECT_TRUE(found);
    // The scheme dialog's existence check finds it by the same bytes.
    Variant object = platform::CreateOleObject("PilgarServerS.dmSystem");
    std::vector<Variant> args = {Variant("GENES"), Variant("01"), Variant("VRKDEMO"),
                                 Key(Variant(c.StoredName)), Variant()};
    EXPECT_TRUE(platform::CallMethod(object, "CheckValue", args).AsBoolean());
  }
}

TEST_F(ReportCounterTest, SchemesBelongToTheirUserAndProgram) {
  // Before any scheme exists and without a LoadTable, the data set has no rows.
  EXPECT_EQ(Call("AS_GetRecords", {Variant("pvdConSave")})[1].HighBound(), -1);
  Call("InsertConTable", {Record(Variant("mine"), "p;", "v", false, "U001")});
  {
    const auto u002 = As("U002");
    Call("InsertConTable", {Record(Variant("theirs"), "p;", "v", false, "U002")});
  }
  // Same user, but a different program and an empty date text; a filter on the user alone would
  // let this row through.
  Call("InsertConTable",
       {VarArrayOf({Variant("other"), Variant("U001"), Variant(""), Variant("PVQR81"),
                    Variant("p;"), Variant("v"), Variant(false)})});
  const Variant rows = Schemes("U001");
  // Only U001's PVQR82 scheme comes back, which shows rows are filtered by both user and program.
  ASSERT_EQ(rows.HighBound(), 0);
  EXPECT_EQ(rows[0][0].AsString(), "mine");
  // An unknown data set name throws instead of answering an empty set.
  EXPECT_THROW(Call("AS_GetRecords", {Variant("pvdOther")}), platform::EOleError);
}

TEST_F(ReportCounterTest, ExistingNameIsRefusedUnlessReplaced) {
  ASSERT_EQ(Call("InsertConTable", {Record(Variant("A"), "p;", "first", false)}).AsString(), "");
  // A name that already exists with replace false is refused with a text rather than an exception.
  const std::string refusal =
      Call("InsertConTable", {Record(Variant("A"), "p;", "second", false)}).AsString();
  EXPECT_FALSE(refusal.empty());
  // ErrorDescript repeats the reason of the last call on this object.
  EXPECT_EQ(Call("ErrorDescript").AsString(), refusal);
  Variant rows = Schemes();
  ASSERT_EQ(rows.HighBound(), 0);
  // The refused insert left the first values in place.
  EXPECT_EQ(rows[0][5].AsString(), "first");
  // With replace true the single existing row takes the new properties and values; no second row
  // appears.
  EXPECT_EQ(Call("InsertConTable", {Record(Variant("A"), "q;", "third", true)}).AsString(), "");
  rows = Schemes();
  ASSERT_EQ(rows.HighBound(), 0);
  EXPECT_EQ(rows[0][4].AsString(), "q;");
  EXPECT_EQ(rows[0][5].AsString(), "third");
  // Names compare byte for byte: another letter case is another scheme.
  EXPECT_EQ(Call("InsertConTable", {Record(Variant("a"), "p;", "lower", false)}).AsString(), "");
  // A name of only spaces is refused even though no scheme has that name.
  EXPECT_FALSE(
      Call("InsertConTable", {Record(Variant("   "), "p;", "v", false)}).AsString().empty());
  // A record with too few elements answers a reason instead of throwing.
  EXPECT_FALSE(Call("InsertConTable", {VarArrayOf({Variant("short")})}).AsString().empty());
}

TEST_F(ReportCounterTest, RenameAndDelete) {
  Call("InsertConTable", {Record(Variant("old"), "p;", "v1", false)});
  Call("InsertConTable", {Record(Variant("taken"), "p;", "v2", false)});
  // From and To are full scheme keys; Accepted says whether ChangeConName should answer an empty
  // text.
  struct Case {
    Variant From;
    Variant To;
    bool Accepted;
  };
  // The cases run in order against shared state: renaming old to itself must come before the last
  // case renames it away, or that case would meet a missing scheme.
  const Case cases[] = {
      {Key(Variant("old")), Key(Variant("taken")), false},
      {Key(Variant("missing")), Key(Variant("new")), false},
      {Key(Variant("old")), Key(Variant(" ")), false},
      {Key(Variant("old")), Key(Variant("old")), true},
      {Key(Variant("old")), Key(Variant("\xD0\xC2 new")), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call("ChangeConName", {c.From, c.To}).AsString().empty(), c.Accepted)
        << c.From[0].AsString() << " -> " << c.To[0].AsString();
  // One row keeps the name taken and the other is the renamed old; the rename carried its values
  // v1 across.
  Variant rows = Schemes();
  ASSERT_EQ(rows.HighBound(), 1);
  EXPECT_EQ(rows[0][0].AsString(), "taken");
  EXPECT_EQ(rows[1][0].AsString(), "\xD0\xC2 new");
  EXPECT_EQ(rows[1][5].AsString(), "v1");

  EXPECT_EQ(Call("DeleteConTable", {Key(Variant("taken"))}).AsString(), "");
  // A second delete of the same name finds nothing and answers a reason.
  EXPECT_FALSE(Call("DeleteConTable", {Key(Variant("taken"))}).AsString().empty());
  // A key naming U002 while U001 is the caller throws access denied instead of answering a reason.
  EXPECT_THROW(Call("DeleteConTable", {Key(Variant("\xD0\xC2 new"), "U002")}),
               identity::EAccessDenied);
  rows = Schemes();
  ASSERT_EQ(rows.HighBound(), 0);
  EXPECT_EQ(rows[0][0].AsString(), "\xD0\xC2 new");
}

TEST_F(ReportCounterTest, RightsAnswerAsTheWindowReadsThem) {
  struct Case {
    // Flag7 and Flag8 are the expected readings of characters 7 and 8 of the rights text.
    const char* User;
    bool Flag7;
    bool Flag8;
    std::string BaseLimited;  // joined as the window joins elements 4 and 5
  };
  // Expected joins: U003 answers base WH01, a count of 2 and two entries, each followed by \x03;
  // DS and NOBODY answer an empty base and a count of 0.
  const Case cases[] = {
      {"DS", true, true,
       "\x03"
       "0\x03"},
      {"U002", true, false,
       "\x03"
       "0\x03"},  // its own PVQR82 row wins over '*'
      {"U003", false, false,
       "WH01\x03"
       "2\x03"
       "CMSMB=P01,P02\x03"
       "CMSMF=RMB\x03"},
      {"U004", true, true,
       "WH02\x03"
       "1\x03"
       "CMSMB=P03\x03"},  // a short rights text
      {"NOBODY", false, false,
       "\x03"
       "0\x03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.User);
    // A fresh connection per case, since each case signs in a different user.
    suitedb::Database db = install_.Open();
    std::shared_ptr<identity::SignedInUser> signIn =
        identity::MakeSession(db, c.User, "VRK", "VRKDEMO", "", 0);
    // MakeSession gives nothing for a user it cannot sign in, such as NOBODY; a copy of the
    // fixture's session with only the user id changed then stands in for a removed user.
    if (!signIn) {
      // A user removed after signing in has no rights left.
      signIn = std::make_shared<identity::SignedInUser>(*caller_.Caller());
      signIn->UserId = c.User;
    }
    const identity::test::ActAs user(signIn);
    const Variant answer =
        Call("GetPower",
             {VarArrayOf({Variant("VRKDEMO"), Variant(c.User), Variant("PVQR82"), Variant("")})});
    ASSERT_EQ(answer.HighBound(), 5);
    // Element 1: the fourth comma field is the rights text.
    const std::string text = answer[1].AsString();
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits element 1 at every comma; the text after the last comma is added after the loop, so
    // four fields mean exactly three commas.
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
      fields.push_back(text.substr(start, comma - start));
    fields.push_back(text.substr(start));
    ASSERT_EQ(fields.size(), 4u) << text;
    EXPECT_EQ(fields[0], c.User);
    EXPECT_EQ(fields[1], "PVQR82");
    const std::string& rights = fields[3];
    // A rights text shorter than seven characters counts as granting the flag, which the U004 case
    // with its short text depends on.
    EXPECT_EQ(rights.size() < 7 || rights[6] != 'N', c.Flag7) << rights;
    EXPECT_EQ(rights.size() < 8 || rights[7] != 'N', c.Flag8) << rights;
    // Rebuilds the window's joined form: base, then the count from answer[5][0], then entries
    // 1..count, each followed by \x03.
    std::string joined = answer[4].AsString() + "\x03" + platform::VarToStr(answer[5][0]) + "\x03";
    for (int i = 1; i <= answer[5][0].AsInteger(); ++i) joined += answer[5][i].AsString() + "\x03";
    EXPECT_EQ(joined, c.BaseLimited);
  }
  // Database and program in lower case are still matched, and elements 2 and 3 give the user's
  // name and the program's caption in GB coding.
  const Variant named =
      Call("GetPower",
           {VarArrayOf({Variant("vrkdemo"), Variant("U001"), Variant("pvqr82"), Variant("")})});
  EXPECT_EQ(named[2].AsString(), Gb(u8"张伟"));
  EXPECT_EQ(named[3].AsString(), Gb(u8"进货单明细表"));
  EXPECT_EQ(Call("SQLType"), Variant(int32_t{5}));
}

TEST_F(ReportCounterTest, RequestStoresExactlyWhatArrivedAndAnswersAnIdentifier) {
  // Pins the server's clock at serial 45356.5, which the server writes as 12:00:00 and uses in the
  // identifier's time digits.
  const platform::ScopedClock clock([] { return platform::DateTime{45356.5}; });
  std::set<std::string> ids;
  // A one-off U001 job, a periodic one and a U002 job with 15 conditions.
  for (const Variant& request : {JobRequest(), PeriodicRequest(), JobRequest(u"U002", 15)}) {
    // Acts as the user named in element [0][5], because a request for anyone else is refused.
    const auto user = As(suitedb::FromClient(request[0][5]).c_str());
    const std::string id = Call("Request", {request}).AsString();
    ASSERT_NE(id, "ERROR") << Call("ErrorDescript").AsString();
    EXPECT_GE(id.size(), 8u);
    // The last 14 characters are the pinned moment as digits, year through second.
    EXPECT_EQ(id.substr(id.size() - 14), "20240305120000");
    // The first eight characters, the job's number, must differ between requests.
    EXPECT_TRUE(ids.insert(id.substr(0, 8)).second) << "first 8 characters repeat: " << id;
    suitedb::Database db = install_.Open();
    suitedb::Statement row = db.Prepare(
        "SELECT request_json, operation, user_id, program_code, company_id, db_name, status, "
        "created_at, run_at, gen_mode FROM job WHERE job_id = ?");
    row.Bind(1, id);
    ASSERT_TRUE(row.Step());
    // The stored JSON must turn back into a Variant equal to the one sent, so nothing is lost or
    // converted on storage.
    EXPECT_EQ(suitedb::JsonTextToVariant(row.ColumnText(0)), request);
    EXPECT_EQ(row.ColumnText(1), "Request");
    EXPECT_EQ(row.ColumnText(2), suitedb::FromClient(request[0][5]));
    EXPECT_EQ(row.ColumnText(3), "PVQR82");
    EXPECT_EQ(row.ColumnText(4), "VRK");
    EXPECT_EQ(row.ColumnText(5), "VRKDEMO");
    // A job the server runs is stored as waiting, Q.
    EXPECT_EQ(row.ColumnText(6), "Q");
    EXPECT_EQ(row.ColumnText(7), "2024-03-05 12:00:00");
    // run_at comes from RunAt 45357.25: 0.75 day after the clock, so 06:00 of the next day.
    EXPECT_EQ(row.ColumnText(8), "2024-03-06 06:00:00");
    // gen_mode is the GenerationMode of the request shape.
    EXPECT_EQ(row.ColumnInt(9), 2);
  }
}

// The identifier starts with the job's number, of at least eight digits.
TEST_F(ReportCounterTest, AnIdentifierStartsWithTheNumberInEightDigitsOrMore) {
  const platform::ScopedClock clock([] { return platform::DateTime{45356.5}; });
  // Before is the seq of a finished job inserted first; the next Request must take Before + 1.
  const struct {
    int64_t Before;  // the highest number so far
    const char* Number;
  } cases[] = {
      {41, "00000042"},
      {9999998, "09999999"},
      {99999998, "99999999"},
      {123456788, "123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    // Rows pile up across cases, and each Before is higher than the last, so the highest seq is
    // always the one just inserted.
    install_.Open().Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, status, created_at, "
        "updated_at, request_json) VALUES (?, ?, 'Request', 'U009', 'PVQR82', 'F', '', '', '')",
        {c.Before, "J" + std::to_string(c.Before)});
    const std::string id = Call("Request", {JobRequest()}).AsString();
    EXPECT_EQ(id, std::string(c.Number) + "20240305120000") << Call("ErrorDescript").AsString();
    // The new row's seq equals the number the identifier begins with.
    EXPECT_EQ(
        install_.Open().QueryText("SELECT job_id FROM job WHERE seq = ?", {std::stoll(c.Number)}),
        id);
  }
}

TEST_F(ReportCounterTest, MalformedRequestsAnswerErrorWithAReason) {
  // Builds a valid request and applies one change, so each case is wrong in one place only.
  auto with = [](auto change) {
    Variant request = JobRequest();
    change(request);
    return request;
  };
  // A plain text, an empty value, four bare integers, a request cut to elements 0..3, and single
  // elements blanked, emptied or given the wrong type; the last two break element 4's count
  // against its texts and the schedule's shape.
  const Variant cases[] = {
      Variant(u"PVQR82"),
      Variant(),
      VarArrayOf(
          {Variant(int32_t{1}), Variant(int32_t{2}), Variant(int32_t{3}), Variant(int32_t{4})}),
      with([](Variant& r) { r.Redim(3); }),
      with([](Variant& r) { r[0][1] = Variant(u" "); }),
      with([](Variant& r) { r[0][1] = VarArrayOf({Variant(u"PVQR82")}); }),
      with([](Variant& r) { r[0][2] = Variant(int32_t{12}); }),
      with([](Variant& r) { r[0][3] = Variant(int32_t{4}); }),
      with([](Variant& r) { r[0][3] = Variant(u"three"); }),
      with([](Variant& r) { r[0][5] = Variant(u""); }),
      with([](Variant& r) { r[1][2] = Variant(u"not an array"); }),
      with([](Variant& r) {
        r[0] = VarArrayOf({Variant(u"PVQR82"), Variant(int32_t{2})});
      }),
      with([](Variant& r) {
        r = PeriodicRequest();
        r[4][0] = Variant(int32_t{2});
      }),
      with([](Variant& r) {
        r = PeriodicRequest();
        r[3] = Variant(u"Y");
      }),
  };
  // Taken first so the test can show that no refused request stored a job.
  const int64_t before = JobCount();
  std::set<std::string> reasons;
  for (const Variant& request : cases) {
    SCOPED_TRACE(suitedb::VariantToJsonText(request).substr(0, 200));
    // Each malformed request answers the text ERROR instead of throwing.
    EXPECT_EQ(Call("Request", {request}).AsString(), "ERROR");
    const std::string reason = Call("ErrorDescript").AsString();
    EXPECT_FALSE(reason.empty());
    reasons.insert(reason);
  }
  // At least eight distinct reasons across 14 cases, so the reasons must be specific to the fault.
  EXPECT_GE(reasons.size(), 8u);
  EXPECT_EQ(JobCount(), before);
  // A good request afterwards clears the reason.
  EXPECT_NE(Call("Request", {JobRequest()}).AsString(), "ERROR");
  EXPECT_EQ(Call("ErrorDescript").AsString(), "");
}

// What one user can make the server keep is bounded: a request whose stored
// form is over 1 MiB, and a waiting job past the user's 100th, are refused
// with a reason for the window; a job run by the client never waits.
TEST_F(ReportCounterTest, OversizedRequestsAndTooManyWaitingJobsAreRefused) {
  constexpr int64_t kMaxRequestBytes = 1 << 20;
  constexpr int kMaxWaitingJobs = 100;
  // A request whose stored form has Size bytes: condition 1's value fills it.
  const auto sized = [](int64_t size) {
    Variant request = JobRequest(u"U003");
    request[2][1] = Variant(u"");
    const int64_t bare = static_cast<int64_t>(suitedb::VariantToJsonText(request).size());
    request[2][1] = Variant(std::u16string(static_cast<size_t>(size - bare), u'x'));
    // Confirms the stored form is exactly the size the case names.
    EXPECT_EQ(static_cast<int64_t>(suitedb::VariantToJsonText(request).size()), size);
    return request;
  };
  const struct {
    int64_t size;
    bool stored;
  } sizes[] = {{kMaxRequestBytes - 1, true},
               {kMaxRequestBytes, true},
               {kMaxRequestBytes + 1, false},
               {16 * kMaxRequestBytes, false}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size);
    // The requests name U003, so the caller must be U003 too.
    const auto u003 = As("U003");
    const int64_t before = JobCount();
    const std::string answer = Call("Request", {sized(c.size)}).AsString();
    EXPECT_EQ(answer != "ERROR", c.stored);
    EXPECT_EQ(JobCount(), before + (c.stored ? 1 : 0));
    const std::string reason = Call("ErrorDescript").AsString();
    if (c.stored)
      EXPECT_EQ(reason, "");
    else
      EXPECT_NE(reason.find("作业请求太大：" + std::to_string(c.size) + " 字节"), std::string::npos)
          << reason;
  }

  // U001's waiting jobs up to the limit (in any letter case), the jobs of
  // others and ended ones not counted.
  suitedb::Database db = install_.Open();
  {
    // Three waiting U002 jobs that must not count toward U001's limit.
    const auto u002 = As("U002");
    for (int i = 0; i < 3; ++i)
      ASSERT_NE(Call("Request", {JobRequest(u"U002")}).AsString(), "ERROR");
  }
  // 99 jobs written as u001 while U001 calls; all are accepted, and all are counted against U001.
  for (int i = 0; i < kMaxWaitingJobs - 1; ++i)
    ASSERT_NE(Call("Request", {JobRequest(u"u001")}).AsString(), "ERROR") << i;
  // One more job, set to finished at once, so U001 still has 99 waiting jobs.
  const std::string ended = Call("Request", {JobRequest()}).AsString();
  db.Execute("UPDATE job SET status = 'F' WHERE job_id = ?", {ended});
  const struct {
    const char* what;
    const char* call;
    const char16_t* user;
    bool stored;
  } cases[] = {
      {"the 100th waiting job", "Request", u"U001", true},
      {"the 101st", "Request", u"U001", false},
      {"in another letter case", "Request", u"u001", false},
      {"a job the client runs", "Request1", u"U001", true},
      {"another user's", "Request", u"U002", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Variant> args = {JobRequest(c.user)};
    // Request1 takes the computer name as a second argument.
    if (std::string_view(c.call) == "Request1") args.push_back(Variant("PC-07"));
    // Acts as the user the request names in element [0][5].
    const auto user = As(suitedb::FromClient(args[0][0][5]).c_str());
    const std::string answer = Call(c.call, args).AsString();
    EXPECT_EQ(answer != "ERROR", c.stored);
    const std::string reason = Call("ErrorDescript").AsString();
    if (c.stored)
      EXPECT_EQ(reason, "");
    else
      EXPECT_NE(reason.find("已有 100 个作业等待执行"), std::string::npos) << reason;
  }
  // Exactly 100 waiting jobs for U001 in either letter case, so the refusals stored nothing.
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM job WHERE user_id = 'U001' COLLATE NOCASE AND "
                         "status = 'Q'",
                         {}),
            "100");
  // One that ends makes room for the next.
  db.Execute(
      "UPDATE job SET status = 'F' WHERE seq = (SELECT max(seq) FROM job WHERE "
      "user_id = 'U001' COLLATE NOCASE AND status = 'Q')");
  EXPECT_NE(Call("Request", {JobRequest()}).AsString(), "ERROR");
}

TEST_F(ReportCounterTest, Request1RegistersALocalRunThatUpdateStatus1Finishes) {
  // A job that the client runs itself, registered with the computer's name.
  const std::string id = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  ASSERT_NE(id, "ERROR");
  // The status text is GB-coded; the moment 45357.75 is 0.75 into its day, so updated_at reads
  // 18:00:00.
  EXPECT_EQ(Call("UpdateStatus1", {Variant(id), Variant("\xCD\xEA\xB3\xC9; "),
                                   Variant(platform::DateTime{45357.75})})
                .AsString(),
            "");
  suitedb::Database db = install_.Open();
  suitedb::Statement row = db.Prepare(
      "SELECT operation, computer_name, status, status_text, updated_at FROM job WHERE job_id = ?");
  row.Bind(1, id);
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.ColumnText(0), "Request1");
  EXPECT_EQ(row.ColumnText(1), "PC-07");
  EXPECT_EQ(row.ColumnText(2), "F");
  // status_text holds the text converted from GB to UTF-8, the trailing "; " included.
  EXPECT_EQ(row.ColumnText(3), reinterpret_cast<const char*>(u8"完成; "));
  EXPECT_EQ(row.ColumnText(4), "2024-03-06 18:00:00");
  // An unknown job id throws access denied instead of answering a reason.
  EXPECT_THROW(Call("UpdateStatus1", {Variant("ERROR"), Variant(""), Variant()}),
               identity::EAccessDenied);
}

// A run of a job as the runner leaves it, in UTF-8.
struct RunRow {
  // Fields of one job_run row; Ended empty means the run has not finished.
  int RunNo;
  const char* Status;
  const char* Ended;
  const char8_t* Message;
  // Output paths separated by newlines, as the runner stores them.
  const char* Outputs;  // one a line
};

void AddRun(suitedb::Database& db, const std::string& jobId, const RunRow& run) {
  // due_at steps one day per run number, and due_local takes the run number as the day's digit, so
  // only run numbers 1 to 9 give a proper day; started_at is set only when Ended is non-empty.
  db.Execute(
      "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, started_at, ended_at, "
      "message, outputs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {jobId, int64_t{run.RunNo}, int64_t{1709600000 + run.RunNo * 86400},
       "2024-03-0" + std::to_string(run.RunNo) + " 08:30:00", std::string(run.Status),
       std::string(*run.Ended ? "2024-03-05 08:30:01" : ""), std::string(run.Ended),
       suitedb::U8(run.Message), std::string(run.Outputs)});
}

std::vector<std::string> Texts(const Variant& array) {
  std::vector<std::string> texts;
  // Walks from LowBound, so arrays that do not start at zero are read whole.
  for (int i = array.LowBound(); i <= array.HighBound(); ++i) texts.push_back(array[i].AsString());
  return texts;
}

TEST_F(ReportCounterTest, UserJobsComeNewestFirstWithTheirRuns) {
  const std::string first = Call("Request", {JobRequest(u"U001")}).AsString();
  // Called at once, so U002 is the caller only for this one request.
  const std::string theirs = [this] {
    const auto u002 = As("U002");
    return Call("Request", {JobRequest(u"U002")}).AsString();
  }();
  const std::string second = Call("Request", {PeriodicRequest()}).AsString();
  {
    suitedb::Database db = install_.Open();
    // Run rows written straight into the database, the way a runner would leave them.
    AddRun(db, first, {1, "F", "2024-03-05 08:31:00", u8"找不到数据库", ""});
    AddRun(db, theirs, {1, "D", "2024-03-05 08:31:00", u8"", "/r/theirs.pdf"});
    const RunRow series[] = {
        {1, "D", "2024-03-01 08:31:00", u8"完成", "/r/a 1.pdf\n/r/a 1.html"},
        {2, "R", "", u8"", ""},
        {3, "W", "", u8"", ""},
    };
    for (const RunRow& run : series) AddRun(db, second, run);
  }
  // The user's code in another letter case is the same user.
  const Variant jobs = Call("GetUserJobs", {Variant("u001")});
  // Two jobs for U001, newest first; U002's job is left out.
  ASSERT_EQ(jobs.HighBound(), 1);
  EXPECT_EQ(jobs[0][0].AsString(), second);
  EXPECT_EQ(jobs[1][0].AsString(), first);
  EXPECT_EQ(jobs[0][1].AsString(), "PVQR82");
  EXPECT_EQ(jobs[0][2].AsString(), Gb(u8"进货单明细表"));
  EXPECT_EQ(jobs[0][4].AsString(), "Q");
  const Variant runs = jobs[0][5];
  ASSERT_EQ(runs.HighBound(), 2);
  std::vector<std::string> statuses;
  for (int i = 0; i <= 2; ++i) statuses.push_back(runs[i][2].AsString());
  // Runs come newest first by run number: 3 waiting, 2 running, 1 done.
  EXPECT_EQ(statuses, (std::vector<std::string>{"W", "R", "D"}));
  EXPECT_EQ(runs[2][0], Variant(int32_t{1}));
  // Element 1 of a run is due_local, 4 is its end and 5 its message in GB coding.
  EXPECT_EQ(runs[2][1].AsString(), "2024-03-01 08:30:00");
  EXPECT_EQ(runs[2][4].AsString(), "2024-03-01 08:31:00");
  EXPECT_EQ(runs[2][5].AsString(), Gb(u8"完成"));
  // Outputs are split at newlines and keep the space inside each path.
  EXPECT_EQ(Texts(runs[2][6]), (std::vector<std::string>{"/r/a 1.pdf", "/r/a 1.html"}));
  // A run without outputs answers an empty array, not an empty text.
  EXPECT_EQ(runs[0][6].HighBound(), -1);
  EXPECT_EQ(jobs[1][5][0][5].AsString(), Gb(u8"找不到数据库"));

  // Bounded: the last jobs asked for, each with its last runs.
  EXPECT_EQ(Call("GetUserJobs", {Variant("U001"), Variant(int32_t{1})}).HighBound(), 0);
  // Adds runs 4 through 150 to the periodic job, 150 runs in all.
  install_.Open().Execute(
      "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 150) INSERT INTO "
      "job_run (job_id, run_no, due_at, due_local, status) SELECT ?, i, i, '', 'W' FROM n",
      {second});
  const Variant many = Call("GetUserJobs", {Variant("U001"), Variant(int32_t{1})})[0][5];
  // Only the newest 100 runs come back, so the first is run 150.
  EXPECT_EQ(many.HighBound() + 1, 100);  // the last 100 runs of a job
  EXPECT_EQ(many[0][0], Variant(int32_t{150}));
  // Naming another user throws access denied.
  EXPECT_THROW(Call("GetUserJobs", {Variant("NOBODY")}), identity::EAccessDenied);
}

TEST_F(ReportCounterTest, UpdateStatus1RecordsTheClientsRunOnce) {
  platform::DateTime now{45356.5};  // 2024-03-05 12:00
  // The clock reads now through a reference, so each later change to now moves the server's clock
  // too.
  const platform::ScopedClock clock([&now] { return now; });
  const std::string local = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  const std::string queued = Call("Request", {JobRequest()}).AsString();
  // One hour after creation, both the client-run job and the queued job are updated.
  now = platform::DateTime{45356.5 + 1.0 / 24};
  for (const std::string& id : {local, queued})
    EXPECT_EQ(
        Call("UpdateStatus1", {Variant(id), Variant("\xCD\xEA\xB3\xC9"), Variant()}).AsString(),
        "");
  // Told again (the client retried): still one run, with the last text.
  now = platform::DateTime{45356.5 + 2.0 / 24};
  EXPECT_EQ(Call("UpdateStatus1", {Variant(local), Variant("again"), Variant()}).AsString(), "");

  suitedb::Database db = install_.Open();
  suitedb::Statement row = db.Prepare(
      "SELECT run_no, status, started_at, ended_at, message, due_local, due_at FROM job_run "
      "WHERE job_id = ?");
  row.Bind(1, local);
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.ColumnInt(0), 1);
  EXPECT_EQ(row.ColumnText(1), "D");
  // started_at is the job's creation at 12:00 and ended_at the last update at 14:00; the message
  // is the last text sent.
  EXPECT_EQ(row.ColumnText(2), "2024-03-05 12:00:00");
  EXPECT_EQ(row.ColumnText(3), "2024-03-05 14:00:00");
  EXPECT_EQ(row.ColumnText(4), "again");
  // due_local and due_at both hold the creation moment, compared through LocalText in the
  // process's zone.
  EXPECT_EQ(row.ColumnText(5), "2024-03-05 12:00:00");
  EXPECT_EQ(LocalText(row.ColumnInt(6)), "2024-03-05 12:00:00")
      << "due_at is not the creation's instant";
  // Exactly one run row for the client-run job.
  EXPECT_FALSE(row.Step());
  // A job the server runs gets its runs from the runner, not from here.
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM job_run WHERE job_id = ?", {queued}), "0");
  const Variant jobs = Call("GetUserJobs", {Variant("U001")});
  ASSERT_EQ(jobs.HighBound(), 1);
  // jobs[1] is the older client-run job: status F, and its one run is done.
  EXPECT_EQ(jobs[1][4].AsString(), "F");
  EXPECT_EQ(jobs[1][5][0][2].AsString(), "D");
}

// The client's own run lists the outputs it wrote into the installation's
// report folder, named by the job key, as a run the runner made does.
TEST_F(ReportCounterTest, AClientsRunEndsWithTheOutputsItWrote) {
  const std::string withOutputs = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  const std::string withNone = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  // Outputs live in the installation's Reports folder.
  const std::string reports = install_.Folder() + "Reports/";
  std::filesystem::create_directories(reports);
  // Output name: program, hyphen, the job's eight-digit number, run 0001, hyphen, user; only
  // withOutputs has files written under it.
  const std::string base = reports + "PVQR82-" + withOutputs.substr(0, 8) + "0001-U001";
  for (const char* extension : {".pdf", ".html", ".xlsx"})
    std::ofstream(base + extension) << "output";
  // Both client runs end; only the first has files matching its name.
  for (const std::string& id : {withOutputs, withNone})
    EXPECT_EQ(Call("UpdateStatus1", {Variant(id), Variant("done"), Variant()}).AsString(), "");

  const Variant jobs = Call("GetUserJobs", {Variant("U001")});
  ASSERT_EQ(jobs.HighBound(), 1);
  struct Case {
    int Row;
    std::vector<std::string> Outputs;
  } cases[] = {{1, {base + ".pdf", base + ".html", base + ".xlsx"}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    EXPECT_EQ(jobs[c.Row][4].AsString(), "F");
    ASSERT_EQ(jobs[c.Row][5].HighBound(), 0);
    const Variant run = jobs[c.Row][5][0];
    EXPECT_EQ(run[2].AsString(), "D");
    // The end of the run must be recorded.
    EXPECT_NE(run[4].AsString(), "");
    std::vector<std::string> outputs;
    for (int i = 0; i <= run[6].HighBound(); ++i) outputs.push_back(run[6][i].AsString());
    EXPECT_EQ(outputs, c.Outputs);
  }
}

// How long ago a job runner was last seen working, by the server's clock.
TEST_F(ReportCounterTest, RunnerSilenceIsTheTimeSinceTheLastBeat) {
  const platform::ScopedClock clock([] { return platform::DateTime{45356.5}; });  // 12:00
  suitedb::Database db = install_.Open();
  // The server's 12:00 as an instant, in its zone.
  std::tm local{};
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 12;
  // -1 lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  const int64_t noon = std::mktime(&local);
  ASSERT_EQ(LocalText(noon), "2024-03-05 12:00:00");
  // With no beat recorded at all, the answer is -1.
  EXPECT_EQ(Call("GetRunnerSilence").AsInteger(), -1) << "no runner ever seen";
  const struct {
    // Each case lists seconds before noon; the freshest beat decides, and a beat in the future
    // gives 0 instead of a negative silence.
    std::vector<int64_t> beats;  // seconds before noon
    int32_t silence;
  } cases[] = {
      {{600}, 600},
      {{3600, 90}, 90},  // the freshest counts
      {{0}, 0},
      {{-30}, 0},  // a runner whose clock is ahead
  };
  for (const auto& c : cases) {
    // Beats are cleared each case so earlier rows do not affect the freshest.
    db.Execute("DELETE FROM runner_beat", {});
    for (size_t i = 0; i < c.beats.size(); ++i)
      db.Execute("INSERT INTO runner_beat (runner, beat_at) VALUES (?, ?)",
                 {"vkrunner:" + std::to_string(i), noon - c.beats[i]});
    // Called with a user argument here, while the earlier check passed none.
    EXPECT_EQ(Call("GetRunnerSilence", {Variant("U001")}).AsInteger(), c.silence)
        << c.beats.front();
  }
}

TEST_F(ReportCounterTest, MessagesOfTheUserAndMarkingThemRead) {
  struct Message {
    const char* User;
    const char8_t* Title;
    const char* Read;
  };
  // Per row: owner, title and read flag; the lower-case u001 row must count as U001's.
  const Message rows[] = {
      {"U001", u8"进货单明细表 完成", "Y"},
      {"U002", u8"别人的消息", "N"},
      {"u001", u8"进货单明细表 失败", "N"},
      {"U001", u8"第三条", "N"},
  };
  {
    suitedb::Database db = install_.Open();
    int64_t n = 0;
    for (const Message& m : rows) {
      // The n-th row is created n seconds after 12:00:00 and has run number n + 1, so row order
      // equals time order.
      db.Execute(
          "INSERT INTO user_message (user_id, created_at, title, body, job_id, run_no, link, "
          "read_flag) VALUES (?, '2024-03-05 12:00:0' || ?, ?, ?, 'J1', ?, '/r/out.pdf', ?)",
          {std::string(m.User), n, suitedb::U8(m.Title), suitedb::U8(u8"正文"), n + 1,
           std::string(m.Read)});
      ++n;
    }
  }
  const Variant messages = Call("GetUserMessages", {Variant("U001")});
  // Three messages for U001, newest first; U002's message is left out.
  ASSERT_EQ(messages.HighBound(), 2);
  std::vector<std::string> titles;
  for (int i = 0; i <= 2; ++i) titles.push_back(messages[i][2].AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{Gb(u8"第三条"), Gb(u8"进货单明细表 失败"),
                                              Gb(u8"进货单明细表 完成")}));
  // messages[2] is the first row: created at 12:00:00, run 1, and read.
  EXPECT_EQ(messages[2][1].AsString(), "2024-03-05 12:00:00");
  EXPECT_EQ(messages[2][3].AsString(), Gb(u8"正文"));
  EXPECT_EQ(messages[2][4].AsString(), "J1");
  EXPECT_EQ(messages[2][5], Variant(int32_t{1}));
  EXPECT_EQ(messages[2][6].AsString(), "/r/out.pdf");
  EXPECT_EQ(messages[2][7], Variant(true));
  EXPECT_EQ(messages[0][7], Variant(false));
  // A second argument of 1 limits the list to the newest message.
  EXPECT_EQ(Call("GetUserMessages", {Variant("U001"), Variant(int32_t{1})}).HighBound(), 0);

  // Acts as the named user for this one call.
  auto unread = [this](const char* user) {
    const auto as = As(user);
    return Call("GetUnreadCount", {Variant(user)}).AsInteger();
  };
  // Two of U001's messages are unread.
  EXPECT_EQ(unread("U001"), 2);
  const Variant theirs = [this] {
    const auto u002 = As("U002");
    return Call("GetUserMessages", {Variant("U002")})[0][0];
  }();
  // Marking U002's message while U001 calls answers a reason, not an exception, and leaves U002's
  // count at 1.
  EXPECT_FALSE(Call("MarkMessageRead", {Variant("U001"), theirs}).AsString().empty());
  EXPECT_FALSE(Call("ErrorDescript").AsString().empty());
  EXPECT_EQ(unread("U002"), 1);
  // Marking the newest message read brings U001's count down to 1.
  EXPECT_EQ(Call("MarkMessageRead", {Variant("U001"), messages[0][0]}).AsString(), "");
  EXPECT_EQ(unread("U001"), 1);
  // Read twice is still read; a read message is no failure.
  EXPECT_EQ(Call("MarkMessageRead", {Variant("U001"), messages[0][0]}).AsString(), "");
  EXPECT_EQ(Call("MarkMessageRead", {Variant("U001"), messages[2][0]}).AsString(), "");
  EXPECT_EQ(unread("U001"), 1);
  // An id no message has is refused with a reason.
  EXPECT_FALSE(
      Call("MarkMessageRead", {Variant("U001"), Variant(int32_t{999})}).AsString().empty());
}

TEST_F(ReportCounterTest, TheUsersInterfaceCodePageIsRecorded) {
  // Reads the stored code page, or "(none)" when the user has no row.
  auto recorded = [this](const char* user) {
    return install_.Open()
        .QueryText("SELECT code_page FROM user_code_page WHERE user_id = ?", {std::string(user)})
        .value_or("(none)");
  };
  EXPECT_EQ(Call("SetUserCodePage", {Variant("U001"), Variant("950")}).AsString(), "");
  EXPECT_EQ(recorded("U001"), "950");
  // The next login's replaces it; users compare without regard to case.
  EXPECT_EQ(Call("SetUserCodePage", {Variant("u001"), Variant(" 437 ")}).AsString(), "");
  EXPECT_EQ(recorded("U001"), "437");
  // A code page the suite has no texts for is refused, and nothing changes.
  EXPECT_FALSE(Call("SetUserCodePage", {Variant("U001"), Variant("1252")}).AsString().empty());
  EXPECT_FALSE(Call("ErrorDescript").AsString().empty());
  EXPECT_EQ(recorded("U001"), "437");
  // An empty user throws instead of answering a reason.
  EXPECT_THROW(Call("SetUserCodePage", {Variant(""), Variant("936")}), platform::EOleError);
}

// A database made before the run tables: the calls make them.
TEST_F(ReportCounterTest, OlderDatabaseGetsTheRunTablesAtTheFirstCall) {
  // The job is made before the tables are dropped, so the last step has something to update.
  const std::string id = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  install_.Open().ExecScript(
      "DROP TABLE job_run; DROP TABLE notice_outbox; DROP TABLE user_message;");
  // Each member runs on a fresh server object against the older layout, and the tables are dropped
  // again after each, so every member has to recreate them itself.
  for (const char* method : {"GetUserJobs", "GetUserMessages", "GetUnreadCount"}) {
    Variant server = platform::CreateOleObject("ReportCounterS.dmReportCounter");
    std::vector<Variant> args = {Variant("U001")};
    EXPECT_NO_THROW(platform::CallMethod(server, method, args)) << method;
    install_.Open().ExecScript(
        "DROP TABLE job_run; DROP TABLE notice_outbox; DROP TABLE user_message;");
  }
  // UpdateStatus1 on yet another fresh object must recreate job_run and record the run as done.
  Variant server = platform::CreateOleObject("ReportCounterS.dmReportCounter");
  std::vector<Variant> args = {Variant(id), Variant("ok"), Variant()};
  EXPECT_EQ(platform::CallMethod(server, "UpdateStatus1", args).AsString(), "");
  EXPECT_EQ(install_.Open().QueryText("SELECT status FROM job_run WHERE job_id = ?", {id}), "D");
}

TEST_F(ReportCounterTest, ListsWithoutAUserAreRefused) {
  // Each entry holds the member name, then the arguments; blank, empty and missing users all
  // throw.
  const std::vector<std::vector<Variant>> calls = {
      {Variant("GetUserJobs"), Variant("  ")},
      {Variant("GetUserMessages"), Variant()},
      {Variant("GetUnreadCount"), Variant("")},
      {Variant("MarkMessageRead"), Variant(""), Variant(int32_t{1})},
  };
  for (const auto& call : calls) {
    // Skips the name, leaving only the arguments.
    const std::vector<Variant> args(call.begin() + 1, call.end());
    EXPECT_THROW(Call(call[0].AsString(), args), platform::EOleError) << call[0].AsString();
  }
}

TEST_F(ReportCounterTest, ConnectionsOnSeveralThreadsNeverShareAnIdentifier) {
  constexpr int kThreads = 4;
  constexpr int kJobs = 15;
  std::vector<std::vector<std::string>> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread creates and calls its own server object, so the threads share only the
    // installation's database.
    threads.emplace_back([t, &answers] {
      Variant server = platform::CreateOleObject("ReportCounterS.dmReportCounter");
      for (int j = 0; j < kJobs; ++j)
        answers[static_cast<size_t>(t)].push_back(
            platform::CallMethod(server, "Request", {JobRequest()}).AsString());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> ids;
  for (const auto& list : answers)
    for (const std::string& id : list) {
      EXPECT_NE(id, "ERROR");
      ids.insert(id);
    }
  // All 60 identifiers are distinct and all 60 jobs were stored.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kJobs));
  EXPECT_EQ(JobCount(), kThreads * kJobs);
}

// Whom a call names: a user, a company and a database.
struct Named {
  // Defaults are the fixture's own caller, so Named{} describes the caller's own call.
  const char* User = "U001";
  const char* Company = "VRK";
  const char* Database = "VRKDEMO";
};

// Every member acts for the caller: a call naming another user, company or
// database is refused, and so is any call without a caller, each with one
// "refused" entry in the audit log; the caller's own call answers as before.
TEST_F(ReportCounterTest, CallsNamingAnotherUserCompanyOrDatabaseAreRefused) {
  // Captures the log lines written during the test so each refusal's single line can be checked.
  identity::test::RefusalLines refusalLog;
  const std::string mine = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  const std::string theirs = [this] {
    const auto u002 = As("U002");
    return Call("Request1", {JobRequest(u"U002"), Variant("PC-07")}).AsString();
  }();
  ASSERT_NE(mine, "ERROR");
  ASSERT_NE(theirs, "ERROR");
  // Scheme s is what the rename cases work on.
  ASSERT_EQ(Call("InsertConTable", {Record(Variant("s"), "p;", "v", false)}).AsString(), "");
  // One message for U002 and one for U001.
  install_.Open().Execute(
      "INSERT INTO user_message (user_id, created_at, title, body, job_id, run_no, link, "
      "read_flag) VALUES ('U002', '2024-03-05 12:00:00', 't', 'b', 'J1', 1, '', 'N'), "
      "('U001', '2024-03-05 12:00:00', 't', 'b', 'J1', 1, '', 'N')");
  const Variant ownMessage = Call("GetUserMessages", {Variant("U001")})[0][0];
  const Variant request = JobRequest();

  // Puts the named user in [0][5] through JobRequest, the company in [0][4] and the database in
  // [0][6].
  auto job = [](const Named& n) {
    Variant r = JobRequest(std::u16string(n.User, n.User + std::strlen(n.User)));
    r[0][4] = Variant(n.Company);
    r[0][6] = Variant(n.Database);
    return r;
  };
  // Args builds one member's arguments from a Named, so the same builder serves both the forged
  // call and the caller's own.
  struct Case {
    const char* What;
    const char* Member;
    std::function<std::vector<Variant>(const Named&)> Args;
    Named Forged;
    Variant Answer;  // of the own call; Empty: not compared
  };
  // Own calls run after each case's refusals: renaming s to itself succeeds, deleting none is left
  // uncompared, and U001 has one unread message.
  const Case cases[] = {
      {"schemes of another user",
       "LoadTable",
       [](const Named& n) {
         return std::vector{VarArrayOf({Variant(n.User), Variant("PVQR82")})};
       },
       {"U002"},
       Variant("")},
      {"a scheme for another user",
       "InsertConTable",
       [](const Named& n) { return std::vector{Record(Variant("t"), "p;", "v", true, n.User)}; },
       {"U002"},
       Variant("")},
      {"another user's scheme deleted",
       "DeleteConTable",
       [](const Named& n) { return std::vector{Key(Variant("none"), n.User)}; },
       {"U002"}},
      {"another user's scheme renamed",
       "ChangeConName",
       [](const Named& n) {
         return std::vector{Key(Variant("s"), n.User), Key(Variant("s"))};
       },
       {"U002"},
       Variant("")},
      {"a scheme given to another user",
       "ChangeConName",
       [](const Named& n) {
         return std::vector{Key(Variant("s")), Key(Variant("s"), n.User)};
       },
       {"U002"},
       Variant("")},
      {"another user's rights",
       "GetPower",
       [](const Named& n) {
         return std::vector{
             VarArrayOf({Variant(n.Database), Variant(n.User), Variant("PVQR82"), Variant("")})};
       },
       {"U002"}},
      {"rights in another database",
       "GetPower",
       [](const Named& n) {
         return std::vector{
             VarArrayOf({Variant(n.Database), Variant(n.User), Variant("PVQR82"), Variant("")})};
       },
       {"U001", "VRK", "VRKSZ"}},
      {"a job for another user",
       "Request",
       [&](const Named& n) { return std::vector{job(n)}; },
       {"U002"}},
      {"a job for another company",
       "Request",
       [&](const Named& n) { return std::vector{job(n)}; },
       {"U001", "VRK2"}},
      {"a job in another database",
       "Request",
       [&](const Named& n) { return std::vector{job(n)}; },
       {"U001", "VRK", "VRKSZ"}},
      {"a local run for another user",
       "Request1",
       [&](const Named& n) {
         return std::vector{job(n), Variant("PC-07")};
       },
       {"U002"}},
      {"another user's job finished",
       "UpdateStatus1",
       [&](const Named& n) {
         return std::vector{Variant(std::string_view(n.User) == "U001" ? mine : theirs),
                            Variant("done"), Variant()};
       },
       {"U002"},
       Variant("")},
      {"another user's jobs",
       "GetUserJobs",
       [](const Named& n) { return std::vector{Variant(n.User)}; },
       {"U002"}},
      {"another user's messages",
       "GetUserMessages",
       [](const Named& n) { return std::vector{Variant(n.User)}; },
       {"U002"}},
      {"another user's unread count",
       "GetUnreadCount",
       [](const Named& n) { return std::vector{Variant(n.User)}; },
       {"U002"},
       Variant(int32_t{1})},
      {"another user's message marked read",
       "MarkMessageRead",
       [&](const Named& n) {
         return std::vector{Variant(n.User), ownMessage};
       },
       {"U002"},
       Variant("")},
      {"another user's code page",
       "SetUserCodePage",
       [](const Named& n) {
         return std::vector{Variant(n.User), Variant("936")};
       },
       {"U002"},
       Variant("")},
      {"another user in lower case",
       "GetUserJobs",
       [](const Named& n) { return std::vector{Variant(n.User)}; },
       {"u002"}},
  };
  // Counts entries among the last 1000 whose action and outcome are both refused.
  auto refusals = [this] {
    size_t n = 0;
    suitedb::Database db = install_.Open();
    for (const suitedb::AuditEntry& entry : suitedb::AuditTrail(db, "", 1000))
      n += entry.Action == "refused" && entry.Outcome == "refused";
    return n;
  };
  // Expects one access-denied throw, one more refused audit entry, no new job and exactly one log
  // line beginning with the member and the caller.
  auto refused = [&](const char* member, std::vector<Variant> args, const char* user) {
    const size_t before = refusals();
    const int64_t jobs = JobCount();
    refusalLog.Clear();
    EXPECT_THROW(Call(member, args), identity::EAccessDenied);
    EXPECT_EQ(refusals(), before + 1);
    EXPECT_EQ(JobCount(), jobs);
    ASSERT_EQ(refusalLog.Lines().size(), 1u);
    // rfind from position 0 returning 0 is a starts-with test.
    EXPECT_EQ(refusalLog.Lines()[0].rfind("refused " + std::string(member) + " for " + user, 0), 0u)
        << refusalLog.Lines()[0];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The forged call is made by the signed-in U001.
    refused(c.Member, c.Args(c.Forged), "user U001");
    {
      // Without a caller even the own arguments are refused.
      const identity::test::ActAs nobody(nullptr);
      refused(c.Member, c.Args(Named{}), "a caller who has not signed in");
    }
    // The caller's own call still works after the refusals.
    const Variant own = Call(c.Member, c.Args(Named{}));
    if (!c.Answer.IsEmpty()) {
      EXPECT_EQ(own, c.Answer);
    }
  }
  // The members that name nobody still need a caller.
  for (const char* member : {"GetRunnerSilence", "SQLType", "ErrorDescript"}) {
    SCOPED_TRACE(member);
    EXPECT_NO_THROW(Call(member));
    const identity::test::ActAs nobody(nullptr);
    refused(member, {}, "a caller who has not signed in");
  }
  {
    const identity::test::ActAs nobody(nullptr);
    refused("AS_GetRecords", {Variant("pvdConSave")}, "a caller who has not signed in");
  }
  // Another user's job is refused as one that does not exist is: the answer
  // does not tell which jobs exist.
  auto refusal = [this](const std::string& id) {
    try {
      Call("UpdateStatus1", {Variant(id), Variant("done"), Variant()});
    } catch (const identity::EAccessDenied& e) {
      return e.Message();
    }
    return std::string("(answered)");
  };
  // Keeps the real job's number but adds a character, so no job has this id.
  const std::string ghost = theirs.substr(0, 8) + "x";
  // Both refusals use the same wording, so the answer does not show which jobs exist.
  EXPECT_EQ(refusal(theirs), "No job " + theirs + " of the signed-in user");
  EXPECT_EQ(refusal(ghost), "No job " + ghost + " of the signed-in user");
  // The other user's client-run job is still L, unchanged by the refused calls.
  EXPECT_EQ(install_.Open().QueryText("SELECT status FROM job WHERE job_id = ?", {theirs}), "L");
}

// The web-report site's address is signed only for the caller's own user,
// company and database and the prepared table of one of the caller's jobs;
// each refusal leaves one "refused" entry and one log line.
TEST_F(ReportCounterTest, AWebAddressIsSignedOnlyForTheCallersOwnJob) {
  identity::test::RefusalLines refusalLog;
  const std::string mine = Call("Request1", {JobRequest(), Variant("PC-07")}).AsString();
  const std::string theirs = [this] {
    const auto u002 = As("U002");
    return Call("Request1", {JobRequest(u"U002"), Variant("PC-07")}).AsString();
  }();
  ASSERT_NE(mine, "ERROR");
  ASSERT_NE(theirs, "ERROR");
  // The address as the report window builds it for the job's prepared table.
  struct Address {
    const char* User = "U001";
    const char* Company = "VRK";
    const char* Database = "VRKDEMO";
    std::string Table;
  };
  // The prepared table's name: report code, job id, the job's eight-digit number, 0001, then A.
  const auto table = [](const std::string& id, const std::string& report = "PVQR82") {
    return report + id + id.substr(0, 8) + "0001" + "A";
  };
  // Builds the report window's address from the four fields; the other parameters stay fixed.
  const auto url = [](const Address& a) {
    return std::string("http://127.0.0.1:8080/VrkWebReport/Server/ReportView.aspx?UserID=") +
           a.User + "&CompanyID=" + a.Company + "&DbName=" + a.Database +
           "&Culture=zh-CHS&ReportID=PVQR82&ExtName=A&MainTable=" + a.Table +
           "&IsPageBreak='N'&SendKey=20261213120000";
  };
  // A number no job has, joined with the rest of the caller's id.
  const std::string ghost = "99999999" + mine.substr(8);
  const struct Case {
    const char* What;
    Address Forged;
  } cases[] = {
      {"another user's job", {"U001", "VRK", "VRKDEMO", table(theirs)}},
      {"another user in the address, with their job", {"U002", "VRK", "VRKDEMO", table(theirs)}},
      {"another user in the address, with the caller's job",
       {"U002", "VRK", "VRKDEMO", table(mine)}},
      {"another user in lower case", {"u002", "VRK", "VRKDEMO", table(mine)}},
      {"another company", {"U001", "VRK2", "VRKDEMO", table(mine)}},
      {"another database", {"U001", "VRK", "VRKSZ", table(mine)}},
      {"a job that does not exist", {"U001", "VRK", "VRKDEMO", table(ghost)}},
      {"the caller's job as another report's", {"U001", "VRK", "VRKDEMO", table(mine, "PVQR81")}},
      {"a table not of a job", {"U001", "VRK", "VRKDEMO", "receipt"}},
      {"a job key of another job",
       {"U001", "VRK", "VRKDEMO", "PVQR82" + mine + theirs.substr(0, 8) + "0001A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    refusalLog.Clear();
    // Each forged address throws, and writes one log line naming U001.
    EXPECT_THROW(Call("SignWebAddress", {Variant(url(c.Forged))}), identity::EAccessDenied);
    ASSERT_EQ(refusalLog.Lines().size(), 1u);
    EXPECT_EQ(refusalLog.Lines()[0].rfind("refused SignWebAddress for user U001", 0), 0u)
        << refusalLog.Lines()[0];
  }
  {
    // Without a caller even the caller's own address is refused.
    const identity::test::ActAs nobody(nullptr);
    refusalLog.Clear();
    EXPECT_THROW(Call("SignWebAddress", {Variant(url({"U001", "VRK", "VRKDEMO", table(mine)}))}),
                 identity::EAccessDenied);
    EXPECT_EQ(refusalLog.Lines().size(), 1u);
  }
  suitedb::Database db = install_.Open();
  // One refused audit row per case, plus the no-caller one: 11 in all.
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM audit_log WHERE action = 'refused' AND detail "
                         "LIKE '%SignWebAddress%'",
                         {}),
            std::to_string(std::size(cases) + 1));
  // The caller's own: the address as it was, signed with the server's secret.
  const std::string own = url({"U001", "VRK", "VRKDEMO", table(mine)});
  const std::string answer = Call("SignWebAddress", {Variant(own)}).AsString();
  // The signed answer begins with the address as sent, followed by Expires.
  ASSERT_EQ(answer.rfind(own + "&Expires=", 0), 0u) << answer;
  const int64_t expires = std::stoll(identity::WebAddressValue(answer, "Expires").value());
  // The expiry is within an hour below now plus the lifetime.
  EXPECT_GE(expires, identity::NowSeconds() + identity::kWebAddressLifetime - 3600);
  EXPECT_LE(expires, identity::NowSeconds() + identity::kWebAddressLifetime);
  std::map<std::string, std::string> values;
  // Collects every parameter the check reads; value_or leaves an absent one empty.
  for (const char* key : {"UserID", "CompanyID", "DbName", "ReportID", "ExtName", "MainTable",
                          "IsPageBreak", "SendKey", "Expires", "Token"})
    values[key] = identity::WebAddressValue(answer, key).value_or("");
  // at() throws for a name that was not collected above.
  const auto keys = [&values](const char* key) { return values.at(key).c_str(); };
  // The signed address passes the same check the report site applies.
  EXPECT_EQ(identity::CheckWebAddress(db, keys, identity::NowSeconds()),
            identity::WebAddressCheck::Ok);
}

// A run's output comes part by part from the database's copy, only to the
// user of its job and only by the name the run recorded.
TEST_F(ReportCounterTest, ARunsOutputComesInPartsOnlyToItsOwnUser) {
  identity::test::RefusalLines refusalLog;
  const std::string mine = Call("Request", {JobRequest()}).AsString();
  const std::string theirs = [this] {
    const auto u002 = As("U002");
    return Call("Request", {JobRequest(u"U002")}).AsString();
  }();
  // 2.5 MiB with every byte value.
  std::string bytes(5 << 19, '\0');
  // The pattern steps by 7 and adds a shift every 256 bytes, so every byte value occurs.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  const std::string name = "PVQR82-" + mine.substr(0, 8) + "0001-U001.pdf";
  const std::string file = install_.Folder() + "Reports/" + name;
  std::filesystem::create_directories(install_.Folder() + "Reports");
  std::ofstream(file, std::ios::binary) << bytes;
  // An output path listed for the run, with no copy kept by the server.
  const std::string unkept = install_.Folder() + "Reports/PVQR82-x.html";
  {
    suitedb::Database db = install_.Open();
    const std::string outputs = file + "\n" + unkept;
    AddRun(db, mine, {1, "D", "2024-03-05 08:31:00", u8"", outputs.c_str()});
    AddRun(db, theirs, {1, "D", "2024-03-05 08:31:00", u8"", file.c_str()});
    // Keeps a copy under the bare name for both jobs, so only ownership tells the two apart.
    suitedb::StoreRunOutput(db, mine, 1, name, file);
    suitedb::StoreRunOutput(db, theirs, 1, name, file);
  }
  const auto ask = [this](const std::string& job, int32_t run, const std::string& output,
                          int32_t part) {
    return Call("GetRunOutput", {Variant(job), Variant(run), Variant(output), Variant(part)});
  };
  const struct {
    const char* What;
    std::string Job;
    int32_t Run;
    std::string Name;
  } refused[] = {
      {"another user's job", theirs, 1, name},
      {"a made-up name", mine, 1, "PVQR82-00000000-U001.pdf"},
      {"climbing out", mine, 1, "../" + name},
      {"climbing out alone", mine, 1, ".."},
      {"the recorded path with its folder", mine, 1, file},
      {"a run that does not exist", mine, 2, name},
      {"a job that does not exist", "99999999" + mine.substr(8), 1, name},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.What);
    refusalLog.Clear();
    // Part 0 is asked for each case, and each case writes exactly one refusal line.
    EXPECT_THROW(ask(c.Job, c.Run, c.Name, 0), identity::EAccessDenied);
    ASSERT_EQ(refusalLog.Lines().size(), 1u);
    EXPECT_EQ(refusalLog.Lines()[0].rfind("refused GetRunOutput for user U001", 0), 0u)
        << refusalLog.Lines()[0];
  }
  // The caller's own, in parts of at most 1 MiB.
  const Variant first = ask(mine, 1, name, 0);
  // Element 0 is the part count, element 1 the total size and element 2 the bytes: 2621440 /
  // 1048576 = 2.5, rounded up to 3 parts.
  ASSERT_EQ(first.HighBound(), 2);
  EXPECT_EQ(first[0], Variant(int32_t{3}));
  EXPECT_EQ(first[1], Variant(int32_t{5 << 19}));
  std::string got = first[2].AsString();
  // Parts 1 and 2 each hold at most 1 MiB, and appended together they must equal the file.
  for (int32_t part = 1; part < first[0].AsInteger(); ++part) {
    const Variant answer = ask(mine, 1, name, part);
    EXPECT_LE(answer[2].AsString().size(), size_t{1} << 20);
    got += answer[2].AsString();
  }
  EXPECT_TRUE(got == bytes) << got.size();
  // An output the server keeps no copy of.
  const Variant none = ask(mine, 1, "PVQR82-x.html", 0);
  EXPECT_EQ(none[0], Variant(int32_t{0}));
  EXPECT_EQ(none[2].AsString(), "");
}

// The portal's ticket names the caller's own user and company, whoever
// asks; without a caller there is none.
TEST_F(ReportCounterTest, APortalTicketNamesTheCallerAndNoCallerGetsNone) {
  identity::test::RefusalLines refusalLog;
  const struct Case {
    const char* What;
    // The last case has no caller at all.
    const char* User;  // nullptr: no caller
    const char* Company;
    const char* Database;
  } cases[] = {
      {"the fixture's caller", "U001", "VRK", "VRKDEMO"},
      {"another user", "U002", "VRK", "VRKDEMO"},
      {"a user of another company", "U001", "VRK2", "VRKSZ"},
      {"no caller", nullptr, nullptr, nullptr},
  };
  suitedb::Database db = install_.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    refusalLog.Clear();
    // Signs in the case's user, or no one, for this case only.
    const identity::test::ActAs caller =
        c.User ? identity::test::ActAs(install_.DatabaseFile(), c.User, c.Company, c.Database)
               : identity::test::ActAs(nullptr);
    // Without a caller the ticket is refused with exactly one log line.
    if (!c.User) {
      EXPECT_THROW(Call("PortalTicket"), identity::EAccessDenied);
      ASSERT_EQ(refusalLog.Lines().size(), 1u);
      EXPECT_EQ(
          refusalLog.Lines()[0].rfind("refused PortalTicket for a caller who has not signed in", 0),
          0u)
          << refusalLog.Lines()[0];
      continue;
    }
    // The ticket must pass the portal's check and name the acting user and company, whoever that
    // is.
    const std::string ticket = Call("PortalTicket").AsString();
    identity::PortalTicketHolder holder;
    EXPECT_EQ(identity::CheckPortalTicket(db, ticket, identity::NowSeconds(), &holder),
              identity::PortalTicketCheck::Ok)
        << ticket;
    EXPECT_EQ(holder.UserId, c.User);
    EXPECT_EQ(holder.CompanyId, c.Company);
    // It expires in the future, no later than now plus the ticket lifetime.
    EXPECT_LE(holder.Expires, identity::NowSeconds() + identity::kPortalTicketLifetime);
    EXPECT_GT(holder.Expires, identity::NowSeconds());
    EXPECT_TRUE(refusalLog.Lines().empty());
  }
  // Only the no-caller case adds a PortalTicket refusal to the audit log.
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM audit_log WHERE action = 'refused' AND detail "
                         "LIKE 'PortalTicket:%'",
                         {}),
            "1");
}

// A run's notices as the report list shows them, and the resend of the
// failed ones, which only the job's own user may ask for.
TEST_F(ReportCounterTest, ARunsFailedNoticesAreResentOnlyForItsOwnUser) {
  identity::test::RefusalLines refusalLog;
  const std::string mine = Call("Request", {JobRequest()}).AsString();
  const std::string theirs = [this] {
    const auto u002 = As("U002");
    return Call("Request", {JobRequest(u"U002")}).AsString();
  }();
  // Counts the pending notices with no error, with the sum of their attempts; "0 0" means none is
  // queued afresh.
  const auto ledger = [this](const std::string& job) {
    return install_.Open()
        .QueryText(
            "SELECT count(*) || ' ' || coalesce(sum(attempts), 0) FROM notice_outbox WHERE job_id "
            "= ? "
            "AND status = 'P' AND last_error = ''",
            {job})
        .value_or("");
  };
  {
    suitedb::Database db = install_.Open();
    for (const std::string& job : {mine, theirs}) {
      AddRun(db, job, {1, "D", "2024-03-05 08:31:00", u8"", ""});
      // Sent, failed (to be tried again), given up.
      db.Execute(
          "INSERT INTO notice_outbox (job_id, run_no, recipient, channel, address, status, "
          "attempts, last_error) VALUES (?1, 1, 'U001', 'E', 'a@x.test', 'S', 1, ''), (?1, 1, "
          "'U002', 'E', 'b@x.test', 'P', 2, 'refused'), (?1, 1, 'U003', 'E', 'c@x.test', 'F', 5, "
          "'refused')",
          {job});
    }
  }
  // Reads three counts from U001's newest run: 3 notices, 1 sent and 2 with an error at first.
  const auto deliveries = [this] {
    const Variant runs = Call("GetUserJobs", {Variant("U001")})[0][5];
    std::vector<int32_t> counts;
    for (int i = 0; i <= 2; ++i) counts.push_back(runs[0][7][i].AsInteger());
    return counts;
  };
  EXPECT_EQ(deliveries(), (std::vector<int32_t>{3, 1, 2}));
  // Each notice of the run, for its owner only.
  const Variant notices = Call("GetRunDeliveries", {Variant(mine), Variant(int32_t{1})});
  std::vector<std::string> lines;
  for (int i = 0; i <= 2; ++i)
    lines.push_back(platform::VarToStr(notices[i][0]) + " " + platform::VarToStr(notices[i][1]) +
                    " " + std::to_string(notices[i][3].AsInteger()) + " " +
                    std::to_string(notices[i][4].AsInteger()) + " " +
                    platform::VarToStr(notices[i][6]));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"E U001 2 1 ", "E U002 3 2 refused", "E U003 4 5 refused"}));
  // Another user's run is refused.
  EXPECT_THROW(Call("GetRunDeliveries", {Variant(theirs), Variant(int32_t{1})}),
               identity::EAccessDenied);

  const struct {
    const char* What;
    std::string Job;
    int32_t Run;
  } refused[] = {
      {"another user's run", theirs, 1},
      {"a run that does not exist", mine, 2},
      {"a job that does not exist", "99999999" + mine.substr(8), 1},
  };
  // Another user's run, a run that does not exist and a job that does not exist are refused alike,
  // with one line each.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.What);
    refusalLog.Clear();
    EXPECT_THROW(Call("ResendFailed", {Variant(c.Job), Variant(c.Run)}), identity::EAccessDenied);
    ASSERT_EQ(refusalLog.Lines().size(), 1u);
    EXPECT_EQ(refusalLog.Lines()[0].rfind("refused ResendFailed for user U001", 0), 0u)
        << refusalLog.Lines()[0];
  }
  {
    const identity::test::ActAs nobody(nullptr);
    EXPECT_THROW(Call("ResendFailed", {Variant(mine), Variant(int32_t{1})}),
                 identity::EAccessDenied);
  }
  // No refused call queued anything for either job.
  EXPECT_EQ(ledger(theirs), "0 0");
  EXPECT_EQ(ledger(mine), "0 0");

  // The owner's: the failed and the given-up notice go again, afresh.
  EXPECT_EQ(Call("ResendFailed", {Variant(mine), Variant(int32_t{1})}), Variant(int32_t{2}));
  EXPECT_EQ(ledger(mine), "2 0");
  EXPECT_EQ(deliveries(), (std::vector<int32_t>{3, 1, 0}));
  // A second resend finds nothing left to resend.
  EXPECT_EQ(Call("ResendFailed", {Variant(mine), Variant(int32_t{1})}), Variant(int32_t{0}));
  EXPECT_EQ(ledger(theirs), "0 0");
}

// The count before submitting: the program's own library counts what the
// caller's request selects, within the limit, and nothing is stored.
TEST_F(ReportCounterTest, RowsAreCountedForTheCallersOwnRequestOnly) {
  Variant request = JobRequest(u"U001", 15);
  // Fills the values in with a receipt date range through the program's test helper.
  request[2] = pvqr82s::test::AllReceiptsValues("20240101", "20240331");
  // Counts distinct documents and all their lines in that range straight from the tables.
  suitedb::Statement independent = install_.Open().Prepare(
      "SELECT COUNT(DISTINCT r.doc_type || '/' || r.doc_no), COUNT(*) FROM receipt r JOIN "
      "receipt_line l ON l.doc_type = r.doc_type AND l.doc_no = r.doc_no WHERE r.doc_date "
      "BETWEEN '20240101' AND '20240331'");
  ASSERT_TRUE(independent.Step());
  const int64_t jobs = JobCount();

  // Element 0 is a result code, 1 the documents, 2 the lines, 3 a non-negative number and 4 a
  // message.
  const Variant counted = Call("CountRows", {request, Variant(int32_t{60000})});
  EXPECT_EQ(counted[0].AsInteger(), 0) << platform::VarToStr(counted[4]);
  EXPECT_EQ(static_cast<int64_t>(counted[1].AsDouble()), independent.ColumnInt(0));
  EXPECT_EQ(static_cast<int64_t>(counted[2].AsDouble()), independent.ColumnInt(1));
  EXPECT_GT(independent.ColumnInt(1), 0);
  EXPECT_GE(counted[3].AsDouble(), 0.0);
  // Counting does not store a job.
  EXPECT_EQ(JobCount(), jobs);  // counted, never submitted

  // A limit that has passed before the count ends.
  const Variant late = Call("CountRows", {request, Variant(int32_t{0})});
  EXPECT_EQ(late[0].AsInteger(), 1);
  EXPECT_EQ(platform::VarToStr(late[4]), Gb(u8"无法在时限内完成计数"));

  // Conditions the library cannot read: no count, and why.
  Variant odd = JobRequest(u"U001", 15);
  const Variant refused = Call("CountRows", {odd, Variant(int32_t{60000})});
  EXPECT_EQ(refused[0].AsInteger(), 2);
  EXPECT_FALSE(platform::VarToStr(refused[4]).empty());

  // Another user's request is not counted.
  Variant other = JobRequest(u"U002", 15);
  other[2] = pvqr82s::test::AllReceiptsValues("20240101", "20240331");
  // A request naming U002 throws while U001 calls.
  EXPECT_THROW(Call("CountRows", {other, Variant(int32_t{60000})}), identity::EAccessDenied);
  {
    // Without a caller, nothing.
    const identity::test::ActAs nobody(nullptr);
    EXPECT_THROW(Call("CountRows", {request, Variant(int32_t{60000})}), identity::EAccessDenied);
  }
}

// A series paused by its owner: its waiting run is held and waits again
// when it goes on; a run that ended meanwhile gets its next run then.
TEST_F(ReportCounterTest, AnOwnerPausesAndResumesASeries) {
  Variant request = JobRequest();
  request.Redim(4);
  // A daily schedule at 08:30 with a start day; element 4's count of 0 adds no extra texts.
  request[3] = VarArrayOf({Variant(u"Y"), Variant(u"08:30"),
                           VarArrayOf({Variant(int32_t{0}), Variant(u"1")}),
                           VarArrayOf({Variant(u"20240305"), Variant(int32_t{0})})});
  request[4] = VarArrayOf({Variant(int32_t{0})});
  const std::string job = Call("Request", {request}).AsString();
  const std::string once = Call("Request", {JobRequest()}).AsString();
  suitedb::Database db = install_.Open();
  // Job status, then each run's number and status, in run order.
  const auto state = [&] {
    std::string text = *db.QueryText("SELECT status FROM job WHERE job_id = ?", {job});
    suitedb::Statement runs =
        db.Prepare("SELECT run_no, status FROM job_run WHERE job_id = ? ORDER BY run_no");
    runs.BindAll({job});
    while (runs.Step()) text += " " + std::to_string(runs.ColumnInt(0)) + runs.ColumnText(1);
    return text;
  };
  // The runner made run 1 and, after it, run 2.
  db.Execute(
      "INSERT INTO job_run (job_id, run_no, due_at, due_local, run_date, status) VALUES (?1, 1, "
      "1709627400, '2024-03-05 08:30:00', '20240305', 'D'), (?1, 2, 1709713800, "
      "'2024-03-06 08:30:00', '20240306', 'W')",
      {job});
  EXPECT_EQ(state(), "Q 1D 2W");
  // Pausing sets the job to P and holds the waiting run, H.
  EXPECT_EQ(Call("PauseSeries", {Variant("U001"), Variant(job)}).AsString(), "");
  EXPECT_EQ(state(), "P 1D 2H");
  // A series already paused cannot be paused again.
  EXPECT_NE(Call("PauseSeries", {Variant("U001"), Variant(job)}).AsString(), "");  // paused already
  EXPECT_EQ(Call("ResumeSeries", {Variant("U001"), Variant(job)}).AsString(), "");
  EXPECT_EQ(state(), "Q 1D 2W");
  // A series that is not paused cannot be resumed.
  EXPECT_NE(Call("ResumeSeries", {Variant("U001"), Variant(job)}).AsString(), "");  // not paused

  // Run 2 running when the series is paused, and ending meanwhile: no next
  // run until it goes on, then the one the runner would make now.
  db.Execute("UPDATE job_run SET status = 'R' WHERE job_id = ? AND run_no = 2", {job});
  EXPECT_EQ(Call("PauseSeries", {Variant("U001"), Variant(job)}).AsString(), "");
  db.Execute("UPDATE job_run SET status = 'D' WHERE job_id = ? AND run_no = 2", {job});
  EXPECT_EQ(state(), "P 1D 2D");
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  // Resuming adds run 3, waiting.
  EXPECT_EQ(Call("ResumeSeries", {Variant("U001"), Variant(job)}).AsString(), "");
  EXPECT_EQ(state(), "Q 1D 2D 3W");
  const int64_t due = std::stoll(
      *db.QueryText("SELECT due_at FROM job_run WHERE job_id = ? AND run_no = 3", {job}));
  // Daily at 08:30 since 2024: the last day missed, within a day of now.
  EXPECT_GT(due, before - 2 * 86400);
  EXPECT_LE(due, before + 86400);
  // due_local is due_at written in the process's zone.
  EXPECT_EQ(*db.QueryText("SELECT due_local FROM job_run WHERE job_id = ? AND run_no = 3", {job}),
            LocalText(due));

  // A job that runs once has no series to pause; another user's job is not
  // the caller's to pause.
  EXPECT_NE(Call("PauseSeries", {Variant("U001"), Variant(once)}).AsString(), "");
  {
    // As U002, both naming U002 on U001's job and naming U001 throw.
    auto other = As("U002");
    EXPECT_THROW(Call("PauseSeries", {Variant("U002"), Variant(job)}), identity::EAccessDenied);
    EXPECT_THROW(Call("ResumeSeries", {Variant("U002"), Variant(job)}), identity::EAccessDenied);
    EXPECT_THROW(Call("PauseSeries", {Variant("U001"), Variant(job)}), identity::EAccessDenied);
  }
  // The refused attempts left the series waiting.
  EXPECT_EQ(*db.QueryText("SELECT status FROM job WHERE job_id = ?", {job}), "Q");
}

}  // namespace
}  // namespace reportcounter
