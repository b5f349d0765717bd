// The XML toolkit: the head's normalisation, documents read and written in
// the system's code page, elements by XPath, and texts that must not be
// read.

#include "notify/LibXml.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <string>

#include "platform/core/test/CoreTestSupport.h"

namespace LibXml {
namespace {

const std::string E = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";
const std::string C = " encoding=\"GB2312\"";
const std::string D = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

class LibXmlTest : public ::testing::Test {
 protected:
  platform::test::ScopedEnv codePage_{"VRK_CODEPAGE", "936"};
};

TEST_F(LibXmlTest, NormalisingAddsWhatTheHeadLacks) {
  const struct {
    std::string text, normalised;
  } cases[] = {
      // Declared without a document type: E after the declaration.
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><Root/>",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + E + "<Root/>"},
      // Declared without an encoding: C before "?>", and E after it.
      {"<?xml version=\"1.0\"?><Root/>", "<?xml version=\"1.0\"" + C + "?>" + E + "<Root/>"},
      // Declared with both: nothing.
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><!DOCTYPE R><Root/>",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?><!DOCTYPE R><Root/>"},
      // A document type but no encoding: C alone.
      {"<?xml version=\"1.0\"?><!DOCTYPE R><Root/>",
       "<?xml version=\"1.0\"" + C + "?><!DOCTYPE R><Root/>"},
      // Not declared, no document type: D and E in front.
      {"<Root/>", D + E + "<Root/>"},
      // Not declared, with a document type: D alone.
      {"<!DOCTYPE R><Root/>", D + "<!DOCTYPE R><Root/>"},
      // The head is read in lower case, without CR LF, trimmed.
      {"\r\n  <?XML Version=\"1.0\" ENCODING=\"gbk\"?><Root/>",
       "\r\n  <?XML Version=\"1.0\" ENCODING=\"gbk\"?>" + E + "<Root/>"},
      {"", D + E},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseXml(c.text), c.normalised) << c.text;
}

TEST_F(LibXmlTest, AListIsReadAndWrittenInTheSystemsCodePage) {
  auto doc = LoadXml("<Root><R1 ID=\"U001\" Name=\"张三\" Msg=\"YNY\"/><R2 ID=\"U002\"/></Root>");
  ASSERT_NE(doc->Root(), nullptr);
  TXmlNode* r1 = FindOrAddElement(doc->Root(), "R1", false);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(GetAttr(r1, "Name"), "张三");
  EXPECT_EQ(GetAttr(r1, "Mob"), "");
  EXPECT_EQ(FindOrAddElement(doc->Root(), "R3", false), nullptr);
  TXmlNode* r3 = FindOrAddElement(doc->Root(), "R3", true);
  ASSERT_NE(r3, nullptr);
  SetAttr(r3, "Name", "李四 & \"王\"");
  EXPECT_EQ(FindOrAddElement(doc->Root(), "R3", true), r3);  // found, not made again
  EXPECT_EQ(FindOrAddElement(doc->Root(), "*[@ID='U002']", false),
            FindOrAddElement(doc->Root(), "R2", false));
  // Not an expression, or nothing that could be an element's name.
  EXPECT_EQ(FindOrAddElement(doc->Root(), "R[", true), nullptr);
  EXPECT_EQ(FindOrAddElement(doc->Root(), "a/b", true), nullptr);

  const std::string xml = doc->Xml();
  EXPECT_EQ(xml.rfind(D + "\r\n<!DOCTYPE SC", 0), 0u) << xml;
  EXPECT_NE(xml.find("<!ENTITY stdd \"&amp;stdd;\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<R1 ID=\"U001\" Name=\"张三\" Msg=\"YNY\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<R3 Name=\"李四 &amp; &quot;王&quot;\"/>"), std::string::npos) << xml;
  // What was written reads back the same.
  auto again = LoadXml(xml);
  EXPECT_EQ(GetAttr(FindOrAddElement(again->Root(), "R3", false), "Name"), "李四 & \"王\"");
  EXPECT_EQ(again->Xml(), xml);
}

TEST_F(LibXmlTest, ANewDocumentHasNoDeclarationUntilTextIsLoaded) {
  auto doc = NewXmlDocument();
  EXPECT_EQ(doc->Root(), nullptr);
  TXmlNode* root = doc->SetRoot("Root");
  SetAttr(FindOrAddElement(root, "R1", true), "ID", "U001");
  EXPECT_EQ(doc->Xml(), "<Root><R1 ID=\"U001\"/></Root>\r\n");
}

TEST_F(LibXmlTest, TextsThatMustNotBeReadGiveNoRoot) {
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "<a>";
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<r x=\"&c;\"/>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not XML", "recipients: U001, U002"},
      {"unclosed", "<Root><R1 ID=\"U001\"></Root>"},
      {"entities made of entities", laughs},
      {"a character reference hiding a reference",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"x\"><!ENTITY b \"&#38;a;\">]><r>&b;</r>"},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><r>&f;</r>"},
      {"a parameter entity", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p \"x\">]><r/>"},
      {"too deep", nested},
      {"too large", "<r>" + std::string(kMaxXmlBytes, 'x') + "</r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadXml(c.text)->Root(), nullptr);
  }
  // The entity normalising declares is plain text, and is accepted.
  auto doc = LoadXml("<Root S=\"&stdd;\"/>");
  ASSERT_NE(doc->Root(), nullptr);
  EXPECT_EQ(GetAttr(doc->Root(), "S"), "&stdd;");
}

}  // namespace
}  // namespace LibXml
