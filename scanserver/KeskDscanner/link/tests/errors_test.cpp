// Error trees, their text form, exception chains from it, and the map of error definitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/k/kexceptionchain.h"
#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

// Checks how errors are collected per thread, turned into separator-delimited text and back,
// converted to exception chains, and looked up in the map of definitions. The tree and the map
// outlive a single test: tests that read the tree first reset it with Clear or a root error, while
// definitions added to the map stay for the tests that follow. S is the separator as a string,
// from which the text forms are assembled.
const std::string S(1, kErrorTreeSeparator);

KErrorHandler& Tree() { return *KErrorHandler::GetForCurrentThread(); }

// Codes 1000 to 1099 fill indexes 0 to 99. The next error is not stored; it overwrites index 99
// with code 2 and the overflow text, so the hundredth error is lost as well while index 98 keeps
// 1098.
TEST(ErrorTree, HoldsHundredEntriesThenMarksTheOverflowInTheLast) {
  Tree().Clear();
  for (int i = 0; i < 100; ++i) Tree().SetError(1000 + i, "e");
  EXPECT_EQ(Tree().GetLastIndex(), 99);
  EXPECT_EQ(Tree().GetCode(99), 1099);
  Tree().SetError(7, "dropped");
  EXPECT_EQ(Tree().GetLastIndex(), 99);
  EXPECT_EQ(Tree().GetCode(99), 2);
  EXPECT_EQ(Tree().GetText(99), "Maximum Number of Error Messages exceeded. (ERRORTREE_MAX_REACHED)");
  EXPECT_EQ(Tree().GetCode(98), 1098);
}

TEST(ErrorTree, RootErrorRestartsTheTree) {
  Tree().SetRootError(5, "a");
  Tree().SetError(6, "b");
  Tree().SetRootError(7, "c");
  EXPECT_EQ(Tree().GetLastIndex(), 0);
  EXPECT_EQ(Tree().GetCode(0), 7);
}

TEST(ErrorTree, TextFormSeparatesCodesAndTexts) {
  Tree().SetRootError(2114, "A");
  Tree().SetError(250302, "B");
  EXPECT_EQ(ErrorTreeText(Tree()), "2114" + S + "A" + S + "250302" + S + "B");
  Tree().Clear();
  EXPECT_EQ(ErrorTreeText(Tree()), "");
}

struct ChainCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, std::string>> entries;  // empty: the tree is left as it was
};

// Each case starts from a tree holding only code 99, so a text that is not accepted shows as 99
// still in place. Codes and texts are taken in pairs: a last code without a text is dropped, and a
// code without digits reads as 0.
TEST(ErrorTree, ReadsTheTextForm) {
  const ChainCase cases[] = {
      {"two entries", "12" + S + "a" + S + "34" + S + "b", {{12, "a"}, {34, "b"}}},
      {"root alone", "12" + S + "a", {{12, "a"}}},
      {"trailing code without text", "12" + S + "a" + S + "34", {{12, "a"}}},
      {"code without digits", "x" + S + "a", {{0, "a"}}},
      {"blanks and sign", " -7" + S + "a", {{-7, "a"}}},
      {"no separator", "12 a", {}},
  };
  for (const ChainCase& c : cases) {
    Tree().SetRootError(99, "before");
    KErrorHandler::SetErrorChainText(c.text);
    if (c.entries.empty()) {
      EXPECT_EQ(Tree().GetCode(0), 99) << c.name;
      continue;
    }
    ASSERT_EQ(Tree().GetLastIndex() + 1, static_cast<int>(c.entries.size())) << c.name;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(Tree().GetCode(static_cast<int>(i)), c.entries[i].first) << c.name;
      EXPECT_EQ(Tree().GetText(static_cast<int>(i)), c.entries[i].second) << c.name;
    }
  }
}

std::string Parameter(const MError& error, const char* name) {
  auto it = error.GetParameters().find(MString(name));
  return it == error.GetParameters().end() ? "<none>" : std::string(it->second);
}

TEST(ExceptionChain, OneErrorPerEntryWithItsTextSanitised) {
  // The second entry has an empty code, so its error name carries no number suffix. In the first
  // text the line break and both angle brackets each turn into a dash, giving "line-one -tag-".
  std::string text = "2114" + S + "line\none <tag>" + S + S + "plain";
  MException chain = ExceptionFromErrorTreeText(text.c_str());
  ASSERT_EQ(chain.GetCount(), 2);
  EXPECT_EQ(std::string(chain.GetError(0)->GetName()), "Z540ErrorCode.2114");
  EXPECT_EQ(Parameter(*chain.GetError(0), "Z540ErrorCodeText"), "line-one -tag-");
  EXPECT_EQ(std::string(chain.GetError(1)->GetName()), "Z540ErrorCode");
  EXPECT_EQ(Parameter(*chain.GetError(1), "Z540ErrorCodeText"), "plain");
  EXPECT_EQ(ExceptionFromErrorTreeText("no separator").GetCount(), 0);
}

TEST(ExceptionChain, DollarAssignmentsBecomeParameters) {
  MError error(MString("e"));
  // A value runs to the next quote, whatever lies between: Open therefore takes "x $=" and
  // swallows the dollar sign inside it. The braced name has no assignment and the last dollar sign
  // no name, so three parameters remain.
  ParseTextParameters("limit $Max=\"5\" ${Ref} $Empty=\"\" $Open=\"x $=\"1\" $", error);
  EXPECT_EQ(Parameter(error, "Max"), "5");
  EXPECT_EQ(Parameter(error, "Empty"), "");
  EXPECT_EQ(Parameter(error, "Ref"), "<none>");
  EXPECT_EQ(Parameter(error, "{Ref}"), "<none>");
  EXPECT_EQ(Parameter(error, "Open"), "x $=");
  EXPECT_EQ(error.GetParameters().size(), 3u);
}

