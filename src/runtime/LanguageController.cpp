/*
 * Loads language packages, which are XML files of translated texts, and applies them to a window's
 * components by name. ParsePackage reads a file into memory and parses it with network access,
 * external entity loading and internal entity declarations all refused. FirstMatch and FindElement
 * look up an element or attribute by a name first checked to be an XML name. GetLangMessage reads
 * one message text from a package. TLanguageController opens a package into a TLangReader, which
 * walks a component and every component it owns, finds the element named after each, and applies
 * each attribute as a property path through ApplyAttribute and SetPropertyPath. Texts leave the
 * UTF-8 tree converted to the code page the settings give for the interface language.
 */
#include "runtime/LanguageController.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/BrantorINI.h"
#include "runtime/LibRTTI.h"
#include "runtime/VkMsg.h"

namespace LanguageController {

using platform::Variant;
using vcl::TTypeKind;

namespace {

// --- Reading packages safely ---------------------------------------------------

// Packages larger than this are not language packages.
constexpr size_t kMaxPackageBytes = 16 * 1024 * 1024;

// Gives no input for any external entity or DTD, so the parser loads nothing beyond the bytes it
// was handed.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

/* Puts the refusing entity loader in place for the length of one parse. The
   package itself is read into memory first, so the parser needs no loader
   for it. */
class RefuseEntitiesWhileParsing {
 public:
  // Saves the loader in force so the destructor can put it back. libxml2 keeps the loader
  // process-wide, so the guard's scope should hold only the parse.
  RefuseEntitiesWhileParsing() : previous_(xmlGetExternalEntityLoader()) {
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  }
  ~RefuseEntitiesWhileParsing() { xmlSetExternalEntityLoader(previous_); }
  // A copy would restore the saved loader twice.
  RefuseEntitiesWhileParsing(const RefuseEntitiesWhileParsing&) = delete;
  RefuseEntitiesWhileParsing& operator=(const RefuseEntitiesWhileParsing&) = delete;

