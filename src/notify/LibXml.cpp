/*
 * Wraps libxml2 so that callers work only in the system's code page: strings going in are
 * converted to UTF-8 through wide characters, and strings coming out are converted back. Texts are
 * parsed by Parse or by SafeXml::Parse, and the result is handed to KeepDeclaration.
 * KeepDeclaration wraps it in a TXmlDocument and records the text's own XML declaration, so that
 * Xml() can write that declaration back in front of the UTF-8 body. NormaliseXml adds a
 * declaration, an encoding and an entity declaration to a text's head before LoadXml parses it.
 * XPath helpers then find, create and read the elements and attributes of the loaded document.
 */
#include "notify/LibXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <cstring>
#include <regex>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "runtime/SafeXml.h"

namespace LibXml {

namespace {

// Caller text is in the system's ANSI code page, while libxml2 expects UTF-8, so the text passes
// through wide characters first.
std::string ToUtf8(const std::string& ansi) {
  return platform::WideToUtf8(platform::AnsiToWide(ansi));
}

std::string FromUtf8(const std::string& utf8) {
  return platform::WideToBytes(platform::Utf8ToWide(utf8), platform::CP_SYSTEM);
}

// The pointer borrows the string's buffer, so the string must outlive the call it goes to. Every
// use here passes it straight into a libxml2 call in the same expression, where a temporary such
// as ToUtf8(...) still lives.
const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// The head's three additions.
const char kEntity[] = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";      // E
// NormaliseXml inserts this just before the declaration's "?>" when the head names no encoding.
const char kEncoding[] = " encoding=\"GB2312\"";                            // C
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";  // D

// True when an entity's text refers to no other entity: every "&" starts a
// predefined entity or a character reference.
bool PlainText(const xmlChar* content) {
  // Null content (no text at all) counts as plain.
  if (!content) return true;
  const std::string text(reinterpret_cast<const char*>(content));
  static const char* const kPredefined[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#"};
  // Each '&' is checked where it stands, and the search resumes one character past it. For
  // example, "&lt;&gt;" has both of its references checked.
  for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
    bool known = false;
    // compare stops at the end of the text, so a trailing "&" with fewer characters left than a
    // pattern simply does not match it.
    for (const char* p : kPredefined) known = known || text.compare(at, std::strlen(p), p) == 0;
    if (!known) return false;
  }
  return true;
}

// Holds the state of one parse. It is reached through the context's _private pointer and lives on
// Parse's stack during xmlCtxtReadMemory.
struct TParse {
  bool Refused = false;
  entityDeclSAXFunc Declare = nullptr;  // the parser's own handler
};

// Only general entities of plain text may be declared; anything else stops
// the parse (and the text is not read).
void CheckedEntityDecl(void* data, const xmlChar* name, int type, const xmlChar* publicId,
                       const xmlChar* systemId, xmlChar* content) {
  // The SAX user data here is the parser context itself, and Parse set that context's _private to
  // its TParse.
  auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
  auto* parse = static_cast<TParse*>(ctxt->_private);
  // Parameter and external entities fail the type test. An internal general entity fails when its
  // text refers on to another entity, for example "&a;&a;".
  if (type != XML_INTERNAL_GENERAL_ENTITY || !PlainText(content)) {
    parse->Refused = true;
    // Stopping halts the parser, and Refused makes Parse discard whatever partial tree was built.
    xmlStopParser(ctxt);
    return;
  }
  // Accepted declarations are forwarded to libxml2's own handler, so the entity is still
  // registered and can be used.
  parse->Declare(data, name, type, publicId, systemId, content);
}

xmlDocPtr Parse(const std::string& utf8) {
  // The limit applies to the UTF-8 length, since the check runs after conversion; it also keeps
  // the later int cast in range.
  if (utf8.size() > kMaxXmlBytes) return nullptr;
  xmlInitParser();
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(),
                                                                     xmlFreeParserCtxt);
  if (!context) return nullptr;
  TParse parse;
  // The TParse and the swapped handler must be in place before reading starts, because entity
  // declarations arrive during xmlCtxtReadMemory.
  context->_private = &parse;
  parse.Declare = context->sax->entityDecl;
  context->sax->entityDecl = CheckedEntityDecl;
  // The encoding is forced to UTF-8, whatever the text declares, to match ToUtf8. NONET forbids
  // network fetches, and the other two flags silence the library's reports.
  xmlDocPtr doc =
      xmlCtxtReadMemory(context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // A stopped or malformed parse can still return a partial tree. It is freed here, and the
  // nullptr later becomes a document without a root.
  if (doc && (parse.Refused || !context->wellFormed)) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  return doc;
}

}  // namespace

TXmlDocument::TXmlDocument() : doc_(xmlNewDoc(X("1.0"))) {}
// A null doc, such as a failed parse, is replaced by an empty document, so doc_ is never null and
// Root() simply gives nullptr.
TXmlDocument::TXmlDocument(_xmlDoc* doc) : doc_(doc ? doc : xmlNewDoc(X("1.0"))) {}
// Nodes handed out by Root, SetRoot or the lookup functions belong to doc_ and are freed along
// with it.
TXmlDocument::~TXmlDocument() { xmlFreeDoc(doc_); }

TXmlNode* TXmlDocument::Root() const { return xmlDocGetRootElement(doc_); }

TXmlNode* TXmlDocument::SetRoot(const std::string& name) {
  xmlNodePtr root = xmlNewDocNode(doc_, nullptr, X(ToUtf8(name)), nullptr);
  // The detached former root is freed here, so pointers to it or to any of its descendants are no
  // longer valid.
  if (xmlNodePtr old = xmlDocSetRootElement(doc_, root)) xmlFreeNode(old);
  return root;
}

std::string TXmlDocument::Xml() const {
  std::string text;
  // The declaration as the text declared it (a new document has none).
  if (declared_) {
    // Example: a version_ of "1.0" and an encoding_ of "GB2312" give <?xml version="1.0"
    // encoding="GB2312"?> followed by CR LF.
    text = "<?xml version=\"" + version_ + "\"";
    if (!encoding_.empty()) text += " encoding=\"" + encoding_ + "\"";
    text += "?>\r\n";
  }
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
  // The body is saved without libxml2's own declaration, because the one built above takes its
  // place. If no save context can be made, the body stays empty.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
  if (save) {
    xmlSaveDoc(save, doc_);
    xmlSaveClose(save);
  }
  std::string body(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                   static_cast<size_t>(xmlBufferLength(buffer.get())));
  // Lines end as the platform ends them.
  std::string lines;
  // libxml2 writes LF alone, so each LF gets a CR in front of it; for example "<a/>\n" becomes
  // "<a/>\r\n".
  for (char c : body) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  // Only the body is converted back, because version_ and encoding_ were taken from the caller's
  // text and are already in its code page.
  return text + FromUtf8(lines);
}

std::unique_ptr<TXmlDocument> NewXmlDocument() { return std::make_unique<TXmlDocument>(); }

std::unique_ptr<TXmlDocument> LoadXmlText(const std::string& text) {
  // A refused parse gives nullptr, which still becomes a document here, through the empty-document
  // fallback in the constructor.
  return KeepDeclaration(Parse(ToUtf8(text)), text);
}

std::unique_ptr<TXmlDocument> LoadStrictXml(const std::string& text) {
  SafeXml::TRefusal why;
  // The refusal reason is dropped, so a refused text shows only as a missing root. release passes
  // ownership of the tree to the TXmlDocument.
  return KeepDeclaration(SafeXml::Parse(ToUtf8(text), why).release(), text);
}

std::unique_ptr<TXmlDocument> KeepDeclaration(_xmlDoc* doc, const std::string& text) {
  auto document = std::make_unique<TXmlDocument>(doc);
  // Without a parsed tree no declaration is kept, so a failed load is written out without one.
  if (doc) {
    // The declaration is kept for writing the text out again; the text
    // itself was read as what it is, whatever encoding it declared.
    static const std::regex kDeclaration(R"(^\s*<\?xml\s([^?]*)\?>)", std::regex::icase);
    static const std::regex kVersion(R"(version\s*=\s*["']([^"']*)["'])", std::regex::icase);
    static const std::regex kEncodingName(R"(encoding\s*=\s*["']([^"']*)["'])", std::regex::icase);
    // Only the first 200 characters are searched, and the pattern allows nothing but whitespace
    // before "<?xml".
    const std::string head = text.substr(0, 200);
    std::smatch declaration, part;
    if (std::regex_search(head, declaration, kDeclaration)) {
      const std::string inside = declaration[1].str();
      document->declared_ = true;
      // A declaration without a version is written back as "1.0", and one without an encoding
      // leaves encoding_ empty. For example, <?xml version='1.1' encoding='gbk'?> gives "1.1" and
      // "gbk".
      document->version_ = std::regex_search(inside, part, kVersion) ? part[1].str() : "1.0";
      if (std::regex_search(inside, part, kEncodingName)) document->encoding_ = part[1].str();
    }
  }
  return document;
}

