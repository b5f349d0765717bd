/*
 * Exercises the system automation object that the client reaches through dispatch calls: company
 * settings, message texts, checks and lookups on reference tables, a guarded read-only query
 * runner, named counters, update-share file details, and refusal of calls made for someone other
 * than the caller. The fixture installs a test database, signs in user U001 for the whole test,
 * and then creates the object, so every call runs with a known installation and caller. Helpers
 * route calls through CallMethod; Check hands over its argument vector so the out argument can be
 * read back afterwards. ActAs values switch the acting identity for as long as they live, so tests
 * bind them to locals to scope each switch.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/core/Dispatch.h"
#include "platform/core/Format.h"
#include "platform/core/Registry.h"
#include "suite/db/Audit.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/test/ActAs.h"
#include "suite/server/identity/test/RefusalLines.h"

namespace pilgar {
namespace {

using platform::VarArrayOf;
using platform::Variant;

// Texts of the database are UTF-8; the object answers GB bytes.
std::string Gb(const char8_t* utf8) {
  // The cast is needed because a char8_t pointer does not convert implicitly to const char*; the
  // converted bytes let expected values be compared byte for byte with the object's answers.
  return suitedb::Utf8ToGb(reinterpret_cast<const char*>(utf8));
}

class SystemServiceTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so install_ and caller_ already exist when this
  // initializer runs, and the object is created against a ready installation with U001 signed in.
  SystemServiceTest() : object_(platform::CreateOleObject("PilgarServerS.dmSystem")) {}

  // The argument vector is taken by value and any out argument is lost; use Check when a value
  // written back into an argument is needed.
  Variant Call(std::string_view name, std::vector<Variant> args) {
    return platform::CallMethod(object_, name, args);
  }
  // CheckValue or QueryData; the row comes back through the out argument.
  bool Check(const char* method, const char* table, const char* kind, const Variant& key,
             Variant& row) {
    // Five arguments in order: table, kind, a fixed database name, the key, and an empty slot for
    // the row.
    std::vector<Variant> args = {Variant(table), Variant(kind), Variant("VRKDEMO"), key, Variant()};
    const bool found = platform::CallMethod(object_, method, args).AsBoolean();
    // This relies on CallMethod writing the out argument back into args; slot 4 holds the row
    // after a hit.
    row = args[4];
    return found;
  }
  // Acting for a user of another company for a while; a company that does
  // not exist gets a sign-in made by hand.
  identity::test::ActAs As(const char* company, const char* database) {
    // A fresh connection is opened so the sign-in can be looked up in the installed database.
    suitedb::Database db = install_.Open();
    std::shared_ptr<identity::SignedInUser> signIn =
        identity::MakeSession(db, "U001", company, database, "", 0);
    // A null session means the company or database is not in the installation; the fixture
    // caller's session is copied and only its company and database are replaced, so the user stays
    // U001.
    if (!signIn) {
      signIn = std::make_shared<identity::SignedInUser>(*caller_.Caller());
      signIn->CompanyId = company;
      signIn->DbName = database;
    }
    // The identity stays switched only while the returned value lives, so callers must keep it in
    // a named local.
    return identity::test::ActAs(signIn);
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  // Declared after install_ so the database file exists before U001 signs in; this caller stays
  // active for the whole test unless a nested ActAs replaces it.
  identity::test::ActAs caller_{install_.DatabaseFile(), "U001"};
  Variant object_;
};

// GetSysInfo answers a two-dimensional array: index 0 of the first dimension holds setting names
// and index 1 their values, and the second dimension runs over settings. The third case checks the
// settings answered for a company that does not exist in the installation.
TEST_F(SystemServiceTest, SystemSettingsAreNamesOverValuesWithCompanyOverrides) {
  struct Case {
    const char* Company;
    const char* Database;
    std::map<std::string, std::string> Expected;
  };
  const Case cases[] = {
      {"VRK",
       "VRKDEMO",
       {{"Sys001", "1"},
        {"Sys002", "/"},
        {"VRK002", Gb(u8"（示范账套）")},
        {"SYS007", Gb(u8"商品大类")},
        {"SYS010", ""},
        {"SYS026", "2"},
        {"SYS181", "Y"}}},
      {"VRK2", "VRKSZ", {{"Sys001", "4"}, {"Sys002", "."}, {"VRK002", ""}, {"SYS181", "N"}}},
      {"NOSUCH", "NOSUCHDB", {{"Sys001", "1"}, {"SYS026", "1"}, {"SYS181", "Y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Company);
    // The switched identity lasts one loop pass, so each company is queried as its own caller.
    const auto caller = As(c.Company, c.Database);
    const Variant info = Call("GetSysInfo", {Variant(c.Company)});
    // The first dimension must run exactly 0..1 (names, values); the second dimension's upper
    // bound gives the setting count.
    ASSERT_EQ(info.DimCount(), 2);
    EXPECT_EQ(info.LowBound(1), 0);
    EXPECT_EQ(info.HighBound(1), 1);
    EXPECT_EQ(info.LowBound(2), 0);
    std::map<std::string, std::string> settings;
    for (int i = 0; i <= info.HighBound(2); ++i) {
      // emplace reports false for a name already seen, so a setting answered twice is flagged
      // instead of silently overwriting the first value.
      const bool added =
          settings.emplace(info.At(0, i).AsString(), info.At(1, i).AsString()).second;
      EXPECT_TRUE(added) << "setting named twice: " << info.At(0, i).AsString();
    }
    // Names are compared exactly as answered, so differently cased names such as Sys001 and SYS007
    // are separate keys.
    EXPECT_GE(settings.size(), 13u);
    // operator[] inserts an empty value for a missing name, so an expected empty string such as
    // SYS010 also passes when the setting is absent.
    for (const auto& [name, value] : c.Expected) EXPECT_EQ(settings[name], value) << name;
  }
}

TEST_F(SystemServiceTest, EveryMessageTheProgramUsesHasATextThatFormats) {
  struct Case {
    const char* Type;
    const char* Number;
    int Arguments;  // "%s" in the text
  };
  const Case cases[] = {
      {"E", "000001", 1}, {"E", "000005", 1}, {"E", "000006", 1}, {"E", "000013", 1},
      {"E", "000015", 1}, {"E", "000016", 1}, {"E", "000030", 1}, {"E", "000036", 1},
      {"E", "000037", 1}, {"E", "000038", 1}, {"E", "100082", 2}, {"I", "000003", 1},
      {"I", "000004", 1}, {"I", "000005", 1}, {"I", "000008", 0}, {"I", "000009", 0},
      {"I", "000010", 0}, {"I", "000011", 0}, {"W", "000002", 3}, {"W", "000003", 3},
      {"W", "000004", 1}, {"W", "000014", 1}, {"R", "100235", 0}, {"R", "100236", 0},
      {"R", "200235", 0},
  };
  // The text answered for a number with no message; each listed number must get something
  // different, proving it has a text of its own.
  const Variant unknown = Call("GetMessage", {Variant("E"), Variant("999999")});
  std::vector<platform::FormatArg> ten;
  // Ten arguments A0..A9 are built so surplus arguments are harmless to a text with fewer
  // placeholders.
  for (int i = 0; i < 10; ++i) ten.emplace_back(Variant("A" + std::to_string(i)));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + ";" + c.Number);
    const std::string text = Call("GetMessage", {Variant(c.Type), Variant(c.Number)}).AsString();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text, unknown.AsString());
    int placeholders = 0;
    // Counts non-overlapping "%s" by resuming two bytes after each hit; "%s%s" counts 2.
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2))
      ++placeholders;
    EXPECT_EQ(placeholders, c.Arguments);
    // The first '%' must be the first "%s", so no other directive such as "%d" comes before it;
    // with zero arguments the text must contain no '%' at all.
    EXPECT_EQ(text.find('%'), c.Arguments ? text.find("%s") : std::string::npos);
    // The client formats every text with ten arguments.
    const std::string formatted = platform::Format(text, ten);
    if (c.Arguments) {
      // A0 must appear where the first placeholder stood; texts without one are only checked to
      // survive formatting.
      EXPECT_NE(formatted.find("A0"), std::string::npos);
    }
  }
  // Numbers are six digits; a shorter or negative number names the same message.
  EXPECT_EQ(Call("GetMessage", {Variant("I"), Variant("4")}),
            Call("GetMessage", {Variant("I"), Variant("-000004")}));
  // A lowercase type passed as a UTF-16 string and the number as an integer must name the same
  // message as "I" with "000004".
  EXPECT_EQ(Call("GetMessage", {Variant(u"i"), Variant(int32_t{4})}).AsString(),
            Gb(u8"作业已提交，作业编号：%s"));
}

TEST_F(SystemServiceTest, UnknownMessageNamesTheCodeAndSurvivesFormatting) {
  // A number containing "%s" checks that an unknown code cannot inject a placeholder into the
  // text.
  const std::string text = Call("GetMessage", {Variant("E"), Variant("12%s")}).AsString();
  // The answer holds type and number joined by '/', with the '%' doubled.
  EXPECT_NE(text.find("E/12%%s"), std::string::npos) << text;
  // Formatting turns "%%" back into a literal '%', so the result reads "E/12%s" and the argument
  // "x" is not substituted.
  EXPECT_NE(platform::Format(text, {"x"}).find("E/12%s"), std::string::npos);
}

TEST_F(SystemServiceTest, ChecksAnswerTheRowsTheProgramReads) {
  suitedb::Database db = install_.Open();
  // Both queries use the same ORDER BY and LIMIT, so type and number come from the same first
  // receipt.
  const std::string receiptType =
      db.QueryText("SELECT doc_type FROM receipt ORDER BY doc_no LIMIT 1", {}).value();
  const std::string receiptNo =
      db.QueryText("SELECT doc_no FROM receipt ORDER BY doc_no LIMIT 1", {}).value();
  const std::string supplier = db.QueryText("SELECT min(code) FROM supplier", {}).value();
  // Adds a condition scheme for U001 and PVQR82 whose first key ends with a space; the GENES cases
  // use it to show trailing spaces in that key are significant.
  db.Execute("INSERT INTO condition_scheme VALUES (?, ?, ?, '20240301', ?, ?)",
             {suitedb::Blob{"\xB7\xBD\xB0\xB8 1 "}, suitedb::Blob{"U001"}, suitedb::Blob{"PVQR82"},
              suitedb::Blob{"sp01.style;"}, suitedb::Blob{"x"}});

  struct Case {
    const char* Table;
    const char* Kind;
    Variant Key;
    bool Found;
    int Column;
    std::string Value;
  };
  // Key matching differs by table: ADMMB matches a lowercase code and CMSMB trims " P02 ", but
  // CMSMF does not match "usd", and CMSMB also accepts a bare value instead of an array.
  const Case cases[] = {
      {"ADMMB", "01", VarArrayOf({Variant("PVQR82")}), true, 0, Gb(u8"进货单明细表")},
      {"ADMMB", "01", VarArrayOf({Variant(u"pvqr82")}), true, 4, "Y"},
      {"ADMMB", "01", VarArrayOf({Variant("PVQR82")}), true, 7, "Goods Receipt List"},
      {"ADMMB", "01", VarArrayOf({Variant("PVQR99")}), false, 0, ""},
      {"ADMMB", "11", VarArrayOf({Variant("PVQR81")}), true, 3, "Y"},
      {"ADMMB", "11", VarArrayOf({Variant("PVQR82")}), true, 3, "N"},
      {"GENES", "01",
       VarArrayOf({Variant("\xB7\xBD\xB0\xB8 1 "), Variant("U001"), Variant("PVQR82")}), true, 3,
       "20240301"},
      {"GENES", "01",
       VarArrayOf({Variant("\xB7\xBD\xB0\xB8 1"), Variant("U001"), Variant("PVQR82")}), false, 0,
       ""},
      {"CMSMT", "01", VarArrayOf({Variant("PVQR82")}), true, 0, "N01"},
      {"CMSMT", "01", VarArrayOf({Variant("PVQR82")}), true, 1, "Y"},
      {"CMSMT", "01", VarArrayOf({Variant("PVQR82")}), true, 3, Gb(u8"本报表仅供内部使用")},
      {"CMSMT", "01", VarArrayOf({Variant("PVQR82")}), true, 6, "S01"},
      {"CMSMT", "01", VarArrayOf({Variant("PVQR81")}), true, 7, "N"},
      {"CMSMT", "01", VarArrayOf({Variant("PVQR82")}), true, 11, Gb(u8"核准：")},
      {"CMSMT", "01", VarArrayOf({Variant("PURR01")}), false, 0, ""},
      {"CMSMS", "01", VarArrayOf({Variant("1"), Variant("N02")}), true, 1, Gb(u8"金额单位：元")},
      {"CMSMS", "01", VarArrayOf({Variant("2"), Variant("S01")}), true, 3, Gb(u8"核准：")},
      {"CMSMS", "01", VarArrayOf({Variant("2"), Variant("N02")}), false, 0, ""},
      {"CMSMA", "02", VarArrayOf({Variant("")}), true, 0, "http://127.0.0.1:8080/VrkWebReport"},
      {"CMSMB", "01", VarArrayOf({Variant("P01")}), true, 1, Gb(u8"上海总厂")},
      {"CMSMB", "01", VarArrayOf({Variant(" P02 ")}), true, 0, "P02"},
      {"CMSMB", "01", VarArrayOf({Variant("P99")}), false, 0, ""},
      {"CMSMB", "01", Variant("P03"), true, 0, "P03"},
      {"CMSMF", "01", VarArrayOf({Variant("USD")}), true, 1, Gb(u8"美元")},
      {"CMSMF", "01", VarArrayOf({Variant("usd")}), false, 0, ""},
      {"PURMA", "01", VarArrayOf({Variant(supplier)}), true, 0, supplier},
      {"PURMA", "01", VarArrayOf({Variant("S99999")}), false, 0, ""},
      {"ASTTO", "01", VarArrayOf({Variant(receiptType), Variant(receiptNo)}), true, 1, receiptNo},
      {"ASTTO", "01", VarArrayOf({Variant(receiptType), Variant("00000000000")}), false, 0, ""},
      {"VRKMA", "04", VarArrayOf({Variant("U001")}), true, 1, Gb(u8"张伟")},
      {"VRKMA", "04", VarArrayOf({Variant("U001")}), true, 3, "zhangwei@vrk.example"},
      {"VRKMA", "04", VarArrayOf({Variant("NOBODY")}), false, 0, ""},
      {"NOSUCH", "01", VarArrayOf({Variant("P01")}), false, 0, ""},
      {"CMSMB", "99", VarArrayOf({Variant("P01")}), false, 0, ""},
  };
  // Both methods must give the same answers for the same cases.
  for (const char* method : {"CheckValue", "QueryData"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(method) + " " + c.Table + " " + c.Kind + " " + c.Value);
      // Starting from a non-empty value proves a miss actively sets the out argument to Empty.
      Variant row("stale");
      EXPECT_EQ(Check(method, c.Table, c.Kind, c.Key, row), c.Found);
      if (!c.Found) {
        EXPECT_TRUE(row.IsEmpty());
        continue;
      }
      ASSERT_TRUE(row.IsArray());
      EXPECT_EQ(row.LowBound(), 0);
      // Asserted first so row[c.Column] is never read past the end.
      ASSERT_LE(c.Column, row.HighBound());
      // VarToStr compares elements of any variant type as text.
      EXPECT_EQ(platform::VarToStr(row[c.Column]), c.Value);
    }
  }
  // The program reads element 7 of ADMMB 01 and elements 0-11 of CMSMT 01.
  Variant row;
  // The last two checks fix each row's exact length, since the client indexes fixed positions.
  ASSERT_TRUE(Check("CheckValue", "ADMMB", "01", VarArrayOf({Variant("PVQR82")}), row));
  EXPECT_EQ(row.HighBound(), 7);
  ASSERT_TRUE(Check("CheckValue", "CMSMT", "01", VarArrayOf({Variant("PVQR82")}), row));
  EXPECT_EQ(row.HighBound(), 11);
}

TEST_F(SystemServiceTest, BaseLimitedHidesCodesOutsideTheLimit) {
  suitedb::Database db = install_.Open();
  // This receipt belongs to plant P03, which the CMSMB limit below leaves out.
  const std::string type =
      db.QueryText("SELECT doc_type FROM receipt WHERE plant = 'P03'", {}).value();
  const std::string number =
      db.QueryText("SELECT doc_no FROM receipt WHERE plant = 'P03' AND doc_type = ?", {type})
          .value();
  const Variant p03 = VarArrayOf({Variant("P03")});
  const Variant receipt = VarArrayOf({Variant(type), Variant(number)});
  Variant row;
  // The text is a leading field, a count, then that many TABLE=codes entries, each ended by \x03.
  // The literals are split after each \x03 because a hex escape would otherwise swallow the
  // following digit: "\x032" would be one character, not \x03 then '2'.
  platform::PutProperty(object_, "BaseLimited",
                        Variant(std::string("WH01\x03"
                                            "2\x03"
                                            "CMSMB=P01, P02\x03"
                                            "CMSMF=RMB\x03")));
  // P03 is not in the CMSMB list, so its check fails even though the row exists.
  EXPECT_FALSE(Check("CheckValue", "CMSMB", "01", p03, row));
  // P02 follows a comma and a space in the list and still matches.
  EXPECT_TRUE(Check("CheckValue", "CMSMB", "01", VarArrayOf({Variant("P02")}), row));
  EXPECT_FALSE(Check("QueryData", "CMSMF", "01", VarArrayOf({Variant("USD")}), row));
  // The receipt from P03 is hidden as well, although ASTTO is not named in the limit text.
  EXPECT_FALSE(Check("CheckValue", "ASTTO", "01", receipt, row));
  // A table the limit does not name is unaffected.
  EXPECT_TRUE(Check("CheckValue", "ADMMB", "01", VarArrayOf({Variant("PVQR82")}), row));
  // A count of zero, an empty text or a malformed one limits nothing.
  for (const char* text : {"WH01\x03"
                           "0\x03"
                           "CMSMB=P01\x03",
                           "", "garbage"}) {
    // Replaces the previous limit, so the earlier restriction must not persist into these cases.
    platform::PutProperty(object_, "BaseLimited", Variant(text));
    EXPECT_TRUE(Check("CheckValue", "CMSMB", "01", p03, row)) << text;
    EXPECT_TRUE(Check("CheckValue", "ASTTO", "01", receipt, row)) << text;
  }
}

TEST_F(SystemServiceTest, LookupRowsAnswerCaptionsAndRowsCodeFirst) {
  struct Case {
    const char* Table;
    const char* Kind;
    Variant Key;
    const char* Search;
    const char* Limits;
    int Captions;
    // Row counts are exact except for suppliers, whose count is read from the database.
    int Rows;  // -1: compare with the database below
    const char* FirstCode;
  };
  suitedb::Database db = install_.Open();
  // Counted at run time so the PURMA case does not depend on how many suppliers the installation
  // holds.
  const int suppliers = std::stoi(db.QueryText("SELECT count(*) FROM supplier", {}).value());
  // Limits use the same \x03 format as BaseLimited; "100%" must match no supplier.
  const Case cases[] = {
      {"CMSMB", "01", VarArrayOf({Variant("")}), "", "", 4, 6, "P01"},
      {"CMSMB", "01", VarArrayOf({Variant("")}), "P03", "", 4, 1, "P03"},
      {"CMSMB", "01", VarArrayOf({Variant("")}), "",
       "G\x03"
       "1\x03"
       "CMSMB=P02,P05\x03",
       4, 2, "P02"},
      {"CMSMF", "01", VarArrayOf({Variant("")}), "", "", 4, 6, "EUR"},
      {"PURMA", "01", VarArrayOf({Variant("")}), "", "", 6, suppliers, "S00001"},
      {"PURMA", "01", VarArrayOf({Variant("")}), "100%", "", 6, 0, ""},
      {"CMSMS", "01", VarArrayOf({Variant("1")}), "", "", 5, 3, "N01"},
      {"CMSMS", "01", VarArrayOf({Variant("2")}), "S02", "", 5, 1, "S02"},
      {"VRKMA", "04", VarArrayOf({Variant("")}), "", "", 4, 8, "DS"},
      {"VRKMA", "04", VarArrayOf({Variant("")}), "\xD5\xC5", "", 4, 1, "U001"},  // 张 in GB
      {"ADMMB", "01", VarArrayOf({Variant("")}), "PVQ", "", 4, 2, "PVQR81"},
      // Letters A-Z match in either case, in a code as in a name.
      {"ADMMB", "01", VarArrayOf({Variant("")}), "pvq", "", 4, 2, "PVQR81"},
      {"CMSMB", "01", VarArrayOf({Variant("")}), "p03", "", 4, 1, "P03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.Search);
    const Variant answer =
        Call("LookupRows", {Variant(c.Table), Variant(c.Kind), Variant("VRKDEMO"), c.Key,
                            Variant(c.Search), Variant(c.Limits)});
    // The answer is two elements: captions, then rows.
    ASSERT_EQ(answer.HighBound(), 1);
    // Caption counts differ per table: PURMA has 6, CMSMS 5, and the others 4.
    EXPECT_EQ(answer[0].HighBound() + 1, c.Captions);
    const Variant& rows = answer[1];
    ASSERT_TRUE(rows.IsArray());
    EXPECT_EQ(rows.HighBound() + 1, c.Rows);
    if (c.Rows > 0) {
      // The first row's first element is its code, which is how results are ordered.
      EXPECT_EQ(rows[0][0].AsString(), c.FirstCode);
    }
    // Each row has one element per caption.
    for (int i = 0; i <= rows.HighBound(); ++i) EXPECT_EQ(rows[i].HighBound() + 1, c.Captions);
  }
  // The receipt lookup narrows by the type and number the user has typed.
  const Variant receipts =
      Call("LookupRows", {Variant("ASTTO"), Variant("01"), Variant("VRKDEMO"),
                          VarArrayOf({Variant("3402"), Variant("")}), Variant(""), Variant("")});
  ASSERT_GE(receipts[1].HighBound(), 0);
  for (int i = 0; i <= receipts[1].HighBound(); ++i)
    EXPECT_EQ(receipts[1][i][0].AsString(), "3402");
  // An unknown table raises an error instead of answering empty arrays.
  EXPECT_THROW(
      Call("LookupRows", {Variant("NOSUCH"), Variant("01"), Variant("VRKDEMO"), Variant("")}),
      platform::EOleError);
}

// The client's own queries are kept to what they may read on either engine:
// by SQLite's authorizer and limits, or on PostgreSQL by the query's words
// (no function that makes values grow, no recursion, none of the server's
// own tables, quoted names or casts) and a role that reads the lookup
// tables only.
TEST_F(SystemServiceTest, SimpleSqlKeepsItsRulesOnBothEngines) {
  // Several cases are answered on SQLite but refused on PostgreSQL, hence the flag.
  const bool onPostgres = suitedb::TestInstallation::OnPostgres();
  struct Case {
    const char* Sql;
    bool Answered;
    const char* PgReason;  // when refused on PostgreSQL: part of the reason
  };
  const Case cases[] = {
      {"SELECT MA003 FROM VRKINTMA WHERE MA001='StartupPortal'", true, nullptr},
      {"SELECT count(*) AS n FROM VRKINTMA; -- done", true, nullptr},
      {"WITH x AS (SELECT 1 AS one) SELECT one FROM x", true, nullptr},
      {"SELECT lower(short_name), length(code) FROM supplier WHERE code IN (SELECT code FROM "
       "supplier LIMIT 0) OR EXISTS (SELECT 1 FROM currency)",
       true, nullptr},
      {"SELECT 1; DELETE FROM VRKINTMA", false, "only one statement"},
      {"SELECT name FROM app_user", false, "permission denied"},
      {"SELECT * FROM job", false, "permission denied"},
      {"SELECT length(zeroblob(1000000))", false, "zeroblob is not allowed"},
      {"SELECT repeat('x', 100000000)", false, "repeat is not allowed"},
      {"SELECT length(replace('a', 'a', 'bb'))", onPostgres ? false : true,
       "replace is not allowed"},
      {"SELECT group_concat(MA001) FROM VRKINTMA", onPostgres ? false : true,
       "group_concat is not allowed"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 3) SELECT x FROM c",
       onPostgres ? false : true, "recursive query is not allowed"},
      {"SELECT rolname FROM pg_roles", false, "server's own tables"},
      {"SELECT table_name FROM information_schema.tables", false, "server's own tables"},
      {"SELECT pg_read_file('/etc/passwd')", false, "server's own tables"},
      {"SELECT \"MA001\" FROM VRKINTMA", onPostgres ? false : true, "quoted name"},
      {"SELECT MA001::text FROM VRKINTMA", false, "cast with ::"},
      {"SELECT version()", false, "version is not allowed"},
      {"SELECT MA001 FROM VRKINTMA FOR UPDATE", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    // SimpleSQL takes a pair of SQL text and a column list; an empty third argument means no
    // company or database is named.
    const Variant answer = Call(
        "GetCounter", {Variant("SimpleSQL"), VarArrayOf({Variant(c.Sql), Variant("")}), Variant()});
    // Success is an array of rows; a refusal is a string.
    EXPECT_EQ(answer.IsArray(), c.Answered) << platform::VarToStr(answer);
    if (answer.IsArray()) continue;
    EXPECT_EQ(answer.AsString().rfind("ERROR: ", 0), 0u) << answer.AsString();
    // The reason is checked only on PostgreSQL; on SQLite only the "ERROR: " prefix is required.
    if (onPostgres && c.PgReason) {
      EXPECT_NE(answer.AsString().find(c.PgReason), std::string::npos) << answer.AsString();
    }
  }
  // A refused query leaves the connection as it was: the next one is answered.
  EXPECT_TRUE(Call("GetCounter", {Variant("SimpleSQL"),
                                  VarArrayOf({Variant("SELECT 1"), Variant("")}), Variant()})
                  .IsArray());
}

TEST_F(SystemServiceTest, SimpleSqlReadsVrkintmaAsTheClientAsks) {
  // The member name matches regardless of case, and the SQL's trailing space is accepted.
  const Variant portal = Call(
      "GetCounter", {Variant("SIMPLESQL"),
                     VarArrayOf({Variant("SELECT MA003 FROM VRKINTMA WHERE MA001='StartupPortal' "),
                                 Variant("MA003")}),
                     VarArrayOf({Variant("VRK"), Variant("VRKDEMO")})});
  // One row: HighBound 0.
  ASSERT_EQ(portal.HighBound(), 0);
  EXPECT_EQ(portal[0][0].AsString(), "N");
  const Variant address = Call(
      "GetCounter", {Variant("SimpleSQL"),
                     VarArrayOf({Variant(u"SELECT MA003 FROM VRKINTMA WHERE MA001='Portal WS' "),
                                 Variant(u"MA003")}),
                     VarArrayOf({Variant("VRK"), Variant("VRKDEMO")})});
  ASSERT_EQ(address.HighBound(), 0);
  // The Portal WS setting is present but holds an empty value.
  EXPECT_EQ(address[0][0].AsString(), "");
  // Several columns in the order asked, or all of them.
  const Variant two =
      Call("GetCounter",
           {Variant("SimpleSQL"),
            VarArrayOf({Variant("SELECT * FROM VRKINTMA ORDER BY MA001"), Variant("ma003, MA001")}),
            Variant()});
  // Five VRKINTMA rows: upper bound 4.
  ASSERT_EQ(two.HighBound(), 4);
  EXPECT_EQ(two[1][1].AsString(), "MailServer");
  EXPECT_EQ(two[1][0].AsString(), "mail.vrk.example");
  const Variant all = Call(
      "GetCounter",
      {Variant("SimpleSQL"),
       VarArrayOf({Variant("SELECT count(*), 1.5, NULL FROM VRKINTMA"), Variant("")}), Variant()});
  // An integer comes back as a 32-bit integer, a real number as a double, and NULL as a Null
  // variant.
  EXPECT_EQ(all[0][0], Variant(int32_t{5}));
  EXPECT_EQ(all[0][1], Variant(1.5));
  EXPECT_TRUE(all[0][2].IsNull());
}

TEST_F(SystemServiceTest, SimpleSqlRefusesAnythingButOneReadOnlyQuery) {
  const bool onPostgres = suitedb::TestInstallation::OnPostgres();
  // Covers writes, a second statement after a semicolon, writes hidden in a WITH or behind a
  // comment, engine commands, parameters, syntax errors, unknown columns, blank text, and a delete
  // placed after a line comment.
  const char* refused[] = {
      "DELETE FROM VRKINTMA",
      "UPDATE VRKINTMA SET MA003 = 'Y'",
      "INSERT INTO VRKINTMA (MA001) VALUES ('x')",
      "SELECT 1; DELETE FROM VRKINTMA",
      "SELECT 1; SELECT 2",
      "SELECT 1; garbage",
      "WITH x AS (SELECT 1) DELETE FROM VRKINTMA",
      "WITH x AS (SELECT 1) INSERT INTO VRKINTMA (MA001) SELECT 'y' FROM x",
      "/* SELECT */ DROP TABLE VRKINTMA",
      "PRAGMA journal_mode = DELETE",
      "ATTACH DATABASE ':memory:' AS other",
      "VACUUM",
      "SELECT ?",
      "SELECT :name",
      "SELEC MA003 FROM VRKINTMA",
      "SELECT NOPE FROM VRKINTMA",
      "",
      "   ",
      "SELECT MA003 FROM VRKINTMA -- ok\n; DELETE FROM VRKINTMA",
  };
  for (const char* sql : refused) {
    const Variant answer = Call(
        "GetCounter", {Variant("SimpleSQL"), VarArrayOf({Variant(sql), Variant("")}), Variant()});
    // A refusal is returned as a string, not thrown.
    ASSERT_EQ(answer.Type(), platform::VarType::String) << sql;
    EXPECT_EQ(answer.AsString().rfind("ERROR: ", 0), 0u) << sql << " -> " << answer.AsString();
  }
  // Nothing was changed, and a query may still end with a semicolon and a comment.
  const Variant count =
      Call("GetCounter",
           {Variant("SimpleSQL"),
            VarArrayOf({Variant("SELECT count(*) AS n FROM VRKINTMA WHERE MA003 = 'N'; -- done"),
                        Variant("N")}),
            Variant()});
  ASSERT_TRUE(count.IsArray());
  // Exactly one row with MA003 'N' remains, showing the refused statements changed nothing.
  EXPECT_EQ(count[0][0], Variant(int32_t{1}));
  struct Case {
    const char* Sql;
    const char* Columns;
    const char* Reason;
  };
  // PostgreSQL allows no recursion: its rows and time are bounded by a
  // cross join of the tables it may read.
  const Case limits[] = {
      {"SELECT MA003 FROM VRKINTMA", "MA009", "no column MA009"},
      {onPostgres ? "SELECT a.code FROM item a, item b, item c, item d"
                  : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 10001) "
                    "SELECT x FROM c",
       "", "more than 10000 rows"},
      {onPostgres
           ? "SELECT count(*) FROM item a, item b, item c, item d, item e, item f, item g, item h"
           : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT "
             "count(*) FROM c",
       "", "ran too long"},
  };
  for (const Case& c : limits) {
    const Variant answer =
        Call("GetCounter",
             {Variant("SimpleSQL"), VarArrayOf({Variant(c.Sql), Variant(c.Columns)}), Variant()});
    ASSERT_EQ(answer.Type(), platform::VarType::String) << c.Sql;
    EXPECT_NE(answer.AsString().find(c.Reason), std::string::npos) << answer.AsString();
  }
  // SQL passed as a bare string instead of the pair gives a string answer, not rows.
  EXPECT_EQ(Call("GetCounter", {Variant("SimpleSQL"), Variant("SELECT 1"), Variant()}).Type(),
            platform::VarType::String);
}