 private:
  xmlExternalEntityLoader previous_;
};

// Lets a unique_ptr own a parsed tree and free it with xmlFreeDoc.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Goes through wide text, from the parser's UTF-8 to the bytes of the given code page.
std::string Utf8ToAnsi(std::string_view utf8, int codePage) {
  return platform::WideToBytes(platform::Utf8ToWide(utf8), codePage);
}

// Takes bytes in the ANSI code page to UTF-8, the form libxml2 compares names in.
std::string AnsiToUtf8(std::string_view bytes) {
  return platform::WideToUtf8(platform::AnsiToWide(bytes));
}

// Reads 8 KiB chunks and stops once more than kMaxPackageBytes are held, so a huge file is never
// read whole; the caller sees the excess size and refuses the file. An empty path or a missing
// file gives nullopt.
std::optional<std::string> ReadBytes(const std::string& path) {
  if (path.empty() || !platform::FileExists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[8192];
  // read fails on the last partial chunk but gcount still holds what it read, so the second test
  // keeps that tail.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxPackageBytes) break;
  }
  return bytes;
}

// What the parse of one package learns beside the tree.
struct ParseState {
  std::string FirstError;                     // the parser's first complaint
  std::string RefusedEntity;                  // the first internal entity declared
  // Kept so the declarations the refusing handler lets through still reach the parser's own
  // handler.
  entityDeclSAXFunc DeclareEntity = nullptr;  // the parser's own handler
};

/* Packages have no use for entities of their own, and their references are
   expanded when a text is read, outside the parser's expansion limits: a
   package that declares one is refused, the parse stopped at the first. */
void RefuseInternalEntity(void* data, const xmlChar* name, int type, const xmlChar* publicId,
                          const xmlChar* systemId, xmlChar* content) {
  // The SAX user data here is the parser context itself, and its _private holds the ParseState.
  auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
    // Only the first name is kept; the parser may call again before the stop takes effect.
    if (state->RefusedEntity.empty())
      state->RefusedEntity = name ? reinterpret_cast<const char*>(name) : "";
    xmlStopParser(ctxt);
    return;
  }
  // External entity declarations go on to the parser's own handler; loading them is refused by the
  // loader guard.
  state->DeclareEntity(data, name, type, publicId, systemId, content);
}

/* Parses a package file: no network, no DTD or entity loading, no entity
   substitution, no internal entities, the parser's default depth and
   expansion limits (no XML_PARSE_HUGE). Raises LanguageControllerError with
   the parser's reason. */
DocPtr ParsePackage(const std::string& path) {
  const std::optional<std::string> bytes = ReadBytes(path);
  if (!bytes) throw LanguageControllerError(platform::Format("Cannot Find File %s!", {path}));
  // ReadBytes stops just past the limit, so a size above it means the file is at least that large.
  if (bytes->size() > kMaxPackageBytes)
    throw LanguageControllerError("Language package too large: " + path);
  xmlInitParser();
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(),
                                                                     xmlFreeParserCtxt);
  if (!context) throw LanguageControllerError("Out of memory reading " + path);
  // The first error is the reason; the parser's later complaints follow from it.
  ParseState state;
  // Both callbacks find the state through _private. The state lives on this function's stack,
  // which outlasts the parse.
  context->_private = &state;
  // A structured error handler that keeps only the first error of level XML_ERR_ERROR or worse;
  // warnings are ignored.
  context->sax->serror = [](void* data, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* parse = ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
    if (parse && parse->FirstError.empty() && error && error->level >= XML_ERR_ERROR &&
        error->message)
      parse->FirstError = error->message;
  };
  // Must be read before the replacement, because RefuseInternalEntity calls it for the
  // declarations it passes on.
  state.DeclareEntity = context->sax->entityDecl;
  context->sax->entityDecl = RefuseInternalEntity;
  DocPtr doc;
  {
    RefuseEntitiesWhileParsing guard;
    // XML_PARSE_NONET forbids network fetches. NOERROR and NOWARNING keep the parser from
    // printing, since serror already has the first error. No NOENT, DTDLOAD or HUGE flag is given,
    // so entities are not substituted and the default limits hold.
    doc.reset(xmlCtxtReadMemory(context.get(), bytes->data(), static_cast<int>(bytes->size()),
                                nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  }
  // Checked first, so a refused entity is the reason given, whatever the parse returned.
  if (!state.RefusedEntity.empty()) {
    throw LanguageControllerError(Utf8ToAnsi(
        "Language package declares the entity " + state.RefusedEntity + ", which packages may not",
        platform::CP_SYSTEM));
  }
  if (!doc) {
    // The reason falls back from the first recorded error, to the context's last error, to a fixed
    // text.
    const xmlError* error = xmlCtxtGetLastError(context.get());
    std::string reason = platform::Trim(state.FirstError);
    if (reason.empty() && error && error->message) reason = platform::Trim(error->message);
    if (reason.empty()) reason = "Invalid language package";
    throw LanguageControllerError(Utf8ToAnsi(reason, platform::CP_SYSTEM));
  }
  return doc;
}

/* Nodes found by a query of the form "//name" or "//name/@attribute", the
   names having been checked to be XML names, so that nothing in them can
   change the query. The first in document order; nullptr when none. */
xmlNode* FirstMatch(xmlDoc* doc, const std::string& query) {
  // A fresh XPath context for each query, freed with it.
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(doc),
                                                                         xmlXPathFreeContext);
  if (!context) return nullptr;
  // Silences XPath error output; a query that cannot be evaluated simply yields no match.
  context->error = [](void*, xmlErrorPtr) {};
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query.c_str()), context.get()),
      xmlXPathFreeObject);
  // A query such as //key/@Msg gives a node-set. Any other result type, or none, counts as no
  // match.
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return nullptr;
  xmlNode* first = nullptr;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    xmlNode* node = result->nodesetval->nodeTab[i];
    // xmlXPathCmpNodes gives 1 when node comes before first in document order, so the loop keeps
    // the earliest node.
    if (first == nullptr || xmlXPathCmpNodes(node, first) == 1) first = node;
  }
  return first;
}

/* A name as UTF-8 when it is an XML name without a prefix; nullopt else. */
std::optional<std::string> QueryName(std::string_view name) {
  // The ANSI name is converted to UTF-8 and then checked as an NCName, so it holds no colon, blank
  // or bracket. A name that fails gives no query at all, never an altered one.
  std::string utf8 = AnsiToUtf8(name);
  if (utf8.empty() || xmlValidateNCName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) != 0)
    return std::nullopt;
  return utf8;
}

