// Editing operations of MXmlDocument and the text layout they produce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/filers/mxmldocument.h"

namespace {

using D = MXmlDocument;

// Every element from the top-level element at the cursor on, in document order, as
// "depth|outer markup|text|inner markup". Moves d's cursor.
std::vector<std::string> Snapshot(MXmlDocument& d) {
  std::vector<std::string> out;
  // Climbs until there is no parent left, so the walk starts at depth 0 however deep the caller's
  // cursor was.
  while (d.LeaveElement()) {
  }
  d.RestartLevel();
  int depth = 0;
  for (;;) {
    // The walk goes depth first without recursion: record an element, go into it, and when a level
    // has no more elements go back to the parent, from which the next search continues with its
    // following sibling. For <r><a/><b/></r> the depths are 0, 1, 1.
    if (d.FindElement()) {
      const auto pos = d.GetCurrentPosition();
      out.push_back(std::to_string(depth) + "|" + d.GetOuterMarkupAt(pos) + "|" +
                    d.GetTextAt(pos) + "|" + d.GetInnerMarkupAt(pos));
      d.EnterElement();
      d.RestartLevel();
      ++depth;
      continue;
    }
    // At the top level there is nothing to leave, which ends the walk. Each successful leave pairs
    // with one enter, so depth returns to its earlier value.
    if (!d.LeaveElement()) break;
    --depth;
  }
  return out;
}

// The records of an edited document describe its text exactly as a fresh parse does.
void ExpectConsistent(const MXmlDocument& edited) {
  // Snapshot moves the cursor, so it works on a copy and the document under test keeps its place
  // for the edits that follow.
  MXmlDocument copy = edited;
  MXmlDocument reparsed(edited.GetDocument().c_str());
  EXPECT_EQ(Snapshot(copy), Snapshot(reparsed)) << edited.GetDocument();
}

// Builds a document the way a tagged writer would, with a group inside the root and values before,
// in and after it. Two tests use the text, one for its layout and one for reading it back.
std::string WriterExample() {
  D d;
  EXPECT_TRUE(d.AddNode(D::NodeProcessingInstruction, "xml"));
  EXPECT_TRUE(d.SetAttributeAt(d.GetCurrentPosition(), "version", "1.0"));
  EXPECT_TRUE(d.SetAttributeAt(d.GetCurrentPosition(), "encoding", "UTF-8"));
  EXPECT_TRUE(d.AddElement("MFilerTaggedXml", nullptr));
  EXPECT_TRUE(d.EnterElement());
  // AddElement makes the new element the current one, so the attribute set right after it lands on
  // that element.
  auto value = [&](const char* tag, const char* text, const char* type) {
    EXPECT_TRUE(d.AddElement(tag, text));
    EXPECT_TRUE(d.SetAttributeAt(d.GetCurrentPosition(), "type", type));
  };
  value("Version", "2", "int");
  EXPECT_TRUE(d.AddElement("Window", nullptr));
  // Entering the new, still empty element makes the following additions its children.
  EXPECT_TRUE(d.EnterElement());
  value("Enable", "1", "bool");
  value("Gain", "1.500000000000000e+000", "float");
  value("Name", "A&B", "string");
  // Without this step Scale would become another child of Window instead of a sibling after it.
  EXPECT_TRUE(d.LeaveElement());
  value("Scale", "2.50000000e-001", "float");
  ExpectConsistent(d);
  return d.GetDocument();
}

TEST(MXmlEdit, TaggedWriterLayout) {
  // Each element stands on its own line without indentation, a value stays on the line of its
  // tags, and the & in the name is escaped.
  EXPECT_EQ(WriterExample(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<MFilerTaggedXml>\n"
            "<Version type=\"int\">2</Version>\n"
            "<Window>\n"
            "<Enable type=\"bool\">1</Enable>\n"
            "<Gain type=\"float\">1.500000000000000e+000</Gain>\n"
            "<Name type=\"string\">A&amp;B</Name>\n"
            "</Window>\n"
            "<Scale type=\"float\">2.50000000e-001</Scale>\n"
            "</MFilerTaggedXml>\n");
}

TEST(MXmlEdit, RoundTripParseWriteParse) {
  const std::string text = WriterExample();
  D d(text.c_str());
  ASSERT_TRUE(d.IsWellFormed()) << d.GetError();
  ASSERT_TRUE(d.FindElement("MFilerTaggedXml"));
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.FindElement("Version"));
  EXPECT_EQ(d.GetText(), "2");
  EXPECT_EQ(d.GetAttribute("type"), "int");
  // The search goes on from Version, so elements have to be looked up in the order in which they
  // stand.
  ASSERT_TRUE(d.FindElement("Window"));
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.FindElement("Name"));
  EXPECT_EQ(d.GetText(), "A&B");

