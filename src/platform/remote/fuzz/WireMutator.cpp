// A mutator for the fuzz target of the socket message decoders that knows
// the shape of MessagePack: it reads the input as one value (or as a frame
// whose length prefix matches) and changes it where the decoders do their
// arithmetic: integers become extreme values, the bounds of an array all at
// once become pairs such as [-2^31, 2^31-1], arrays lose or repeat elements
// or become empty. Byte-level mutations alone rarely keep such an input
// well-formed enough to reach the checks behind the headers. Half of the
// calls leave the work to libFuzzer's own mutations.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

struct Node {
  size_t Pos = 0;       // first byte of the value
  size_t End = 0;       // one past its last byte
  size_t Items = 0;     // arrays: where the elements begin
  uint32_t Count = 0;   // arrays: number of elements
  bool IsArray = false;
  bool IsInt = false;
};

uint64_t BigEndian(const std::string& s, size_t pos, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(s[pos + static_cast<size_t>(i)]);
  return v;
}

// Records every value from pos on; returns the end of the value at pos, or
// kNone when the bytes are not a complete value.
size_t Walk(const std::string& s, size_t pos, int depth, std::vector<Node>& nodes) {
  if (pos >= s.size() || depth > 80) return kNone;
  const uint8_t tag = static_cast<uint8_t>(s[pos]);
  auto need = [&](size_t n) { return s.size() - pos >= n; };
  auto sized = [&](size_t head, uint64_t length) -> size_t {
    if (!need(head) || length > s.size() - pos - head) return kNone;
    return pos + head + static_cast<size_t>(length);
  };
  auto container = [&](size_t head, uint64_t count, bool isArray) -> size_t {
    if (!need(head)) return kNone;
    const size_t index = nodes.size();
    nodes.push_back(Node{pos, 0, pos + head, static_cast<uint32_t>(count), isArray, false});
    size_t at = pos + head;
    const uint64_t values = isArray ? count : count * 2;
    for (uint64_t i = 0; i < values; ++i) {
      at = Walk(s, at, depth + 1, nodes);
      if (at == kNone) return kNone;
    }
    nodes[index].End = at;
    return at;
  };
  auto integer = [&](size_t length) -> size_t {
    if (!need(length)) return kNone;
    nodes.push_back(Node{pos, pos + length, 0, 0, false, true});
    return pos + length;
  };
  if (tag <= 0x7F || tag >= 0xE0) return integer(1);
  if ((tag & 0xF0) == 0x80) return container(1, tag & 0x0F, false);
  if ((tag & 0xF0) == 0x90) return container(1, tag & 0x0F, true);
  if ((tag & 0xE0) == 0xA0) return sized(1, tag & 0x1F);
  switch (tag) {
    case 0xC0: case 0xC2: case 0xC3: return pos + 1;
    case 0xC4: case 0xD9: return need(2) ? sized(2, BigEndian(s, pos + 1, 1)) : kNone;
    case 0xC5: case 0xDA: return need(3) ? sized(3, BigEndian(s, pos + 1, 2)) : kNone;
    case 0xC6: case 0xDB: return need(5) ? sized(5, BigEndian(s, pos + 1, 4)) : kNone;
    case 0xC7: return need(3) ? sized(3, BigEndian(s, pos + 1, 1)) : kNone;
    case 0xC8: return need(4) ? sized(4, BigEndian(s, pos + 1, 2)) : kNone;
    case 0xC9: return need(6) ? sized(6, BigEndian(s, pos + 1, 4)) : kNone;
    case 0xCA: return sized(5, 0);
    case 0xCB: return sized(9, 0);
    case 0xCC: case 0xD0: return integer(2);
    case 0xCD: case 0xD1: return integer(3);
    case 0xCE: case 0xD2: return integer(5);
    case 0xCF: case 0xD3: return integer(9);
    case 0xD4: return sized(3, 0);
    case 0xD5: return sized(4, 0);
    case 0xD6: return sized(6, 0);
    case 0xD7: return sized(10, 0);
    case 0xD8: return sized(18, 0);
    case 0xDC: return need(3) ? container(3, BigEndian(s, pos + 1, 2), true) : kNone;
    case 0xDD: return need(5) ? container(5, BigEndian(s, pos + 1, 4), true) : kNone;
    case 0xDE: return need(3) ? container(3, BigEndian(s, pos + 1, 2), false) : kNone;
    case 0xDF: return need(5) ? container(5, BigEndian(s, pos + 1, 4), false) : kNone;
    default: return kNone;
  }
}

