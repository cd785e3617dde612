// MException chains: positions, cascading, deep copies, carried chains unpacked and null entries.
#include "framework/core/mexception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testfiler_tagged.h"
#include "framework/filers/mfilertagged.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using coretest::CarryingError;
using coretest::Names;
using testtext::U8;

// Decodes "name1;name2;..." into plain errors; text without ';' is no chain.
bool DecodeNames(const MString& text, MException& chain) {
  // False tells the caller that the text is no chain, so nothing is added for it.
  if (text.Find(_T(';'), 0) < 0) return false;
  int start = 0;
  // Each pass takes the text up to the next ';'. For "a;b;" the first end is 1, giving "a" and
  // start 2; the next end is 3, giving "b" and start 4; then nothing is found. Text after the last
  // ';' would be dropped.
  for (int end = text.Find(_T(';'), 0); end >= 0; end = text.Find(_T(';'), start)) {
    chain.Append(MError(text.Mid(start, end - start)));
    start = end + 1;
  }
  return true;
}

// An error whose clone fails, as when storage runs out.
class UncloneableError : public MError {
 public:
  UncloneableError() : MError(MString(_T("lost"))) {}
  // Append stores what Clone returns, so this null becomes a null entry in the chain.
  UncloneableError* Clone() const override { return nullptr; }
};

