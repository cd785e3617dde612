// Parsing, navigation and queries of MXmlDocument, including hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/filers/mxmldocument.h"

namespace {

// Tag names of the elements at the cursor's level, in order, from the first.
std::vector<std::string> Siblings(MXmlDocument& d) {
  // An unnamed FindElement moves to the next element of the level. The list begins at the first
  // element only if the level has no current element yet, as right after a parse or EnterElement.
  std::vector<std::string> names;
  while (d.FindElement()) names.push_back(d.GetTagNameAt(d.GetCurrentPosition()));
  return names;
}

// Number of elements in the whole document, walked with the cursor.
std::size_t CountElements(MXmlDocument& d) {
  std::size_t count = 0;
  // Visits parents before children. When a level has no further element, LeaveElement makes the
  // parent current again, and the next FindElement goes on with the parent's sibling. The result
  // of EnterElement can be ignored: if an element without children is entered, the next search
  // fails and the walk leaves it again; if it is not entered, the search simply moves on.
  // LeaveElement fails at the top level, which ends the walk.
  for (;;) {
    if (d.FindElement()) {
      ++count;
      d.EnterElement();
      continue;
    }
    if (!d.LeaveElement()) return count;
  }
}

// The end tag does not fit the innermost open element b but does fit a, so a is closed there. b
// stays a child of a without an end: its inner markup is empty and its outer markup is the start
// tag alone.
TEST(MXmlParse, MismatchedEndTagLeavesInnerElementUnended) {
  MXmlDocument d("<a><b></a>");
  EXPECT_FALSE(d.IsWellFormed());
  EXPECT_EQ(d.GetError(), "End tag 'a' at offset 7 does not match start tag 'b' at offset 3");
  ASSERT_TRUE(d.FindElement("a"));
  EXPECT_FALSE(d.FindElement());  // a is still the only top-level element
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.FindElement("b"));
  EXPECT_EQ(d.GetInnerMarkup(), "");
  EXPECT_EQ(d.GetOuterMarkupAt(d.GetCurrentPosition()), "<b>");
}

TEST(MXmlParse, StrayEndTagIsIgnored) {
  MXmlDocument d("<a></b></a>");
  EXPECT_FALSE(d.IsWellFormed());
  // The offset is that of the "<" here, while the message for a mismatched end tag gives the
  // position of the slash, one further on.
  EXPECT_EQ(d.GetError(), "No start tag for end tag 'b' at offset 3");
  ASSERT_TRUE(d.FindElement("a"));
  // An end tag that fits no open element closes nothing and stays in the markup of the element
  // around it.
  EXPECT_EQ(d.GetInnerMarkup(), "</b>");
}

// An unended element keeps no children. What was parsed inside it moves up to its own level, after
// it, so a, b and c become siblings in document order.
TEST(MXmlParse, UnendedFlattensChildrenInOrder) {
  MXmlDocument d("<r><a><b><c/></r>");
  EXPECT_EQ(d.GetError(), "End tag 'r' at offset 14 does not match start tag 'b' at offset 6");
  ASSERT_TRUE(d.FindElement("r"));
  ASSERT_TRUE(d.EnterElement());
  EXPECT_EQ(Siblings(d), (std::vector<std::string>{"a", "b", "c"}));
  d.SetDocument("<a><b><c><d/></c>");  // a and b unended: a, b and c are top-level
  // Because a and b end up beside c at the top level, the sibling message is reported instead of
  // one about an element that is not ended. d stays inside c, which has its end tag, and so is
  // missing from the list below.
  EXPECT_EQ(d.GetError(), "Root element has sibling");
  EXPECT_EQ(Siblings(d), (std::vector<std::string>{"a", "b", "c"}));
  d.FindElement("c");
  EXPECT_EQ(d.GetElementPath(d.GetCurrentPosition()), "/c");
}

struct ErrorCase {
  const char* text;
  const char* error;
};

