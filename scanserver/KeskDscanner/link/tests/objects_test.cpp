// The class registry, the kind tests, observers, and the generic message bodies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"

namespace {

using linktest::EncodeBody;
using linktest::Hex;
using linktest::HexText;

TEST(ClassRegistry, HoldsTheLinkClassesWithCommandsKeepingSharedIds) {
  // Changes whenever a class is registered or removed, and has to be adjusted with it.
  EXPECT_EQ(KAnyObject::GetRegisteredCount(), 202);
  // Pins which class the registry returns for each id. Id 2560, for one, belongs to a command and
  // a reply alike, and the command is the one found.
  const std::pair<int, const char*> owners[] = {
      {2560, "KMessageKeskDControl_GetTriggering"},
      {2596, "KMessageKeskDControl_GetImageHWCompression"},
      {2614, "KMessageKeskDControl_GetFPGACounterPrescaller"},
      {2625, "KMessageKeskDReply_GetDynamicROI"},
      {2626, "KMessageKeskDControl_GetDynamicROI"},
      {2641, "KMessageKeskDReply_ProgressUI8"},
  };
  for (const auto& [id, name] : owners) {
    ASSERT_NE(KAnyObject::FindClass(id), nullptr) << id;
    EXPECT_STREQ(KAnyObject::FindClass(id)->name, name);
  }
  // The reply answers its own id and name whatever the registry holds.
  KMessageKeskDReply_GetTriggering reply;
  EXPECT_EQ(reply.GetClassId(), 2560);
  EXPECT_STREQ(reply.GetClassName(), "KMessageKeskDReply_GetTriggering");
}

// The ancestry is walked by id, from a class up to its parents. It runs one way only: 2521 is a
// kind of 10, but 10 is not a kind of 150.
TEST(ClassRegistry, KindTestsFollowTheRegisteredParents) {
  EXPECT_TRUE(KAnyObject::IsKindOf(2521, 150));
  EXPECT_TRUE(KAnyObject::IsKindOf(2521, 151));
  EXPECT_TRUE(KAnyObject::IsKindOf(2641, 2709));
  EXPECT_TRUE(KAnyObject::IsKindOf(2632, 155));  // registered under KMessageUnsignedShort
  EXPECT_TRUE(KAnyObject::IsKindOf(2521, 10));
  EXPECT_FALSE(KAnyObject::IsKindOf(10, 150));
  EXPECT_FALSE(KAnyObject::IsKindOf(2559, 150));
  EXPECT_FALSE(KAnyObject::IsKindOf(15000, 150));
  // An id outside the registry's range is answered with false like any other that has no match.
  EXPECT_FALSE(KAnyObject::IsKindOf(-1, 10));
  for (int id = 2507; id <= 2731; ++id) {
    // The range has gaps; only ids that have a class are tested.
    if (KAnyObject::FindClass(id)) {
      EXPECT_TRUE(KAnyObject::IsKindOf(id, 150)) << id;
    }
  }
}

TEST(ClassRegistry, CreatesDefaultInstancesAndIgnoresTakenIds) {
  // The caller owns what CreateObject and Clone return, hence the smart pointers.
  std::unique_ptr<KAnyObject> empty(KAnyObject::CreateObject(151));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetClassId(), 151);
  EXPECT_EQ(KAnyObject::CreateObject(14999), nullptr);
  EXPECT_EQ(KAnyObject::CreateObject(-1), nullptr);
  EXPECT_EQ(KAnyObject::CreateObject(2559), nullptr);
  // The source is a temporary that is gone after this statement, so the check below runs on a
  // separate object.
  std::unique_ptr<KAnyObject> clone(KAnyObject::Clone(KMessageKeskDControl_SetLP(7)));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetClassId(), 2524);

  // Static, so that the entry would outlive the test if the registry kept a pointer to it. It
  // claims id 151, which is already taken.
  static KClassInfo impostor{"Impostor", 151, &KMessage::s_classInfo, &KAnyObject::s_classInfo};
  int before = KAnyObject::GetRegisteredCount();
  KAnyObject::RegisterClass(&impostor, 151);
  EXPECT_STREQ(KAnyObject::FindClass(151)->name, "KMessageEmpty");
  EXPECT_EQ(KAnyObject::GetRegisteredCount(), before);
}

// Counts its updates and answers each with a fixed result, where anything but 0 is a failure.
class Observer : public KAnyObject {
 public:
  explicit Observer(int result) : m_result(result) {}
  int Update(KAnyObject*) override {
    ++calls;
    return m_result;
  }
  int calls = 0;

 private:
  int m_result;
};

