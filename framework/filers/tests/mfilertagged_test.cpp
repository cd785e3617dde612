// MFilerTagged: writer-only, reader-only, both and neither sides, and every typed read and write
// forwarded.
#include "framework/filers/mfilertagged.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::U8;

// Records every call as "<side>.<operation>(<tag>) " and answers with a set result. A read
// that succeeds stores 1 (or "read"); one that fails stores the default.
class RecordingReader : public IInFilerTagged {
 public:
  // The log belongs to the test and must outlive the reader. Reader and writer may share one log,
  // which then shows the order of calls across both sides.
  RecordingReader(std::string* log, bool result) : m_log(log), m_result(result) {}

  bool ReadString(const MString& tag, MString* value, const MString& deflt) override {
    *value = m_result ? MString(_T("read")) : deflt;
    return Log("ReadString", tag);
  }
  // The typed reads pass their own name to the template below, so a call forwarded to the wrong
  // type shows up as a wrong name in the log.
  bool ReadChar(const MString& tag, char* value, char deflt) override { return Read("ReadChar", tag, value, deflt); }
  bool ReadDouble(const MString& tag, double* value, double deflt) override { return Read("ReadDouble", tag, value, deflt); }
  bool ReadFloat(const MString& tag, float* value, float deflt) override { return Read("ReadFloat", tag, value, deflt); }
  bool ReadBool(const MString& tag, bool* value, bool deflt) override { return Read("ReadBool", tag, value, deflt); }
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt) override { return Read("ReadByte", tag, value, deflt); }
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt) override { return Read("ReadUShort", tag, value, deflt); }
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt) override { return Read("ReadShort", tag, value, deflt); }
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt) override { return Read("ReadULong", tag, value, deflt); }
  bool ReadLong(const MString& tag, LONG* value, LONG deflt) override { return Read("ReadLong", tag, value, deflt); }
  bool BeginGroup(const MString& name) override { return Log("BeginGroup", name); }
  // Has no name to report, so it logs an empty pair of brackets.
  bool EndGroup() override { return Log("EndGroup", MString()); }
  bool ReadSubDocument(const MString& tag, MString* text) override {
    // This call takes no default, so on failure the caller's text stays as it was, unlike in the
    // typed reads.
    if (m_result) *text = MString(_T("<doc/>"));
    return Log("ReadSubDocument", tag);
  }

 private:
  // T is deduced from both value and deflt, so each override has to pass the two with exactly the
  // same type. The 1 becomes true for a bool and the character with code 1 for a char.
  template <class T>
  bool Read(const char* what, const MString& tag, T* value, T deflt) {
    *value = m_result ? static_cast<T>(1) : deflt;
    return Log(what, tag);
  }
  bool Log(const char* what, const MString& tag) {
    *m_log += std::string("r.") + what + "(" + U8(tag) + ") ";
    return m_result;
  }

  std::string* m_log;
  bool m_result;
};

// The counterpart for writing, with "w." in front of its entries. It drops the values of the
// numeric writes and logs the tag alone, so the tests that use it check which call was made and in
// what order, not what was written.
class RecordingWriter : public IOutFilerTagged {
 public:
  RecordingWriter(std::string* log, bool result) : m_log(log), m_result(result) {}

  bool WriteChar(const MString& tag, char) override { return Log("WriteChar", tag); }
  bool WriteString(const MString& tag, const MString& text) override {
    // The text is joined to the tag, so that tag s with the text literal is logged as "s=literal"
    // and a lost or changed string shows.
    return Log("WriteString", tag + _T("=") + text);
  }
  bool WriteDouble(const MString& tag, double) override { return Log("WriteDouble", tag); }
  bool WriteFloat(const MString& tag, float) override { return Log("WriteFloat", tag); }
  bool WriteBool(const MString& tag, bool) override { return Log("WriteBool", tag); }
  bool WriteByte(const MString& tag, BYTE) override { return Log("WriteByte", tag); }
  bool WriteUShort(const MString& tag, USHORT) override { return Log("WriteUShort", tag); }
  bool WriteShort(const MString& tag, SHORT) override { return Log("WriteShort", tag); }
  bool WriteULong(const MString& tag, ULONG) override { return Log("WriteULong", tag); }
  bool WriteLong(const MString& tag, LONG) override { return Log("WriteLong", tag); }
  bool BeginGroup(const MString& name) override { return Log("BeginGroup", name); }
  bool EndGroup() override { return Log("EndGroup", MString()); }
  // The text is left out of the log, so a test cannot tell from it which sub-document was passed.
  bool WriteSubDocument(const MString& tag, const MString&) override { return Log("WriteSubDocument", tag); }

