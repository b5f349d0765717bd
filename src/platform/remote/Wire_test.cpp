/*
 * Tests the wire format from both ends: Variants are encoded and decoded back, fixed byte strings
 * are checked against the agreed layout, and malformed bytes must raise EWireFormat with a telling
 * message. Request and reply frames go through the same round trip, and the Body helper strips and
 * checks the length prefix on the way. The replaced global allocator counts the blocks
 * DecodeRequest takes, so MeasureRequest's estimate can be held against the real cost. FrameReader
 * is fed streams cut at several chunk sizes, including prefixes that break the reader for good.
 */
#include "platform/remote/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/remote/test/RemoteTestSupport.h"

// Every allocation of the program passes here, so that a test can count the
// blocks decoding takes on its thread (sized as malloc's: the request with an
// 8-byte header, rounded up to 16, at least 32) against what MeasureRequest
// said it would take.
namespace {
// Null except while DecodingBlocks runs. It is per thread, so allocations made by other threads
// never reach the counter.
thread_local size_t* countedBlocks = nullptr;
}  // namespace

// Counts a block before allocating it, so a counted block is charged even when malloc then fails.
void* operator new(size_t size) {
  // Rounds to malloc's block size: a 1-byte request gives (1 + 8 + 15) & ~15 = 16, raised to the
  // minimum of 32. A 100-byte request gives 123 & ~15 = 112.
  if (countedBlocks) *countedBlocks += std::max<size_t>(32, (size + 8 + 15) & ~size_t{15});
  // A zero-size request still asks malloc for one byte, so every successful new returns a real,
  // distinct block. A failure throws, as operator new must.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The library's temporary buffers (std::stable_sort) take theirs without
// exceptions: they must come from the same place as the others, which the
// deletes below give back.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // Goes through the counting operator new, so these blocks are counted and come from malloc like
  // all the others. The bad_alloc is turned into the null result the nothrow form promises.
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// The compiler cannot see that the allocation it pairs with is the one above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// All three deletes free with std::free, matching the std::malloc behind both forms of new. This
// includes the sized form the compiler may pick.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace platform::remote {
namespace {

using test::Hex;

// Builds a one-dimension array whose bounds run from low to low + count - 1. For example, low -3
// with three items gives -3..-1, and the items are filled in order from low.
Variant Array1(int32_t low, std::initializer_list<Variant> items) {
  Variant v = VarArrayCreate({{low, low + static_cast<int32_t>(items.size()) - 1}});
  int32_t i = low;
  for (const Variant& item : items) v[i++] = item;
  return v;
}

// Mixes narrow text, wide text, an integer and Null in one two-dimension array. Round trips
// therefore cover both item order across dimensions and several payload kinds.
Variant Grid() {
  // Two rows of three columns, the first dimension not starting at 0.
  Variant v = VarArrayCreate({{1, 2}, {0, 2}});
  v.At(1, 0) = Variant("编号");
  v.At(2, 0) = Variant(int32_t{7});
  v.At(1, 2) = Variant(u"名称");
  v.At(2, 2) = Variant::Null();
  return v;
}

// One named case for the parameterized round trip. The name becomes the test's suffix through the
// lambda at the end of INSTANTIATE_TEST_SUITE_P.
struct RoundTrip {
  const char* name;
  Variant value;
};

class VariantRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Requires the same VarType as well as equal values, so a SmallInt that came back as an Integer,
// or a Date that came back as a Double, fails here.
TEST_P(VariantRoundTrip, ComesBackWithItsKindAndValue) {
  const Variant& value = GetParam().value;
  const Variant back = DecodeVariant(EncodeVariant(value));
  EXPECT_EQ(back.Type(), value.Type());
  EXPECT_TRUE(back == value);
  // Dimensions are numbered from 1. The bounds of each one are compared on their own, beyond the
  // value comparison above.
  if (value.IsArray()) {
    for (int dim = 1; dim <= value.DimCount(); ++dim) {
      EXPECT_EQ(back.LowBound(dim), value.LowBound(dim));
      EXPECT_EQ(back.HighBound(dim), value.HighBound(dim));
    }
  }
}

// Covers the edges of each kind: the extremes of SmallInt, Integer and Currency; negative zero,
// infinity and a denormal; text with NUL and high bytes; lone surrogates; negative bounds; nested
// arrays; and arrays with an empty dimension.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, VariantRoundTrip,
    ::testing::Values(
        RoundTrip{"Empty", Variant()}, RoundTrip{"Null", Variant::Null()},
        RoundTrip{"True", Variant(true)}, RoundTrip{"False", Variant(false)},
        RoundTrip{"SmallIntMin", Variant(int16_t{-32768})},
        RoundTrip{"SmallIntMax", Variant(int16_t{32767})},
        RoundTrip{"IntegerMin", Variant(std::numeric_limits<int32_t>::min())},
        RoundTrip{"IntegerMax", Variant(std::numeric_limits<int32_t>::max())},
        RoundTrip{"IntegerZero", Variant(int32_t{0})}, RoundTrip{"DoubleFraction", Variant(0.1)},
        RoundTrip{"DoubleNegativeZero", Variant(-0.0)}, RoundTrip{"DoubleWhole", Variant(3.0)},
        RoundTrip{"DoubleInfinite", Variant(std::numeric_limits<double>::infinity())},
        RoundTrip{"DoubleTiny", Variant(std::numeric_limits<double>::denorm_min())},
        RoundTrip{"DateWithTime", Variant(DateTime{45356.75})},
        RoundTrip{"DateMidnight", Variant(DateTime{45356})},
        RoundTrip{"DateBefore1899", Variant(DateTime{-693593.25})},
        RoundTrip{"CurrencyMax", Variant(Currency{std::numeric_limits<int64_t>::max()})},
        RoundTrip{"CurrencyMin", Variant(Currency{std::numeric_limits<int64_t>::min()})},
        RoundTrip{"CurrencyCents", Variant(Currency{-12345})},
        RoundTrip{"StringGB", Variant("确定收货单")},
        RoundTrip{"StringEmpty", Variant(std::string())},
        RoundTrip{"StringWithNulAndHighBytes", Variant(std::string("a\0\xff\x80z", 5))},
        RoundTrip{"WideChinese", Variant(u"确定收货单")},
        RoundTrip{"WideEmpty", Variant(std::u16string())},
        RoundTrip{"WideLoneSurrogates", Variant(std::u16string{u'a', 0xD800, u'b', 0xDFFF})},
        RoundTrip{"WideNul", Variant(std::u16string(3, u'\0'))},
        RoundTrip{"ArrayNegativeBounds",
                  Array1(-3, {Variant(int32_t{1}), Variant("x"), Variant(2.5)})},
        RoundTrip{"ArrayTwoDimensions", Grid()},
        RoundTrip{"ArrayNested", Array1(0, {Array1(5, {Variant(true)}), Grid(), Variant()})},
        RoundTrip{"ArrayEmpty", VarArrayCreate({{0, -1}})},
        RoundTrip{"ArrayEmptySecondDimension", VarArrayCreate({{0, 3}, {1, 0}})}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// NaN never compares equal to itself, so this test compares the bit patterns of the original and
// the decoded double instead of using ==. It does this for both Double and Date.
TEST(VariantWire, NotANumberKeepsItsBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Variant& value : {Variant(nan), Variant(DateTime{nan})}) {
    const Variant back = DecodeVariant(EncodeVariant(value));
    ASSERT_EQ(back.Type(), value.Type());
    // Reads the double out of whichever accessor matches the type checked just above.
    const double d = back.Type() == VarType::Date ? back.AsDate().Value : back.AsDouble();
    uint64_t a, b;
    std::memcpy(&a, &nan, sizeof a);
    std::memcpy(&b, &d, sizeof b);
    EXPECT_EQ(a, b);
  }
}

// The bytes themselves are the contract with the other end.
TEST(VariantWire, EncodesTheAgreedLayout) {
  // Each case pairs a value with the exact bytes EncodeVariant must write. This fixes the shortest
  // MessagePack form the encoder chooses for each value.
  struct Case {
    Variant value;
    const char* hex;
  } cases[] = {
      {Variant(), "91 00"},
      {Variant(int32_t{5}), "92 03 05"},
      {Variant(int16_t{-1}), "92 02 ff"},
      {Variant(true), "92 0b c3"},
      {Variant(1.5), "92 05 cb 3ff8000000000000"},
      {Variant(Currency{10000}), "92 06 cd 2710"},
      {Variant("ab"), "92 cd 0100 c4 02 6162"},
      {Variant(u"a\xD800"), "92 08 c4 04 6100 00d8"},
      {Array1(-1, {Variant()}), "93 cd 200c 91 92 ff ff 91 91 00"},
  };
  // SCOPED_TRACE puts the expected hex into any failure report, since the Variants themselves have
  // no printable form here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(EncodeVariant(c.value), Hex(c.hex));
  }
}

// Other MessagePack writers may choose wider forms; those read the same.
TEST(VariantWire, ReadsWiderIntegerAndFloatForms) {
  // Each hex case spells a value in a longer MessagePack form than the encoder writes. One case
  // wraps the Variant in a 16-bit array header instead of a fixarray. The decoder must accept each
  // of them and give the same kind and value as the short form.
  struct Case {
    const char* hex;
    Variant expected;
  } cases[] = {
      {"92 d3 0000000000000003 d2 00000005", Variant(int32_t{5})},
      {"92 03 cf 000000007fffffff", Variant(std::numeric_limits<int32_t>::max())},
      {"92 02 d1 8000", Variant(int16_t{-32768})},
      {"92 05 ca 3fc00000", Variant(1.5)},
      {"92 06 d3 ffffffffffffffff", Variant(Currency{-1})},
      {"dc 0002 07 cb 0000000000000000", Variant(DateTime{0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const Variant v = DecodeVariant(Hex(c.hex));
    EXPECT_EQ(v.Type(), c.expected.Type());
    EXPECT_TRUE(v == c.expected);
  }
}

// Each case must raise EWireFormat, and its message must contain the given text. A decode that
// returns records a failure, and any other exception type escapes and fails the test.
TEST(VariantWire, RefusesBadBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"nothing", "", "truncated"},
      {"cut inside bytes", Hex("92 cd 0100 c4 05 61"), "truncated bytes"},
      {"cut inside a number", Hex("92 05 cb 3ff8"), "truncated"},
      {"trailing byte", Hex("91 00 00"), "after the end"},
      {"not an array", Hex("81 00 00"), "array expected"},
      {"no type", Hex("90"), "without type"},
      {"unknown type", Hex("91 04"), "unknown value type 4"},
      {"negative type", Hex("91 ff"), "unknown value type -1"},
      {"automation object", Hex("92 09 c0"), "unknown value type 9"},
      {"empty with payload", Hex("92 00 00"), "wrong payload"},
      {"integer without payload", Hex("91 03"), "wrong payload"},
      {"boolean as number", Hex("92 0b 01"), "boolean expected"},
      {"small integer too big", Hex("92 02 cd 8000"), "out of range"},
      {"integer too big", Hex("92 03 ce 80000000"), "out of range"},
      {"currency beyond 64 bits", Hex("92 06 cf ffffffffffffffff"), "out of range"},
      {"double as integer", Hex("92 05 01"), "float expected"},
      {"byte string as str", Hex("92 cd 0100 a1 61"), "bytes expected"},
      {"wide text of odd length", Hex("92 08 c4 03 610062"), "odd number"},
      {"three dimensions", Hex("93 cd 200c 93 92 00 00 92 00 00 92 00 00 91 91 00"), "dimensions"},
      {"no dimensions", Hex("93 cd 200c 90 90"), "dimensions"},
      {"bound of three", Hex("93 cd 200c 91 93 00 00 00 91 91 00"), "[low, high]"},
      {"high below low", Hex("93 cd 200c 91 92 05 02 90"), "bounds are invalid"},
      {"too few items", Hex("93 cd 200c 91 92 00 01 91 91 00"), "do not match"},
      {"too many items", Hex("93 cd 200c 91 92 00 00 92 91 00 91 00"), "do not match"},
      {"bound beyond 32 bits", Hex("93 cd 200c 91 92 00 cf 0000000100000000 90"), "out of range"},
      {"2^32 items claimed", Hex("93 cd 200c 91 92 00 ce 7ffffffe dd ffffffff 91 00"),
       "more than 1048576 values"},
      {"2^32 values in a header", Hex("dd ffffffff") + std::string(64, '\x91'), "truncated"},
      // 2^32 x 2^32 elements: a product that wraps to 0 in 64 bits, with no items.
      {"2^64 elements claimed by two dimensions",
       Hex("93 cd 200c 92 92 d2 80000000 ce 7fffffff 92 d2 80000000 ce 7fffffff 90"),
       "more than 1048576 values"},
      {"2^32 elements in one dimension, the other empty",
       Hex("93 cd 200c 92 92 d2 80000000 ce 7fffffff 92 00 ff 90"), "more than 1048576 values"},
  };
  // The name in SCOPED_TRACE tells which case failed, because many cases expect the same message
  // text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodeVariant(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const EWireFormat& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

// [Array, [[0, 0]], [<inner>]] around an Integer, depth times.
std::string Nested(int depth) {
  // Each pass adds one array level that holds a single item. The bytes after the loop are the
  // innermost Integer.
  std::string bytes;
  for (int i = 0; i < depth; ++i) bytes += Hex("93 cd 200c 91 92 00 00 91");
  return bytes + Hex("92 03 07");
}

// 64 levels is exactly the limit and must decode. Both 65 and 100000 levels must be refused, and
// the deep case must not exhaust the stack.
TEST(VariantWire, LimitsNesting) {
  WireLimits limits;
  limits.MaxDepth = 64;
  Variant deepest = DecodeVariant(Nested(64), limits);
  // Copies the item out first and then replaces the array that holds it, peeling one level on each
  // of the 64 passes down to the Integer.
  for (int i = 0; i < 64; ++i) deepest = Variant(deepest[0]);
  EXPECT_EQ(deepest.AsInteger(), 7);
  for (int depth : {65, 100000}) {
    SCOPED_TRACE(depth);
    EXPECT_THROW(DecodeVariant(Nested(depth), limits), EWireFormat);
  }

  // The writer keeps to the same limit.
  Variant value(int32_t{1});
  // 65 wraps put the Integer one level past MaxDepth, so the encoder refuses it with EBadArgument
  // instead of writing bytes the decoder would refuse.
  for (int i = 0; i < 65; ++i) value = VarArrayOf({value});
  EXPECT_THROW(EncodeVariant(value, limits), EBadArgument);
}

// The array itself counts as a value. Bounds 0..98 give 99 items plus 1 = 100, which is exactly
// MaxElements. Redim to 99 gives 0..99, which is 100 items plus 1 = 101.
TEST(VariantWire, LimitsTheNumberOfValues) {
  WireLimits limits;
  limits.MaxElements = 100;
  Variant v = VarArrayCreate({{0, 98}});
  EXPECT_NO_THROW(DecodeVariant(EncodeVariant(v), limits));  // 99 items and the array
  v.Redim(99);
  EXPECT_THROW(DecodeVariant(EncodeVariant(v), limits), EWireFormat);
  // The budget is shared by all values of a message, however they nest.
  const Variant rows = VarArrayOf({VarArrayCreate({{0, 49}}), VarArrayCreate({{0, 49}})});
  // The outer array, two inner arrays and 2 × 50 items make 103 values, over 100 even though no
  // single array holds more than 50.
  EXPECT_THROW(DecodeVariant(EncodeVariant(rows), limits), EWireFormat);
}

// Exists only so a Variant can hold an automation object.
class Echo : public AutoObject {
 public:
  Echo() : AutoObject("Test.Echo") {}
};

// The object is refused on its own, as an item inside an array, and as a request argument.
// Encoding a whole frame therefore fails with it too.
TEST(VariantWire, AutomationObjectsCannotBeSent) {
  const Variant object{DispatchPtr(std::make_shared<Echo>())};
  EXPECT_THROW(EncodeVariant(object), EBadArgument);
  EXPECT_THROW(EncodeVariant(VarArrayOf({Variant(int32_t{1}), object})), EBadArgument);
  Request request;
  request.Args = {object};
  EXPECT_THROW(EncodeRequestFrame(request), EBadArgument);
}

// Reads the 4-byte big-endian prefix and checks that it equals the count of bytes after it. A
// 10-byte frame, for example, must start with 6. Returns the body alone.
std::string Body(const std::string& frame) {
  EXPECT_GE(frame.size(), 4u);
  const uint32_t size = (uint32_t{static_cast<uint8_t>(frame[0])} << 24) |
                        (uint32_t{static_cast<uint8_t>(frame[1])} << 16) |
                        (uint32_t{static_cast<uint8_t>(frame[2])} << 8) |
                        static_cast<uint8_t>(frame[3]);
  EXPECT_EQ(size, frame.size() - 4);
  return frame.substr(4);
}

TEST(MessageWire, RequestRoundTrip) {
  Request request;
  // This call id needs more than 32 bits, so it must travel as a 64-bit unsigned integer.
  request.CallId = 0x1122334455ull;
  request.ServerClass = "ReportCounterS.dmReportCounter";
  request.Operation = "InsertConTable";
  request.Kind = CallKind::PutProperty;
  request.Args = {Variant("方案"), Grid(), Variant(Currency{5})};
  const std::string frame = EncodeRequestFrame(request);
  // Byte 4 is the first after the prefix. The next byte checks the 64-bit form chosen for the id.
  EXPECT_EQ(frame.substr(4, 2), Hex("95 cf"));  // five elements, then the id
  const Request back = DecodeRequest(Body(frame));
  EXPECT_EQ(back.CallId, request.CallId);
  EXPECT_EQ(back.ServerClass, request.ServerClass);
  EXPECT_EQ(back.Operation, request.Operation);
  EXPECT_EQ(back.Kind, request.Kind);
  ASSERT_EQ(back.Args.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(back.Args[i] == request.Args[i]) << i;
}

TEST(MessageWire, ReplyRoundTrip) {
  Reply ok;
  ok.CallId = 9;
  ok.Result = Variant(u"结果");
  ok.RefArgs = {Variant(int32_t{3}), Variant()};
  Reply back = DecodeReply(Body(EncodeReplyFrame(ok)));
  EXPECT_EQ(back.CallId, 9u);
  EXPECT_FALSE(back.Failed);
  EXPECT_TRUE(back.Result == ok.Result);
  ASSERT_EQ(back.RefArgs.size(), 2u);
  // Only the first by-reference argument is compared. The second, Empty, is covered by the size
  // check.
  EXPECT_TRUE(back.RefArgs[0] == ok.RefArgs[0]);

  // A failed reply carries a class name and a message instead of a result and arguments.
  Reply failed;
  failed.CallId = 10;
  failed.Failed = true;
  failed.ErrorClass = "EOleException";
  failed.ErrorMessage = "单据不存在";
  const std::string frame = EncodeReplyFrame(failed);
  // The message is bytes (bin), not MessagePack text.
  EXPECT_NE(frame.find(Hex("c4 0a")), std::string::npos);
  back = DecodeReply(Body(frame));
  EXPECT_TRUE(back.Failed);
  EXPECT_EQ(back.ErrorClass, "EOleException");
  EXPECT_EQ(back.ErrorMessage, failed.ErrorMessage);
}

// callId stays nullopt when the fault lies at or before the id, such as a wrong element count or a
// negative id. It holds 7 for every fault found after the id has been read.
TEST(MessageWire, RefusesBadRequestsAndTellsTheCallIdWhenKnown) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<uint64_t> callId;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"four elements", Hex("94 01 a1 41 a1 42 00"), std::nullopt},
      {"call id negative", Hex("95 ff a1 41 a1 42 00 90"), std::nullopt},
      {"class is a number", Hex("95 07 01 a1 42 00 90"), 7},
      {"kind 3", Hex("95 07 a1 41 a1 42 03 90"), 7},
      {"args not an array", Hex("95 07 a1 41 a1 42 00 c0"), 7},
      {"bad argument", Hex("95 07 a1 41 a1 42 00 91 91 04"), 7},
      {"args claim 2^32", Hex("95 07 a1 41 a1 42 00 dd ffffffff"), 7},
      {"trailing", Hex("95 07 a1 41 a1 42 00 90 00"), 7},
      {"bounds whose element count wraps",
       Hex("95 01 a0 a0 00 91 93 cd 200c 92 92 d2 80000000 ce 7fffffff 92 d2 80000000 ce 7fffffff "
           "90"),
       1},
  };
  // Each case starts from a fresh optional, so a value left by an earlier case cannot pass for
  // this one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<uint64_t> callId;
    EXPECT_THROW(DecodeRequest(c.body, {}, &callId), EWireFormat);
    EXPECT_EQ(callId, c.callId);
  }
  std::optional<uint64_t> callId;
  // The operation here is sent as bin rather than str, and it must still decode to the same name.
  const Request fine = DecodeRequest(Hex("95 07 a1 41 c4 01 42 01 90"), {}, &callId);
  EXPECT_EQ(fine.Operation, "B");  // names may also come as bin
  EXPECT_EQ(callId, 7u);
}