TEST(MXmlParse, ErrorTexts) {
  // Offsets count from the start of the whole text, also inside a DOCTYPE: the 13 characters
  // before the inner "<![" give offset 13. Problems of the root level win over others. An
  // unterminated comment without a root reports "No root element", and the last row reports the
  // second root rather than the bad tag name before it.
  const ErrorCase cases[] = {
      {"", "Empty document"},
      {"<a>", "Element 'a' at offset 0 not ended"},
      {"<!-- x", "No root element"},
      {"just text", "No root element"},
      {"<a/><b/>", "Root element has sibling"},
      {"<r><1/></r>", "Incorrect tag name character at offset 3"},
      {"<r><!x></r>", "Incorrect ! tag at offset 3"},
      {"<r><!-x></r>", "Incorrect comment tag at offset 3"},
      {"<r><![x></r>", "Incorrect tag at offset 3"},
      {"<r><!-- x", "Comment at offset 3 unterminated"},
      {"<r><![CDATA[x", "CDATA Section at offset 3 unterminated"},
      {"<r><?pi x", "Processing instruction at offset 3 unterminated"},
      {"<r><!DOCTYPE x", "Doctype at offset 3 unterminated"},
      {"<r><!ELEMENT x '>'", "Doctype at offset 3 unterminated"},
      {"<r><b x='1", "Element tag at offset 3 unterminated"},
      {"<r></r", "Element end tag at offset 3 unterminated"},
      {"<r><", "tag at offset 3 unterminated"},
      {"<r><!", "tag at offset 3 unterminated"},
      {"<!DOCTYPE r [<![INCLUDE[x]]>]><r/>", "Incorrect ! tag at offset 13"},
      {"<r><1>x</r><s/>", "Root element has sibling"},
  };
  for (const ErrorCase& c : cases) {
    MXmlDocument d(c.text);
    EXPECT_EQ(d.GetError(), c.error) << c.text;
    EXPECT_FALSE(d.IsWellFormed()) << c.text;
  }
}

TEST(MXmlParse, WellFormedTexts) {
  // The parser accepts more than the XML standard does: text before the root and an attribute
  // without a value both pass. A ">" inside quotes, a comment or a CDATA section does not end the
  // surrounding tag or declaration.
  const char* texts[] = {
      "text<a/>",
      "<a flag />",
      "<?xml version=\"1.0\"?>\n<!-- c -->\n<r a='1' b=\"x>y\">t<![CDATA[<>]]><s/></r>\n",
      "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA '>'><!-- ]> --><?p?>]><r/>",
      "<r><a/><!----><b></b></r>",
  };
  for (const char* text : texts) {
    MXmlDocument d(text);
    EXPECT_TRUE(d.IsWellFormed()) << text << ": " << d.GetError();
    EXPECT_EQ(d.GetError(), "") << text;
  }
}

TEST(MXmlParse, SetDocumentStartsAFreshErrorText) {
  MXmlDocument d("<r/>");
  EXPECT_FALSE(d.SetDocument("<r>"));  // SetDocument clears the error text first
  EXPECT_EQ(d.GetError(), "Element 'r' at offset 0 not ended");
}

// A slash closes the tag only where it is not part of a name or an unquoted value. In "b=x/" the
// value takes it and becomes "x/", and in "flag/" the name takes it, so both elements stay open. A
// space before the slash or a closing quote keeps it separate.
TEST(MXmlParse, EmptyElementRule) {
  MXmlDocument d("<a b=x/>");
  EXPECT_EQ(d.GetError(), "Element 'a' at offset 0 not ended");
  ASSERT_TRUE(d.FindElement());
  EXPECT_EQ(d.GetAttribute("b"), "x/");

  d.SetDocument("<a flag />");
  EXPECT_TRUE(d.IsWellFormed());
  ASSERT_TRUE(d.FindElement());
  EXPECT_EQ(d.GetAttribute("flag"), "flag");
  EXPECT_EQ(d.GetAttribute("other"), "");

  d.SetDocument("<a flag/>");
  EXPECT_EQ(d.GetError(), "Element 'a' at offset 0 not ended");

  d.SetDocument("<a x=\"1\"/>");
  EXPECT_TRUE(d.IsWellFormed());
}