TEST(ErrorMap, UnknownCodesReadTheDefaultAndTheFirstDefinitionWins) {
  KErrorMap& map = KErrorMap::GetInstance();
  EXPECT_EQ(map.GetErrorText(2700), "Undocumented error code");
  EXPECT_FALSE(map.IsRegistered(2700));
  EXPECT_TRUE(map.AddEntry(990001, "first", false));
  // A second definition of a code is refused with false and leaves the first text in place.
  EXPECT_FALSE(map.AddEntry(990001, "second", true));
  EXPECT_EQ(map.GetErrorText(990001), "first");
  EXPECT_EQ(map.GetErrorTextWithDetail(990001, "x"), "first(x)");
}

TEST(ErrorMap, FormatsOnlyTextsWithAnIntegerConversion) {
  KErrorMap& map = KErrorMap::GetInstance();
  map.AddEntry(990002, "limit %d reached", false);
  EXPECT_EQ(map.GetErrorTextFormatted(990002, 7), "limit 7 reached");
  // The text "first", left by the preceding test, has no integer conversion, so the default text
  // comes back. Run on its own, this test finds 990001 undefined and gets the same result.
  EXPECT_EQ(map.GetErrorTextFormatted(990001, 7), "Undocumented error code");
  EXPECT_EQ(map.GetErrorTextFormatted(990003, 7), "Undocumented error code");
}

// The map keeps the position of the walk between calls, and GetFirstRootEntry restarts it. Code 4
// ends the walk and is returned again by further calls.
TEST(ErrorMap, WalksTheRootCodesInOrder) {
  KErrorMap& map = KErrorMap::GetInstance();
  EXPECT_EQ(map.GetFirstRootEntry(), 0);
  EXPECT_EQ(map.GetNextRootEntry(), 1);
  int previous = 1, steps = 0;
  for (int code = map.GetNextRootEntry(); code != 4; code = map.GetNextRootEntry(), ++steps) {
    EXPECT_GT(code, previous);
    previous = code;
    // Bounds the loop, which would otherwise not end if the walk failed to reach 4.
    ASSERT_LT(steps, 1000);
  }
  EXPECT_EQ(map.GetNextRootEntry(), 4);
}

TEST(ErrorMap, DefinitionsAsRegistered) {
  KErrorMap& map = KErrorMap::GetInstance();
  const std::pair<int, const char*> texts[] = {
      {0, "No Error (Z540_SUCCESS)"},
      {17000, "KMessageEventHandler::ReactToAllPendingEvents(): Error \n \t "
              "(KMESSAGEEVENTHANDLER_ERROR_REACTTOALLPENDINGEVENTS)"},
      {4029, "Socket error  \n\t  (Z540_ETOOMANYREFS)"},
      {4031, "Socket error  \n\t Connection refused. (Z540_ECONNREFUSED)"},
      {280056, "Info buffer problem\n\t The info buffer is insufficient to fit the info data "
               "(errInfoBuffer)"},
      {250300, "KKeskDControlConnectionClient::SendCommand() Error  \n\t Not connected. "
               "(KKeskDCONTROLCONNECTIONCLIENT_SENDCOMMAND_NOTCONNECTED)"},
  };
  // Texts are compared character for character, including the blanks, tabs and line breaks inside
  // them.
  for (const auto& [code, text] : texts) EXPECT_EQ(map.GetErrorText(code), text) << code;
  auto endsWith = [&](int code, const std::string& tail) {
    // The size test comes first because subtracting a longer tail from an unsigned size would wrap
    // around and give compare a position beyond the text.
    std::string text = map.GetErrorText(code);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(280080, "(errFileTempName}"));
  EXPECT_TRUE(endsWith(2119, "external buffer.\n \t(KNETOBJECTETHERNET_ERROR_BADLYENCODEDMESSAGE)"));
  EXPECT_NE(map.GetErrorText(2101).find("Error:  \n\t"), std::string::npos);
  EXPECT_NE(map.GetErrorText(4116).find("GetIpAddresOfInterface"), std::string::npos);
  for (int code : {2000, 2117, 2700, 2701, 280085, 280087, 280090, 4017, 4050, 300004}) {
    EXPECT_FALSE(map.IsRegistered(code)) << code;
  }
}

TEST(ErrorMap, ExportsAnHtmlTableByAscendingCode) {
  // QUORIN_ROOT has to be set for the run, since the result of getenv goes straight into a string,
  // which must not be built from null.
  std::string file = std::string(std::getenv("QUORIN_ROOT")) + "/codes.html";
  ASSERT_TRUE(KErrorMap::GetInstance().ExportHtml(file));
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string html = text.str();
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(html.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n", 0), 0u);
  EXPECT_NE(html.find(" <tr>\n   <td> 0 </td>\n   <td> No Error (Z540_SUCCESS) </td>\n </tr>\n"),
            std::string::npos);
  EXPECT_LT(html.find("<td> 1 </td>"), html.find("<td> 1000 </td>"));
  EXPECT_EQ(html.substr(html.size() - 9), "</table>\n");
}

TEST(Reporting, RootAndCascadeBuildTheChain) {
  // The root error restarts the tree, so no Clear is needed; the cascade error then lands at index
  // 1 behind it.
  KRootError(2111, nullptr, __LINE__);
  KCascadeError(2105, nullptr, __LINE__);
  ASSERT_EQ(Tree().GetLastIndex(), 1);
  EXPECT_EQ(Tree().GetCode(0), 2111);
  EXPECT_EQ(Tree().GetText(0), KErrorMap::GetInstance().GetErrorText(2111));
  EXPECT_EQ(Tree().GetCode(1), 2105);
}

}  // namespace