std::string EncodeInt(int64_t v) {
  std::string out;
  auto put = [&](uint8_t tag, uint64_t bits, int bytes) {
    out.push_back(static_cast<char>(tag));
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(bits >> (8 * i)));
  };
  if (v >= 0 && v <= 0x7F) {
    out.push_back(static_cast<char>(v));
  } else if (v < 0 && v >= -32) {
    out.push_back(static_cast<char>(static_cast<int8_t>(v)));
  } else if (v > 0 && v <= 0xFFFFFFFFLL) {
    put(v <= 0xFF ? 0xCC : v <= 0xFFFF ? 0xCD : 0xCE, static_cast<uint64_t>(v),
        v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 4);
  } else if (v >= INT32_MIN && v < 0) {
    put(0xD2, static_cast<uint32_t>(static_cast<int32_t>(v)), 4);
  } else {
    put(0xD3, static_cast<uint64_t>(v), 8);
  }
  return out;
}

std::string ArrayHeader(uint64_t count) {
  std::string out;
  if (count < 16) {
    out.push_back(static_cast<char>(0x90 | count));
  } else if (count <= 0xFFFF) {
    out = {static_cast<char>(0xDC), static_cast<char>(count >> 8), static_cast<char>(count)};
  } else {
    out = {static_cast<char>(0xDD), static_cast<char>(count >> 24), static_cast<char>(count >> 16),
           static_cast<char>(count >> 8), static_cast<char>(count)};
  }
  return out;
}

constexpr int64_t kExtremes[] = {INT32_MIN,     INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, -1, 0, 1,
                                 2,             16,        0xFFFF,        0x10000,       -32, -33,
                                 int64_t{1} << 32, INT64_MIN, INT64_MAX};

// [low, high] pairs whose element counts are empty, huge or overflowing.
constexpr int64_t kBoundPairs[][2] = {
    {INT32_MIN, INT32_MAX}, {0, -1}, {1, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},
    {0, INT32_MAX},         {-1, 0}, {INT32_MAX, INT32_MIN},         {0, 0xFFFF}};

class Mutation {
 public:
  Mutation(std::string bytes, size_t root, std::minstd_rand& random)
      : s_(std::move(bytes)), root_(root), random_(random) {}

  /* Changes the value once; false when it could not be read as one. */
  bool Apply() {
    std::vector<Node> nodes;
    if (Walk(s_, root_, 0, nodes) == kNone || nodes.empty()) return false;
    std::vector<const Node*> ints, arrays, boundLists;
    for (const Node& n : nodes) {
      if (n.IsInt) ints.push_back(&n);
      if (n.IsArray) arrays.push_back(&n);
      if (n.IsArray && n.Count > 0 && IsBoundList(n, nodes)) boundLists.push_back(&n);
    }
    switch (Pick(5)) {
      case 0:
        if (ints.empty()) return false;
        ReplaceInt(*ints[Pick(ints.size())]);
        return true;
      case 1:
        if (boundLists.empty()) return false;
        ExtremeBounds(*boundLists[Pick(boundLists.size())]);
        return true;
      case 2: {
        if (arrays.empty()) return false;
        const Node& array = *arrays[Pick(arrays.size())];
        Splice(array.Pos, array.End, "", true);
        return true;
      }
      case 3:
        return arrays.empty() ? false : Repeat(*arrays[Pick(arrays.size())], nodes);
      default:
        return arrays.empty() ? false : Remove(*arrays[Pick(arrays.size())], nodes);
    }
  }