// The bytes of blocks DecodeRequest allocates for a body (the text of the
// error it raises included).
size_t DecodingBlocks(const std::string& body, bool& raised) {
  // Counting covers only the DecodeRequest call. Both paths clear the pointer before returning,
  // because a later allocation would otherwise write through a pointer to this finished local.
  size_t blocks = 0;
  countedBlocks = &blocks;
  raised = false;
  try {
    const Request request = DecodeRequest(body);
    countedBlocks = nullptr;
  } catch (const EWireFormat&) {
    countedBlocks = nullptr;
    raised = true;
  }
  return blocks;
}

// Every request built here has call id 7, which is the id the measuring test expects from
// MeasureRequest.
std::string RequestBody(std::vector<Variant> args, std::string serverClass = "RemoteTest.Echo") {
  Request request;
  request.CallId = 7;
  request.ServerClass = std::move(serverClass);
  request.Operation = "Echo";
  request.Args = std::move(args);
  return Body(EncodeRequestFrame(request));
}

// For each body, MeasureRequest must report at least what decoding really allocated. It may exceed
// that by only a small share. Bad bodies are measured too, up to the point where decoding raises.
TEST(MessageWire, MeasuringARequestCountsAtLeastWhatDecodingAllocates) {
  std::vector<Variant> oneItemArrays(1000, Array1(0, {Variant()}));
  std::vector<Variant> scalars{Variant(),
                               Variant::Null(),
                               Variant(true),
                               Variant(int16_t{-7}),
                               Variant(int32_t{1 << 30}),
                               Variant(0.5),
                               Variant(Currency{-15000}),
                               Variant(DateTime{45356.25})};
  // An array of 1000 items whose last one has no type: the decoder has made
  // the slots of all 1000 when it finds out.
  std::string lastItemBad = Hex("95 07 a1 41 a1 42 00 91 93 cd 200c 91 92 00 cd 03e7 dc 03e8");
  // Built by hand because the encoder never writes an item without a type. The final empty array
  // supplies the missing item, which has no type code.
  for (int i = 0; i < 999; ++i) lastItemBad += Hex("91 00");
  lastItemBad += Hex("90");
  struct Case {
    const char* name;
    std::string body;
    bool raises;
  } cases[] = {
      // clang-format off
      {"no arguments", RequestBody({}), false},
      {"a long class name", RequestBody({}, std::string(40, 'C')), false},
      {"scalars", RequestBody(scalars), false},
      {"short texts", RequestBody({Variant(std::string(15, 'a')), Variant(std::u16string(7, u'字'))}), false},
      {"longer texts", RequestBody({Variant(std::string(16, 'a')), Variant(std::u16string(8, u'字'))}), false},
      {"long texts", RequestBody({Variant(std::string(100000, 'a')), Variant(std::u16string(5000, u'字'))}), false},
      {"a grid", RequestBody({Grid()}), false},
      {"arrays in arrays", RequestBody({Array1(0, {Array1(1, {Variant(std::string(20, 'x'))}), Grid()})}), false},
      {"an empty array", RequestBody({VarArrayCreate({{5, 4}})}), false},
      {"1000 one-item arrays", RequestBody(oneItemArrays), false},
      {"an array whose last item is bad", lastItemBad, true},
      {"a text cut short", RequestBody({Variant(std::string(100, 'a'))}).substr(0, 90), true},
      // clang-format on
  };
  // Decoding runs first with counting on. The measure then follows on the same body without
  // counting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool raised;
    const size_t decoded = DecodingBlocks(c.body, raised);
    EXPECT_EQ(raised, c.raises);
    const RequestMeasure measure = MeasureRequest(c.body);
    EXPECT_EQ(measure.CallId, 7u);
    // Only the error's own text (a few small blocks) is not a value.
    const size_t errorText = raised ? 512 : 0;
    // The 512 bytes allow for the blocks of the raised error's message, which MeasureRequest does
    // not count as values.
    EXPECT_GE(measure.DecodedBytes + errorText, decoded);
    // Close enough that good requests are not refused for what they do not take.
    EXPECT_LE(measure.DecodedBytes, decoded + decoded / 8 + 64);
  }
}

