// Fuzz target for the recipient list and the portal's answer (libFuzzer):
// the input is read by SafeXml, by the XML toolkit's strict and normalising
// readers, as a recipient list and as the portal's user list. Besides the
// sanitizers' checks, what the strict reader takes keeps its limits, and
// the rows of a list are written out and read back to the same recipients.

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "notify/LibXml.h"
#include "notify/VkNotify.h"
#include "runtime/SafeXml.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

int Depth(const xmlNode* node) {
  int deepest = 0;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) deepest = std::max(deepest, Depth(child));
  return deepest + 1;
}

void CheckSafeXml(const std::string& text) {
  SafeXml::TRefusal why = SafeXml::TRefusal::None;
  const SafeXml::TDocument doc = SafeXml::Parse(text, why);
  Require((doc != nullptr) == (why == SafeXml::TRefusal::None));
  if (!doc) return;
  Require(text.size() <= SafeXml::kMaxBytes && doc->intSubset == nullptr);
  if (const xmlNode* root = xmlDocGetRootElement(doc.get()))
    Require(Depth(root) <= SafeXml::kMaxDepth);
}

void CheckRecipients(const std::string& text) {
  using VkNotify::TRecipientRow;
  const std::vector<TRecipientRow> rows = VkNotify::LoadRecipients(text, VkNotify::kPortalUserType);
  Require(!rows.empty());
  size_t coded = 0;
  for (const TRecipientRow& row : rows) {
    for (size_t flag = 5; flag < 8; ++flag) Require(row[flag].empty() || row[flag] == "Y");
    if (!row[0].empty()) ++coded;
  }
  const std::string list = VkNotify::BuildRecipients(rows);
  Require((list == "N") == (coded == 0));
  if (coded == 0) return;
  const std::vector<TRecipientRow> again =
      VkNotify::LoadRecipients(list, VkNotify::kPortalUserType);
  Require(again.size() == coded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckSafeXml(text);
  CheckRecipients(text);
  LibXml::LoadXml(text)->Xml();
  const VkNotify::TPortalUsers users = VkNotify::ReadPortalUsers(text);
  Require(users.Ok || users.Users.empty());
  return 0;
}
