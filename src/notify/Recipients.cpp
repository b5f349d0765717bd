// The recipient list and the portal's user list as texts: read into the rows
// of the recipients grid and written back, the portal's request made and its
// answer read. Kept apart from the dialog, which needs the window layer,
// since both lists come from outside (a job's field, the portal).

#include <libxml/tree.h>

#include "notify/LibXml.h"
#include "notify/VkNotify.h"

namespace VkNotify {

namespace {
// The declaration that opens every written list: BuildRecipients parses it together with an empty
// root, and also prefixes it to the serialized root it returns.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
}

// Each element child of the root becomes one row. Columns 0 to 3 come from ID, Name, Mob and Mail.
// Column 4 receives the whole typeLine only when the Type attribute starts with the same character
// as typeLine. Columns 5 to 7 hold "Y" where Msg has 'Y' at positions 0 to 2, and are empty
// otherwise; for example, Msg "YNY" gives "Y", "" and "Y".
std::vector<TRecipientRow> LoadRecipients(const std::string& list, const std::string& typeLine) {
  std::vector<TRecipientRow> rows;
  const auto doc = LibXml::LoadStrictXml(list);
  // When the parsed list has no root, no rows are read.
  if (LibXml::TXmlNode* root = doc->Root()) {
    for (LibXml::TXmlNode* r = root->children; r; r = r->next) {
      // Text and comment nodes between the rows are skipped; the element's name itself is never
      // checked.
      if (r->type != XML_ELEMENT_NODE) continue;
      TRecipientRow row{};
      row[0] = LibXml::GetAttr(r, "ID");
      row[1] = LibXml::GetAttr(r, "Name");
      row[2] = LibXml::GetAttr(r, "Mob");
      row[3] = LibXml::GetAttr(r, "Mail");
      const std::string type = LibXml::GetAttr(r, "Type");
      if (!type.empty() && !typeLine.empty() && typeLine[0] == type[0]) row[4] = typeLine;
      const std::string flags = LibXml::GetAttr(r, "Msg");
      for (size_t i = 0; i < 3 && i < flags.size(); ++i)
        if (flags[i] == 'Y') row[5 + i] = "Y";
      rows.push_back(row);
    }
  }
  // There is always at least one row, so an empty list still gives the grid one blank line to type
  // into.
  if (rows.empty()) rows.emplace_back();
  return rows;
}

// A row with an empty column 0 is dropped, and the kept rows are named R1, R2 and so on, counting
// kept rows only: IDs "A", "" and "B" give R1 and R2. Name and Msg are always written, while Mob,
// Mail and Type are written only when not empty. Type keeps just the first character of the type
// line, and Msg holds one Y or N per column 5 to 7, with 'Y' only for an exact "Y".
std::string BuildRecipients(const std::vector<TRecipientRow>& rows) {
  const auto doc = LibXml::LoadXml(std::string(kDeclaration) + "<Root/>");
  LibXml::TXmlNode* root = doc->Root();
  int written = 0;
  for (const TRecipientRow& row : rows) {
    if (row[0].empty()) continue;
    LibXml::TXmlNode* r = LibXml::FindOrAddElement(root, "R" + std::to_string(++written), true);
    LibXml::SetAttr(r, "ID", row[0]);
    LibXml::SetAttr(r, "Name", row[1]);
    if (!row[2].empty()) LibXml::SetAttr(r, "Mob", row[2]);
    if (!row[3].empty()) LibXml::SetAttr(r, "Mail", row[3]);
    if (!row[4].empty()) LibXml::SetAttr(r, "Type", row[4].substr(0, 1));
    std::string flags;
    for (int i = 5; i < 8; ++i) flags += row[i] == "Y" ? 'Y' : 'N';
    LibXml::SetAttr(r, "Msg", flags);
  }
  // With no kept rows the answer is "N", not an empty document.
  return written ? kDeclaration + LibXml::NodeXml(root) : "N";
}

std::string PortalRequest(const std::string& userId, const std::string& companyId,
                          const std::string& systemCodePage) {
  // Code page "936" selects zh_CN, "950" selects zh_TW, and any other value selects the third
  // locale.
  const std::string language = systemCodePage == "936"   ? "zh_CN"
                               : systemCodePage == "950" ? "zh_TW"
                                                         : "ch_US";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication "
         "user=\"" +
         userId + "\" password=\"\"/> " + "    <Connection application=\"MUBAO\" source=\"\"/> " +
         "    <Organization name=\"" + companyId + "\"/> " + "    <Locale language=\"" + language +
         "\"/> " + "  </Access> " + "  <RequestContent/> " + "</Request>";
}

TPortalUsers ReadPortalUsers(const std::string& response) {
  TPortalUsers users;
  const auto doc = LibXml::LoadXml(response);
  LibXml::TXmlNode* root = doc->Root();
  if (!root) {
    users.Failure = "the portal's answer is not XML";
    return users;
  }
  // The first Status element carrying a code attribute is searched for anywhere in the answer.
  // When there is none, or its code is anything but "0", the failure text is the Description
  // attribute of a Status element.
  LibXml::TXmlNode* status = LibXml::FindOrAddElement(root, "//Status[@code]", false);
  if (!status || LibXml::GetAttr(status, "code") != "0") {
    users.Failure = LibXml::GetAttr(LibXml::FindOrAddElement(root, "//Status[@Description]", false),
                                    "Description");
    return users;
  }
  users.Ok = true;
  // One pair is produced per Record, taken in document order: the Id and the Name are the value
  // attributes of the Field children named Id and Name.
  for (LibXml::TXmlNode* record : LibXml::SelectNodes(root, "//Record"))
    users.Users.emplace_back(
        LibXml::GetAttr(LibXml::FindOrAddElement(record, "Field[@name='Id']", false), "value"),
        LibXml::GetAttr(LibXml::FindOrAddElement(record, "Field[@name='Name']", false), "value"));
  return users;
}

}  // namespace VkNotify