 private:
  bool Log(const char* what, const MString& tag) {
    *m_log += std::string("w.") + what + "(" + U8(tag) + ") ";
    return m_result;
  }

  std::string* m_log;
  bool m_result;
};

// With no reader the reads must fail by themselves, while groups and values still reach the
// writer.
TEST(MFilerTaggedTest, WriterOnlyHandle) {
  std::string log;
  RecordingWriter writer(&log, true);
  MFilerTagged filer(nullptr, &writer);
  LONG l = 42;
  MString text(_T("keep"));
  double d = 2.5;
  // The default 7 differs from the 42 in the variable, so the checks below can tell whether it was
  // copied. The string and the double are set up in the same way.
  EXPECT_FALSE(filer.ReadLong(_T("a"), &l, 7));
  EXPECT_FALSE(filer.ReadString(_T("b"), &text, MString(_T("default"))));
  EXPECT_FALSE(filer.ReadDouble(_T("c"), &d, 9.0));
  EXPECT_FALSE(filer.ReadSubDocument(_T("d"), &text));
  // Without reader the outputs stay as they were (the default is not copied).
  EXPECT_EQ(42, l);
  EXPECT_TRUE(text == _T("keep"));
  EXPECT_EQ(2.5, d);
  // An empty log shows that the failed reads were not passed to the writer in any form.
  EXPECT_EQ("", log);

  EXPECT_TRUE(filer.BeginGroup(_T("G")));
  EXPECT_TRUE(filer.WriteLong(_T("a"), 1));
  // A bare literal and an MString must both arrive as the same WriteString call; the two log
  // entries differ in tag and text alone.
  EXPECT_TRUE(filer.WriteString(_T("s"), _T("literal")));
  EXPECT_TRUE(filer.WriteString(_T("t"), MString(_T("text"))));
  EXPECT_TRUE(filer.EndGroup());
  EXPECT_EQ("w.BeginGroup(G) w.WriteLong(a) w.WriteString(s=literal) w.WriteString(t=text) w.EndGroup() ",
            log);

  std::string failing;
  // This writer logs the calls but answers false, and the handle has to pass that answer on
  // instead of reporting success because a writer exists.
  RecordingWriter refusing(&failing, false);
  MFilerTagged refused(nullptr, &refusing);
  EXPECT_FALSE(refused.BeginGroup(_T("G")));
  EXPECT_FALSE(refused.WriteDouble(_T("x"), 1.0));
}

TEST(MFilerTaggedTest, ReaderOnlyHandle) {
  std::string log;
  // The reader is set to fail, so its answers can be told from a plain success of the handle.
  RecordingReader reader(&log, false);
  MFilerTagged filer(&reader, nullptr);
  EXPECT_FALSE(filer.WriteLong(_T("a"), 1));
  EXPECT_FALSE(filer.WriteString(_T("b"), _T("x")));
  EXPECT_FALSE(filer.WriteSubDocument(_T("c"), MString(_T("<x/>"))));
  // The refused writes left no trace in the reader's log.
  EXPECT_EQ("", log);
  USHORT us = 0;
  // Returns false just as with no reader at all, but here the variable does change: storing the
  // default is the work of the reader, not of the handle.
  EXPECT_FALSE(filer.ReadUShort(_T("u"), &us, 17));
  EXPECT_EQ(17, us);  // the reader stored its default
  EXPECT_FALSE(filer.BeginGroup(_T("G")));
  EXPECT_EQ("r.ReadUShort(u) r.BeginGroup(G) ", log);
}