// A single call of replace, instr, trim, like or glob takes time that grows
// with the product of its arguments' lengths, out of reach of the deadline,
// which is looked at between steps of the query only: the texts a query may
// build and the patterns it may use are bounded, so that such a call stays
// short, and what is allowed is still computed right.
TEST_F(SystemServiceTest, SimpleSqlBoundsWhatOneFunctionCallCosts) {
  // Skipped on PostgreSQL, where the functions that make texts grow are refused outright.
  if (suitedb::TestInstallation::OnPostgres())
    GTEST_SKIP() << "on PostgreSQL the functions that make texts grow are not allowed at all "
                    "(SimpleSqlKeepsItsRulesOnBothEngines)";
  // Texts of 16^n letters a, built by the query itself; k4 and m1 are one
  // letter shorter, as long as a text replace may work on.
  const std::string a16 = "'aaaaaaaaaaaaaaaa'";
  // Each replace turns every 'a' into 16 letters, so letters(3) is 4096 long, letters(4) 65536,
  // and letters(5) 1048576; k4 is 4095 and m1 is 1048575.
  auto letters = [&](int power) {
    std::string text = a16;
    for (int i = 1; i < power; ++i) text = "replace(" + text + ",'a'," + a16 + ")";
    return text;
  };
  const std::string k4 = "substr(" + letters(3) + ", 2)", k64 = letters(4),
                    m1 = "substr(" + letters(5) + ", 2)";
  struct Case {
    const char* What;
    std::string Sql;
    const char* Reason;  // nullptr: answered with Value
    Variant Value;
  };
  // Each pattern length is built to sit just past or just within a bound: 500 'a's made into "%a"
  // plus 'b' give 1001 bytes, and "SELECT '" plus 2090 letters plus "'" give 2099.
  const Case cases[] = {
      {"replace in a 1 MiB text",
       "SELECT length(replace(" + m1 + ", substr(" + m1 + ", 1, 524287) || 'b', 'x'))",
       "too big (more than 4096 bytes)", Variant()},
      {"instr in a 1 MiB text", "SELECT instr(" + m1 + ", substr(" + m1 + ", 1, 524287) || 'b')",
       "too big (more than 4096 bytes)", Variant()},
      {"trim of a 64 KiB text by 5001 characters",
       "SELECT length(trim(" + k64 + ", substr(replace(" + k64 + ", 'a', 'c'), 1, 5000) || 'a'))",
       "too big (more than 4096 bytes)", Variant()},
      {"substr of a 1 MiB text", "SELECT length(substr(" + m1 + ", 2))",
       "too big (more than 4096 bytes)", Variant()},
      {"group_concat past 4096 bytes",
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 100) "
       "SELECT length(group_concat(substr(" +
           k4 + ", 1, 100))) FROM c",
       "too big (more than 4096 bytes)", Variant()},
      {"a like pattern of 1001 bytes",
       "SELECT " + k4 + " LIKE replace(substr(" + k4 + ", 1, 500), 'a', '%a') || 'b'",
       "pattern too complex", Variant()},
      {"a glob class of 1000 characters",
       "SELECT " + k4 + " GLOB '*[' || replace(substr(" + k4 + ", 1, 1000), 'a', 'b') || ']'",
       "pattern too complex", Variant()},
      {"a query text of 2099 bytes", "SELECT '" + std::string(2090, 'x') + "'",
       "longer than 2048 bytes", Variant()},
      {"printf width", "SELECT length(printf('%.*c', 1000000, 'x'))", "not authorized", Variant()},
      {"zeroblob", "SELECT length(zeroblob(1000000))", "not authorized", Variant()},
      {"hex of randomblob", "SELECT length(hex(randomblob(1000)))", "not authorized", Variant()},
      // The longest texts allowed still work.
      {"replace in a 4 KiB text",
       "SELECT length(replace(" + k4 + ", substr(" + k4 + ", 1, 2047) || 'b', 'x'))", nullptr,
       Variant(int32_t{4095})},
      {"instr in a 4 KiB text", "SELECT instr(" + k4 + ", substr(" + k4 + ", 1, 2047) || 'b')",
       nullptr, Variant(int32_t{0})},
      {"instr that finds",
       "SELECT instr(substr(" + k4 + ", 2) || 'b', substr(" + k4 + ", 1, 2047) || 'b')", nullptr,
       Variant(int32_t{2048})},
      {"trim of a 4 KiB text", "SELECT length(trim('bc' || substr(" + k4 + ", 4) || 'd', 'dcba'))",
       nullptr, Variant(int32_t{0})},
      {"a like pattern of 202 bytes",
       "SELECT substr(" + k4 + ", 1, 4000) || 'b' LIKE '%' || substr(" + k4 + ", 1, 200) || 'b'",
       nullptr, Variant(int32_t{1})},
  };
  // The allowed cases check the results are computed correctly: the 2048-byte needle is absent
  // from k4, so replace keeps 4095 letters. In 4094 'a's plus 'b' the needle ends at 4095 and
  // starts at 2048, and trimming "bc", the letters and "d" by "dcba" leaves 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Variant answer = Call(
        "GetCounter", {Variant("SimpleSQL"), VarArrayOf({Variant(c.Sql), Variant("")}), Variant()});
    // A case with a reason must be refused with that reason; otherwise the first cell must equal
    // Value.
    if (c.Reason) {
      EXPECT_FALSE(answer.IsArray()) << "answered";
      if (answer.IsArray()) continue;
      EXPECT_EQ(answer.AsString().rfind("ERROR: ", 0), 0u) << answer.AsString();
      EXPECT_NE(answer.AsString().find(c.Reason), std::string::npos) << answer.AsString();
    } else {
      EXPECT_TRUE(answer.IsArray()) << platform::VarToStr(answer);
      if (answer.IsArray()) {
        EXPECT_EQ(answer[0][0], c.Value);
      }
    }
  }
}

