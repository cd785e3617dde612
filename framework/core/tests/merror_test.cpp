// MError: names, parameters, descriptions and classes, cloning and the tagged round trip.
#include "framework/core/merror.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/core/tests/support/testfiler_tagged.h"
#include "framework/filers/mfilertagged.h"
#include "platform/chars/utf.h"
#include "platform/types/hresult.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::U8;

std::string Param(const MError& error, const TCHAR* name) {
  const auto it = error.GetParameters().find(MString(name));
  return it == error.GetParameters().end() ? "<none>" : U8(it->second);
}

TEST(MErrorTest, MakeErrorName) {
  struct Case {
    const TCHAR* cls;
    const TCHAR* method;
    const TCHAR* error;
    const char* expected;
  };
  // A separator appears only when there is text on both sides of it: "." between class and method,
  // ":" before the error. Null and empty parts are treated alike, so a missing method gives "A:C"
  // and three missing parts give an empty name.
  const Case cases[] = {
      {_T("A"), _T("B"), _T("C"), "A.B:C"}, {_T("A"), _T("B"), _T(""), "A.B"},
      {_T("A"), nullptr, _T("C"), "A:C"},   {_T(""), _T("B"), _T("C"), "B:C"},
      {_T(""), _T(""), _T("C"), "C"},       {_T(""), _T(""), _T(""), ""},
      {nullptr, nullptr, nullptr, ""},      {_T("A"), nullptr, nullptr, "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, U8(MakeErrorName(c.cls, c.method, c.error)));
  }
  EXPECT_EQ("CCoMQuorinApi.Connect:ApiNotInitialised",
            U8(MError(_T("CCoMQuorinApi"), _T("Connect"), _T("ApiNotInitialised")).GetName()));
}

TEST(MErrorTest, Parameters) {
  MError error(MString(_T("X.Y:Z")));
  error.AddParameter(_T("text"), MString(_T("first")));
  // Adding a name that already exists changes nothing: the first value stays.
  error.AddParameter(_T("text"), MString(_T("second")));
  error.AddParameter(_T("signed"), static_cast<LONG>(-1234567));
  // The flag selects hexadecimal, padded to eight digits and ending in "h": 31 becomes 0000001fh,
  // and without the flag it is plain 31.
  error.AddParameter(_T("hresult"), static_cast<ULONG>(E_FAIL), true);
  error.AddParameter(_T("small"), 31u, true);
  error.AddParameter(_T("unsigned"), 31u, false);
  // Above 2147483647, the largest LONG, so formatting it as signed would give a negative number.
  // Without the flag the output is decimal.
  error.AddParameter(_T("big"), 4000000000u);
  // The last argument is the largest number of decimals, not a fixed one. With 3, 2.5 stays "2.5"
  // and 2.0 loses its point; with 2, 0.126 is rounded to "0.13".
  error.AddParameter(_T("d1"), 2.5, 3);
  error.AddParameter(_T("d2"), 2.0, 3);
  error.AddParameter(_T("d3"), 0.126, 2);
  EXPECT_EQ("first", Param(error, _T("text")));
  EXPECT_EQ("-1234567", Param(error, _T("signed")));
  EXPECT_EQ("80004005h", Param(error, _T("hresult")));
  EXPECT_EQ("0000001fh", Param(error, _T("small")));
  EXPECT_EQ("31", Param(error, _T("unsigned")));
  EXPECT_EQ("4000000000", Param(error, _T("big")));
  EXPECT_EQ("2.5", Param(error, _T("d1")));
  EXPECT_EQ("2", Param(error, _T("d2")));
  EXPECT_EQ("0.13", Param(error, _T("d3")));
  // Ordered by code value: upper case before lower case.
  MError ordered;
  ordered.AddParameter(_T("b"), MString(_T("1")));
  ordered.AddParameter(_T("a"), MString(_T("2")));
  ordered.AddParameter(_T("Z"), MString(_T("3")));
  std::string names;
  for (const auto& entry : ordered.GetParameters()) names += U8(entry.first);
  EXPECT_EQ("Zab", names);
}

TEST(MErrorTest, DescriptionsAndClasses) {
  // Without a name the description is a fixed text that depends on the class; a name, where there
  // is one, is shown instead, as for "F.G:H" below.
  EXPECT_EQ("Unspecified error", U8(MError().GetDescription()));
  EXPECT_EQ("A.B:C", U8(MError(MString(_T("A.B:C"))).GetDescription()));
  EXPECT_EQ("Out of memory", U8(MErrorOutOfMemory().GetDescription()));
  EXPECT_EQ("Internal error", U8(MErrorInternal(3).GetDescription()));
  EXPECT_EQ("Bad input", U8(MErrorBadInput().GetDescription()));
  EXPECT_EQ("User Break", U8(MErrorUserEscape().GetDescription()));
  EXPECT_EQ("F.G:H", U8(MErrorFileWrite(_T("F"), _T("G"), _T("H")).GetDescription()));
  EXPECT_EQ(0, MError().GetChainText().GetLength());

  const MErrorFileWrite fileWrite;
  EXPECT_EQ("MErrorFileWrite", U8(fileWrite.GetDynClass().GetName()));
  // The bases form a chain from MErrorFileWrite through MErrorFile and MError to MDynObject, whose
  // own base is null. IsKindOf accepts every step of it but not the sibling MErrorFileRead.
  EXPECT_EQ("MErrorFile", U8(fileWrite.GetDynClass().GetBase()->GetName()));
  EXPECT_TRUE(fileWrite.IsKindOf(MErrorFile::kDynClass));
  EXPECT_TRUE(fileWrite.IsKindOf(MError::kDynClass));
  EXPECT_TRUE(fileWrite.IsKindOf(MDynObject::kDynClass));
  EXPECT_FALSE(fileWrite.IsKindOf(MErrorFileRead::kDynClass));
  EXPECT_EQ(nullptr, MDynObject::kDynClass.GetBase());
  EXPECT_TRUE(MErrorFile::kDynClass.GetName() == MErrorFileRead::kDynClass.GetBase()->GetName());
}

TEST(MErrorTest, CloneKeepsClassCodeAndParameters) {
  MErrorInternal internal(7);
  internal.AddParameter(_T("p"), MString(_T("v")));
  std::unique_ptr<MError> clone(internal.Clone());
  ASSERT_NE(nullptr, clone);
  // Descriptors are compared by address, which works because each class has one static kDynClass.
  EXPECT_EQ(&MErrorInternal::kDynClass, &clone->GetDynClass());
  EXPECT_EQ(7, dynamic_cast<MErrorInternal&>(*clone).GetCode());
  EXPECT_EQ("v", Param(*clone, _T("p")));
  // The clone starts with a count of its own, so it can be owned and deleted apart from the
  // original.
  EXPECT_EQ(1, clone->GetRefCount());
  // CreateNew keeps only the class: code 7 and the parameter "p" are not carried over.
  std::unique_ptr<MError> fresh(internal.CreateNew());
  EXPECT_EQ(0, dynamic_cast<MErrorInternal&>(*fresh).GetCode());
  EXPECT_TRUE(fresh->GetParameters().empty());

  for (const MError* error : std::initializer_list<const MError*>{
           new MErrorOutOfMemory, new MErrorBadInput, new MErrorUserEscape, new MErrorFile,
           new MErrorFileRead, new MErrorFileWrite, new MError}) {
    // Takes over the raw pointer at once, so each error of the list is deleted at the end of its
    // pass. A class that forgot to override Clone or CreateNew would report its base's descriptor
    // below.
    std::unique_ptr<const MError> owned(error);
    std::unique_ptr<MError> copy(error->Clone());
    std::unique_ptr<MError> made(error->CreateNew());
    EXPECT_EQ(&error->GetDynClass(), &copy->GetDynClass());
    EXPECT_EQ(&error->GetDynClass(), &made->GetDynClass());
  }
  MDynObject& base = internal;
  base.Hook(nullptr);
}

TEST(MErrorTest, TaggedRoundTrip) {
  MErrorInternal error(7);
  // Assigning through the base reference replaces the MError part only: the object stays an
  // MErrorInternal but is now named A.B:C.
  static_cast<MError&>(error) = MError(_T("A"), _T("B"), _T("C"));
  error.AddParameter(_T("path"), MString(_T("x\\y")));
  error.AddParameter(_T("count"), static_cast<LONG>(3));

  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(error.Write(writer, _T("Error")));

  const TestTaggedNode& group = *out.Root().children.at(0);
  EXPECT_EQ("Error", U8(group.name));
  // One "Code" and one "Parameter" group for each of the two parameters.
  ASSERT_EQ(3u, group.children.size());
  EXPECT_EQ("Code", U8(group.children[0]->name));
  EXPECT_EQ("A.B:C", U8(group.children[0]->value));
  EXPECT_EQ("Parameter", U8(group.children[1]->name));
  EXPECT_EQ("count", U8(group.children[1]->children.at(0)->value));  // name order
  EXPECT_EQ("Value", U8(group.children[1]->children.at(1)->name));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // Starts with a name and a parameter of its own, to show that Read replaces the old content
  // instead of merging into it.
  MError back(MString(_T("stale")));
  back.AddParameter(_T("stale"), MString(_T("1")));
  ASSERT_TRUE(back.Read(reader, _T("Error"), MError()));
  EXPECT_EQ("A.B:C", U8(back.GetName()));
  EXPECT_EQ(2u, back.GetParameters().size());
  EXPECT_EQ("x\\y", Param(back, _T("path")));
  EXPECT_EQ("3", Param(back, _T("count")));
  EXPECT_EQ("<none>", Param(back, _T("stale")));
}

TEST(MErrorTest, ReadWithoutCodeFails) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  writer.BeginGroup(_T("Error"));
  // The group itself is found, but it has no "Code" entry. Read must then fail and leave the name
  // empty.
  writer.WriteString(_T("Other"), MString(_T("x")));
  writer.EndGroup();
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MError error;
  EXPECT_FALSE(error.Read(reader, _T("Error"), MError()));
  EXPECT_EQ(0, error.GetName().GetLength());
}

TEST(MErrorTest, WriteStopsAtTheFirstFailure) {
  MError error(MString(_T("A")));
  error.AddParameter(_T("p"), MString(_T("v")));
  TestOutFilerTagged out;
  out.SetWriteLimit(2);  // the group and "Code"
  MFilerTagged writer(nullptr, &out);
  // Writing the parameter would be the third step and is refused. That failure has to come back
  // through Write and not be lost.
  EXPECT_FALSE(error.Write(writer, _T("Error")));
  // With no output behind it, the filer must make the write fail, not crash.
  MFilerTagged noWriter(nullptr, nullptr);
  EXPECT_FALSE(error.WriteImpTagged(noWriter));
}

}  // namespace
