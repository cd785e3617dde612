// The tagged XML reader's answer to whether a document's root holds nothing: the sub-document
// that a profile keeps for a settings element without content, in each form such an element is
// written, against documents that hold something.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/mstring.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

using testtext::T;

const MString kSettingsRoot = T("MFilerTaggedXml");

// The sub-document read from element "Settings" of a stored document.
MString StoredSubDocument(const std::string& element) {
  MInFilerTaggedXml profile(T("<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml>"
                              "<Version type=\"int\">1</Version>" + element + "</MFilerTaggedXml>"),
                            kSettingsRoot);
  MString text;
  EXPECT_TRUE(profile.ReadSubDocument(T("Settings"), &text)) << element;
  return text;
}

TEST(TaggedXmlEmptyRoot, AnElementWithoutContentReadsAsAnEmptyDocument) {
  for (const char* element :
       {"<Settings/>", "<Settings></Settings>", "<Settings>\n</Settings>",
        "<Settings> \t\r\n </Settings>"}) {
    MInFilerTaggedXml reader(StoredSubDocument(element), kSettingsRoot);
    EXPECT_TRUE(reader.IsValid()) << element;
    EXPECT_TRUE(reader.IsEmpty()) << element;
  }
}

TEST(TaggedXmlEmptyRoot, OnlyADocumentOfTheRootThatHoldsNothingIsEmpty) {
  const struct {
    const char* text;
    bool empty;
  } cases[] = {
      {"<MFilerTaggedXml/>", true},
      {"<MFilerTaggedXml></MFilerTaggedXml>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n</MFilerTaggedXml>\n", true},
      {"<MFilerTaggedXml><Group/></MFilerTaggedXml>", false},
      {"<MFilerTaggedXml><Version type=\"int\">1</Version></MFilerTaggedXml>", false},
      {"<MFilerTaggedXml>text</MFilerTaggedXml>", false},
      {"<MFilerTaggedXml><!-- a note --></MFilerTaggedXml>", false},
      {"<Other/>", false},
      {"<MFilerTaggedXml>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MInFilerTaggedXml(T(c.text), kSettingsRoot).IsEmpty(), c.empty) << c.text;
  }
}

TEST(TaggedXmlEmptyRoot, TheAnswerIsTheRootsWhereverTheReaderStands) {
  MInFilerTaggedXml reader(T("<MFilerTaggedXml><Group></Group></MFilerTaggedXml>"), kSettingsRoot);
  MFilerTagged filer(&reader, nullptr);
  ASSERT_TRUE(filer.BeginGroup(T("Group")));
  EXPECT_FALSE(reader.IsEmpty()) << "the group is empty, the root is not";
}

}  // namespace