TEST(MXmlParse, TextOfElements) {
  // Comments are skipped and the text parts around them joined. Any child element makes the result
  // empty, even if text comes first. CDATA content is copied undecoded, and the blanks around it
  // are dropped in the second row. References are decoded once, so "&amp;amp;" gives "&amp;". A
  // reference that is unknown, lacks its semicolon, or names zero, a surrogate or a code above
  // 0x10FFFF is copied as written.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<a>x &amp; y<!--c--> z</a>", "x & y z"},
      {"<a> <![CDATA[v]]> </a>", "v"},
      {"<a><b/>t</a>", ""},
      {"<a>&#65;&#x41;&#X41;&bogus;</a>", "AA&#X41;&bogus;"},
      {"<a>&lt;&gt;&apos;&quot;&amp;amp;</a>", "<>'\"&amp;"},
      {"<a>&#0;&#xD800;&#99999999;&#x110000;&#;&#65&amp</a>",
       "&#0;&#xD800;&#99999999;&#x110000;&#;&#65&amp"},
      {"<a>&#233;&#x20AC;</a>", "\xC3\xA9\xE2\x82\xAC"},
      {"<a/>", ""},
      {"<a>a &lt; b<b/></a>", ""},
      {"<a>&lt;<![CDATA[&amp;]]>&gt;</a>", "<&amp;>"},
      {"<a>0123456789012345678901234567890123456789 &amp; &lt;</a>",
       "0123456789012345678901234567890123456789 & <"},
      {"<a>x &amp; 0123456789012345678901234567890123456789</a>",
       "x & 0123456789012345678901234567890123456789"},
  };
  for (const Case& c : cases) {
    MXmlDocument d(c.text);
    ASSERT_TRUE(d.FindElement()) << c.text;
    EXPECT_EQ(d.GetText(), c.expected) << c.text;
  }
}

TEST(MXmlParse, EntitiesAreNeverExpanded) {
  std::string lol = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  // Each entity refers ten times to the one before it, and the first is 10 characters long.
  // Expanding a9 would therefore produce 10 to the power of 10 characters.
  for (int i = 1; i < 10; ++i) {
    lol += "<!ENTITY a" + std::to_string(i) + " \"";
    // The first entity is plain "a" without a number, so level 1 needs its own case; "&a0;" would
    // name nothing.
    for (int j = 0; j < 10; ++j) lol += "&a" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    lol += "\">";
  }
  lol += "<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&a9;&x;</r>";
  MXmlDocument d(lol.c_str());
  EXPECT_TRUE(d.IsWellFormed()) << d.GetError();
  ASSERT_TRUE(d.FindElement("r"));
  // References to declared entities come back as written, the internal one as well as the one that
  // names a file.
  EXPECT_EQ(d.GetText(), "&a9;&x;");
  EXPECT_EQ(d.GetDocument().size(), lol.size());
}

TEST(MXmlParse, Attributes) {
  MXmlDocument d("<a x=\"1\" y = 2 z w='&lt;&#65;' q=\"a>b\"/>");
  ASSERT_TRUE(d.IsWellFormed()) << d.GetError();
  ASSERT_TRUE(d.FindElement());
  EXPECT_EQ(d.GetAttribute("x"), "1");
  EXPECT_EQ(d.GetAttribute("y"), "2");
  // An attribute without a value reads as its own name, which tells it apart from a missing one,
  // which reads as "".
  EXPECT_EQ(d.GetAttribute("z"), "z");
  EXPECT_EQ(d.GetAttribute("w"), "<A");
  EXPECT_EQ(d.GetAttribute("q"), "a>b");
  EXPECT_EQ(d.GetAttribute("missing"), "");
  // The sixth entry is one past the last attribute: an index out of range at either end gives an
  // empty name.
  const char* names[] = {"x", "y", "z", "w", "q", ""};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.GetAttributeName(i), names[i]) << i;
  EXPECT_EQ(d.GetAttributeName(-1), "");
}

TEST(MXmlParse, NameRule) {
  // Brackets are accepted as part of a tag name, so "Item[2]" is here the literal name of the
  // third child and not an index.
  MXmlDocument d("<r><Item/><Items/><Item[2] a='1'/></r>");
  ASSERT_TRUE(d.FindElement("r"));
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.FindElement("Item"));
  EXPECT_FALSE(d.FindElement("Item"));  // neither Items nor Item[2] is named Item ...
  ASSERT_TRUE(d.FindElement("Item[2]"));
  EXPECT_EQ(d.GetTagNameAt(d.GetCurrentPosition()), "Item[2]");
  d.SetDocument("<r><a/></r>");
  d.FindElement();
  d.EnterElement();
  EXPECT_TRUE(d.FindElement("a[1]"));  // ... but a requested name may continue with "["
  // A search starts after the current element and does not wrap round, so the only a, already
  // current, is not found again.
  EXPECT_FALSE(d.FindElement("a"));
}