// Checks that measuring a body whose values would take many times its own size can be cut off
// early. The call id must still be reported both when the whole body is measured and when
// measuring stops at a smaller total.
TEST(MessageWire, MeasuringStopsOncePastEnoughAndKnowsTheCallId) {
  // 2^17 one-item arrays of 11 bytes each: a frame of 1.4 MB whose values
  // take more than sixteen times that.
  std::string body = Hex("95 cd 0102 a1 41 a1 42 00 dd 00020000");
  const std::string oneItemArray = Hex("93 cd 200c 91 92 00 00 91 91 00");
  for (int i = 0; i < (1 << 17); ++i) body += oneItemArray;
  const RequestMeasure whole = MeasureRequest(body);
  EXPECT_EQ(whole.CallId, 0x102u);
  EXPECT_GT(whole.DecodedBytes, 16 * body.size());
  // With enough at 1 MiB, the count must pass that total but stop well short of the whole. The
  // bound of 8 MiB leaves room for the slots of 2^17 arguments allocated from the header.
  const RequestMeasure cut = MeasureRequest(body, {}, 1u << 20);
  EXPECT_EQ(cut.CallId, 0x102u);
  EXPECT_GT(cut.DecodedBytes, 1u << 20);
  EXPECT_LT(cut.DecodedBytes, 8u << 20);  // the argument slots, then little more

  struct Case {
    const char* name;
    std::string body;
    std::optional<uint64_t> callId;
  } bad[] = {
      {"empty", "", std::nullopt},
      {"four elements", Hex("94 01 a1 41 a1 42 00"), std::nullopt},
      {"call id negative", Hex("95 ff a1 41 a1 42 00 90"), std::nullopt},
      {"class is a number", Hex("95 07 01 a1 42 00 90"), 7},
      {"args claim 2^32", Hex("95 07 a1 41 a1 42 00 dd ffffffff"), 7},
  };
  // Each fault here is found before anything would be allocated, so the measure stays at 0. CallId
  // is known only in the cases that got past the id.
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    const RequestMeasure measure = MeasureRequest(c.body);
    EXPECT_EQ(measure.CallId, c.callId);
    EXPECT_EQ(measure.DecodedBytes, 0u);
  }
}

