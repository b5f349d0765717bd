/*
 * Pins every request and work-call name to the position the other side of the wire reads it from,
 * then checks TWorkCall and TStoredRequest against arrays built by hand. SampleCall gives one work
 * call with a distinct value in every member, so a member put at the wrong element shows in the
 * element test, and a lost member shows in the round trip through ExpectSame. The refusal test
 * matches EConvertError's message text exactly, so any change to that wording must be made here
 * too. The stored-request test covers a full report environment, a shorter generic one, and shapes
 * that are not requests at all.
 */
#include "runtime/JobRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Exception.h"

namespace JobRequest {
namespace {

using platform::Variant;
using platform::VarType;

// The wire form: every name at the position the other side reads it from.
TEST(JobRequestTest, NamesSitAtTheirPositions) {
  // One table holds all the names. Each row keeps its name's value as int32_t, so members of
  // TPart, TField and TWorkCall::TElement and the plain constants compare alike, and the text
  // names the row that fails.
  const struct {
    int32_t name;
    int32_t index;
    const char* what;
  } cases[] = {
      {kEnvironment, 0, "environment"},
      {kCaptions, 1, "captions"},
      {kValues, 2, "values"},
      {kSchedule, 3, "schedule"},
      {kDynamicFields, 4, "dynamic fields"},
      {kProgramCode, 1, "program code"},
      {kFieldCount, 2, "field count"},
      {kConditionCount, 3, "condition count"},
      {kCompanyId, 4, "company"},
      {kUserId, 5, "user"},
      {kDbName, 6, "database"},
      {kMadeAt, 7, "made at"},
      {kServerClass, 8, "server class"},
      {kProgramKind, 9, "program kind"},
      {kGenerationMode, 10, "generation mode"},
      {kRunAt, 11, "run at"},
      {kNotify, 12, "notify"},
      {kOutputs, 13, "outputs"},
      {kDataType, 14, "data type"},
      {kGenericFields, 9, "generic window's field count"},
      {kJobFields, 12, "job window's field count"},
      {kReportFields, 14, "report window's field count"},
      {TWorkCall::kJobId, 0, "work: job"},
      {TWorkCall::kDataType, 1, "work: data type"},
      {TWorkCall::kCompanyId, 2, "work: company"},
      {TWorkCall::kUserId, 3, "work: user"},
      {TWorkCall::kDbName, 4, "work: database"},
      {TWorkCall::kValues, 5, "work: values"},
      {TWorkCall::kCount, 6, "work: count"},
      {TWorkCall::kKind, 7, "work: kind"},
      {TWorkCall::kJobKey, 8, "work: job key"},
      {TWorkCall::kOutputs, 9, "work: outputs"},
      {TWorkCall::kGenerate, 10, "work: generate"},
      {TWorkCall::kUICodePage, 11, "work: code page"},
      {TWorkCall::kElements, 12, "work: elements"},
      {kReportFile, 1, "output: report file"},
      {kHtml, 2, "output: HTML"},
      {kPrint, 4, "output: print"},
      {kExcel, 8, "output: workbook"},
      {kAllOutputs, 15, "output: all"},
  };
  // EXPECT and not ASSERT, so every misplaced name is reported in one run.
  for (const auto& c : cases) EXPECT_EQ(c.name, c.index) << c.what;
  // The marks are compared as one-character strings, so a mark that grew a second character would
  // fail too.
  EXPECT_EQ(std::string(kRangeMark), std::string(1, '\x04'));
  EXPECT_EQ(std::string(kListMark), std::string(1, '\x05'));
}

// Every member holds a distinct value. Count 3, Outputs 3 (kReportFile 1 | kHtml 2) and Generate
// false differ from the defaults 1, kReportFile and true, so a default that leaked through
// ToVariant or FromVariant would show.
TWorkCall SampleCall() {
  TWorkCall call;
  call.JobId = Variant("J0001");
  call.DataType = Variant("B");
  call.CompanyId = Variant("C1");
  call.UserId = Variant("DS");
  call.DbName = Variant("DB");
  // Values is a nested array holding a string and an integer, so the comparison covers an array of
  // mixed types inside the call.
  call.Values = platform::VarArrayOf({Variant("v1"), Variant(int32_t{2})});
  call.Count = 3;
  call.Kind = Variant("R");
  call.JobKey = Variant("J00010001");
  call.Outputs = kReportFile | kHtml;
  call.Generate = false;
  call.UICodePage = Variant("950");
  return call;
}

TEST(JobRequestTest, WorkCallPutsEachMemberAtItsElement) {
  const Variant args = SampleCall().ToVariant();
  ASSERT_TRUE(args.IsArray());
  // ToVariant's bounds are fixed at 0..11, whatever lower bound a reader accepts.
  ASSERT_EQ(args.LowBound(), 0);
  ASSERT_EQ(args.HighBound(), 11);
  // Element 9 expects 3, which is kReportFile (1) OR kHtml (2). Element 10 expects 0, for Generate
  // false.
  const struct {
    int index;
    Variant expected;
  } cases[] = {
      {0, Variant("J0001")},     {1, Variant("B")},
      {2, Variant("C1")},        {3, Variant("DS")},
      {4, Variant("DB")},        {5, platform::VarArrayOf({Variant("v1"), Variant(int32_t{2})})},
      {6, Variant(int32_t{3})},  {7, Variant("R")},
      {8, Variant("J00010001")}, {9, Variant(int32_t{3})},
      {10, Variant(int32_t{0})}, {11, Variant("950")},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(args[c.index] == c.expected) << "element " << c.index;
    // The type is checked beside equality, so Count, Outputs and Generate must come back as
    // integers, as the header promises, and not merely as equal values.
    EXPECT_EQ(args[c.index].Type(), c.expected.Type()) << "element " << c.index;
  }
}

// Compares member by member, since TWorkCall declares no equality of its own.
void ExpectSame(const TWorkCall& a, const TWorkCall& b) {
  EXPECT_TRUE(a.JobId == b.JobId);
  EXPECT_TRUE(a.DataType == b.DataType);
  EXPECT_TRUE(a.CompanyId == b.CompanyId);
  EXPECT_TRUE(a.UserId == b.UserId);
  EXPECT_TRUE(a.DbName == b.DbName);
  EXPECT_TRUE(a.Values == b.Values);
  EXPECT_EQ(a.Count, b.Count);
  EXPECT_TRUE(a.Kind == b.Kind);
  EXPECT_TRUE(a.JobKey == b.JobKey);
  EXPECT_EQ(a.Outputs, b.Outputs);
  EXPECT_EQ(a.Generate, b.Generate);
  EXPECT_TRUE(a.UICodePage == b.UICodePage);
}

// The round trip runs twice, so Generate comes back both as false and as true.
TEST(JobRequestTest, WorkCallComesBackFromItsArray) {
  const TWorkCall call = SampleCall();
  ExpectSame(TWorkCall::FromVariant(call.ToVariant()), call);
  TWorkCall generating = call;
  generating.Generate = true;
  ExpectSame(TWorkCall::FromVariant(generating.ToVariant()), generating);
}

// With bounds 1..12, FromVariant must read each element by its offset from the lower bound.
// Element kOutputs therefore sits at index 10 here.
TEST(JobRequestTest, WorkCallReadsAnyLowerBoundAndNumbersAsText) {
  Variant args = platform::VarArrayCreate({{1, 12}});
  for (int i = 1; i <= 12; ++i) args[i] = Variant("x" + std::to_string(i));
  // " 4 " with blanks around it must read as 4 (kPrint), and "0" must read as false.
  args[1 + TWorkCall::kOutputs] = Variant(" 4 ");
  args[1 + TWorkCall::kGenerate] = Variant("0");
  const TWorkCall call = TWorkCall::FromVariant(args);
  EXPECT_TRUE(call.JobId == Variant("x1"));
  EXPECT_TRUE(call.UICodePage == Variant("x12"));
  EXPECT_EQ(call.Outputs, kPrint);
  EXPECT_FALSE(call.Generate);
  EXPECT_EQ(call.Count, 0);  // "x7" is no number, and nothing reads the count
}

TEST(JobRequestTest, WorkCallRefusesAnotherShapeOrAMissingNumber) {
  const Variant good = SampleCall().ToVariant();
  // Eleven elements, one short of kElements.
  Variant eleven = platform::VarArrayCreate({{0, 10}});
  Variant outputs = good;
  // One array has a text that is no number in Outputs, the other an Empty in Generate; the rest of
  // each array is good.
  outputs[TWorkCall::kOutputs] = Variant("all");
  Variant generate = good;
  generate[TWorkCall::kGenerate] = Variant();
  const struct {
    Variant args;
    const char* message;
  } cases[] = {
      {eleven, "the run expects an array of 12 arguments"},
      {Variant("J0001"), "the run expects an array of 12 arguments"},
      {outputs, "argument 9 of the run is not a number"},
      {generate, "argument 10 of the run is not a number"},
  };
  // A case that does not raise fails with its own expected message, so the failure says which case
  // got through.
  for (const auto& c : cases) {
    try {
      TWorkCall::FromVariant(c.args);
      ADD_FAILURE() << c.message;
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(JobRequestTest, StoredRequestGivesWhatItHoldsAndEmptyForTheRest) {
  // A report window's environment, bounds 1..14. Each field holds "f" and its index, so a field
  // read from the wrong index shows.
  Variant env = platform::VarArrayCreate({{1, kReportFields}});
  for (int i = 1; i <= kReportFields; ++i) env[i] = Variant("f" + std::to_string(i));
  const Variant values = platform::VarArrayOf({Variant("v")});
  // The request has only the three parts every request has. A periodic job's schedule is absent,
  // so Part(kSchedule) must be Empty.
  const Variant request = platform::VarArrayOf({env, Variant("captions"), values});
  const TStoredRequest stored(request);
  EXPECT_TRUE(stored.HasParts());
  EXPECT_TRUE(stored.Field(kUserId) == Variant("f5"));
  EXPECT_TRUE(stored.Field(kNotify) == Variant("f12"));
  EXPECT_TRUE(stored.Field(kDataType) == Variant("f14"));
  EXPECT_TRUE(stored.Part(kValues) == values);
  EXPECT_TRUE(stored.Part(kSchedule).IsEmpty());

  // A generic window's environment ends at kProgramKind (9). kOutputs (13) lies past its upper
  // bound and must read as Empty.
  Variant shortEnv = platform::VarArrayCreate({{1, kGenericFields}});
  shortEnv[kProgramKind] = Variant("R");
  const Variant generic = platform::VarArrayOf({shortEnv, Variant(), Variant()});
  const TStoredRequest genericStored(generic);
  EXPECT_TRUE(genericStored.Field(kProgramKind) == Variant("R"));
  EXPECT_TRUE(genericStored.Field(kOutputs).IsEmpty());

  // None of these is a request: Empty, a text, a one-element array, and a three-element array
  // whose environment is a text and not an array.
  const Variant others[] = {Variant(), Variant("text"), platform::VarArrayOf({Variant("env")}),
                            platform::VarArrayOf({Variant("env"), Variant(), Variant()})};
  for (const Variant& other : others) {
    const TStoredRequest odd(other);
    EXPECT_TRUE(odd.Field(kUserId).IsEmpty());
    EXPECT_TRUE(odd.Field(kNotify).IsEmpty());
  }
  // HasParts needs only three parts in a one-dimensional array, whatever the environment holds. So
  // the last case passes HasParts while its fields still read as Empty.
  EXPECT_FALSE(TStoredRequest(others[0]).HasParts());
  EXPECT_FALSE(TStoredRequest(others[2]).HasParts());
  EXPECT_TRUE(TStoredRequest(others[3]).HasParts());
}

}  // namespace
}  // namespace JobRequest