  // Copy every value into a new document and compare the texts.
  D copy;
  // Here the attributes come as part of the node's markup, not through SetAttributeAt as in the
  // writer example.
  copy.AddNode(D::NodeProcessingInstruction, "xml version=\"1.0\" encoding=\"UTF-8\"");
  copy.AddElement("MFilerTaggedXml", nullptr);
  copy.EnterElement();
  // The cursor of d is on Name, so the parent position is Window; its whole markup, children
  // included, is copied in one step.
  copy.AddSubDocument(d.GetOuterMarkupAt(d.GetParentPosition()).c_str());
  EXPECT_EQ(copy.GetTagNameAt(copy.GetCurrentPosition()), "Window");
  ExpectConsistent(copy);
  D again(copy.GetDocument().c_str());
  EXPECT_TRUE(again.IsWellFormed()) << again.GetError();
}

TEST(MXmlEdit, ElementsUnderAnEmptyRoot) {
  D d("<r/>");
  ASSERT_TRUE(d.FindElement());
  // FlagChild adds below the current element without entering it. The empty form <r/> has to be
  // opened into a start and an end tag first, with the child on a line of its own.
  ASSERT_TRUE(d.AddElement("a", nullptr, D::FlagChild));
  EXPECT_EQ(d.GetDocument(), "<r>\n<a/>\n</r>");
  ASSERT_TRUE(d.AddElement("b", nullptr, D::FlagChild));
  EXPECT_EQ(d.GetDocument(), "<r>\n<a/>\n<b/>\n</r>");
  // The place is counted from the current child, which is the b just added, so c lands between a
  // and b and not at the front.
  ASSERT_TRUE(d.AddElement("c", nullptr, D::FlagChild | D::FlagInsertBefore));
  EXPECT_EQ(d.GetDocument(), "<r>\n<a/>\n<c/>\n<b/>\n</r>");
  ExpectConsistent(d);

  D u("<r>");  // an unended parent gets an end tag
  u.FindElement();
  ASSERT_TRUE(u.AddElement("a", "1", D::FlagChild | D::FlagNoLines));
  EXPECT_EQ(u.GetDocument(), "<r><a>1</a></r>");
  ExpectConsistent(u);

  D n("<r></r>");
  n.FindElement();
  ASSERT_TRUE(n.AddElement("a", nullptr, D::FlagChild));
  EXPECT_EQ(n.GetDocument(), "<r>\n<a/>\n</r>");
}