// The limit applies to the body after encoding, headers included. With MaxFrameBytes at 100, 60
// bytes of text plus the request's framing fit, while 100 bytes of text alone already reach the
// limit.
TEST(MessageWire, FramesAboveTheLimitAreNotWritten) {
  WireLimits limits;
  limits.MaxFrameBytes = 100;
  Request request;
  request.Args = {Variant(std::string(60, 'x'))};
  EXPECT_NO_THROW(EncodeRequestFrame(request, limits));
  request.Args = {Variant(std::string(100, 'x'))};
  EXPECT_THROW(EncodeRequestFrame(request, limits), EBadArgument);
}

// Three frames follow one another, and the middle one has an empty body. Chunks of 1, 3 and 5
// bytes and the whole stream cut prefixes and bodies at different places.
TEST(FrameReaderTest, CutsAStreamIntoFrames) {
  const std::string a = Hex("00000002 9100");
  const std::string b = Hex("00000000");
  const std::string c = Hex("00000003 920305");
  const std::string stream = a + b + c;
  // Any way of cutting the stream gives the same frames.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{5}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameReader reader(16);
    for (size_t i = 0; i < stream.size(); i += chunk) {
      ASSERT_TRUE(reader.Feed(std::string_view(stream).substr(i, chunk)));
    }
    EXPECT_FALSE(reader.HasPartialFrame());
    EXPECT_EQ(reader.CompleteFrames(), 3u);
    // Holds only the bodies waiting to be taken: 2 + 0 + 3 = 5. Prefixes of finished frames are no
    // longer counted.
    EXPECT_EQ(reader.BufferedBytes(), 5u);
    std::string body;
    ASSERT_TRUE(reader.TakeFrame(body));
    EXPECT_EQ(body, Hex("9100"));
    ASSERT_TRUE(reader.TakeFrame(body));
    EXPECT_EQ(body, "");
    ASSERT_TRUE(reader.TakeFrame(body));
    EXPECT_EQ(body, Hex("920305"));
    EXPECT_FALSE(reader.TakeFrame(body));
    EXPECT_EQ(reader.BufferedBytes(), 0u);
  }
}