/* The first element in document order named Tag in no namespace: what the
   query "//tag" selects, found by walking the tree, since a window asks for
   each of its components and an XPath evaluation per name costs more than
   the walk. */
xmlNode* FirstElementNamed(xmlNode* node, const xmlChar* tag) {
  // Depth first: an element before its children, and its children before its later siblings. That
  // is document order, so the first hit is the first node //tag would select.
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    // Only elements in no namespace match, as //tag without a prefix selects.
    if (node->ns == nullptr && xmlStrEqual(node->name, tag)) return node;
    if (xmlNode* inner = FirstElementNamed(node->children, tag)) return inner;
  }
  return nullptr;
}

xmlNode* FindElement(xmlDoc* doc, std::string_view name) {
  const std::optional<std::string> tag = QueryName(name);
  // Starts from the document's top-level nodes, so the root element itself can match.
  return tag ? FirstElementNamed(doc->children, reinterpret_cast<const xmlChar*>(tag->c_str()))
             : nullptr;
}

std::string NodeText(xmlNode* node, int codePage) {
  // An attribute node gives its value, an element all its text. The libxml2 buffer is freed once
  // converted.
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return "";
  std::string text = Utf8ToAnsi(reinterpret_cast<const char*>(content), codePage);
  xmlFree(content);
  return text;
}

// --- Configuration -------------------------------------------------------------

struct LanguageSetting {
  std::string dir;   // the language folder, "" when there is none
  int codePage = 0;  // the code page package texts are given in
};

// The server and the client use different settings classes; both supply UICodePage and
// InstallPath. Package texts are given in Big5 for UI code page 950, GBK for 936, and the system
// code page for anything else.
LanguageSetting ReadLanguageSetting(TDesignType designType) {
  std::unique_ptr<BrantorINI::TBrantorIniBase> reader;
  if (designType == CodeConverter::dtServer)
    reader = std::make_unique<BrantorINI::TBrantorIniS>();
  else
    reader = std::make_unique<BrantorINI::TBrantorIniC>();
  LanguageSetting setting;
  setting.codePage = reader->UICodePage == "950"   ? platform::CP_BIG5
                     : reader->UICodePage == "936" ? platform::CP_GBK
                                                   : platform::SystemCodePage();
  platform::StringList codes;
  // Each UI code page names a folder. With InstallPath "C:/App/" and UICodePage "950", the folder
  // is C:/App/MultiLanguage/CHT/, kept only if it exists.
  codes.SetText("936=CHS\r\n950=CHT\r\n437=ENG");
  const std::string code = codes.Value(reader->UICodePage);
  // Without a listed code page or an install path there is no folder. Callers treat an empty dir
  // as no language package.
  if (code.empty() || reader->InstallPath.empty()) return setting;
  const std::string dir = reader->InstallPath + "MultiLanguage/" + code + "/";
  if (platform::DirectoryExists(dir)) setting.dir = dir;
  return setting;
}

// --- Applying attributes ---------------------------------------------------------

vcl::TObject* ObjectProperty(vcl::TObject* object, std::string_view name) {
  // Only class-typed properties are looked up, so the name of a string or number property gives
  // nullptr.
  if (object == nullptr || name.empty()) return nullptr;
  const vcl::TPropInfo* p = vcl::GetPropInfo(object, name, {TTypeKind::tkClass});
  return p ? p->GetObject(object) : nullptr;
}

// Every dot splits. "Font.Name" gives Font and Name, "a..b" gives an empty middle segment, and ""
// gives one empty segment, never none. ApplyAttribute relies on that for segments.back().
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    segments.emplace_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return segments;
}

/* "Items_3" -> ("Items", 3); no underscore, or no number after it: -1. */
std::pair<std::string, int> SplitIndex(const std::string& segment) {
  // Splits at the first underscore only. "Items_2_x" gives Items and -1, as "2_x" is no number.
  const size_t underscore = segment.find('_');
  if (underscore == std::string::npos) return {segment, -1};
  return {segment.substr(0, underscore),
          platform::StrToIntDef(std::string_view(segment).substr(underscore + 1), -1)};
}

