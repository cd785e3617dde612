// Purpose: the error tree's code list, root code and text form, and its rebuilding from a text
// form (the chain text a peer sends), which never reads past the text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/k/kerrors.h"

namespace {

// Builds trees with SetRootError() and SetError() or from a chain text, then compares codes and
// texts entry by entry. The tests work on the one tree of their thread, so each starts by clearing
// or replacing what an earlier one left. In a chain text S stands both between a code and its text
// and between entries.
const std::string S(1, kErrorTreeSeparator);

KErrorHandler& Tree() { return *KErrorHandler::GetForCurrentThread(); }

// Copies the entries out, so a snapshot survives later changes to the tree. GetLastIndex() is
// itself a valid index, hence the <=.
std::vector<std::pair<int, std::string>> Entries() {
  std::vector<std::pair<int, std::string>> entries;
  for (int i = 0; i <= Tree().GetLastIndex(); ++i)
    entries.emplace_back(Tree().GetCode(i), Tree().GetText(i));
  return entries;
}

TEST(ErrorTree, CodeListAndRootCode) {
  Tree().Clear();
  EXPECT_EQ(Tree().GetErrorCodeList(), "");
  Tree().SetRootError(2114, "a");
  Tree().SetError(2103, "b");
  EXPECT_EQ(Tree().GetErrorCodeList(), "2114:2103");
  EXPECT_EQ(Tree().GetRootErrorCode(), 2114);
  Tree().SetError(153703, "c");
  EXPECT_EQ(Tree().GetErrorCodeList(), "2114:2103:153703");
}

TEST(ErrorTree, ChainTextOfOneEntryHasNoTrailingSeparator) {
  Tree().SetRootError(2000, "x");
  // The hex escape ends before x, which is no hex digit; a text starting with a to f would be
  // drawn into it.
  EXPECT_EQ(Tree().GetErrorChainText(), "2000\xA7x");
}

TEST(ErrorTree, HundredAndOneAppendsKeepNinetyNineAndTheOverflowMark) {
  Tree().Clear();
  // Indexes 0 to 98 take 5000 to 5098. Index 99 holds the mark, code 2, in place of 5099, and 5100
  // adds no entry.
  for (int i = 0; i < 101; ++i) Tree().SetError(5000 + i, "e");
  ASSERT_EQ(Tree().GetLastIndex(), 99);
  EXPECT_EQ(Tree().GetCode(0), 5000);
  EXPECT_EQ(Tree().GetCode(98), 5098);
  EXPECT_EQ(Tree().GetCode(99), 2);
  EXPECT_EQ(Tree().GetText(99),
            "Maximum Number of Error Messages exceeded. (ERRORTREE_MAX_REACHED)");
}

TEST(ErrorTree, ChainTextReadsBackAsTheSameTree) {
  Tree().SetRootError(2111, "KNetObjectEthernet::Receive(): Error \n\t Connection closed");
  Tree().SetError(2105, "second");
  Tree().SetError(153703, "");
  const auto before = Entries();
  const std::string text = Tree().GetErrorChainText();
  // Overwrites the tree, so the comparison passes only if the text alone rebuilds it.
  Tree().SetRootError(1, "other");
  KErrorHandler::SetErrorChainText(text);
  EXPECT_EQ(Entries(), before);
}

TEST(ErrorTree, ChainTextsThatEndEarly) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<int, std::string>> entries;
  } cases[] = {
      {"ends with a separator", "12" + S + "a" + S, {{12, "a"}}},
      {"last code without text", "12" + S + "a" + S + "34", {{12, "a"}}},
      {"last code with empty text", "12" + S + "a" + S + "34" + S, {{12, "a"}, {34, ""}}},
      {"separator alone", S, {{0, ""}}},
      {"code too large", "99999999999" + S + "t", {{2147483647, "t"}}},
  };
  // A code counts only when a separator follows it: a final 34 is dropped, while 34 and a
  // separator give an entry with empty text. A code beyond the int range becomes the largest int.
  // The old root 99 must be gone each time.
  for (const auto& c : cases) {
    Tree().SetRootError(99, "before");
    KErrorHandler::SetErrorChainText(c.text);
    EXPECT_EQ(Entries(), c.entries) << c.name;
  }
}

TEST(ErrorTree, ChainTextOfMoreThanHundredEntriesEndsWithTheOverflowMark) {
  std::string text = "1" + S + "root";
  // Entry i carries code i, so index 98 holds 99, and codes 100 to 150 shrink to the single mark
  // at index 99.
  for (int i = 2; i <= 150; ++i) text += S + std::to_string(i) + S + "t";
  KErrorHandler::SetErrorChainText(text);
  ASSERT_EQ(Tree().GetLastIndex(), 99);
  EXPECT_EQ(Tree().GetCode(98), 99);
  EXPECT_EQ(Tree().GetCode(99), 2);
}

}  // namespace