// A single prefix byte already starts a frame. The frame stays partial with its whole prefix and
// one of its two body bytes, and it completes on the last byte.
TEST(FrameReaderTest, PartialFramesAreReported) {
  FrameReader reader(16);
  EXPECT_FALSE(reader.HasPartialFrame());
  ASSERT_TRUE(reader.Feed(Hex("00")));
  EXPECT_TRUE(reader.HasPartialFrame());
  ASSERT_TRUE(reader.Feed(Hex("000002 91")));
  EXPECT_TRUE(reader.HasPartialFrame());
  EXPECT_EQ(reader.CompleteFrames(), 0u);
  ASSERT_TRUE(reader.Feed(Hex("00")));
  EXPECT_FALSE(reader.HasPartialFrame());
  EXPECT_EQ(reader.CompleteFrames(), 1u);
}

TEST(FrameReaderTest, LengthAboveTheLimitBreaksTheStream) {
  struct Case {
    const char* prefix;
    bool fits;
  } cases[] = {{"00000010", true}, {"00000011", false}, {"ffffffff", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    FrameReader reader(16);
    // Sends a full 16-byte body after each prefix. The first case then makes one complete frame at
    // exactly the limit of 16, while 17 and the largest prefix break the reader before any body is
    // kept.
    const bool fed = reader.Feed(Hex(c.prefix) + std::string(16, 'x'));
    EXPECT_EQ(fed, c.fits);
    EXPECT_EQ(reader.Broken(), !c.fits);
    EXPECT_EQ(reader.CompleteFrames(), c.fits ? 1u : 0u);
    if (!c.fits) {
      // Nothing is held for the frame that will never be read.
      EXPECT_LE(reader.BufferedBytes(), 4u);
      EXPECT_FALSE(reader.Feed(Hex("00000001 00")));
      std::string body;
      EXPECT_FALSE(reader.TakeFrame(body));
    }
  }
}

}  // namespace
}  // namespace platform::remote
