/*
 * Exercises AutoObject through the free CallMethod, GetProperty and PutProperty functions on a
 * Variant holding a Validator, an object built from a table of methods and properties. The methods
 * take fixed or ranged argument counts, and the properties are writable, read-only or failing.
 * Each test gets a fresh Validator that is shared between the fixture's Variant and a typed
 * pointer, so calls made by name can be checked against the object's own fields. The failure test
 * maps each caught exception type to a Kind and compares its name, its message and, for
 * EOleException, its source class. The last test feeds Variants that hold no object to all three
 * free functions.
 */
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace platform {
namespace {

// A validation service in the way the windows call one: CheckValue answers
// through its fifth argument.
class Validator : public AutoObject {
 public:
  // Every member is added here, in the constructor; names are registered in this casing and
  // matched without regard to case, which the lower- and upper-case calls below rely on.
  Validator() : AutoObject("Test.Validator") {
    // Takes exactly five arguments; the fifth is written only when the fourth is "P01", so a false
    // answer leaves it as the caller set it.
    AddMethod("CheckValue", 5, 5, [this](std::vector<Variant>& args) {
      ++calls;
      const bool known = args[3].AsString() == "P01";
      if (known) args[4] = VarArrayOf({args[3], Variant("Plant one")});
      return Variant(known);
    });
    // Answers with its argument count, so a call with {1, 2} answers 2; counts below one or above
    // three never reach the function.
    AddMethod("Optional", 1, 3, [this](std::vector<Variant>& args) {
      ++calls;
      return Variant(static_cast<int32_t>(args.size()));
    });
    // Reports how many times CheckValue and Optional have run; because it takes no arguments it
    // can also be read as a property.
    AddMethod("Count", 0, 0, [this](std::vector<Variant>&) { return Variant(calls); });
    // With no argument it raises a platform Exception, with one a standard runtime_error; both are
    // expected to arrive as EOleException carrying their message.
    AddMethod("Fail", 0, 1, [](std::vector<Variant>& args) -> Variant {
      if (args.empty()) throw Exception("Table PURMA is missing");
      throw std::runtime_error("socket closed");
    });
    // AsInteger on a text that is not a number fails inside the member, so the conversion error is
    // wrapped like any other member error.
    AddMethod("ToInteger", 1, 1,
              [](std::vector<Variant>& args) { return Variant(args[0].AsInteger()); });
    // An EBadArgument raised by the member itself is expected to reach the caller unwrapped.
    AddMethod("Refuse", 0, 0,
              [](std::vector<Variant>&) -> Variant { throw EBadArgument("Type mismatch"); });
    // The std::bad_alloc from this member, and the EUnknownName from the next one, are expected to
    // pass through as they are rather than become EOleException.
    AddMethod("Exhaust", 0, 0, [](std::vector<Variant>&) -> Variant { throw std::bad_alloc(); });
    AddMethod("CallInner", 0, 0,
              [](std::vector<Variant>&) -> Variant { throw EUnknownName("Inner"); });
    // Writable property backed by the limited field, so tests can check exactly what the setter
    // received.
    AddProperty(
        "BaseLimited", [this] { return Variant(limited); },
        [this](const Variant& v) { limited = v.AsString(); });
    // No setter is given, so the property is read-only and writing it raises EBadArgument.
    AddProperty("Version", [] { return Variant(int32_t{3}); });
    // The setter always throws, which checks that setter errors are wrapped as member failures.
    AddProperty(
        "Strict", [] { return Variant(true); },
        [](const Variant&) { throw Exception("Strict cannot change"); });
  }

  // Incremented only by CheckValue and Optional, so an unchanged value shows that a refused call
  // never ran its function.
  int32_t calls = 0;
  std::string limited;
};

class DispatchTest : public ::testing::Test {
 protected:
  // Declared before object_ so that it exists when object_ is initialised; both refer to one
  // object, so calls go by name through object_ and checks read validator_ directly.
  std::shared_ptr<Validator> validator_ = std::make_shared<Validator>();
  Variant object_{DispatchPtr(validator_)};
};

TEST_F(DispatchTest, OutArgumentsComeBackToTheCaller) {
  // The fifth slot starts empty and is the out argument that CheckValue fills; the vector is
  // passed as an lvalue so the change reaches it.
  std::vector<Variant> args = {"PURMA", "01", "DB1", "P01", Variant()};
  const Variant answer = CallMethod(object_, "checkvalue", args);
  EXPECT_EQ(answer, Variant(true));
  ASSERT_TRUE(args[4].IsArray());
  EXPECT_EQ(args[4][0], Variant("P01"));
  EXPECT_EQ(args[4][1], Variant("Plant one"));

  // A negative answer leaves the out argument as the caller set it.
  std::vector<Variant> other = {"PURMA", "01", "DB1", "X", Variant(int32_t{7})};
  // Called with the name in capitals, it is still found; "X" is not known, so the answer is false.
  EXPECT_EQ(CallMethod(object_, "CHECKVALUE", other), Variant(false));
  EXPECT_EQ(other[4], Variant(int32_t{7}));
}

TEST_F(DispatchTest, PropertiesAndNoArgumentMethodsReadEitherWay) {
  // The value must come back byte for byte through the setter, a property read, and an Invoke of
  // the same property with no arguments.
  PutProperty(object_, "baselimited",
              "A\x03"
              "B");
  EXPECT_EQ(validator_->limited,
            "A\x03"
            "B");
  EXPECT_EQ(GetProperty(object_, "BASELIMITED"), Variant("A\x03"
                                                         "B"));
  EXPECT_EQ(CallMethod(object_, "BaseLimited"), Variant("A\x03"
                                                        "B"));
  // The braced list binds to the rvalue overload; two arguments lie within Optional's range of one
  // to three.
  EXPECT_EQ(CallMethod(object_, "Optional", {1, 2}), Variant(int32_t{2}));
  // Optional is the only counting member called so far in this test, so Count is 1; neither
  // reading it as a property nor calling it changes the count.
  EXPECT_EQ(GetProperty(object_, "Count"), Variant(int32_t{1}));
  EXPECT_EQ(CallMethod(object_, "Count"), Variant(int32_t{1}));
  EXPECT_EQ(validator_->ClassName(), "Test.Validator");
}

// Labels for the exception kinds, compared as text so that a mismatch prints readable names.
enum class Kind { UnknownName, BadArgument, OleException, OutOfMemory };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::UnknownName:
      return "EUnknownName";
    case Kind::BadArgument:
      return "EBadArgument";
    case Kind::OleException:
      return "EOleException";
    case Kind::OutOfMemory:
      return "std::bad_alloc";
  }
  return "";
}