TEST_F(SystemServiceTest, NamedCountersCountPerCompany) {
  const Variant vrk = VarArrayOf({Variant("VRK"), Variant("VRKDEMO")});
  // An empty step moves a new counter to 1, a step of 5 then gives 6, and the counter name matches
  // regardless of case.
  EXPECT_EQ(Call("GetCounter", {Variant("JOBNO"), Variant(), vrk}), Variant(int32_t{1}));
  EXPECT_EQ(Call("GetCounter", {Variant("jobno"), Variant(int32_t{5}), vrk}), Variant(int32_t{6}));
  {
    // The other company's counter starts on its own, so the same name answers 1 there.
    const auto vrk2 = As("VRK2", "VRKSZ");
    EXPECT_EQ(Call("GetCounter", {Variant("JOBNO"), Variant(int32_t{1}),
                                  VarArrayOf({Variant("VRK2"), Variant("VRKSZ")})}),
              Variant(int32_t{1}));
  }
  // A step that is not a number raises an error.
  EXPECT_THROW(Call("GetCounter", {Variant("JOBNO"), Variant("many"), vrk}), platform::EOleError);
}

TEST_F(SystemServiceTest, FileListAnnouncesTheMasterOnTheUpdateShare) {
  // A zip on the share, with a time of its own, and a work library that has
  // no master there.
  auto publish = [](const std::string& share, time_t when) {
    std::filesystem::create_directories(share);
    const std::string zip = share + "pvqr82s.dll.zip";
    std::ofstream(zip) << "zip";
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, zip.c_str(), times, 0), 0);
  };
  // Formats a time in local time, as the Modify element shows it.
  auto stamp = [](time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(text);
  };
  { std::ofstream(install_.Folder() + "S_PKG/PVQR81S.DLL") << "module"; }
  // With no share configured the Update folder under the installation is used.
  const std::string share = install_.Folder() + "Update/";  // without [Update] SharePath
  publish(share, 1700000001);
  struct Case {
    Variant Name;
    std::string Info;
  };
  const std::string modify = "<Modify>" + stamp(1700000001) + "</Modify>";
  // The file name is taken after the last '\' or '/', matched to the zip regardless of case, and
  // echoed in the Path as given; a name without ".dll" or an empty name gives an empty answer.
  const Case cases[] = {
      {Variant("pvqr82s.dll"), modify + "<Path>" + share + "pvqr82s.dll</Path>"},
      {Variant(u"C:\\Vrk\\S_PKG\\PVQR82S.DLL"), modify + "<Path>" + share + "PVQR82S.DLL</Path>"},
      {Variant("/any/where/Pvqr82s.Dll"), modify + "<Path>" + share + "Pvqr82s.Dll</Path>"},
      {Variant("pvqr81s.dll"), ""},  // a work library without a master: no update known
      {Variant("pvqr82s"), ""},
      {Variant(""), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call("GetFileList", {VarArrayOf({c.Name})}).AsString(), c.Info)
        << platform::VarToStr(c.Name);

  // A share named in BrantorS.ini: relative to the installation, or absolute.
  const std::string settings = install_.Folder() + "BrantorS.ini";
  const std::string relative = install_.Folder() + "pub/masters/";
  publish(relative, 1700000003);
  // A backslashed relative path is resolved under the installation folder; the later time shows
  // this share replaced the default one.
  std::ofstream(settings, std::ios::app) << "[Update]\r\nSharePath=pub\\masters\r\n";
  EXPECT_EQ(Call("GetFileList", {VarArrayOf({Variant("PVQR82S.DLL")})}).AsString(),
            "<Modify>" + stamp(1700000003) + "</Modify><Path>" + relative + "PVQR82S.DLL</Path>");
}