TEST(MXmlEdit, CrLfLineBreaks) {
  D d;
  ASSERT_TRUE(d.AddElement("r", nullptr, D::FlagCrLf));
  EXPECT_EQ(d.GetDocument(), "<r/>\r\n");
  ASSERT_TRUE(d.AddElement("a", "1", D::FlagChild | D::FlagCrLf));  // the empty form opens
  EXPECT_EQ(d.GetDocument(), "<r>\r\n<a>1</a>\r\n</r>\r\n");
  ASSERT_TRUE(d.AddElement("b", nullptr, D::FlagChild | D::FlagCrLf));
  EXPECT_EQ(d.GetDocument(), "<r>\r\n<a>1</a>\r\n<b/>\r\n</r>\r\n");
  // The child position is at b, the last one added, which has no text; a record still pointing at
  // a would give 1.
  EXPECT_EQ(d.GetTextAt(d.GetChildPosition()), "");
  ExpectConsistent(d);

  D n("<r></r>");  // start and end tags with nothing between them
  n.FindElement();
  ASSERT_TRUE(n.AddElement("a", "x", D::FlagChild | D::FlagCrLf));
  EXPECT_EQ(n.GetDocument(), "<r>\r\n<a>x</a>\r\n</r>");
  ASSERT_TRUE(n.RemoveChildElement());  // its line end goes with it
  EXPECT_EQ(n.GetDocument(), "<r>\r\n</r>");
  // The line break left inside r by the removal is used again; a second one would leave a blank
  // line before c.
  ASSERT_TRUE(n.AddElement("c", "y", D::FlagChild | D::FlagCrLf));
  EXPECT_EQ(n.GetDocument(), "<r>\r\n<c>y</c>\r\n</r>");
  EXPECT_EQ(n.GetTextAt(n.GetChildPosition()), "y");
  ExpectConsistent(n);
}

TEST(MXmlEdit, RestartChildrenAndDocument) {
  D d("<r><a/><b><c/></b></r>");
  ASSERT_TRUE(d.FindChildElement("b"));
  // Makes the found child b the current element, so the next child search looks below b.
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.FindChildElement("c"));
  // A child search goes on after the last hit, and b has just one c.
  EXPECT_FALSE(d.FindChildElement("c"));
  d.RestartChildren();  // the search among b's children starts again
  EXPECT_EQ(d.GetChildPosition(), 0u);
  EXPECT_TRUE(d.FindChildElement("c"));
  d.RestartDocument();  // the next child search runs over the root's children again
  EXPECT_EQ(d.GetParentPosition(), 0u);
  EXPECT_EQ(d.GetCurrentPosition(), 0u);
  // The children of the root are a and b. The c lies one level deeper, and a child search does not
  // go down into it.
  EXPECT_FALSE(d.FindChildElement("c"));
  d.RestartDocument();
  // With no current element the search takes the root as the parent and makes it current, as the
  // next check shows.
  EXPECT_TRUE(d.FindChildElement("a"));
  EXPECT_EQ(d.GetTagNameAt(d.GetCurrentPosition()), "r");
}

TEST(MXmlEdit, ElementForms) {
  // Each value goes into an empty r, so the expected text shows the form of v alone. A null and an
  // empty value both give the empty form, while the unended flag leaves the start tag without an
  // end tag. With references kept, &x is still escaped because it has no semicolon.
  struct Case {
    const char* value;
    int flags;
    const char* expected;
  } cases[] = {
      {"a<b&c>d", 0, "<r><v>a&lt;b&amp;c&gt;d</v></r>"},
      {"a<b&c>d", D::FlagCData, "<r><v><![CDATA[a<b&c>d]]></v></r>"},
      {"'q\"", D::FlagEscapeQuotes, "<r><v>&apos;q&quot;</v></r>"},
      {"&amp;&#65;&x", D::FlagKeepReferences, "<r><v>&amp;&#65;&amp;x</v></r>"},
      {nullptr, 0, "<r><v/></r>"},
      {"", D::FlagSpaceBeforeSlash, "<r><v /></r>"},
      {nullptr, D::FlagUnended, "<r><v></r>"},
  };
  for (const Case& c : cases) {
    D d("<r></r>");
    d.FindElement();
    ASSERT_TRUE(d.AddElement("v", c.value, c.flags | D::FlagChild | D::FlagNoLines));
    EXPECT_EQ(d.GetDocument(), c.expected);
    // Kept references are decoded on reading: that value comes back as &A&x, which is not what was
    // passed in, so the case is left out. Null and empty values have no text to compare.
    if (c.value && *c.value && !(c.flags & D::FlagKeepReferences)) {
      EXPECT_EQ(d.GetTextAt(d.GetChildPosition()), c.value);
    }
  }
  D d("<r/>");
  d.FindElement();
  // An element without an end tag cannot hold text, so the two are refused together.
  EXPECT_FALSE(d.AddElement("v", "x", D::FlagUnended | D::FlagChild));
  EXPECT_TRUE(d.AddElement("n", 42, D::FlagChild | D::FlagNoLines));
  EXPECT_EQ(d.GetDocument(), "<r><n>42</n></r>");
  D top;
  EXPECT_FALSE(top.AddElement("v", nullptr, D::FlagChild));  // no current element
  EXPECT_EQ(top.GetDocument(), "");
}