TEST_F(DispatchTest, EachFailureHasItsOwnError) {
  struct Case {
    const char* what;
    std::function<void(const Variant&)> call;
    Kind kind;
    const char* message;  // nullptr: any non-empty text
  };
  // Each case makes one call that must fail, either before the member runs or inside it; the
  // message is compared exactly unless it is nullptr.
  const Case cases[] = {
      {"unknown method", [](const Variant& o) { CallMethod(o, "NoSuch"); }, Kind::UnknownName,
       "Method 'NoSuch' not supported by automation object"},
      {"unknown property read", [](const Variant& o) { GetProperty(o, "Colour"); },
       Kind::UnknownName, "Method 'Colour' not supported by automation object"},
      {"unknown property write", [](const Variant& o) { PutProperty(o, "Colour", 1); },
       Kind::UnknownName, "Method 'Colour' not supported by automation object"},
      {"too few",
       [](const Variant& o) {
         // Four arguments where exactly five are needed.
         CallMethod(o, "CheckValue", {"a", "b", "c", "d"});
       },
       Kind::BadArgument, "Invalid number of parameters"},
      {"too many",
       [](const Variant& o) {
         // Four arguments against Optional's maximum of three.
         CallMethod(o, "Optional", {1, 2, 3, 4});
       },
       Kind::BadArgument, "Invalid number of parameters"},
      {"none for at least one", [](const Variant& o) { CallMethod(o, "Optional"); },
       Kind::BadArgument, "Invalid number of parameters"},
      {"read a method needing arguments", [](const Variant& o) { GetProperty(o, "Optional"); },
       Kind::BadArgument, "Invalid number of parameters"},
      {"property called with arguments", [](const Variant& o) { CallMethod(o, "Version", {1}); },
       Kind::BadArgument, "Invalid number of parameters"},
      {"write read-only", [](const Variant& o) { PutProperty(o, "Version", 4); }, Kind::BadArgument,
       "Member 'Version' cannot be written"},
      {"write a method", [](const Variant& o) { PutProperty(o, "count", 4); }, Kind::BadArgument,
       "Member 'Count' cannot be written"},
      {"member refuses its arguments", [](const Variant& o) { CallMethod(o, "Refuse"); },
       Kind::BadArgument, "Type mismatch"},
      {"member raises", [](const Variant& o) { CallMethod(o, "Fail"); }, Kind::OleException,
       "Table PURMA is missing"},
      {"member raises a standard error", [](const Variant& o) { CallMethod(o, "Fail", {1}); },
       Kind::OleException, "socket closed"},
      {"conversion inside the member", [](const Variant& o) { CallMethod(o, "ToInteger", {"x"}); },
       Kind::OleException, nullptr},
      {"setter raises", [](const Variant& o) { PutProperty(o, "Strict", false); },
       Kind::OleException, "Strict cannot change"},
      {"an inner call's error passes as it is",
       [](const Variant& o) { CallMethod(o, "CallInner"); }, Kind::UnknownName,
       "Method 'Inner' not supported by automation object"},
      {"running out of memory passes as it is", [](const Variant& o) { CallMethod(o, "Exhaust"); },
       Kind::OutOfMemory, "std::bad_alloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the call and compared after it, because a refused call must leave the count as
    // it was.
    const int32_t callsBefore = validator_->calls;
    // Every path that reaches the comparisons passes through a catch block, which sets it; an
    // exception of any other type leaves the loop and fails the test.
    Kind kind{};
    std::string message;
    try {
      c.call(object_);
      // Reached only when the call did not throw; continue skips the comparisons for that case.
      ADD_FAILURE() << "no exception";
      continue;
    } catch (const EUnknownName& e) {
      kind = Kind::UnknownName;
      message = e.Message();
    } catch (const EBadArgument& e) {
      kind = Kind::BadArgument;
      message = e.Message();
    } catch (const EOleException& e) {
      kind = Kind::OleException;
      message = e.Message();
      // Wrapped errors must name the object's class as their source.
      EXPECT_EQ(e.Source(), "Test.Validator");
    } catch (const std::bad_alloc& e) {
      kind = Kind::OutOfMemory;
      message = e.what();
    }
    EXPECT_STREQ(KindName(kind), KindName(c.kind));
    if (c.message) {
      EXPECT_EQ(message, c.message);
    } else {
      EXPECT_FALSE(message.empty());
    }
    EXPECT_EQ(validator_->calls, callsBefore) << "the member ran despite a refused call";
  }
}

TEST(DispatchCallTest, NonObjectsRaiseVariantError) {
  // An empty value, a null, a number, a text, an empty DispatchPtr and an array: none holds an
  // object, so every call on them must raise EVariantError.
  const Variant values[] = {Variant(),          Variant::Null(),        Variant(int32_t{1}),
                            Variant("Manager"), Variant(DispatchPtr()), VarArrayOf({1})};
  for (const Variant& value : values) {
    SCOPED_TRACE(VarTypeName(value.Type()));
    // Each value goes through CallMethod, GetProperty and PutProperty in turn, with the same
    // message expected from each.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { CallMethod(value, "Com_Counter"); }, [&] { GetProperty(value, "BaseLimited"); },
             [&] { PutProperty(value, "BaseLimited", "x"); }}) {
      try {
        call();
        ADD_FAILURE() << "no exception";
      } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Variant is not an automation object");
      }
    }
  }
}

}  // namespace
}  // namespace platform
