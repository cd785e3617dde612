// String lists under numbered tags, stored through the registry filers.
#include <gtest/gtest.h>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/math/mtypedptrarray.h"
#include "platform/registry/registry.h"

namespace {

using StringList = MTypedPtrArray<MString>;

class TaggedStringList : public testing::Test {
 protected:
  // The filers are members and exist before SetUp runs, but they are first used in the test body,
  // after this key has been made. A failed ASSERT here keeps the body from running.
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static StringList Of(std::initializer_list<const TCHAR*> texts) {
    StringList list;
    for (const TCHAR* text : texts) list.Add(MString(text));
    return list;
  }

  // Both sides name the same section, so what one writes the other can read back.
  IOutFilerTaggedRegistry writerSide{MString(_T("Drivers"))};
  IInFilerTaggedRegistry readerSide{MString(_T("Drivers"))};
  // Declared last because it takes the addresses of the two filers above; it is also destroyed
  // before them.
  MFilerTagged filer{&readerSide, &writerSide};
};

TEST_F(TaggedStringList, RoundTripUnderNumberedTagsInTheCurrentGroup) {
  ASSERT_TRUE(filer.BeginGroup(MString(_T("SupportedDevices"))));
  ASSERT_TRUE(filer.WriteTaggedStringList(MString(_T("Type")), Of({_T("Arm"), _T("Tracker")})));
  // The old entry must be gone after the read: the list is replaced, not appended to.
  StringList read = Of({_T("stale")});
  EXPECT_TRUE(filer.ReadTaggedStringList(MString(_T("Type")), read, MString()));
  ASSERT_EQ(read.GetSize(), 2);
  EXPECT_TRUE(read.GetAt(0) == _T("Arm"));
  EXPECT_TRUE(read.GetAt(1) == _T("Tracker"));
  EXPECT_EQ(read.GetGrowBy(), 100);

  MString second;
  // Entry i is stored under the tag followed by i, counted from 0, so "Tracker" is found as Type1.
  // No entry count is stored under TypeSize, which is why a reader has to find the end by itself.
  EXPECT_TRUE(filer.ReadString(MString(_T("Type1")), &second, MString()));
  EXPECT_TRUE(second == _T("Tracker"));
  MString count;
  EXPECT_FALSE(filer.ReadString(MString(_T("TypeSize")), &count, MString()));
}

TEST_F(TaggedStringList, ReadingStopsAtTheFirstMissingIndex) {
  // With Type1 absent the read ends after "zero" and does not reach Type2. The gap is the normal
  // end of a list, so the result is still true.
  ASSERT_TRUE(filer.WriteString(MString(_T("Type0")), MString(_T("zero"))));
  ASSERT_TRUE(filer.WriteString(MString(_T("Type2")), MString(_T("two"))));
  StringList read;
  EXPECT_TRUE(filer.ReadTaggedStringList(MString(_T("Type")), read, MString()));
  ASSERT_EQ(read.GetSize(), 1);
  EXPECT_TRUE(read.GetAt(0) == _T("zero"));
}

TEST_F(TaggedStringList, EmptyListWritesNothingAndSucceeds) {
  // Nothing is stored, so the read finds no Type0, empties the list and succeeds. The result alone
  // does not tell an absent list from an empty one.
  EXPECT_TRUE(filer.WriteTaggedStringList(MString(_T("Type")), StringList()));
  StringList read = Of({_T("stale")});
  EXPECT_TRUE(filer.ReadTaggedStringList(MString(_T("Type")), read, MString()));
  EXPECT_EQ(read.GetSize(), 0);
}

TEST_F(TaggedStringList, WritingStopsAtTheFirstFailure) {
  // Without a writing side the first entry already fails, and that failure becomes the result.
  MFilerTagged readOnly(&readerSide, nullptr);
  EXPECT_FALSE(readOnly.WriteTaggedStringList(MString(_T("Type")), Of({_T("a"), _T("b")})));
}

}  // namespace
