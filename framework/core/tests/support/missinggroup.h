// Checks that a class's tagged read of a group the document does not hold fails without moving
// the reader: the values around it, in the enclosing group and after it, still read.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace missinggroup {

constexpr TCHAR kRoot[] = _T("MFilerTaggedXml");

// A group "Outer" holding "Before" and "Version", then "Next": the value right after the
// missing group is a "Version", which most class bodies read first.
inline MString Document() {
  MOutFilerTaggedXml out(kRoot);
  MFilerTagged filer(nullptr, &out);
  filer.BeginGroup(_T("Outer"));
  filer.WriteLong(_T("Before"), 1);
  filer.WriteLong(_T("Version"), 2);
  filer.EndGroup();
  filer.WriteLong(_T("Next"), 3);
  MString text;
  out.GetDocument(&text);
  return text;
}

// read(filer, tag) reads a group that is not there, between "Before" and "Version".
template <class Read>
void ExpectReadsAroundStayInPlace(Read read) {
  MInFilerTaggedXml reader(Document(), kRoot);
  ASSERT_TRUE(reader.IsValid());
  MFilerTagged filer(&reader, nullptr);
  LONG value = 0;
  ASSERT_TRUE(filer.BeginGroup(_T("Outer")));
  ASSERT_TRUE(filer.ReadLong(_T("Before"), &value, 0));
  EXPECT_FALSE(read(filer, MString(_T("Missing")))) << "the group is not there";
  EXPECT_TRUE(filer.ReadLong(_T("Version"), &value, 0)) << "the enclosing group's next value";
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(filer.EndGroup()) << "the enclosing group is still open";
  EXPECT_TRUE(filer.ReadLong(_T("Next"), &value, 0)) << "the value after the enclosing group";
  EXPECT_EQ(value, 3);
}

// The tagged XML text that write (a member such as &T::Write) stores for object.
template <class T, class Write>
MString TaggedText(const T& object, Write write) {
  MOutFilerTaggedXml out(kRoot);
  MFilerTagged filer(nullptr, &out);
  std::invoke(write, object, filer, MString(_T("Object")));
  MString text;
  out.GetDocument(&text);
  return text;
}

// The read (a member such as &T::Read taking a defaults object) of the missing group keeps the
// reader in place and leaves object equal to deflt, compared by what write stores.
template <class T, class Read, class Write>
void ExpectDefaultsAndPlace(T& object, const T& deflt, Read read, Write write) {
  ASSERT_FALSE(TaggedText(object, write) == TaggedText(deflt, write)) << "the test needs them apart";
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return std::invoke(read, object, filer, tag, deflt); });
  EXPECT_TRUE(TaggedText(object, write) == TaggedText(deflt, write)) << "the defaults are taken";
}

}  // namespace missinggroup