// The cursor has a parent, a current and a child position. FindChildElement moves only the child
// position, EnterElement turns it into the current one, and LeaveElement shifts the positions back
// the other way.
TEST(MXmlParse, Navigation) {
  MXmlDocument d("<r><a><x/></a><b/><a/></r>");
  EXPECT_FALSE(d.EnterElement());  // no current element yet
  EXPECT_FALSE(d.LeaveElement());
  ASSERT_TRUE(d.FindChildElement("b"));  // finds r first
  EXPECT_EQ(d.GetTagNameAt(d.GetChildPosition()), "b");
  EXPECT_TRUE(d.FindChildElement("a"));
  // The child search also goes forward only. It stands on the second a by now, because the search
  // for "a" began after b.
  EXPECT_FALSE(d.FindChildElement("b"));
  ASSERT_TRUE(d.EnterElement());  // current becomes the child position: the second a
  EXPECT_EQ(d.GetElementPath(d.GetCurrentPosition()), "/r/a[2]");
  // The x lies inside the first a, not at the level of the second one, and a named search does not
  // descend.
  EXPECT_FALSE(d.FindElement("x"));  // cursor unchanged on failure
  EXPECT_EQ(d.GetElementPath(d.GetCurrentPosition()), "/r/a[2]");
  ASSERT_TRUE(d.LeaveElement());
  EXPECT_EQ(d.GetTagNameAt(d.GetCurrentPosition()), "r");
  EXPECT_EQ(d.GetTagNameAt(d.GetChildPosition()), "a");
  // Position 0 stands for no element. It and a position outside the document give empty results.
  EXPECT_EQ(d.GetElementPath(0), "");
  EXPECT_EQ(d.GetTagNameAt(0), "");
  EXPECT_EQ(d.GetTagNameAt(12345), "");
}

TEST(MXmlParse, ElementPath) {
  MXmlDocument d("<Root><Item/><Item/><Item/></Root>");
  d.FindElement();
  d.EnterElement();
  d.FindElement("Item");
  // The first element of a name gets no index in its path; numbering shows from the second, and
  // counts only siblings of the same name.
  EXPECT_EQ(d.GetElementPath(d.GetCurrentPosition()), "/Root/Item");
  d.FindElement("Item");
  EXPECT_EQ(d.GetElementPath(d.GetCurrentPosition()), "/Root/Item[2]");
}