TEST(MXmlEdit, EscapingAndCData) {
  // The sequence ]]> would end the section early, so it is divided: ]] closes the first section
  // and > opens the second.
  EXPECT_EQ(D::WrapCData("a]]>b"), "<![CDATA[a]]]]><![CDATA[>b]]>");
  EXPECT_EQ(D::EscapeText("<&>'\""), "&lt;&amp;&gt;'\"");
  EXPECT_EQ(D::EscapeText("<&>'\"", D::FlagEscapeQuotes), "&lt;&amp;&gt;&apos;&quot;");
  // A reference needs a name or a number: &; has neither, and &1; starts with a digit but lacks
  // the #, so both are escaped.
  EXPECT_EQ(D::EscapeText("&a-b.c;&#1;&;&1;", D::FlagKeepReferences),
            "&a-b.c;&#1;&amp;;&amp;1;");
  D d(D::WrapCData("x]]>y]]>").insert(0, "<r>").append("</r>").c_str());
  ASSERT_TRUE(d.FindElement());
  // The text was spread over several sections by the wrapping and must read back as one string.
  EXPECT_EQ(d.GetText(), "x]]>y]]>");
}

TEST(MXmlEdit, Attributes) {
  D d("<r/>");
  d.FindElement();
  // This position is used for all the edits below, so it has to stay valid while the tag behind it
  // grows.
  const auto r = d.GetCurrentPosition();
  ASSERT_TRUE(d.SetAttributeAt(r, "a", "1"));
  ASSERT_TRUE(d.SetAttributeAt(r, "b", "say \"hi\" & <go>"));
  // Setting an attribute that exists replaces its value where it stands, so a stays in front of b.
  // The number is written as text.
  ASSERT_TRUE(d.SetAttributeAt(r, "a", 2));
  EXPECT_EQ(d.GetDocument(), "<r a=\"2\" b=\"say &quot;hi&quot; &amp; &lt;go&gt;\"/>");
  EXPECT_EQ(d.GetAttribute("b"), "say \"hi\" & <go>");
  // Position 0 means no element, and 999 is no element of this document; both are refused.
  EXPECT_FALSE(d.SetAttributeAt(0, "x", "1"));
  EXPECT_FALSE(d.SetAttributeAt(999, "x", "1"));

  // Malformed attributes, one without quotes and one without a value, are brought into the quoted
  // form when they are set. The untouched y keeps its single quotes.
  D u("<a x=1 flag y='q'><b/></a>");
  u.FindElement();
  ASSERT_TRUE(u.SetAttributeAt(u.GetCurrentPosition(), "x", "v"));
  ASSERT_TRUE(u.SetAttributeAt(u.GetCurrentPosition(), "flag", "on"));
  EXPECT_EQ(u.GetDocument(), "<a x=\"v\" flag=\"on\" y='q'><b/></a>");
  EXPECT_EQ(u.GetAttribute("flag"), "on");
  ExpectConsistent(u);
}

TEST(MXmlEdit, RefusedEditsChangeNothing) {
  D d("<r><a/></r>");
  const std::string before = d.GetDocument();
  d.FindElement();
  // AddNode takes the section's text as it is and refuses the end mark, where WrapCData would
  // divide it.
  EXPECT_FALSE(d.AddNode(D::NodeCData, "x]]>y"));
  // An end tag on its own is a kind the parser can report but not one that may be added.
  EXPECT_FALSE(d.AddNode(D::NodeLoneEndTag, "x"));
  EXPECT_FALSE(d.SetTextAt(d.GetCurrentPosition(), "t"));  // r has a child element
  EXPECT_FALSE(d.SetTextAt(0, "t"));
  EXPECT_EQ(d.GetDocument(), before);
}