// The decoder is static and so shared by all chains. The destructor clears it even if a test
// returns early, so it cannot leak into tests that expect none. It resets to null, not to the
// previous decoder, so scopes must not be nested.
class ChainDecoderScope {
 public:
  explicit ChainDecoderScope(MException::ChainDecoder decoder) { MException::SetChainDecoder(decoder); }
  ~ChainDecoderScope() { MException::SetChainDecoder(nullptr); }
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The result is
// a copy of the thrown chain; if nothing is thrown, the test is marked as failed and an empty
// chain is returned.
MException Caught(void (*raise)()) {
  try {
    raise();
  } catch (const MException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing thrown";
  return MException();
}

TEST(MExceptionTest, PositionsOutsideTheChainGiveNull) {
  const MException chain = Caught([] { ThrowError(_T("A"), _T("B"), _T("C")); });
  EXPECT_EQ(1, chain.GetCount());
  EXPECT_EQ("A.B:C", Names(chain));
  // Valid positions run from 0 to GetCount() - 1. Both neighbours of that range give null.
  EXPECT_EQ(nullptr, chain.GetError(-1));
  EXPECT_EQ(nullptr, chain.GetError(1));
  EXPECT_EQ(0, MException().GetCount());
  EXPECT_EQ(nullptr, MException().GetError(0));
}

TEST(MExceptionTest, CascadeAddsOnTopAndLeavesTheCauseUnchanged) {
  MException cause(MError(MString(_T("root"))));
  cause.Add(MError(MString(_T("middle"))));
  try {
    // Position 0 holds the root cause and the newest error comes last. The throw works on a copy,
    // so cause still has its two entries afterwards.
    ThrowCascadedError(cause, _T("Outer"), _T("Run"), _T("Failed"));
  } catch (const MException& e) {
    EXPECT_EQ(3, e.GetCount());
    EXPECT_EQ("root|middle|Outer.Run:Failed", Names(e));
  }
  EXPECT_EQ("root|middle", Names(cause));

  try {
    // Throws the chain as it is, without adding an entry of its own.
    ThrowException(cause);
  } catch (const MException& e) {
    EXPECT_EQ("root|middle", Names(e));
  }
}

TEST(MExceptionTest, CopiesAreDeepAndIndependent) {
  auto source = std::make_unique<MException>(MErrorInternal(7));
  source->Append(MError(MString(_T("outer"))));
  const MException copy(*source);
  MException assigned;
  assigned.Append(MError(MString(_T("old"))));
  assigned = *source;
  // Destroying the source shows that the copies own their errors; shared pointers would dangle in
  // the checks below.
  source.reset();
  // The MErrorInternal has no name, so nothing stands before the bar.
  EXPECT_EQ("|outer", Names(copy));
  EXPECT_EQ(7, dynamic_cast<const MErrorInternal*>(copy.GetError(0))->GetCode());
  EXPECT_EQ("|outer", Names(assigned));
  const MException& self = assigned;
  // Self-assignment must keep both entries. Releasing the old errors before copying them would
  // lose the chain.
  assigned = self;
  EXPECT_EQ(2, assigned.GetCount());
}

TEST(MExceptionTest, AddUnpacksACarriedChainFirst) {
  ChainDecoderScope scope(&DecodeNames);
  MException chain(MError(MString(_T("local root"))));
  // The carried errors happened before the one that carries them, so they are placed beneath it,
  // in their own order, and above what the chain already held.
  chain.Add(CarryingError(MString(_T("MErrorCom")), MString(_T("remote root;remote outer;"))));
  chain.Add(MError(MString(_T("local outer"))));
  EXPECT_EQ("local root|remote root|remote outer|MErrorCom|local outer", Names(chain));
  // Entry 1 is "remote root", a plain error made by the decoder, which carries no further chain.
  EXPECT_EQ(0, chain.GetError(1)->GetChainText().GetLength());

  // Append never looks at the carried chain; unreadable text adds nothing.
  MException appended;
  appended.Append(CarryingError(MString(_T("com")), MString(_T("a;b;"))));
  appended.Add(CarryingError(MString(_T("com2")), MString(_T("not a chain"))));
  EXPECT_EQ("com|com2", Names(appended));
}

TEST(MExceptionTest, AddWithoutDecoderAddsOnlyTheError) {
  MException chain;
  // With no decoder set, the carried text is not unpacked and only the carrier is added.
  chain.Add(CarryingError(MString(_T("com")), MString(_T("a;b;"))));
  EXPECT_EQ("com", Names(chain));
}

TEST(MExceptionTest, NullEntriesAreCountedAndSkipped) {
  MException chain(MError(MString(_T("a"))));
  chain.Append(UncloneableError());
  chain.Append(MError(MString(_T("b"))));
  // The failed clone still takes up a position, so a count is no promise that GetError returns
  // non-null.
  EXPECT_EQ(3, chain.GetCount());
  EXPECT_EQ("a|<null>|b", Names(chain));
  // Copying skips null entries, so the copy has two errors and their positions differ from those
  // in the original.
  const MException copy(chain);
  EXPECT_EQ("a|b", Names(copy));

  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  EXPECT_TRUE(chain.WriteImpTagged(writer, _T("Exception")));
  // The null entry is left out of the output as well, without making the write fail.
  EXPECT_EQ(2u, out.Root().children.at(0)->children.size());
}

TEST(MExceptionTest, TaggedChainRoundTrip) {
  MErrorBadInput root(_T("Reader"), _T("Load"), _T("BadFile"));
  root.AddParameter(_T("fileName"), MString(_T("a.cfg")));
  MException chain(root);
  chain.Add(MErrorOutOfMemory());
  chain.Add(MError(_T("Api"), _T("Connect"), _T("Failed")));

  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(chain.WriteImpTagged(writer, _T("Exception")));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // The stale entry must be gone after reading, since the chain is replaced and not extended.
  MException back(MError(MString(_T("stale"))));
  ASSERT_TRUE(back.ReadImpTagged(reader, _T("Exception")));
  // The out-of-memory error has no name, which leaves the empty place between the two bars. It
  // still counts as an entry.
  EXPECT_EQ("Reader.Load:BadFile||Api.Connect:Failed", Names(back));
  // The class is not recorded: everything reads back as a plain MError.
  for (int i = 0; i < back.GetCount(); ++i) {
    EXPECT_EQ(&MError::kDynClass, &back.GetError(i)->GetDynClass());
  }
  EXPECT_EQ(1u, back.GetError(0)->GetParameters().size());
}

TEST(MExceptionTest, EmptyExceptionGroupReadsAsAnEmptyChain) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  // An empty chain still writes its group, and that is how a reader tells "no errors" from "no
  // exception stored": the first reads as true, the missing group further down as false.
  ASSERT_TRUE(MException().WriteImpTagged(writer, _T("Exception")));
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MException chain(MError(MString(_T("stale"))));
  EXPECT_TRUE(chain.ReadImpTagged(reader, _T("Exception")));
  EXPECT_EQ(0, chain.GetCount());

  TestInFilerTagged missing(out.Root());
  MFilerTagged noGroup(&missing, nullptr);
  EXPECT_FALSE(chain.ReadImpTagged(noGroup, _T("Other")));
  EXPECT_EQ(0, chain.GetCount());
}

TEST(MExceptionTest, BrokenParameterDoesNotDerailTheFollowingErrors) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  writer.BeginGroup(_T("Exception"));
  writer.BeginGroup(_T("Error"));
  writer.WriteString(_T("Code"), _T("first"));
  // A parameter with a value but no name cannot be stored. The reader has to drop it and still
  // leave its group properly; otherwise it would look for the second error at the wrong depth.
  writer.BeginGroup(_T("Parameter"));
  writer.WriteString(_T("Value"), _T("no name"));
  writer.EndGroup();
  writer.EndGroup();
  writer.BeginGroup(_T("Error"));
  writer.WriteString(_T("Code"), _T("second"));
  writer.EndGroup();
  writer.EndGroup();

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MException chain;
  EXPECT_TRUE(chain.ReadImpTagged(reader, _T("Exception")));
  EXPECT_EQ("first|second", Names(chain));
  EXPECT_TRUE(chain.GetError(0)->GetParameters().empty());
}

