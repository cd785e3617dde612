// The exception chain's document form: its shape, carried chains unpacked, internal and foreign
// errors, the empty chain.
#include "framework/core/exceptionchain.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using coretest::CarryingError;
using coretest::Names;
using testtext::T;
using testtext::U8;

// The root error carries a text with markup characters and backslashes and a negative LONG, so a
// round trip exercises both escaping and the change of a number into text. The second error is
// appended after the root and so stands at index 1.
MException TwoErrors() {
  MError root(_T("File"), _T("Open"), _T("NotFound"));
  root.AddParameter(_T("path"), T("C:\\data\\<a&b>.cfg"));
  root.AddParameter(_T("code"), LONG{-3});
  MException chain(root);
  chain.Append(MError(_T("Profile"), _T("Load"), _T("Failed")));
  return chain;
}

// Runs a whole round trip, because the tests that depend on it need the writer and the reader;
// either one returning false counts as not available.
bool DocumentsAvailable() {
  MString document;
  MException chain;
  return WriteExceptionChain(TwoErrors(), document) && ReadExceptionChain(document, chain);
}

// A macro and not a function: GTEST_SKIP returns from the function it stands in, so inside a
// helper it would end the helper and the test body would run on.
#define REQUIRE_DOCUMENTS()                                                         \
  if (!DocumentsAvailable()) GTEST_SKIP() << "no tagged XML filers in this build"

TEST(ExceptionChain, DocumentHasTheChainShape) {
  MString document;
  if (!WriteExceptionChain(TwoErrors(), document)) GTEST_SKIP() << "no tagged XML writer";
  const std::string text = U8(document);
  const std::size_t root = text.find("<ExceptionChain>");
  const std::size_t exception = text.find("<Exception>");
  const std::size_t first = text.find("<Error>");
  const std::size_t code = text.find("File.Open:NotFound");
  const std::size_t parameter = text.find("<Parameter>");
  const std::size_t second = text.find("Profile.Load:Failed");
  ASSERT_NE(root, std::string::npos) << text;
  // The root is checked against npos first. The comparisons then also catch a missing middle
  // piece, since npos is the largest size_t and cannot lie below the position that follows.
  EXPECT_LT(root, exception);
  EXPECT_LT(exception, first);
  EXPECT_LT(first, code);
  EXPECT_LT(code, parameter);
  EXPECT_LT(parameter, second);
}

TEST(ExceptionChain, AddUnpacksACarriedChainInFront) {
  REQUIRE_DOCUMENTS();
  MString document;
  ASSERT_TRUE(WriteExceptionChain(TwoErrors(), document));
  MException local(MError(T("Local.Root:Failed")));
  // The carried errors go in before the error that carries them, so the remote root lands at index
  // 1 and the carrier comes last.
  local.Add(CarryingError(T("MErrorCom.MErrorCom:"), document));
  EXPECT_EQ(Names(local),
            "Local.Root:Failed|File.Open:NotFound|Profile.Load:Failed|MErrorCom.MErrorCom:");
  const MError* remote = local.GetError(1);
  ASSERT_NE(remote, nullptr);
  // Comparing the addresses of the class descriptors demands exactly MError; a derived class would
  // have a descriptor of its own.
  EXPECT_EQ(&remote->GetDynClass(), &MError::kDynClass);
  ASSERT_EQ(remote->GetParameters().size(), 2u);
  EXPECT_EQ(U8(remote->GetParameters().at(T("path"))), "C:\\data\\<a&b>.cfg");
  EXPECT_EQ(U8(remote->GetParameters().at(T("code"))), "-3");
}

TEST(ExceptionChain, InternalErrorComesBackAsPlainError) {
  REQUIRE_DOCUMENTS();
  MErrorInternal internal(7);
  MException chain;
  chain.Append(internal);
  MString document;
  ASSERT_TRUE(WriteExceptionChain(chain, document));
  MException back;
  ASSERT_TRUE(ReadExceptionChain(document, back));
  ASSERT_EQ(back.GetCount(), 1);
  // The document keeps the name but not the derived class, so MErrorInternal is read back as
  // MError.
  EXPECT_EQ(&back.GetError(0)->GetDynClass(), &MError::kDynClass);
  EXPECT_EQ(back.GetError(0)->GetName(), internal.GetName());
}

TEST(ExceptionChain, ForeignTextsAddNothing) {
  const char* const texts[] = {
      "",
      "plain text",
      "<?xml version=\"1.0\"?><Other><Exception></Exception></Other>",
      "<ExceptionChain><Exception><Error><Code type=\"string\">A",
      "<ExceptionChain xmlns=\"x\"><Exception",
      "<<<>>>&&&;;",
  };
  for (const char* text : texts) {
    // The stale error shows that a failed read empties the target as well as returning false.
    MException decoded(MError(T("stale")));
    EXPECT_FALSE(ReadExceptionChain(T(text), decoded)) << text;
    EXPECT_EQ(decoded.GetCount(), 0) << text;
    MException local;
    local.Add(CarryingError(T("Outer.Call:Failed"), T(text)));
    // An unreadable carried text costs nothing but its own contents: the carrying error is still
    // added.
    EXPECT_EQ(Names(local), "Outer.Call:Failed") << text;
  }
}

TEST(ExceptionChain, EmptyChainRoundTrips) {
  REQUIRE_DOCUMENTS();
  MString document;
  ASSERT_TRUE(WriteExceptionChain(MException(), document));
  MException back(MError(T("stale")));
  // An empty chain is a valid document: the read succeeds with a count of 0, and the stale error
  // is replaced.
  EXPECT_TRUE(ReadExceptionChain(document, back));
  EXPECT_EQ(back.GetCount(), 0);
}

#undef REQUIRE_DOCUMENTS

}  // namespace
