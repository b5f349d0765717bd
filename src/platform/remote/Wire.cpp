/*
 * Turns Variants and remote call requests and replies into MessagePack bytes, and turns such bytes
 * back into values, refusing any input it cannot fully check. Each value travels as a small array
 * of its type code and payload; request and reply frames carry a four-byte big-endian body length
 * before the body. Decoding goes through one Reader whose element budget and depth limit bound
 * what a message can make. MeasureRequest walks a request the same way without building it, to
 * estimate the heap memory the decoder would take. FrameReader cuts a byte stream into frame
 * bodies that DecodeRequest or DecodeReply can then read.
 */
#include "platform/remote/Wire.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace platform::remote {

const char* EWireFormat::ClassName() const noexcept { return "EWireFormat"; }

namespace {

// ---------------------------------------------------------------------------
// Encoding

// Bytes of a message as they are packed. A frame's sink stops at the frame
// limit, so that an answer too large to send is refused before it has been
// written out in full.
struct StringSink {
  // The packed output; for a frame sink it begins with four placeholder bytes for the length
  // prefix.
  std::string bytes;
  // Upper bound on the total of bytes, prefix included; left at the maximum it never refuses a
  // write, as in EncodeVariant.
  size_t limit = std::numeric_limits<size_t>::max();
  void write(const char* data, size_t size) {
    // Written as a subtraction so that a huge size cannot wrap when added to the current length;
    // the message subtracts 4 because the limit counts the prefix.
    if (size > limit - bytes.size()) {
      throw EBadArgument("Message exceeds the limit of " + std::to_string(limit - 4) + " bytes");
    }
    bytes.append(data, size);
  }
};

using Packer = msgpack::packer<StringSink>;

// Always float64: the packer's own pack_double writes whole numbers as
// integers, which would lose -0.0. The packer writes straight through to the
// sink, so adding bytes to the sink keeps the order.
void PackFloat64(StringSink& sink, double value) {
  // Writes the float64 tag and the eight bits of the value most significant byte first, so 1.0,
  // whose bits are 0x3FF0000000000000, becomes CB 3F F0 00 00 00 00 00 00.
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char bytes[9];
  bytes[0] = static_cast<char>(0xCB);
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
  sink.write(bytes, sizeof bytes);
}

// Writes a bin header and body; callers check the size with CheckSize first, as the casts to 32
// bits would cut larger sizes.
void PackBytes(Packer& packer, std::string_view bytes) {
  packer.pack_bin(static_cast<uint32_t>(bytes.size()));
  packer.pack_bin_body(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Same as PackBytes but as a str, the form names take; DecodeRequest and DecodeReply read names
// with Bytes(true) to accept it.
void PackName(Packer& packer, std::string_view name) {
  packer.pack_str(static_cast<uint32_t>(name.size()));
  packer.pack_str_body(name.data(), static_cast<uint32_t>(name.size()));
}

void CheckSize(size_t size) {
  // MessagePack counts in 32 bits; nothing this large could be sent anyway.
  if (size > std::numeric_limits<uint32_t>::max()) throw EBadArgument("Value too large to send");
}

// Writes each value as an array whose first element is its type code: one element for Empty and
// Null, two for scalars and texts, three for arrays as [code, bounds, items]. Dispatch, and any
// type the switch does not list, fall through to the throw at the end. Depth counts array nesting
// from 0 at the top value and must stay below limits.MaxDepth.
void PackVariant(Packer& packer, StringSink& sink, const Variant& value, int depth,
                 const WireLimits& limits) {
  const auto code = static_cast<uint16_t>(value.Type());
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null:
      packer.pack_array(1).pack_uint16(code);
      return;
    case VarType::Boolean:
      packer.pack_array(2).pack_uint16(code);
      if (value.AsBoolean()) {
        packer.pack_true();
      } else {
        packer.pack_false();
      }
      return;
    case VarType::SmallInt:
      packer.pack_array(2).pack_uint16(code).pack_int16(value.AsSmallInt());
      return;
    case VarType::Integer:
      packer.pack_array(2).pack_uint16(code).pack_int32(value.AsInteger());
      return;
    case VarType::Double:
      packer.pack_array(2).pack_uint16(code);
      PackFloat64(sink, value.AsDouble());
      return;
    case VarType::Date:
      packer.pack_array(2).pack_uint16(code);
      PackFloat64(sink, value.AsDate().Value);
      return;
    case VarType::Currency:
      packer.pack_array(2).pack_uint16(code).pack_int64(value.AsCurrency().Scaled);
      return;
    case VarType::String: {
      const std::string& bytes = *value.BytesInPlace();
      CheckSize(bytes.size());
      packer.pack_array(2).pack_uint16(code);
      PackBytes(packer, bytes);
      return;
    }
    case VarType::OleStr: {
      // Written in pieces, so that a long text is not copied whole first.
      const std::u16string& wide = *value.WideInPlace();
      // The header holds the byte count, two per UTF-16 unit, so the check is on the doubled size.
      CheckSize(wide.size() * 2);
      packer.pack_array(2).pack_uint16(code);
      packer.pack_bin(static_cast<uint32_t>(wide.size() * 2));
      char chunk[4096];
      // Each unit goes out low byte first; a 4096-byte chunk holds 2048 units, so 5000 units are
      // written as 2048, 2048 and 904.
      for (size_t at = 0; at < wide.size();) {
        const size_t units = std::min(wide.size() - at, sizeof chunk / 2);
        for (size_t i = 0; i < units; ++i) {
          chunk[2 * i] = static_cast<char>(wide[at + i] & 0xFF);
          chunk[2 * i + 1] = static_cast<char>(wide[at + i] >> 8);
        }
        sink.write(chunk, units * 2);
        at += units;
      }
      return;
    }
    case VarType::Array: {
      // With MaxDepth 1 a top-level array is allowed but an array inside it is refused.
      if (depth >= limits.MaxDepth) throw EBadArgument("Variant arrays nested too deeply to send");
      const VarArray& array = value.Array();
      packer.pack_array(3).pack_uint16(code);
      // The bounds list has one [low, high] pair per dimension, which ReadArray expects in that
      // order.
      packer.pack_array(static_cast<uint32_t>(array.DimCount()));
      for (int dim = 1; dim <= array.DimCount(); ++dim) {
        const ArrayBound bound = array.Bounds(dim);
        packer.pack_array(2).pack_int32(bound.Low).pack_int32(bound.High);
      }
      CheckSize(array.Size());
      packer.pack_array(static_cast<uint32_t>(array.Size()));
      for (const Variant& item : array.Items()) PackVariant(packer, sink, item, depth + 1, limits);
      return;
    }
    case VarType::Dispatch:
      break;
  }
  throw EBadArgument("An automation object cannot be sent over a socket connection");
}

// Takes the sink made by FrameSink, whose first four bytes are placeholders, and writes the body
// length into them big-endian: a body of 300 bytes gives 00 00 01 2C.
std::string Framed(StringSink&& sink, const WireLimits& limits) {
  const size_t body = sink.bytes.size() - 4;
  if (body > limits.MaxFrameBytes) {
    throw EBadArgument("Message of " + std::to_string(body) + " bytes exceeds the limit of " +
                       std::to_string(limits.MaxFrameBytes) + " bytes");
  }
  for (int i = 0; i < 4; ++i)
    sink.bytes[static_cast<size_t>(i)] = static_cast<char>(body >> (24 - 8 * i));
  return std::move(sink.bytes);
}

// ---------------------------------------------------------------------------
// Decoding. A small pull reader over the frame: each step checks the bytes it
// needs are there, and every count is checked before it is used.

[[noreturn]] void Malformed(const std::string& what) {
  // Every decoding failure goes through here, so callers see only EWireFormat for bad input.
  throw EWireFormat("Malformed message: " + what);
}

// Reads forward from pos_ over a view of the caller's bytes, which must outlive the Reader and
// every view Bytes returns. The element budget starts at MaxElements and is shared by every Charge
// over the whole message; limits are held by reference.
class Reader {
 public:
  Reader(std::string_view data, const WireLimits& limits)
      : data_(data), budget_(limits.MaxElements), limits_(limits) {}

  size_t Left() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  const WireLimits& Limits() const { return limits_; }

  // Accepts fixarray (0x90 to 0x9F, count in the low four bits), array16 and array32.
  uint32_t ArrayHeader() {
    const uint8_t tag = Byte();
    uint32_t count;
    if ((tag & 0xF0) == 0x90) {
      count = tag & 0x0F;
    } else if (tag == 0xDC) {
      count = static_cast<uint32_t>(Fixed(2));
    } else if (tag == 0xDD) {
      count = static_cast<uint32_t>(Fixed(4));
    } else {
      Malformed("array expected");
    }
    // Every element takes at least one byte.
    if (count > Left()) Malformed("array of " + std::to_string(count) + " elements is truncated");
    return count;
  }

  /* Takes count Variants from the element budget before they are made. */
  void Charge(uint32_t count) {
    // Charges add up across the top level and all nested arrays, so nesting cannot get round the
    // limit.
    if (count > budget_) Malformed("more than " + std::to_string(limits_.MaxElements) + " values");
    budget_ -= count;
  }

  // Covers positive fixint 0 to 127, negative fixint from 0xE0 (-32 to -1), the unsigned forms and
  // the signed forms, which the casts sign-extend: 0xD1 followed by FF FE gives -2.
  int64_t Int() {
    const uint8_t tag = Byte();
    if (tag <= 0x7F) return tag;
    if (tag >= 0xE0) return static_cast<int8_t>(tag);
    switch (tag) {
      case 0xCC:
        return static_cast<int64_t>(Fixed(1));
      case 0xCD:
        return static_cast<int64_t>(Fixed(2));
      case 0xCE:
        return static_cast<int64_t>(Fixed(4));
      case 0xCF: {
        const uint64_t v = Fixed(8);
        // A uint64 above the int64 range is refused here; UInt reads that form itself before
        // reaching Int.
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          Malformed("integer out of range");
        }
        return static_cast<int64_t>(v);
      }
      case 0xD0:
        return static_cast<int8_t>(Fixed(1));
      case 0xD1:
        return static_cast<int16_t>(Fixed(2));
      case 0xD2:
        return static_cast<int32_t>(Fixed(4));
      case 0xD3:
        return static_cast<int64_t>(Fixed(8));
      default:
        Malformed("integer expected");
    }
  }

  // Peeks for the uint64 tag so that ids up to 2^64 - 1, as pack_uint64 may write them, are taken
  // whole; any other form goes through Int and must not be negative.
  uint64_t UInt() {
    if (Left() > 0 && static_cast<uint8_t>(data_[pos_]) == 0xCF) {
      ++pos_;
      return Fixed(8);
    }
    const int64_t v = Int();
    if (v < 0) Malformed("non-negative integer expected");
    return static_cast<uint64_t>(v);
  }

  // Both ends are inclusive.
  int64_t IntIn(int64_t low, int64_t high) {
    const int64_t v = Int();
    if (v < low || v > high) Malformed("integer out of range");
    return v;
  }

  bool Bool() {
    const uint8_t tag = Byte();
    if (tag == 0xC2) return false;
    if (tag == 0xC3) return true;
    Malformed("boolean expected");
  }

  // Takes float64, or float32 widened to double; integer forms are refused, which PackFloat64's
  // fixed form always satisfies.
  double Float() {
    const uint8_t tag = Byte();
    if (tag == 0xCB) {
      const uint64_t bits = Fixed(8);
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    if (tag == 0xCA) {
      const auto bits = static_cast<uint32_t>(Fixed(4));
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    Malformed("float expected");
  }

  /* A bin; with names also a str. */
  std::string_view Bytes(bool orStr) {
    const uint8_t tag = Byte();
    size_t size;
    if (tag == 0xC4 || (orStr && tag == 0xD9)) {
      size = Fixed(1);
    } else if (tag == 0xC5 || (orStr && tag == 0xDA)) {
      size = Fixed(2);
    } else if (tag == 0xC6 || (orStr && tag == 0xDB)) {
      size = Fixed(4);
    } else if (orStr && (tag & 0xE0) == 0xA0) {
      size = tag & 0x1F;
    } else {
      Malformed(orStr ? "text expected" : "bytes expected");
    }
    if (size > Left()) Malformed("truncated bytes");
    const std::string_view bytes = data_.substr(pos_, size);
    pos_ += size;
    return bytes;
  }

 private:
  uint8_t Byte() {
    if (AtEnd()) Malformed("truncated");
    return static_cast<uint8_t>(data_[pos_++]);
  }

  // Reads size bytes as one big-endian number, up to eight, after checking they are all there.
  uint64_t Fixed(int size) {
    if (Left() < static_cast<size_t>(size)) Malformed("truncated");
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<uint8_t>(data_[pos_++]);
    return v;
  }

  std::string_view data_;
  size_t pos_ = 0;
  uint32_t budget_;
  const WireLimits& limits_;
};

Variant ReadVariant(Reader& in, int depth);

// Called after ReadVariant has read the three-element header and the code; reads the bounds list,
// then the items list. A bound of low 1, high 0 gives an empty dimension; low 5, high 3 gives -1
// and is refused.
Variant ReadArray(Reader& in, int depth) {
  if (depth >= in.Limits().MaxDepth) {
    Malformed("arrays nested deeper than " + std::to_string(in.Limits().MaxDepth));
  }
  const uint32_t dims = in.ArrayHeader();
  if (dims < 1 || dims > 2) Malformed("an array has one or two dimensions");
  std::vector<ArrayBound> bounds;
  bounds.reserve(dims);
  uint64_t total = 1;
  for (uint32_t d = 0; d < dims; ++d) {
    if (in.ArrayHeader() != 2) Malformed("a bound is [low, high]");
    ArrayBound bound;
    bound.Low = static_cast<int32_t>(in.IntIn(INT32_MIN, INT32_MAX));
    bound.High = static_cast<int32_t>(in.IntIn(INT32_MIN, INT32_MAX));
    const int64_t count = int64_t{bound.High} - bound.Low + 1;
    if (count < 0) Malformed("array bounds are invalid");
    // Each count is below 2^33, so the product of two cannot wrap; any
    // array with more elements than a frame can hold is refused here, before
    // an empty dimension could make the product look small.
    total *= static_cast<uint64_t>(count);
    if (total > in.Limits().MaxElements)
      Malformed("array bounds hold more than " + std::to_string(in.Limits().MaxElements) +
                " values");
    bounds.push_back(bound);
  }
  // The item count on the wire must equal the product of the bounds, and is charged to the budget
  // before the array is built.
  const uint32_t count = in.ArrayHeader();
  if (count != total) Malformed("array items do not match its bounds");
  in.Charge(count);
  // Held in an optional so that a failure of the VarArray constructor is caught and turned into
  // EWireFormat while the array stays usable after the try.
  std::optional<VarArray> made;
  try {
    made.emplace(std::move(bounds));
  } catch (const EVariantError& e) {
    Malformed(e.Message());
  }
  VarArray& array = *made;
  // Items are decoded in place into the slots the constructor made, one level deeper.
  for (Variant& item : array.Items()) item = ReadVariant(in, depth + 1);
  return Variant(std::move(array));
}

// The header size must match the type: expect compares it with 1, 2 or 3. The budget is not
// charged here; whoever reads a value charges for it beforehand.
Variant ReadVariant(Reader& in, int depth) {
  const uint32_t size = in.ArrayHeader();
  if (size == 0) Malformed("a value without type");
  const auto code = in.Int();
  auto expect = [&](uint32_t wanted) {
    if (size != wanted) Malformed("value of type " + std::to_string(code) + " has a wrong payload");
  };
  switch (code) {
    case static_cast<int64_t>(VarType::Empty):
      expect(1);
      return Variant();
    case static_cast<int64_t>(VarType::Null):
      expect(1);
      return Variant::Null();
    case static_cast<int64_t>(VarType::Boolean):
      expect(2);
      return Variant(in.Bool());
    case static_cast<int64_t>(VarType::SmallInt):
      expect(2);
      return Variant(static_cast<int16_t>(in.IntIn(INT16_MIN, INT16_MAX)));
    case static_cast<int64_t>(VarType::Integer):
      expect(2);
      return Variant(static_cast<int32_t>(in.IntIn(INT32_MIN, INT32_MAX)));
    case static_cast<int64_t>(VarType::Double):
      expect(2);
      return Variant(in.Float());
    case static_cast<int64_t>(VarType::Date):
      expect(2);
      return Variant(DateTime{in.Float()});
    case static_cast<int64_t>(VarType::Currency):
      expect(2);
      return Variant(Currency{in.Int()});
    case static_cast<int64_t>(VarType::String):
      expect(2);
      return Variant(std::string(in.Bytes(false)));
    case static_cast<int64_t>(VarType::OleStr): {
      expect(2);
      const std::string_view bytes = in.Bytes(false);
      // Units are rebuilt low byte first, matching PackVariant: bytes 34 12 give the unit 0x1234.
      if (bytes.size() % 2 != 0) Malformed("wide text of an odd number of bytes");
      std::u16string wide(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
      }
      return Variant(std::move(wide));
    }
    case static_cast<int64_t>(VarType::Array):
      expect(3);
      return ReadArray(in, depth);
    default:
      Malformed("unknown value type " + std::to_string(code));
  }
}

// ---------------------------------------------------------------------------
// Measuring: the memory decoding takes, counted along the same reading as
// ReadVariant's, with nothing made.

// A block of malloc (64-bit glibc): the size with an 8-byte header, rounded
// up to 16, at least 32.
size_t Block(size_t size) { return std::max<size_t>(32, (size + 8 + 15) & ~size_t{15}); }

// A text of that many bytes keeps up to 15 inside its string object; a
// longer one takes a block for its characters and the terminating one.
size_t TextBlock(size_t bytes, size_t unit) { return bytes < 16 ? 0 : Block(bytes + unit); }

// What the slots of count values in a vector take (none for no values).
size_t SlotsBlock(size_t count) { return count == 0 ? 0 : Block(count * sizeof(Variant)); }

// Sums the estimated bytes and throws Passed as soon as the sum goes over Enough, ending the walk
// early; Enough has no default and must be set before the first Add.
struct Tally {
  size_t Bytes = 0;
  size_t Enough;
  struct Passed {};
  void Add(size_t bytes) {
    Bytes += bytes;
    if (Bytes > Enough) throw Passed();
  }
};

void MeasureVariant(Reader& in, int depth, Tally& tally);

// Makes the same checks and charges as ReadArray, so it fails wherever ReadArray would, except
// that the VarArray constructor is not run.
void MeasureArray(Reader& in, int depth, Tally& tally) {
  if (depth >= in.Limits().MaxDepth) Malformed("arrays nested too deeply");
  const uint32_t dims = in.ArrayHeader();
  if (dims < 1 || dims > 2) Malformed("an array has one or two dimensions");
  uint64_t total = 1;
  for (uint32_t d = 0; d < dims; ++d) {
    if (in.ArrayHeader() != 2) Malformed("a bound is [low, high]");
    const int64_t low = in.IntIn(INT32_MIN, INT32_MAX);
    const int64_t count = in.IntIn(INT32_MIN, INT32_MAX) - low + 1;
    if (count < 0) Malformed("array bounds are invalid");
    total *= static_cast<uint64_t>(count);
    if (total > in.Limits().MaxElements) Malformed("array bounds hold too many values");
  }
  const uint32_t count = in.ArrayHeader();
  if (count != total) Malformed("array items do not match its bounds");
  in.Charge(count);
  // The bounds, the items' slots and the array itself, made before the items.
  tally.Add(Block(dims * sizeof(ArrayBound)) + SlotsBlock(count) + Block(sizeof(VarArray)));
  for (uint32_t i = 0; i < count; ++i) MeasureVariant(in, depth + 1, tally);
}

// Skips each scalar payload without adding to the tally; only texts and arrays add blocks. The
// header size is not compared with the type, unlike ReadVariant.
void MeasureVariant(Reader& in, int depth, Tally& tally) {
  if (in.ArrayHeader() == 0) Malformed("a value without type");
  switch (in.Int()) {
    case static_cast<int64_t>(VarType::Empty):
    case static_cast<int64_t>(VarType::Null):
      return;
    case static_cast<int64_t>(VarType::Boolean):
      in.Bool();
      return;
    case static_cast<int64_t>(VarType::SmallInt):
    case static_cast<int64_t>(VarType::Integer):
    case static_cast<int64_t>(VarType::Currency):
      in.Int();
      return;
    case static_cast<int64_t>(VarType::Double):
    case static_cast<int64_t>(VarType::Date):
      in.Float();
      return;
    case static_cast<int64_t>(VarType::String):
      // A 20-byte text adds Block(21): 21 + 8 + 15 = 44, rounded down to 32; a 10-byte text adds
      // nothing.
      tally.Add(TextBlock(in.Bytes(false).size(), 1));
      return;
    case static_cast<int64_t>(VarType::OleStr):
      tally.Add(TextBlock(in.Bytes(false).size(), 2));
      return;
    case static_cast<int64_t>(VarType::Array):
      MeasureArray(in, depth, tally);
      return;
    default:
      Malformed("unknown value type");
  }
}

// Refuses trailing bytes, so one buffer holds exactly one message.
void ExpectEnd(const Reader& in) {
  if (!in.AtEnd()) Malformed("bytes after the end of the message");
}

}  // namespace

// Packs a single value with no frame prefix and no size limit beyond CheckSize; DecodeVariant
// reads it back.
std::string EncodeVariant(const Variant& value, const WireLimits& limits) {
  StringSink sink;
  Packer packer(sink);
  PackVariant(packer, sink, value, 0, limits);
  return std::move(sink.bytes);
}

Variant DecodeVariant(std::string_view bytes, const WireLimits& limits) {
  Reader in(bytes, limits);
  // The top value is charged like any other, so MaxElements counts it too.
  in.Charge(1);
  Variant value = ReadVariant(in, 0);
  ExpectEnd(in);
  return value;
}

// Bytes the encoding of a value takes at most: bytes and texts with their
// headers, every other value within 16 bytes of header and payload. Lets a
// frame be written into one buffer instead of one that doubles as it grows.
size_t EncodedSizeBound(const Variant& value) {
  switch (value.Type()) {
    case VarType::String:
      return 16 + value.BytesInPlace()->size();
    case VarType::OleStr:
      return 16 + 2 * value.WideInPlace()->size();
    case VarType::Array: {
      // Sixteen bytes for the array's own headers and code, and sixteen per bound pair, on top of
      // each item's bound.
      size_t size = 16 + 16 * static_cast<size_t>(value.Array().DimCount());
      for (const Variant& item : value.Array().Items()) size += EncodedSizeBound(item);
      return size;
    }
    default:
      return 16;
  }
}

// A sink for one frame: room for the length prefix and at most the body's
// limit, with the bytes the values need reserved up to that limit.
StringSink FrameSink(const WireLimits& limits, size_t expected) {
  StringSink sink;
  sink.limit = size_t{limits.MaxFrameBytes} + 4;
  // The reserve is capped at the sink limit, so a large estimate cannot reserve more than a frame
  // could ever hold.
  sink.bytes.reserve(std::min(expected, sink.limit));
  // The four placeholder bytes count against the limit, which is why it is MaxFrameBytes plus 4.
  sink.bytes.assign(4, '\0');
  return sink;
}

// The body is [CallId, ServerClass, Operation, Kind, Args]; the 32 bytes in the estimate cover the
// outer headers, the id and the kind.
std::string EncodeRequestFrame(const Request& request, const WireLimits& limits) {
  size_t expected = 32 + request.ServerClass.size() + request.Operation.size();
  for (const Variant& arg : request.Args) expected += EncodedSizeBound(arg);
  StringSink sink = FrameSink(limits, expected);
  Packer packer(sink);
  packer.pack_array(5).pack_uint64(request.CallId);
  PackName(packer, request.ServerClass);
  PackName(packer, request.Operation);
  // Sent as one byte; DecodeRequest takes only 0, 1 or 2 here.
  packer.pack_uint8(static_cast<uint8_t>(request.Kind));
  CheckSize(request.Args.size());
  packer.pack_array(static_cast<uint32_t>(request.Args.size()));
  for (const Variant& arg : request.Args) PackVariant(packer, sink, arg, 0, limits);
  return Framed(std::move(sink), limits);
}

// The body always has four elements: [CallId, 1, ErrorClass, ErrorMessage] on failure, or [CallId,
// 0, Result, RefArgs] otherwise.
std::string EncodeReplyFrame(const Reply& reply, const WireLimits& limits) {
  size_t expected = 32 + reply.ErrorClass.size() + reply.ErrorMessage.size();
  if (!reply.Failed) {
    expected += EncodedSizeBound(reply.Result);
    for (const Variant& arg : reply.RefArgs) expected += EncodedSizeBound(arg);
  }
  StringSink sink = FrameSink(limits, expected);
  Packer packer(sink);
  packer.pack_array(4).pack_uint64(reply.CallId);
  if (reply.Failed) {
    packer.pack_uint8(1);
    PackName(packer, reply.ErrorClass);
    // Written as bin while the class is a str; DecodeReply reads both with Bytes(true), which
    // takes either.
    PackBytes(packer, reply.ErrorMessage);
  } else {
    packer.pack_uint8(0);
    PackVariant(packer, sink, reply.Result, 0, limits);
    CheckSize(reply.RefArgs.size());
    packer.pack_array(static_cast<uint32_t>(reply.RefArgs.size()));
    for (const Variant& arg : reply.RefArgs) PackVariant(packer, sink, arg, 0, limits);
  }
  return Framed(std::move(sink), limits);
}

// Reads the five elements in the order EncodeRequestFrame writes them, then requires the body to
// end.
Request DecodeRequest(std::string_view body, const WireLimits& limits,
                      std::optional<uint64_t>* callId) {
  Reader in(body, limits);
  if (in.ArrayHeader() != 5) Malformed("a request has five elements");
  Request request;
  request.CallId = in.UInt();
  // Set as soon as the id is read, so it holds the id even when a later step throws.
  if (callId) *callId = request.CallId;
  request.ServerClass = std::string(in.Bytes(true));
  request.Operation = std::string(in.Bytes(true));
  request.Kind = static_cast<CallKind>(in.IntIn(0, 2));
  const uint32_t count = in.ArrayHeader();
  in.Charge(count);
  // The reserve is bounded because count has passed both ArrayHeader's byte check and the element
  // budget.
  request.Args.reserve(count);
  for (uint32_t i = 0; i < count; ++i) request.Args.push_back(ReadVariant(in, 0));
  ExpectEnd(in);
  return request;
}

// Follows DecodeRequest step by step. Where the reading is looser (a wrong
// payload count, an integer out of its type's range) it goes on and counts
// more than the decoder makes, never less.
RequestMeasure MeasureRequest(std::string_view body, const WireLimits& limits, size_t enough) {
  RequestMeasure measure;
  Reader in(body, limits);
  Tally tally;
  tally.Enough = enough;
  try {
    if (in.ArrayHeader() != 5) Malformed("a request has five elements");
    measure.CallId = in.UInt();
    tally.Add(TextBlock(in.Bytes(true).size(), 1));
    tally.Add(TextBlock(in.Bytes(true).size(), 1));
    in.IntIn(0, 2);
    const uint32_t count = in.ArrayHeader();
    in.Charge(count);
    // Args are read at depth 0, as DecodeRequest does.
    tally.Add(SlotsBlock(count));
    for (uint32_t i = 0; i < count; ++i) MeasureVariant(in, 0, tally);
  } catch (const EWireFormat&) {
    // The decoder stops here too, with what was counted made at most.
  } catch (const Tally::Passed&) {
    // More than enough: the rest is not wanted.
  }
  measure.DecodedBytes = tally.Bytes;
  return measure;
}

// Reads a body laid out as EncodeReplyFrame writes it; any flag other than 0 or 1 is malformed.
Reply DecodeReply(std::string_view body, const WireLimits& limits) {
  Reader in(body, limits);
  if (in.ArrayHeader() != 4) Malformed("a reply has four elements");
  Reply reply;
  reply.CallId = in.UInt();
  reply.Failed = in.IntIn(0, 1) == 1;
  if (reply.Failed) {
    reply.ErrorClass = std::string(in.Bytes(true));
    reply.ErrorMessage = std::string(in.Bytes(true));
  } else {
    // The result is charged before it is read, like the top value in DecodeVariant.
    in.Charge(1);
    reply.Result = ReadVariant(in, 0);
    const uint32_t count = in.ArrayHeader();
    in.Charge(count);
    reply.RefArgs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) reply.RefArgs.push_back(ReadVariant(in, 0));
  }
  ExpectEnd(in);
  return reply;
}

// ---------------------------------------------------------------------------
// FrameReader

FrameReader::FrameReader(uint32_t maxFrameBytes) : maxFrameBytes_(maxFrameBytes) {}

// Collects the four prefix bytes one at a time, so a prefix may be split across calls, then
// appends body bytes until the announced length is reached and queues the body. A length over
// maxFrameBytes_ sets broken_ for good: this call and every later one return false. A length of 0
// queues an empty body at once. For 00 00 00 03 'a' 'b', buffered_ reaches 6; a later 'c'
// completes the frame and brings it to 3.
bool FrameReader::Feed(std::string_view bytes) {
  while (!broken_ && !bytes.empty()) {
    if (headerSize_ < 4) {
      header_[headerSize_++] = static_cast<unsigned char>(bytes.front());
      bytes.remove_prefix(1);
      ++buffered_;
      if (headerSize_ < 4) continue;
      expected_ = (uint32_t{header_[0]} << 24) | (uint32_t{header_[1]} << 16) |
                  (uint32_t{header_[2]} << 8) | header_[3];
      if (expected_ > maxFrameBytes_) {
        broken_ = true;
        break;
      }
      body_.clear();
    }
    // Takes no more than the current frame needs, so bytes of the next frame stay in the view for
    // the next pass.
    const size_t take = std::min<size_t>(bytes.size(), expected_ - body_.size());
    body_.append(bytes.data(), take);
    bytes.remove_prefix(take);
    buffered_ += take;
    if (body_.size() == expected_) {
      buffered_ -= 4;  // the prefix is not kept
      complete_.push_back(std::move(body_));
      // Gives body_ a fresh value after the move, as nothing is assumed about a moved-from string.
      body_ = std::string();
      headerSize_ = 0;
    }
  }
  return !broken_;
}

// Hands out frames first in, first out, taking their bytes off buffered_; returns false when none
// is complete.
bool FrameReader::TakeFrame(std::string& body) {
  if (complete_.empty()) return false;
  body = std::move(complete_.front());
  complete_.pop_front();
  buffered_ -= body.size();
  return true;
}

}  // namespace platform::remote
