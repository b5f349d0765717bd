#pragma once

// The XML toolkit of the notification dialogs: documents of libxml2 with
// texts in the system's code page, the normalisation that gives a recipient
// list its declaration, elements found (or made) by XPath, attributes.
//
// Parsing is safe for texts from anywhere: no network, no external DTD or
// entity is read, an entity may be declared only with plain text (no
// reference to another entity, so nothing expands beyond its own length),
// the parser's depth limits hold, and a text over kMaxXmlBytes is not read.
// A text that cannot be read gives a document without a root element.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace LibXml {

using TXmlNode = _xmlNode;

inline constexpr size_t kMaxXmlBytes = 4 << 20;

/* A DOM document; freed with the object. */
class TXmlDocument {
 public:
  TXmlDocument();
  explicit TXmlDocument(_xmlDoc* doc);
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  /* The root element, or nullptr. */
  TXmlNode* Root() const;
  /* A new root element of that name (any former root goes). */
  TXmlNode* SetRoot(const std::string& name);
  /* The document as text in the system's code page: its declaration as it
     was declared (version, encoding), its document type, its elements. */
  std::string Xml() const;

 private:
  friend std::unique_ptr<TXmlDocument> KeepDeclaration(_xmlDoc* doc, const std::string& text);
  _xmlDoc* doc_;
  bool declared_ = false;
  std::string version_, encoding_;  // as declared
};

/* A document owning Doc (a new one when nullptr), with the declaration of
   Text kept for writing it out again. */
std::unique_ptr<TXmlDocument> KeepDeclaration(_xmlDoc* doc, const std::string& text);
/* A new, empty document (no validation when texts are loaded). */
std::unique_ptr<TXmlDocument> NewXmlDocument();
/* A new document holding Text (in the system's code page; its declared
   encoding is not used). A text that cannot be read leaves it without a
   root element; nothing is reported. */
std::unique_ptr<TXmlDocument> LoadXmlText(const std::string& text);
/* A new document holding Text (in the system's code page) as
   SafeXml::Parse reads it: no document type or entity, limited size and
   depth. The way a recipient list is read. A text refused is left without
   a root element; nothing is reported. */
std::unique_ptr<TXmlDocument> LoadStrictXml(const std::string& text);
/* Text with what its head lacks added (see the table in LibXml.cpp):
   the declaration D, the encoding C, the entity declaration E. */
std::string NormaliseXml(const std::string& text);
/* LoadXmlText of NormaliseXml. */
std::unique_ptr<TXmlDocument> LoadXml(const std::string& text);

/* Parent's first node matching Path (an XPath expression, relative to
   Parent); without one and when Create, a new element named Path appended
   to Parent. nullptr when there is none (or Path is no expression, or no
   element name to create). */
TXmlNode* FindOrAddElement(TXmlNode* parent, const std::string& path, bool create);
/* Every node matching Path under Context, in document order (none for a
   path that is no expression). */
std::vector<TXmlNode*> SelectNodes(TXmlNode* context, const std::string& path);
/* A node written as text in the system's code page (its markup alone). */
std::string NodeXml(TXmlNode* node);
/* The attribute's value in the system's code page; "" when absent. */
std::string GetAttr(TXmlNode* element, const std::string& name);
void SetAttr(TXmlNode* element, const std::string& name, const std::string& value);

}  // namespace LibXml