TEST(MXmlEdit, Nodes) {
  D d("<r><a/></r>");
  d.FindElement();
  d.EnterElement();
  d.FindElement("a");
  // The cursor is on a, so the comment goes in right after it and becomes the current node, which
  // the next addition follows in turn.
  ASSERT_TRUE(d.AddNode(D::NodeComment, "c"));
  EXPECT_EQ(d.GetDocument(), "<r><a/><!--c-->\n</r>");
  EXPECT_EQ(d.GetNodeKind(), D::NodeComment);
  ASSERT_TRUE(d.AddNode(D::NodeText, "x<y"));  // text goes in without line breaks
  EXPECT_EQ(d.GetDocument(), "<r><a/><!--c-->x&lt;y\n</r>");
  EXPECT_EQ(d.GetText(), "x<y");
  ASSERT_TRUE(d.SetTextAt(d.GetCurrentPosition(), "z&"));
  EXPECT_EQ(d.GetDocument(), "<r><a/><!--c-->z&amp;\n</r>");
  // The string is the inside of a tag, name and attributes together, and becomes an empty element.
  ASSERT_TRUE(d.AddNode(D::NodeElement, "e k='1'"));
  EXPECT_EQ(d.GetDocument(), "<r><a/><!--c-->z&amp;<e k='1'/>\n</r>");
  EXPECT_EQ(d.GetAttribute("k"), "1");
  // Goes in before e, the current node, and becomes current itself. That is why the first removal
  // below takes the section and not e.
  ASSERT_TRUE(d.AddNode(D::NodeCData, "d", D::FlagInsertBefore));
  EXPECT_EQ(d.GetDocument(), "<r><a/><!--c-->z&amp;<![CDATA[d]]><e k='1'/>\n</r>");
  ExpectConsistent(d);

  // Remove nodes one by one: the cursor goes to the node before.
  ASSERT_TRUE(d.RemoveNode());
  EXPECT_EQ(d.GetDocument(), "<r><a/><!--c-->z&amp;<e k='1'/>\n</r>");
  EXPECT_EQ(d.GetNodeKind(), D::NodeText);
  ASSERT_TRUE(d.RemoveNode());
  // The text between the comment and e is gone, so the cursor has stepped back once more.
  EXPECT_EQ(d.GetNodeKind(), D::NodeComment);
  ASSERT_TRUE(d.RemoveNode());
  EXPECT_EQ(d.GetNodeKind(), D::NodeElement);
  EXPECT_EQ(d.GetNodeName(), "a");
  EXPECT_EQ(d.GetDocument(), "<r><a/><e k='1'/>\n</r>");
  ExpectConsistent(d);
  ASSERT_TRUE(d.RemoveNode());
  EXPECT_EQ(d.GetDocument(), "<r><e k='1'/>\n</r>");
  // a was the first node in r, so there is none before it: the kind is 0, although e still
  // follows.
  EXPECT_EQ(d.GetNodeKind(), 0);
  ExpectConsistent(d);
}

TEST(MXmlEdit, SetText) {
  D d("<r><x/><y>old</y><z><c/></z></r>");
  d.FindElement();
  d.EnterElement();
  d.FindElement("x");
  // x has the empty form, so setting a text has to open it into two tags.
  ASSERT_TRUE(d.SetTextAt(d.GetCurrentPosition(), "v"));
  d.FindElement("y");
  ASSERT_TRUE(d.SetTextAt(d.GetCurrentPosition(), "a<b", D::FlagCData));
  d.FindElement("z");
  // Replacing the text of z would drop its child c, so the call is refused and the markup stays.
  EXPECT_FALSE(d.SetTextAt(d.GetCurrentPosition(), "t"));
  EXPECT_EQ(d.GetDocument(), "<r><x>v</x><y><![CDATA[a<b]]></y><z><c/></z></r>");
  ExpectConsistent(d);
  d.FindElement("y");  // no y after z
  // A search that finds nothing leaves the cursor where it was.
  EXPECT_EQ(d.GetTagNameAt(d.GetCurrentPosition()), "z");
}