// Only these two names are stepped into by index. Any other name with an underscore ends
// ApplyAttribute's walk.
bool IsIndexedName(const std::string& name) {
  return platform::SameText(name, "Items") || platform::SameText(name, "Columns");
}

/* One step into an indexed segment ("Items_n", "Columns_n"): a collection
   gives its item, a list view its column or row; a list view's rows stay
   as they are; anything else gives the object its property of that name
   holds (nullptr when none). An index out of range keeps Target. */
vcl::TObject* IndexedStep(vcl::TObject* target, const std::string& name, int index) {
  if (auto* collection = dynamic_cast<vcl::TCollection*>(target))
    return index >= 0 && index < collection->Count() ? collection->Items(index) : target;
  if (auto* view = dynamic_cast<vcl::TCustomListView*>(target)) {
    if (platform::SameText(name, "Columns"))
      return index >= 0 && index < view->Columns()->Count() ? view->Columns()->Items(index)
                                                            : target;
    // On a list view, any name but Columns addresses a row, so "Items_2" gives the third
    // TListItem.
    return index >= 0 && index < view->Items()->Count() ? view->Items()->Item(index) : target;
  }
  if (dynamic_cast<vcl::TListItems*>(target)) return target;
  return ObjectProperty(target, name);
}

/* Applies one attribute (a property path and its text) to a component:
   walks the segments before the last one into object properties and
   indexed items, then sets the last one. A last segment with an index on
   the component itself addresses a line of a string list ("Items_4" sets
   line 4 of Items, adding empty lines as needed). */
void ApplyAttribute(vcl::TComponent* component, const std::string& path, const std::string& value) {
  vcl::TObject* target = component;
  const std::vector<std::string> segments = SplitPath(path);
  // A trimmed copy, which the loop may replace when the walk stops early.
  std::string last = platform::Trim(segments.back());
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string segment = platform::Trim(segments[i]);
    // When only blank segments follow, the current segment becomes the one to set. "Caption."
    // splits into Caption and an empty segment and still sets Caption.
    bool onlyBlanksFollow = true;
    for (size_t k = i + 1; k < segments.size(); ++k)
      if (!platform::Trim(segments[k]).empty()) onlyBlanksFollow = false;
    if (onlyBlanksFollow) {
      last = segment;
      break;
    }
    // A plain segment steps into the object its class property holds. When there is none, the
    // attribute is dropped without a word.
    if (segment.find('_') == std::string::npos) {
      target = ObjectProperty(target, segment);
      if (target == nullptr) return;
      continue;
    }
    const auto [name, index] = SplitIndex(segment);
    // An underscore name that is not Items_n or Columns_n becomes the property to set, and the
    // rest of the path is ignored. "Tab_x.Caption" therefore sets the property Tab.
    if (index == -1 || !IsIndexedName(name)) {
      last = name;
      break;
    }
    target = IndexedStep(target, name, index);
    if (target == nullptr) return;
  }

  const auto [name, index] = SplitIndex(last);
  // On the component itself, an indexed last segment such as "Lines_4" resolves to the object held
  // by Lines, with index 4.
  if (target == component && index >= 0) target = ObjectProperty(component, name);
  if (target == nullptr) return;
  if (auto* strings = dynamic_cast<vcl::TStrings*>(target)) {
    // A string list with no index is left unchanged.
    if (index < 0) return;
    while (strings->Count() <= index) strings->Add("");
    strings->Put(index, value);
  } else if (auto* item = dynamic_cast<vcl::TListItem*>(target);
             item != nullptr && platform::SameText(name, "Caption")) {
    // A list row's caption is set through its own setter, not through the property path.
    item->SetCaption(value);
  } else {
    // Everything else goes by name through SetPropertyPath, including list-item properties other
    // than Caption.
    SetPropertyPath(target, name, Variant(value));
  }
}

}  // namespace

// --- Public functions -----------------------------------------------------------

std::string GetLanguageDir(TDesignType designType) { return ReadLanguageSetting(designType).dir; }