TEST_F(SystemServiceTest, CallsFailWhenTheServerIsNotInstalled) {
  const std::string empty = install_.Folder() + "empty.reg";
  { std::ofstream(empty) << "\n"; }
  // Created while the installed registry is still active; the empty file is swapped in only
  // afterwards.
  Variant object = platform::CreateOleObject("PilgarServerS.dmSystem");
  // With an empty registry file the installation cannot be found, and the call must fail.
  platform::SetRegistryFile(empty);
  EXPECT_THROW(platform::CallMethod(object, "GetMessage", {Variant("E"), Variant("000001")}),
               platform::EOleError);
  // Restoring the registry makes the same object answer again, so the installation is looked up
  // again on each call.
  platform::SetRegistryFile(install_.RegistryFile());
  EXPECT_FALSE(platform::CallMethod(object, "GetMessage", {Variant("E"), Variant("000001")})
                   .AsString()
                   .empty());
}

// Every member acts for the caller: a call naming another company or
// database (or, for the condition schemes, another user) is refused, and so
// is any call without a caller, each with one "refused" entry in the audit
// log; the caller's own call answers as before.
TEST_F(SystemServiceTest, CallsNamingAnotherCompanyDatabaseOrUserAreRefused) {
  identity::test::RefusalLines refusalLog;
  // The defaults are the caller's own company, database and user, so Named{} builds the caller's
  // own call.
  struct Named {
    const char* Company = "VRK";
    const char* Database = "VRKDEMO";
    const char* User = "U001";
  };
  // The pair naming company and database that counters and SimpleSQL take.
  auto place = [](const Named& n) { return VarArrayOf({Variant(n.Company), Variant(n.Database)}); };
  // Builds the five arguments of CheckValue or QueryData for a table, kind 01, the named database,
  // a key, and the out slot.
  auto check = [](const char* table, const Variant& key) {
    return [table, key](const Named& n) {
      return std::vector{Variant(table), Variant("01"), Variant(n.Database), key, Variant()};
    };
  };
  // A condition-scheme key naming scheme "s", a user and PVQR82; no such scheme exists, so the own
  // call answers false.
  auto scheme = [](const Named& n) {
    return VarArrayOf({Variant("s"), Variant(n.User), Variant("PVQR82")});
  };
  struct Case {
    const char* What;
    const char* Member;
    std::function<std::vector<Variant>(const Named&)> Args;
    Named Forged;
    Variant Answer;  // of the own call; Empty: not compared
  };
  const Case cases[] = {
      {"another company's settings",
       "GetSysInfo",
       [](const Named& n) { return std::vector{Variant(n.Company)}; },
       {"VRK2"}},
      {"another company's counter",
       "GetCounter",
       [&](const Named& n) {
         return std::vector{Variant("JOBNO"), Variant(), place(n)};
       },
       {"VRK2", "VRKSZ"}},
      {"a counter in another database",
       "GetCounter",
       [&](const Named& n) {
         return std::vector{Variant("JOBNO"), Variant(), place(n)};
       },
       {"VRK", "VRKSZ"}},
      {"a counter of no company",
       "GetCounter",
       [&](const Named& n) {
         // With an empty company the place argument is left out entirely, testing a call that
         // names no company.
         return *n.Company ? std::vector{Variant("JOBNO"), Variant(), place(n)}
                           : std::vector{Variant("JOBNO"), Variant()};
       },
       {""}},
      {"a lookup query for another company",
       "GetCounter",
       [&](const Named& n) {
         return std::vector{Variant("SimpleSQL"),
                            VarArrayOf({Variant("SELECT 1 AS one"), Variant("")}), place(n)};
       },
       {"VRK2", "VRKSZ"}},
      {"a check in another database",
       "CheckValue",
       check("CMSMB", Variant("P01")),
       {"VRK", "VRKSZ"},
       Variant(true)},
      {"a query in another database",
       "QueryData",
       check("CMSMB", Variant("P01")),
       {"VRK", "VRKSZ"},
       Variant(true)},
      {"another user's scheme checked",
       "CheckValue",
       [&](const Named& n) { return check("GENES", scheme(n))(Named{}); },
       {"VRK", "VRKDEMO", "U002"},
       Variant(false)},
      {"a lookup in another database",
       "LookupRows",
       [](const Named& n) {
         return std::vector{Variant("CMSMB"),          Variant("01"), Variant(n.Database),
                            VarArrayOf({Variant("")}), Variant(""),   Variant("")};
       },
       {"VRK", "VRKSZ"}},
      {"another user's schemes listed",
       "LookupRows",
       [](const Named& n) {
         return std::vector{
             Variant("GENES"),   Variant("01"),
             Variant("VRKDEMO"), VarArrayOf({Variant(""), Variant(n.User), Variant("")}),
             Variant(""),        Variant("")};
       },
       {"VRK", "VRKDEMO", "U002"}},
      {"every user's schemes listed",
       "LookupRows",
       [](const Named& n) {
         return std::vector{
             Variant("GENES"),   Variant("01"),
             Variant("VRKDEMO"), VarArrayOf({Variant(""), Variant(n.User), Variant("")}),
             Variant(""),        Variant("")};
       },
       {"VRK", "VRKDEMO", ""}},
  };
  // Counts audit entries whose action and outcome are both "refused", among at most 1000 entries
  // read.
  auto refusals = [this] {
    size_t n = 0;
    suitedb::Database db = install_.Open();
    for (const suitedb::AuditEntry& entry : suitedb::AuditTrail(db, "", 1000))
      n += entry.Action == "refused" && entry.Outcome == "refused";
    return n;
  };
  // A text snapshot of every counter, to show a refused call did not step any counter.
  auto counters = [this] {
    suitedb::Database db = install_.Open();
    suitedb::Statement rows =
        db.Prepare("SELECT company_id, name, value FROM counter ORDER BY company_id, name");
    std::string all;
    while (rows.Step())
      all += rows.ColumnText(0) + "/" + rows.ColumnText(1) + "=" + rows.ColumnText(2) + ";";
    return all;
  };
  // The call of Member refused, with one log line saying so for Who.
  auto refused = [&](const std::function<void()>& call, const char* member, const char* who) {
    const size_t before = refusals();
    const auto counted = counters();
    // Cleared first so that only the line written by this call is counted.
    refusalLog.Clear();
    EXPECT_THROW(call(), identity::EAccessDenied);
    EXPECT_EQ(refusals(), before + 1);
    EXPECT_EQ(counters(), counted);
    ASSERT_EQ(refusalLog.Lines().size(), 1u);
    EXPECT_EQ(refusalLog.Lines()[0].rfind("refused " + std::string(member) + " for " + who, 0), 0u)
        << refusalLog.Lines()[0];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // U001 naming someone else is refused.
    refused([&] { Call(c.Member, c.Args(c.Forged)); }, c.Member, "user U001");
    {
      // A null sign-in means no caller for the rest of this block.
      const identity::test::ActAs nobody(nullptr);
      refused([&] { Call(c.Member, c.Args(Named{})); }, c.Member, "a caller who has not signed in");
    }
    // The same member called for the caller's own company, database and user must still succeed.
    const Variant own = Call(c.Member, c.Args(Named{}));
    if (!c.Answer.IsEmpty()) {
      EXPECT_EQ(own, c.Answer);
    }
  }
  // The members that name nobody still need a caller.
  const std::vector<std::pair<const char*, std::vector<Variant>>> plain = {
      {"GetMessage", {Variant("E"), Variant("000001")}},
      {"GetFileList", {VarArrayOf({Variant("pvqr82s.dll")})}},
  };
  // These members name no company, but without a caller they are refused just the same.
  for (const auto& [member, args] : plain) {
    SCOPED_TRACE(member);
    EXPECT_NO_THROW(Call(member, args));
    const identity::test::ActAs nobody(nullptr);
    refused([&] { Call(member, args); }, member, "a caller who has not signed in");
  }
  {
    const identity::test::ActAs nobody(nullptr);
    // Both writing and reading the property need a signed-in caller.
    refused([&] { platform::PutProperty(object_, "BaseLimited", Variant("")); }, "BaseLimited",
            "a caller who has not signed in");
    refused([&] { platform::GetProperty(object_, "BaseLimited"); }, "BaseLimited",
            "a caller who has not signed in");
  }
}

}  // namespace
}  // namespace pilgar
