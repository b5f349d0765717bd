#pragma once

// The strict reading of XML that comes with a job or from a user (recipient
// lists): a text over kMaxBytes is not read, a document type (and so any
// entity declaration, internal or external) is refused, elements may nest
// kMaxDepth deep at most, no entity is ever expanded and nothing is fetched
// from the network. The text is read as UTF-8 whatever it declares.

#include <cstddef>
#include <memory>
#include <string>

struct _xmlDoc;

namespace SafeXml {

inline constexpr size_t kMaxBytes = 1 << 20;
inline constexpr int kMaxDepth = 16;

enum class TRefusal { None, TooLarge, DocumentType, TooDeep, Malformed };

using TDocument = std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)>;

/* The document of Utf8, or nullptr with Why saying what refused it. */
TDocument Parse(const std::string& utf8, TRefusal& why);

}  // namespace SafeXml