std::string GetLangMessage(TDesignType designType, std::string_view package, std::string_view key,
                           const std::string& defaultText) {
  // Any exception raised inside, from the settings, the file or the parse, yields defaultText, the
  // value Fallback is given last.
  return VkMsg::Fallback<VkMsg::AnyException>(
      "reading the language text " + std::string(package) + "/" + std::string(key),
      [&] {
        // The settings and the package are read afresh for each message; nothing here keeps the
        // parsed tree.
        const LanguageSetting setting = ReadLanguageSetting(designType);
        if (setting.dir.empty()) return defaultText;
        const std::string file = setting.dir + std::string(package) + ".Lng";
        if (!platform::FileExists(file)) return defaultText;
        // A key that is no XML name never reaches the query; the default text stands.
        const std::optional<std::string> tag = QueryName(key);
        if (!tag) return defaultText;
        DocPtr doc = ParsePackage(file);
        // Takes the Msg attribute of the first element named after the key, anywhere in the
        // package.
        xmlNode* message = FirstMatch(doc.get(), "//" + *tag + "/@Msg");
        return message ? NodeText(message, setting.codePage) : defaultText;
      },
      defaultText);
}

bool SetPropertyPath(vcl::TObject* object, std::string_view path, const Variant& value) {
  if (object == nullptr) return false;
  // Any exception while setting yields false.
  return VkMsg::Fallback<VkMsg::AnyException>(
      "setting the property " + std::string(path),
      [&] {
        // A dotted path recurses one object at a time. "Font.Style" looks up the Font object and
        // sets Style on it.
        const size_t dot = path.find('.');
        if (dot != std::string_view::npos) {
          vcl::TObject* inner = ObjectProperty(object, platform::Trim(path.substr(0, dot)));
          return inner != nullptr && SetPropertyPath(inner, path.substr(dot + 1), value);
        }
        const std::string name = platform::Trim(path);
        const vcl::TPropInfo* p = name.empty() ? nullptr : vcl::GetPropInfo(object, name);
        // A missing or read-only property gives false, not an exception.
        if (p == nullptr || !p->Writable()) return false;
        const bool integerValue = value.Type() == platform::VarType::Integer ||
                                  value.Type() == platform::VarType::SmallInt;
        switch (p->Kind) {
          // An integer property may take a text naming an identifier known for its type, through
          // IdentToInt. A text that names none, or a value that is not a string, is passed to
          // SetPropValue unchanged.
          case TTypeKind::tkInteger: {
            int64_t number = 0;
            if (value.IsString() &&
                vcl::IdentToInt(p->TypeName, platform::Trim(value.AsString()), number))
              p->SetOrd(object, number);
            else
              vcl::SetPropValue(object, name, value);
            break;
          }
          // Enumerations and sets take an integer as given and anything else as trimmed text, so a
          // value from XML with blanks around it still names the member.
          case TTypeKind::tkEnumeration:
          case TTypeKind::tkSet:
            vcl::SetPropValue(
                object, name,
                integerValue ? value : Variant(platform::Trim(platform::VarToStr(value))));
            break;
          default:
            vcl::SetPropValue(object, name, value);
            break;
        }
        // Reached only when no setter raised.
        return true;
      },
      false);
}

// --- Readers ------------------------------------------------------------------------

void TComponentRead::ReadNode(vcl::TComponent* component, xmlNode* node) {
  if (component == nullptr || node == nullptr) return;
  for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    try {
      // The attribute's name is the property path, in the system code page. Its value comes
      // through NodeText in the package's code page.
      const std::string path =
          Utf8ToAnsi(reinterpret_cast<const char*>(attribute->name), platform::CP_SYSTEM);
      ApplyAttribute(component, path, NodeText(reinterpret_cast<xmlNode*>(attribute), codePage_));
    } catch (...) {
      // One attribute that cannot be applied does not stop the others.
      VkMsg::RecordCurrentException("applying a language attribute to " + component->Name());
    }
  }
}

// Setting Items from the package may reset the selection. The index taken before is restored when
// it is still below the new item count.
void TCustomComboBoxRead::ReadNode(vcl::TComponent* component, xmlNode* node) {
  auto* combo = dynamic_cast<vcl::TCustomComboBox*>(component);
  const int selected = combo ? combo->ItemIndex() : -1;
  TComponentRead::ReadNode(component, node);
  if (combo && selected < combo->Items()->Count()) combo->SetItemIndex(selected);
}