  const std::string& Bytes() const { return s_; }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  // The elements of an array, as nodes (the direct children only).
  static std::vector<const Node*> Children(const Node& array, const std::vector<Node>& nodes) {
    std::vector<const Node*> children;
    size_t next = array.Items;
    for (const Node& n : nodes) {
      if (children.size() == array.Count) break;
      if (n.Pos == next && n.End > 0 && n.End <= array.End) {
        children.push_back(&n);
        next = n.End;
      }
    }
    return children;
  }

  static bool IsBoundList(const Node& array, const std::vector<Node>& nodes) {
    const std::vector<const Node*> pairs = Children(array, nodes);
    if (pairs.size() != array.Count) return false;
    for (const Node* pair : pairs) {
      if (!pair->IsArray || pair->Count != 2) return false;
      for (const Node* bound : Children(*pair, nodes))
        if (!bound->IsInt) return false;
    }
    return true;
  }

  // Replaces bytes [from, to) by text, or by an empty array when asked.
  void Splice(size_t from, size_t to, const std::string& text, bool emptyArray = false) {
    if (from > to) std::swap(from, to);
    s_ = s_.substr(0, from) + (emptyArray ? std::string(1, '\x90') : text) + s_.substr(to);
  }

  void ReplaceInt(const Node& n) {
    Splice(n.Pos, n.End, EncodeInt(kExtremes[Pick(std::size(kExtremes))]));
  }

  // Every bound of the list gets the same extreme pair (or each its own).
  void ExtremeBounds(const Node& list) {
    std::string text = s_.substr(list.Pos, list.Items - list.Pos);
    const bool same = Pick(2) == 0;
    const size_t shared = Pick(std::size(kBoundPairs));
    for (size_t i = 0; i < list.Count; ++i) {
      const auto& pair = kBoundPairs[same ? shared : Pick(std::size(kBoundPairs))];
      text += '\x92' + EncodeInt(pair[0]) + EncodeInt(pair[1]);
    }
    Splice(list.Pos, list.End, text);
  }

  bool Repeat(const Node& array, const std::vector<Node>& nodes) {
    const std::vector<const Node*> items = Children(array, nodes);
    if (items.empty() || items.size() != array.Count) return false;
    const Node& copy = *items[Pick(items.size())];
    Splice(array.Pos, array.End,
           ArrayHeader(array.Count + 1) + s_.substr(array.Items, array.End - array.Items) +
               s_.substr(copy.Pos, copy.End - copy.Pos));
    return true;
  }

  bool Remove(const Node& array, const std::vector<Node>& nodes) {
    const std::vector<const Node*> items = Children(array, nodes);
    if (items.empty() || items.size() != array.Count) return false;
    const Node& gone = *items[Pick(items.size())];
    Splice(array.Pos, array.End,
           ArrayHeader(array.Count - 1) + s_.substr(array.Items, gone.Pos - array.Items) +
               s_.substr(gone.End, array.End - gone.End));
    return true;
  }

  std::string s_;
  size_t root_;
  std::minstd_rand& random_;
};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // A frame whose prefix holds its length keeps a true prefix.
  const bool framed = size >= 4 && BigEndian(bytes, 0, 4) == size - 4;
  std::string out = bytes;
  bool changed = false;
  for (unsigned rounds = 1 + random() % 3, i = 0; i < rounds; ++i) {
    Mutation next(out, framed ? 4 : 0, random);
    if (!next.Apply()) continue;
    out = next.Bytes();
    changed = true;
  }
  if (framed && out.size() >= 4) {
    const uint64_t body = out.size() - 4;
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(body >> (24 - 8 * i));
  }
  if (!changed || out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