TEST(MExceptionTest, ErrorStatusFromException) {
  // The braces matter: with MErrorBadInput() in parentheses this line would declare a function.
  MException badInputBelow(MErrorBadInput{});
  // The root decides the status: bad input at the bottom gives 1, although an internal error with
  // code 9 lies above it.
  badInputBelow.Add(MErrorInternal(9));
  badInputBelow.Add(MError(MString(_T("outer"))));
  MException nullRoot;
  // With a null root the result is 3, as for an empty chain; the bad input above it is not
  // consulted.
  nullRoot.Append(UncloneableError());
  nullRoot.Append(MErrorBadInput());
  struct Case {
    const char* what;
    MException chain;
    int expected;
  };
  // An internal error passes its own code through, negative ones included. Code 0 is the exception
  // and becomes 4, the value for errors without a status of their own, because 0 would read as
  // success.
  const Case cases[] = {
      {"empty", MException(), 3},
      {"bad input under cascades", badInputBelow, 1},
      {"out of memory", MException(MErrorOutOfMemory()), 2},
      {"user escape", MException(MErrorUserEscape()), 5},
      {"internal 7", MException(MErrorInternal(7)), 7},
      {"internal -2", MException(MErrorInternal(-2)), -2},
      {"internal 0 is no success", MException(MErrorInternal(0)), 4},
      {"plain", MException(MError(MString(_T("x")))), 4},
      {"file error", MException(MErrorFileWrite()), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ErrorStatusFromException(c.chain)) << c.what;
  // (A copy drops null entries, so this one is judged in place.)
  EXPECT_EQ(3, ErrorStatusFromException(nullRoot));
}

TEST(MExceptionTest, RaisingHelpers) {
  EXPECT_EQ(2, ErrorStatusFromException(Caught([] { ThrowOutOfMemory(); })));
  EXPECT_EQ(6, ErrorStatusFromException(Caught([] { ThrowInternalError(6); })));
  // Code 0 means success and does not throw; any other code used here is thrown as an internal
  // error carrying it.
  EXPECT_NO_THROW(CheckInternalError(0));
  EXPECT_EQ(8, ErrorStatusFromException(Caught([] { CheckInternalError(8); })));
}

}  // namespace