// The shared log shows the order of the two sides: for a group the reader is called before the
// writer, while a value goes to one side alone.
TEST(MFilerTaggedTest, BothSidesMoveGroupsAndOnlyOneSideMovesValues) {
  std::string log;
  RecordingReader reader(&log, false);  // the reader's group is missing
  RecordingWriter writer(&log, true);
  MFilerTagged filer(&reader, &writer);
  LONG l = 0;
  // The reader's failure decides the result, yet the writer's group is opened as well. Stopping
  // after the reader would put the values written next outside their group.
  EXPECT_FALSE(filer.BeginGroup(_T("G")));
  EXPECT_FALSE(filer.ReadLong(_T("v"), &l, 5));
  EXPECT_EQ(5, l);
  // True although the reader fails every call, since a write asks the writer alone.
  EXPECT_TRUE(filer.WriteLong(_T("v"), 3));
  // Both groups are ended even though the reader's half reports failure, which keeps the writer's
  // groups balanced.
  EXPECT_FALSE(filer.EndGroup());
  EXPECT_EQ("r.BeginGroup(G) w.BeginGroup(G) r.ReadLong(v) w.WriteLong(v) r.EndGroup() w.EndGroup() ",
            log);
}

// With neither side, groups succeed because there is none to refuse them, while a value that can
// go nowhere or come from nowhere is a failure.
TEST(MFilerTaggedTest, NeitherSide) {
  MFilerTagged filer(nullptr, nullptr);
  EXPECT_TRUE(filer.BeginGroup(_T("G")));
  EXPECT_TRUE(filer.EndGroup());
  bool flag = true;
  EXPECT_FALSE(filer.ReadBool(_T("b"), &flag, false));
  // The default was false, so a flag that is still true was not touched.
  EXPECT_TRUE(flag);
  EXPECT_FALSE(filer.WriteBool(_T("b"), true));
}

// Both sides succeed here and nearly every call has a tag of its own, so one comparison of the log
// at the end covers names, tags and order together.
TEST(MFilerTaggedTest, EveryTypedReadAndWriteForwards) {
  std::string log;
  RecordingReader reader(&log, true);
  RecordingWriter writer(&log, true);
  MFilerTagged filer(&reader, &writer);
  char c = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  BYTE by = 0;
  USHORT us = 0;
  SHORT s = 0;
  ULONG ul = 0;
  LONG l = 0;
  MString text;
  // The chain stops at the first false, so a failing read also cuts the log short and shows where
  // it stopped. The last two reads share text: ReadString stores "read" and ReadSubDocument then
  // replaces it, so the later check sees the sub-document.
  EXPECT_TRUE(filer.ReadChar(_T("c"), &c, 0) && filer.ReadDouble(_T("d"), &d, 0) &&
              filer.ReadFloat(_T("f"), &f, 0) && filer.ReadBool(_T("b"), &b, false) &&
              filer.ReadByte(_T("by"), &by, 0) && filer.ReadUShort(_T("us"), &us, 0) &&
              filer.ReadShort(_T("s"), &s, 0) && filer.ReadULong(_T("ul"), &ul, 0) &&
              filer.ReadLong(_T("l"), &l, 0) && filer.ReadString(_T("t"), &text, MString()) &&
              filer.ReadSubDocument(_T("sub"), &text));
  EXPECT_TRUE(c == 1 && d == 1 && f == 1 && b && by == 1 && us == 1 && s == 1 && ul == 1 && l == 1);
  EXPECT_TRUE(text == _T("<doc/>"));
  // WriteLong and WriteString are not in this chain; the tests of the one-sided and two-sided
  // handles above cover them.
  EXPECT_TRUE(filer.WriteChar(_T("c"), 'x') && filer.WriteDouble(_T("d"), 1) &&
              filer.WriteFloat(_T("f"), 1) && filer.WriteBool(_T("b"), true) &&
              filer.WriteByte(_T("by"), 1) && filer.WriteUShort(_T("us"), 1) &&
              filer.WriteShort(_T("s"), 1) && filer.WriteULong(_T("ul"), 1) &&
              filer.WriteSubDocument(_T("sub"), MString()));
  // The adjacent literals join into one string, so each piece needs its space at the end to match
  // the log.
  EXPECT_EQ(
      "r.ReadChar(c) r.ReadDouble(d) r.ReadFloat(f) r.ReadBool(b) r.ReadByte(by) r.ReadUShort(us) "
      "r.ReadShort(s) r.ReadULong(ul) r.ReadLong(l) r.ReadString(t) r.ReadSubDocument(sub) "
      "w.WriteChar(c) w.WriteDouble(d) w.WriteFloat(f) w.WriteBool(b) w.WriteByte(by) "
      "w.WriteUShort(us) w.WriteShort(s) w.WriteULong(ul) w.WriteSubDocument(sub) ",
      log);
}

}  // namespace