std::string NormaliseXml(const std::string& text) {
  // Only the first 100 characters decide, lower-cased, with CR LF pairs removed and trimmed. So
  // "\r\n  <?XML ..." counts as declared.
  std::string head = platform::LowerCase(text.substr(0, 100));
  for (size_t at; (at = head.find("\r\n")) != std::string::npos;) head.erase(at, 2);
  head = platform::Trim(head);
  const bool declared = head.rfind("<?xml", 0) == 0;
  // "<!doctype" anywhere in those 100 characters counts, not only right after the declaration.
  const bool typed = head.find("<!doctype") != std::string::npos;
  // For an undeclared text, D goes in front, followed by E unless a document type is present. An
  // empty text therefore yields D followed by E.
  if (!declared) return std::string(kDeclaration) + (typed ? "" : kEntity) + text;
  std::string result = text;
  // The declaration's end in the text itself.
  size_t end = result.find("?>");
  // A head that starts with "<?xml" but has no "?>" is returned unchanged.
  if (end == std::string::npos) return result;
  if (head.find("encoding=") == std::string::npos) {
    result.insert(end, kEncoding);
    // end is moved past the inserted text so that it points at "?>" again.
    end += std::strlen(kEncoding);
  }
  // E goes directly after "?>". For example, <?xml version="1.0"?><Root/> becomes the declaration
  // with C added, then E, then <Root/>.
  if (!typed) result.insert(end + 2, kEntity);
  return result;
}