TEST(MXmlParse, FindNodeWalksEveryKind) {
  MXmlDocument d("<r>t<!--c--><?p x?><![CDATA[d]]>  <e/></x></r>");
  ASSERT_TRUE(d.FindElement());
  ASSERT_TRUE(d.EnterElement());
  // The rows follow the order of the nodes in the document, since each FindNode moves one node on.
  // Text of blanks alone has its own kind but the same name as other text. For an instruction, the
  // text includes its target.
  struct Step {
    int kind;
    const char* name;
    const char* text;
  } steps[] = {
      {MXmlDocument::NodeText, "#text", "t"},
      {MXmlDocument::NodeComment, "#comment", "c"},
      {MXmlDocument::NodeProcessingInstruction, "p", "p x"},
      {MXmlDocument::NodeCData, "#cdata-section", "d"},
      {MXmlDocument::NodeWhitespace, "#text", "  "},
      {MXmlDocument::NodeElement, "e", ""},
      {MXmlDocument::NodeLoneEndTag, "x", "x"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(d.FindNode(), s.kind) << s.name;
    EXPECT_EQ(d.GetNodeName(), s.name);
    EXPECT_EQ(d.GetText(), s.text) << s.name;
  }
  EXPECT_EQ(d.FindNode(), 0);
  EXPECT_EQ(d.GetNodeName(), "x");  // cursor unchanged at the end

  MXmlDocument e("<r>t<!--c--><e/><!--d--></r>");
  e.FindElement();
  e.EnterElement();
  // The argument filters by kind, and the nodes passed over are gone for later searches. The
  // search for e skips the comment c, so the next comment found is d.
  EXPECT_EQ(e.FindNode(MXmlDocument::NodeElement), MXmlDocument::NodeElement);
  EXPECT_EQ(e.FindNode(MXmlDocument::NodeComment), MXmlDocument::NodeComment);
  EXPECT_EQ(e.GetText(), "d");
  EXPECT_EQ(e.GetTagNameAt(e.GetCurrentPosition()), "e");  // the element before the node

  MXmlDocument t("<!DOCTYPE html [<!ENTITY x 'y'>]><html/>");
  EXPECT_EQ(t.FindNode(), MXmlDocument::NodeDocumentType);
  EXPECT_EQ(t.GetNodeName(), "html");
}

TEST(MXmlParse, ProcessingInstructionAttributes) {
  MXmlDocument d("<?xml version=\"1.0\" encoding='UTF-8'?><r/>");
  ASSERT_EQ(d.FindNode(), MXmlDocument::NodeProcessingInstruction);
  EXPECT_EQ(d.GetNodeName(), "xml");
  // With an instruction as the current node, the attribute queries read from it rather than from
  // an element.
  EXPECT_EQ(d.GetAttribute("encoding"), "UTF-8");
  EXPECT_EQ(d.GetAttributeName(0), "version");
  // GetDeclaredEncoding is static and takes the text itself, so it needs no cursor and gives ""
  // where there is no declaration.
  EXPECT_EQ(MXmlDocument::GetDeclaredEncoding(d.GetDocument()), "UTF-8");
  EXPECT_EQ(MXmlDocument::GetDeclaredEncoding("<r/>"), "");
}

TEST(MXmlParse, SavedPositions) {
  MXmlDocument d("<r><a/><b><c/></b></r>");
  EXPECT_FALSE(d.RestorePosition("never"));
  EXPECT_FALSE(d.SavePosition(nullptr));
  d.FindElement();
  d.EnterElement();
  d.FindElement("a");
  ASSERT_TRUE(d.SavePosition("p"));
  d.FindElement("b");
  ASSERT_TRUE(d.SavePosition("p"));  // only the second one is kept
  d.FindChildElement("c");
  // An empty string is a valid name with an entry of its own, unlike the null pointer refused
  // above. At this point b is current and c is the child.
  ASSERT_TRUE(d.SavePosition(""));
  d.LeaveElement();
  ASSERT_TRUE(d.RestorePosition("p"));
  EXPECT_EQ(d.GetTagNameAt(d.GetCurrentPosition()), "b");
  EXPECT_EQ(d.GetTagNameAt(d.GetParentPosition()), "r");
  ASSERT_TRUE(d.RestorePosition(""));
  EXPECT_EQ(d.GetTagNameAt(d.GetChildPosition()), "c");
  EXPECT_EQ(d.GetTagNameAt(d.GetCurrentPosition()), "b");
  // A failed restore must leave the cursor where it was, so a caller may try a name without losing
  // its place.
  const MXmlDocument::Position before = d.GetCurrentPosition();
  EXPECT_FALSE(d.RestorePosition("x"));
  EXPECT_EQ(d.GetCurrentPosition(), before);
  d.SetDocument("<r/>");  // a parse discards the table
  EXPECT_FALSE(d.RestorePosition("p"));
}

// Hostile and malformed input: an error text and a not-well-formed result, quickly.
TEST(MXmlParse, HostileInputs) {
  struct Case {
    std::string name;
    std::string text;
    bool wellFormed;
  };
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  const std::string longName(600, 'n');
  const std::string hugeName(1 << 20, 'h');
  // The rows pair a large size with a shape that could make parsing slow. With 255 open elements
  // and 200000 stray end tags, for instance, a search through the open ones for each tag adds up
  // to 51 million comparisons. Nesting of 256 levels is still accepted.
  std::vector<Case> cases = {
      {"deep nesting closed", repeat("<a>", 100000) + repeat("</a>", 100000), false},
      {"deep nesting open", repeat("<a>", 1000000), false},
      {"nesting at the limit", repeat("<a>", 256) + repeat("</a>", 256), true},
      {"long end tag", "<" + longName + ">x</" + longName + ">", true},
      {"huge name", "<" + hugeName + "/>", true},
      {"huge attribute", "<a v='" + std::string(5 << 20, 'v') + "'/>", true},
      {"many stray end tags", repeat("<a>", 255) + repeat("</b>", 200000), false},
      {"many unended children", "<a>" + repeat("<b/>", 200000), false},
      {"many unended levels", repeat("<a><b/>", 255) + "</z>", false},
      {"only lt", repeat("<", 100000), false},
      {"high bytes", "<a>\xff\xfe<\xff/></a>", true},
      {"garbage", repeat("<!\"'[]>-?/=&#;", 10000), false},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    MXmlDocument d(c.text.c_str());
    EXPECT_EQ(d.IsWellFormed(), c.wellFormed) << c.name << ": " << d.GetError();
    if (!c.wellFormed) {
      EXPECT_NE(d.GetError(), "") << c.name;
    }
    // The count itself is not used. The walk has to come to an end on damaged trees too, and its
    // time is part of the limit checked below.
    CountElements(d);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
  }
  MXmlDocument deep((repeat("<a>", 300) + repeat("</a>", 300)).c_str());
  // The element at level 257 is the first one refused. The 256 tags before it take 3 bytes each,
  // hence offset 768.
  EXPECT_EQ(deep.GetError(), "Element 'a' at offset 768 nested too deeply");
  MXmlDocument named(("<" + longName + ">x</" + longName + ">").c_str());
  ASSERT_TRUE(named.FindElement(longName.c_str()));
  EXPECT_EQ(named.GetText(), "x");
}

TEST(MXmlParse, EveryPrefixOfADocumentIsHandled) {
  const std::string text =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r ANY>]><r a='1'><!--c--><b x=\"y\">t&amp;"
      "</b><![CDATA[z]]><?p?><c/></r>";
  // The whole text has to pass first, so that each failure in the loop comes from the cut alone.
  // Every shorter prefix lacks at least the final ">" of the root's end tag.
  ASSERT_TRUE(MXmlDocument(text.c_str()).IsWellFormed());
  for (std::size_t n = 0; n < text.size(); ++n) {
    MXmlDocument d(text.substr(0, n).c_str());
    EXPECT_FALSE(d.IsWellFormed()) << n;
    EXPECT_NE(d.GetError(), "") << n;
    CountElements(d);
    while (d.FindNode()) d.GetText();
  }
}