// Texts read before an edit do not stand in for the texts after it.
TEST(MXmlEdit, TextAfterEdits) {
  D d("<r><y>old</y><z>kept</z></r>");
  d.FindElement();
  d.EnterElement();
  d.FindElement("y");
  const auto y = d.GetCurrentPosition();
  EXPECT_EQ(d.GetTextAt(y), "old");
  ASSERT_TRUE(d.SetTextAt(y, "a<b", D::FlagCData));
  EXPECT_EQ(d.GetTextAt(y), "a<b");
  // Goes from a section back to escaped text, so the old section marks must go along with the old
  // text.
  ASSERT_TRUE(d.SetTextAt(y, "x & y"));
  EXPECT_EQ(d.GetTextAt(y), "x & y");
  d.FindElement("z");
  EXPECT_EQ(d.GetTextAt(d.GetCurrentPosition()), "kept");
  // Unlike SetTextAt this takes markup. The reference is decoded and the comment skipped, and the
  // text on both sides of it joins to "a & b".
  ASSERT_TRUE(d.SetElementContent("a &amp; <!-- c -->b"));
  EXPECT_EQ(d.GetTextAt(d.GetCurrentPosition()), "a & b");
  ExpectConsistent(d);
}

TEST(MXmlEdit, SetElementContent) {
  D d("<r><a/><b/></r>");
  d.FindElement();
  d.EnterElement();
  d.FindElement("a");
  // Saves a position inside the content that is about to be replaced; leaving a level then makes r
  // the current element again.
  d.SavePosition("a");
  d.LeaveElement();
  ASSERT_TRUE(d.SetElementContent("<n>1</n><m/>"));
  EXPECT_EQ(d.GetDocument(), "<r><n>1</n><m/></r>");
  EXPECT_EQ(d.GetError(), "");
  EXPECT_FALSE(d.RestorePosition("a"));  // the saved child was released
  ASSERT_TRUE(d.FindChildElement("m"));
  ExpectConsistent(d);

  ASSERT_TRUE(d.FindChildElement() || true);
  D e("<r/>");
  e.FindElement();
  EXPECT_FALSE(e.SetElementContent("<a><b></a>"));
  // The offsets count from the start of the given content: the tag of b is at 3 there, but at 6 in
  // the whole document.
  EXPECT_EQ(e.GetError(), "End tag 'a' at offset 7 does not match start tag 'b' at offset 3");
  // False reports that the content is not well formed; it does not mean that nothing was changed.
  // The content is in the document all the same.
  EXPECT_EQ(e.GetDocument(), "<r><a><b></a></r>");
  ExpectConsistent(e);
}

TEST(MXmlEdit, AddSubDocument) {
  D d("<r/>");
  d.FindElement();
  // The XML declaration and the line end after the sub-document are dropped, since a declaration
  // may stand only at the start of a document.
  ASSERT_TRUE(d.AddSubDocument("<?xml version=\"1.0\"?>\n<s><t>1</t></s>\n", D::FlagChild));
  EXPECT_EQ(d.GetDocument(), "<r>\n<s><t>1</t></s>\n</r>");
  EXPECT_EQ(d.GetTagNameAt(d.GetChildPosition()), "s");
  // Returns false, yet both elements are inserted, as the next check shows. A caller that wants
  // the old text back after a failure has to keep it.
  EXPECT_FALSE(d.AddSubDocument("<u/><v/>", D::FlagChild));  // two top-level elements
  EXPECT_EQ(d.GetDocument(), "<r>\n<s><t>1</t></s>\n<u/><v/>\n</r>");
  EXPECT_FALSE(d.AddSubDocument("<w>", D::FlagChild));  // inserted verbatim, not clean
  EXPECT_EQ(d.GetError(), "Element 'w' at offset 0 not ended");
  ExpectConsistent(d);
}