std::unique_ptr<TXmlDocument> LoadXml(const std::string& text) {
  return LoadXmlText(NormaliseXml(text));
}

std::vector<TXmlNode*> SelectNodes(TXmlNode* context, const std::string& path) {
  std::vector<TXmlNode*> nodes;
  // A node that belongs to no document has nothing to evaluate in, so the result is empty.
  if (!context || !context->doc) return nodes;
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> xpath(
      xmlXPathNewContext(context->doc), xmlXPathFreeContext);
  if (!xpath) return nodes;
  // A path that is no expression finds nothing; the library says nothing.
  xpath->error = [](void*, xmlErrorPtr) {};
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> found(
      xmlXPathNodeEval(context, X(ToUtf8(path)), xpath.get()), xmlXPathFreeObject);
  // Results that are not node sets, such as numbers, strings or booleans, give an empty list. The
  // node pointers stay owned by the document after the result object is freed.
  if (found && found->type == XPATH_NODESET && found->nodesetval)
    nodes.assign(found->nodesetval->nodeTab,
                 found->nodesetval->nodeTab + found->nodesetval->nodeNr);
  return nodes;
}

TXmlNode* FindOrAddElement(TXmlNode* parent, const std::string& path, bool create) {
  if (!parent || !parent->doc) return nullptr;
  // An existing match wins, even when it is not an element or not a direct child.
  const std::vector<TXmlNode*> found = SelectNodes(parent, path);
  if (!found.empty()) return found.front();
  const std::string utf8 = ToUtf8(path);
  // Creation needs a bare name. For example, "a/b" and "R[" fail this check, and "R[" has also
  // already failed as an expression.
  if (!create || xmlValidateNCName(X(utf8), 0) != 0) return nullptr;
  return xmlAddChild(parent, xmlNewDocNode(parent->doc, nullptr, X(utf8), nullptr));
}

std::string NodeXml(TXmlNode* node) {
  if (!node) return "";
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
  // Level 0 and format 0 write the node's markup as it is, with no indentation and no declaration.
  xmlNodeDump(buffer.get(), node->doc, node, 0, 0);
  return FromUtf8(std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                              static_cast<size_t>(xmlBufferLength(buffer.get()))));
}

std::string GetAttr(TXmlNode* element, const std::string& name) {
  if (!element) return "";
  // xmlGetProp returns a copy, which is freed once it has been converted.
  xmlChar* value = xmlGetProp(element, X(ToUtf8(name)));
  if (!value) return "";
  const std::string text = FromUtf8(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

void SetAttr(TXmlNode* element, const std::string& name, const std::string& value) {
  // A null element is ignored. An existing attribute of that name is overwritten, and libxml2
  // escapes characters such as & and quotes when the document is written.
  if (element) xmlSetProp(element, X(ToUtf8(name)), X(ToUtf8(value)));
}

}  // namespace LibXml