void TwwDBCustomComboBoxRead::ReadNode(vcl::TComponent* component, xmlNode* node) {
  // The same for a component known only by class name, done through RTTI and with no check against
  // the item count.
  const int64_t selected = LibRTTI::GetOrdinalProp(component, "ItemIndex");
  TComponentRead::ReadNode(component, node);
  LibRTTI::SetOrdinalProp(component, "ItemIndex", selected);
}

std::unique_ptr<ILangRead> TReaderFactory::GetReader(vcl::TComponent* component, int codePage) {
  // The class-name test runs first, so a component of that class gets its own reader even if it is
  // also a TCustomComboBox. Any other component gets the plain reader.
  if (component != nullptr && component->InheritsFrom("TwwDBCustomComboBox"))
    return std::make_unique<TwwDBCustomComboBoxRead>(codePage);
  if (dynamic_cast<vcl::TCustomComboBox*>(component))
    return std::make_unique<TCustomComboBoxRead>(codePage);
  return std::make_unique<TComponentRead>(codePage);
}

TLangReader::TLangReader(xmlDoc* document, const platform::StringList& excludeControls,
                         int codePage)
    : document_(document), exclude_(excludeControls), codePage_(codePage) {}

// Entries compare trimmed and without regard to case, one by one through the list.
bool TLangReader::Excluded(const std::string& name) const {
  const std::string trimmed = platform::Trim(name);
  for (const std::string& entry : exclude_.Strings())
    if (platform::SameText(platform::Trim(entry), trimmed)) return true;
  return false;
}

// The events run around each component's reading, with the reader chosen for the component's
// class.
void TLangReader::Apply(vcl::TComponent* component, xmlNode* node) {
  BeforeLoadComponent(component, node);
  TReaderFactory::GetReader(component, codePage_)->ReadNode(component, node);
  AfterLoadComponent(component, node);
}

void TLangReader::LoadComponent(vcl::TComponent* component) {
  if (component == nullptr || document_ == nullptr) return;
  // A form or data module first takes the root element's attributes, then those of its own named
  // element.
  if (dynamic_cast<vcl::TCustomForm*>(component) || component->InheritsFrom("TDataModule"))
    if (xmlNode* root = xmlDocGetRootElement(document_)) Apply(component, root);
  // A component with no name, or one listed for exclusion, is not read itself, but its owned
  // components still are.
  if (!component->Name().empty() && !Excluded(component->Name()))
    if (xmlNode* element = FindElement(document_, component->Name())) Apply(component, element);
  // The owned components are gathered before any is read, and each is checked with IsLiveComponent
  // before the recursion reaches it.
  std::vector<vcl::TComponent*> owned;
  for (int i = 0; i < component->ComponentCount(); ++i) owned.push_back(component->Components(i));
  for (vcl::TComponent* child : owned)
    if (vcl::IsLiveComponent(child)) LoadComponent(child);
}

// --- Controller ---------------------------------------------------------------------

struct TLanguageController::Document {
  // The parsed tree, kept out of the header; Active also needs it to have a root element.
  DocPtr doc;
};

const vcl::TClassInfo* TLanguageController::StaticClassInfo() {
  static const vcl::TClassInfo info("TLanguageController", vcl::TComponent::StaticClassInfo());
  return &info;
}

TLanguageController::TLanguageController(vcl::TComponent* owner)
    : vcl::TComponent(owner), exclude_(std::make_unique<vcl::TStringList>()) {
  // Any change to the exclusion list is passed on to an open reader.
  exclude_->SetChangeHook([this] { ExcludeChanged(); });
}

TLanguageController::~TLanguageController() = default;

bool TLanguageController::Active() const {
  return document_ && document_->doc && xmlDocGetRootElement(document_->doc.get()) != nullptr;
}

void TLanguageController::SetActive(bool active) {
  // While loading from a form stream, the wanted state is only kept; Loaded applies it once all
  // properties are in.
  if (Loading()) {
    pendingActive_ = active;
    return;
  }
  if (active == Active()) return;
  if (active)
    Open();
  else
    Close();
}

void TLanguageController::Loaded() {
  vcl::TComponent::Loaded();
  SetActive(pendingActive_);
}