TEST(MXmlParse, CountsElementsOfALargeDocument) {
  std::string text = "<r>";
  for (int i = 0; i < 100000; ++i) text += "<v type=\"int\">" + std::to_string(i) + "</v>\n";
  text += "</r>";
  MXmlDocument d(text.c_str());
  ASSERT_TRUE(d.IsWellFormed());
  // The 100000 v elements and the root.
  EXPECT_EQ(CountElements(d), 100001u);
  // Parsing again puts the cursor back to the start, as the count left it at the end of the
  // document.
  d.SetDocument(text.c_str());
  d.FindElement();
  d.EnterElement();
  int last = -1;
  while (d.FindElement("v")) last = std::stoi(d.GetText());
  EXPECT_EQ(last, 99999);
}

// The forms with a scratch string give views into the document, or into the scratch string for
// a decoded text; the name view is the lookup name; a text taken over is cut at its first NUL,
// as the pointer form reads it.
TEST(MXmlParse, QueriesIntoTheCallersString) {
  MXmlDocument d;
  const char text[] = "<r><a type=\"x&amp;y\" n='1'>1 &lt; 2</a><b/><c><d/></c><e>7</e></r>\0<e/>";
  // The length drops only the terminator that the compiler adds, so the string still contains the
  // inner NUL and the "<e/>" behind it. If the parser kept that part, the document would have a
  // second root and be refused.
  ASSERT_TRUE(d.SetDocument(std::string(text, sizeof text - 1))) << d.GetError();
  EXPECT_EQ(d.GetDocument(), std::string(text));
  ASSERT_TRUE(d.FindElement("r") && d.EnterElement() && d.FindElement("a"));
  // The position stays usable while the cursor moves on, so the queries below name their element
  // without searching again.
  const MXmlDocument::Position a = d.GetCurrentPosition();
  // The old content shows that a result does not get mixed with what the scratch string held
  // before.
  std::string scratch = "old";
  EXPECT_EQ(d.GetTextAt(a, scratch), "1 < 2");
  EXPECT_EQ(d.GetAttributeAt(a, "type", scratch), "x&y");
  EXPECT_EQ(d.GetAttributeAt(a, "n", scratch), "1");
  EXPECT_EQ(d.GetAttributeAt(a, "none", scratch), "");
  EXPECT_EQ(d.GetTagNameViewAt(a), "a");
  EXPECT_EQ(d.GetTagNameViewAt(0), "");
  ASSERT_TRUE(d.FindElement("b"));
  EXPECT_EQ(d.GetTextAt(d.GetCurrentPosition(), scratch), "");
  ASSERT_TRUE(d.FindElement("c"));
  EXPECT_EQ(d.GetTextAt(d.GetCurrentPosition(), scratch), "") << "an element with children";
  ASSERT_TRUE(d.FindElement("e"));
  // A view of decoded text would point into scratch and last only until the next call that changes
  // it. This text has no references, so the view points into the document, as the address check
  // confirms.
  const std::string_view seven = d.GetTextAt(d.GetCurrentPosition(), scratch);
  EXPECT_EQ(seven, "7");
  EXPECT_TRUE(seven.data() > d.GetDocument().data() &&
              seven.data() < d.GetDocument().data() + d.GetDocument().size())
      << "plain text needs no copy";
}