TEST(Observers, NotifyStopsAtTheFirstFailure) {
  KMessageEmpty subject;
  Observer fine(0), failing(5), after(0);
  subject.SetChanged(1);
  // With nobody attached, Notify succeeds and clears the change mark.
  EXPECT_EQ(subject.Notify(), 0);
  EXPECT_EQ(subject.IsChanged(), 0);
  subject.AttachObserver(&fine);
  subject.AttachObserver(&failing);
  subject.AttachObserver(&after);
  subject.SetChanged(1);
  // Empties the thread's error tree, so that the last entry read below comes from this Notify.
  KErrorHandler::GetForCurrentThread()->Clear();
  // The observer's own result, 5, is not passed on; Notify reports its own code.
  EXPECT_EQ(subject.Notify(), 1001);
  // The mark survives a failure, so the notification can be repeated.
  EXPECT_EQ(subject.IsChanged(), 1);
  // Observers are called in the order they were attached, and the one behind the failure is not
  // reached.
  EXPECT_EQ(after.calls, 0);
  KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  EXPECT_EQ(tree->GetCode(tree->GetLastIndex()), 1001);
  EXPECT_EQ(tree->GetText(tree->GetLastIndex()),
            "KMessageEmpty->Notify(): Error (KANYOBJECT_ERROR_NOTIFY)");
  subject.DetachObserver(&failing);
  // Needs no new SetChanged, because the mark is still set from the failed attempt.
  EXPECT_EQ(subject.Notify(), 0);
}

TEST(GenericBodies, EncodeBigEndian) {
  // The expected bytes also give the expected length. A text is a 4-byte length and its characters
  // without a terminator, so "abc" takes 7 bytes.
  struct Row {
    const char* name;
    std::unique_ptr<KMessage> message;
    const char* bytes;
  };
  Row rows[] = {
      {"text", std::make_unique<KMessageString>("abc"), "00 00 00 03 61 62 63"},
      {"empty text", std::make_unique<KMessageString>(""), "00 00 00 00"},
      {"u16", std::make_unique<KMessageUnsignedShort>(0x1234), "12 34"},
      {"u8", std::make_unique<KMessageByte>(0xAB), "AB"},
      {"u32", std::make_unique<KMessageUnsignedLong>(1), "00 00 00 01"},
      {"double", std::make_unique<KMessageDouble>(1.0), "3F F0 00 00 00 00 00 00"},
      {"window", std::make_unique<KMessageWindow>(1, 2, 3, 4), "00 01 00 02 00 03 00 04"},
      {"table value", std::make_unique<KMessageTableValue>(0x0102, 0x0304), "01 02 03 04"},
      {"empty", std::make_unique<KMessageEmpty>(), ""},
  };
  // By reference, since a row owns its message and cannot be copied.
  for (Row& r : rows) {
    EXPECT_EQ(HexText(EncodeBody(*r.message)), r.bytes) << r.name;
    EXPECT_EQ(r.message->GetBodyLength(), Hex(r.bytes).size()) << r.name;
  }
}

TEST(GenericBodies, DecodeWithinTheFrameOnly) {
  KMessageString text;
  EXPECT_EQ(linktest::DecodeBody(text, Hex("00 00 00 03 61 62 63")), 0);
  EXPECT_EQ(text.GetText(), "abc");
  // The length announces 4 characters while only 3 follow.
  EXPECT_EQ(linktest::DecodeBody(text, Hex("00 00 00 04 61 62 63")), kBadlyEncodedBody);
  KMessageWindow window;
  // Four 16-bit values need 8 bytes, and 6 are there.
  EXPECT_EQ(linktest::DecodeBody(window, Hex("00 01 00 02 00 03")), kBadlyEncodedBody);
  KMessageDouble value;
  EXPECT_EQ(linktest::DecodeBody(value, Hex("3F F0 00 00 00 00 00 00")), 0);
  EXPECT_EQ(value.GetValue(), 1.0);
}

TEST(MessageBase, DefaultsFailWithTheirCodes) {
  KMessage message;
  linktest::Bytes body;
  int result = 0;
  EncodeBody(message, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(linktest::DecodeBody(message, body), 1);
  EXPECT_EQ(message.ProcessProgress(nullptr, nullptr, nullptr), 1);
  // The casts pick the overload, as a bare null would fit both. Each overload fails with a code of
  // its own.
  EXPECT_EQ(message.GenerateEvent(static_cast<KEventIssuer<1>*>(nullptr)), 15064);
  EXPECT_EQ(message.GenerateEvent(static_cast<KEventRecipient<3>*>(nullptr)), 15065);
  // After both calls, entry 0 holds the code of the second.
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetCode(0), 15065);
}

}  // namespace