TEST(MXmlEdit, RemoveElements) {
  D d("<r>\n<a/>\n</r>");
  d.FindElement();
  d.EnterElement();
  d.FindElement("a");
  ASSERT_TRUE(d.RemoveElement());
  // The line end after a went with it, so one line break is left and not two.
  EXPECT_EQ(d.GetDocument(), "<r>\n</r>");
  // There is no element before a, so the cursor is on none and a second removal has nothing to
  // work on.
  EXPECT_EQ(d.GetCurrentPosition(), 0u);
  EXPECT_FALSE(d.RemoveElement());

  D c("<r><a><x/></a><b/><c/></r>");
  c.FindChildElement("b");
  ASSERT_TRUE(c.RemoveChildElement());
  // After b is removed the child position falls back to the element before it, so the next call
  // removes a together with its child x.
  EXPECT_EQ(c.GetTagNameAt(c.GetChildPosition()), "a");
  ASSERT_TRUE(c.RemoveChildElement());
  EXPECT_EQ(c.GetChildPosition(), 0u);
  EXPECT_EQ(c.GetDocument(), "<r><c/></r>");
  ExpectConsistent(c);
  // With no child selected the search starts at the front again and finds c.
  c.FindChildElement("c");
  // c becomes the current element, so n is added after it as a sibling and not inside it.
  c.EnterElement();
  EXPECT_TRUE(c.AddElement("n", "1"));
  ExpectConsistent(c);
}

TEST(MXmlEdit, CopyIsIndependent) {
  D a("<r><x/></r>");
  a.FindElement();
  // The saved position is part of what an assignment copies: it is restored in b below, after b's
  // text has changed.
  a.SavePosition("r");
  D b;
  b = a;
  ASSERT_TRUE(b.AddElement("y", "1", D::FlagChild));
  EXPECT_EQ(a.GetDocument(), "<r><x/></r>");
  EXPECT_TRUE(b.RestorePosition("r"));
  EXPECT_EQ(b.GetTagNameAt(b.GetCurrentPosition()), "r");
  ExpectConsistent(b);
}

// Many edits in a row keep the records exact and grow in linear time.
TEST(MXmlEdit, ManyEdits) {
  D d("<r/>");
  d.FindElement();
  d.EnterElement();
  // Each round adds a group, fills it and leaves it, so the next group becomes a sibling and not a
  // child. That makes 40000 elements below the root, enough for a cost that grows with the
  // document at each edit to be felt.
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(d.AddElement("g", nullptr));
    ASSERT_TRUE(d.EnterElement());
    ASSERT_TRUE(d.AddElement("v", i));
    ASSERT_TRUE(d.SetAttributeAt(d.GetCurrentPosition(), "type", "int"));
    ASSERT_TRUE(d.LeaveElement());
  }
  D reparsed(d.GetDocument().c_str());
  EXPECT_TRUE(reparsed.IsWellFormed());
  ExpectConsistent(d);
  // Edits in the middle shift everything after them.
  D m(d.GetDocument().c_str());
  m.FindElement();
  m.EnterElement();
  // Fifty searches lead to the fiftieth group, with 19950 more behind it whose records must move
  // along with the edits.
  for (int i = 0; i < 50; ++i) m.FindElement("g");
  // The long value moves everything behind it by more than 1000 bytes, and removing the same group
  // then moves it back the other way. One wrong offset in between would show in the comparison
  // with a fresh parse.
  ASSERT_TRUE(m.SetAttributeAt(m.GetCurrentPosition(), "long", std::string(1000, 'x').c_str()));
  ASSERT_TRUE(m.RemoveElement());
  ExpectConsistent(m);
}

}  // namespace