// The old reader and tree are dropped before parsing, so a package that fails leaves the
// controller inactive. An empty file name, which PointAt sets when there is no language folder,
// raises here.
void TLanguageController::Open() {
  BeforeOpen(this);
  reader_.reset();
  document_.reset();
  if (packageFile_.empty())
    throw LanguageControllerError(platform::Format("Cannot Find File %s!", {packageFile_}));
  auto document = std::make_unique<Document>();
  document->doc = ParsePackage(packageFile_);
  document_ = std::move(document);
  // The reader takes the current exclusion list, and the load events are handed to it at open
  // time.
  reader_ = std::make_unique<TLangReader>(document_->doc.get(), exclude_->Data(), codePage_);
  reader_->BeforeLoadComponent = BeforeLoadComponent;
  reader_->AfterLoadComponent = AfterLoadComponent;
  AfterOpen(this);
}

void TLanguageController::Close() {
  BeforeClose(this);
  reader_.reset();
  document_.reset();
  AfterClose(this);
}

// An unchanged name keeps everything as it is; a new one reads the settings to find its file.
void TLanguageController::SetLangPackageName(const std::string& name) {
  if (name == packageName_) return;
  const LanguageSetting setting = ReadLanguageSetting(designType_);
  PointAt(name, setting.dir, setting.codePage);
}

// Calls Each once per name, with the controller pointed at that name's package. The settings are
// read at most once, on the first name that differs from the current one.
void TLanguageController::ForEachPackage(const std::vector<std::string>& names,
                                         const std::function<void()>& each) {
  // A window goes through the packages of its whole class chain: the
  // settings (the registry and the client's settings file) are read once.
  std::optional<LanguageSetting> setting;
  for (const std::string& name : names) {
    if (name != packageName_) {
      if (!setting) setting = ReadLanguageSetting(designType_);
      PointAt(name, setting->dir, setting->codePage);
    }
    each();
  }
}

// A new file closes the controller, so the caller must set Active again to read it; the same file
// leaves an open package open. With no language folder, the file name is empty.
void TLanguageController::PointAt(const std::string& name, const std::string& dir, int codePage) {
  packageName_ = name;
  codePage_ = codePage;
  const std::string file = dir.empty() ? std::string() : dir + name + ".Lng";
  if (file != packageFile_) {
    packageFile_ = file;
    SetActive(false);
  }
}

// Copies the names, or empties the list for nullptr. Either change reaches an open reader through
// the change hook.
void TLanguageController::SetExcludeControls(vcl::TStrings* names) {
  if (names != nullptr)
    exclude_->Assign(names);
  else
    exclude_->Clear();
}

void TLanguageController::ExcludeChanged() {
  if (reader_) reader_->SetExcludeControls(exclude_->Data());
}

// Raises unless a package is open and has a root element.
TLangReader& TLanguageController::Reader() {
  if (!reader_ || !Active()) throw LanguageControllerError("No active LanguageController!");
  return *reader_;
}

// Publishes the properties and events a form file names by these texts, each bound to the
// controller's own getter, setter or event member.
const vcl::TClassInfo* TVkLangController::StaticClassInfo() {
  using P = vcl::PropBuilder<TVkLangController>;
  static const vcl::TClassInfo info(
      "TVkLangController", TLanguageController::StaticClassInfo(),
      {
          P::Bool<&TVkLangController::Active, &TVkLangController::SetActive>("Active"),
          P::Object<&TVkLangController::ExcludeControls, &TVkLangController::SetExcludeControls>(
              "ExcludeControls", "TStrings"),
          P::Enum<&TVkLangController::DesignType, &TVkLangController::SetDesignType>(
              "DesignType", &CodeConverter::DesignTypeInfo),
          P::String<&TVkLangController::LangPackageName, &TVkLangController::SetLangPackageName>(
              "LangPackageName"),
          P::Event<&TVkLangController::AfterClose>("AfterClose"),
          P::Event<&TVkLangController::AfterLoadComponent>("AfterLoadComponent",
                                                           "TLoadComponentEvent"),
          P::Event<&TVkLangController::AfterOpen>("AfterOpen"),
          P::Event<&TVkLangController::BeforeClose>("BeforeClose"),
          P::Event<&TVkLangController::BeforeLoadComponent>("BeforeLoadComponent",
                                                            "TLoadComponentEvent"),
          P::Event<&TVkLangController::BeforeOpen>("BeforeOpen"),
      });
  return &info;
}

}  // namespace LanguageController
