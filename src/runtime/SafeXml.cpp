#include "runtime/SafeXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace SafeXml {

namespace {

struct TParse {
  TRefusal Why = TRefusal::None;
  int Depth = 0;
  startElementNsSAX2Func Start = nullptr;  // the parser's own handlers
  endElementNsSAX2Func End = nullptr;
};

TParse& State(void* data) {
  return *static_cast<TParse*>(static_cast<xmlParserCtxtPtr>(data)->_private);
}

void Refuse(void* data, TRefusal why) {
  TParse& parse = State(data);
  if (parse.Why == TRefusal::None) parse.Why = why;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
}

// Any <!DOCTYPE ...>, with or without an internal subset, stops the parse:
// entities are declared only there.
void RefuseDocumentType(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(data, TRefusal::DocumentType);
}

void RefuseEntity(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  Refuse(data, TRefusal::DocumentType);
}

void StartElement(void* data, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                  int namespaces, const xmlChar** namespaceList, int attributes, int defaulted,
                  const xmlChar** attributeList) {
  TParse& parse = State(data);
  if (++parse.Depth > kMaxDepth) return Refuse(data, TRefusal::TooDeep);
  parse.Start(data, name, prefix, uri, namespaces, namespaceList, attributes, defaulted,
              attributeList);
}

void EndElement(void* data, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
  TParse& parse = State(data);
  --parse.Depth;
  parse.End(data, name, prefix, uri);
}

}  // namespace

TDocument Parse(const std::string& utf8, TRefusal& why) {
  TDocument none(nullptr, xmlFreeDoc);
  why = TRefusal::None;
  if (utf8.size() > kMaxBytes) {
    why = TRefusal::TooLarge;
    return none;
  }
  xmlInitParser();
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(),
                                                                     xmlFreeParserCtxt);
  if (!context) {
    why = TRefusal::Malformed;
    return none;
  }
  TParse parse;
  context->_private = &parse;
  xmlSAXHandlerPtr sax = context->sax;
  parse.Start = sax->startElementNs;
  parse.End = sax->endElementNs;
  sax->startElementNs = StartElement;
  sax->endElementNs = EndElement;
  sax->internalSubset = RefuseDocumentType;
  sax->externalSubset = RefuseDocumentType;
  sax->entityDecl = RefuseEntity;
  // No XML_PARSE_NOENT: an entity reference stays a reference.
  TDocument doc(
      xmlCtxtReadMemory(context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (parse.Why != TRefusal::None) {
    why = parse.Why;
    return none;
  }
  if (!doc || !context->wellFormed || !xmlDocGetRootElement(doc.get())) {
    why = TRefusal::Malformed;
    return none;
  }
  // A document without a document type has no entities of its own; a
  // reference to one is no well-formed text (checked again here, as the
  // parser may keep one as a node).
  if (doc->intSubset || doc->extSubset) {
    why = TRefusal::DocumentType;
    return none;
  }
  return doc;
}

}  // namespace SafeXml