// Start tags in and out of the common form (one space before each attribute, a quoted value
// right after "="): every attribute reads as the general tokenizer reads it.
TEST(MXmlParse, AttributesInEveryForm) {
  // A stray quoted string, with or without "=" before it, is passed over without hiding the
  // attribute after it. A requested name ends at the first character that cannot belong to a name,
  // so "b[1]" and "b c" both find b. Otherwise the whole name has to match: "typ" does not find
  // type, and "type" does not stop at typex.
  struct Row {
    const char* tag;
    const char* name;
    const char* value;
  } rows[] = {
      {"<x a=\"1\" b='2'/>", "b", "2"},
      {"<x a=\"1\" b='2'/>", "c", ""},
      {"<x a=\"1\"b=\"2\"/>", "b", "2"},
      {"<x  a=\"1\"/>", "a", "1"},
      {"<x\ta=\"1\"/>", "a", "1"},
      {"<x a = \"1\"/>", "a", "1"},
      {"<x a=1 b=\"2\"/>", "b", "2"},
      {"<x flag b=\"2\" />", "flag", "flag"},
      {"<x a=\"q>q\" b=\"2\"/>", "b", "2"},
      {"<x ab=\"1\" a=\"2\"/>", "a", "2"},
      {"<x a=\"\" b=\"2\"/>", "a", ""},
      {"<x \"s\" a=\"1\"/>", "a", "1"},
      {"<x =\"s\" a=\"1\"/>", "a", "1"},
      {"<x a=\"&#65;&amp;\"/>", "a", "A&"},
      {"<x a=\"1\" b='2' />", "b", "2"},
      {"<x a=\"1\" b='2' />", "c", ""},
      {"<x/>", "a", ""},
      {"<x typex=\"1\" type=\"2\">t</x>", "type", "2"},
      {"<x type=\"1\">t</x>", "typ", ""},
      {"<x a=\"1\" b=\"2\"/>", "b[1]", "2"},
      {"<x a=\"1\" b=\"2\"/>", "b c", "2"},
      {"<x-1.y:z _a.b-2=\"v\" c=\"w\"/>", "_a.b-2", "v"},
      {"<x a='say \"hi\"' b=\"it's\"/>", "b", "it's"},
      {"<x a=\"1\" b=\"x&amp;y\" c=\"3\"/>", "c", "3"},
  };
  for (const Row& r : rows) {
    MXmlDocument d(r.tag);
    ASSERT_TRUE(d.FindElement()) << r.tag;
    std::string scratch;
    EXPECT_EQ(d.GetAttributeAt(d.GetCurrentPosition(), r.name, scratch), r.value) << r.tag;
    EXPECT_EQ(d.GetAttribute(r.name), r.value) << r.tag;
  }
}

}  // namespace
