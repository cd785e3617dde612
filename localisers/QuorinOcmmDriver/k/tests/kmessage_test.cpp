// The primitive messages: their registered classes, their bodies worked out by hand, decoders
// bounded by the frame, the bytes array, and the default dispatch of every component.
#include <gtest/gtest.h>

#include <memory>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kmessage.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/loopback.h"

namespace {

using ocmmtest::WireBytes;
using ocmmtest::TreeCodes;
using ocmmtest::WireHex;
using ocmmtest::WireText;

// Sizes the buffer from GetBodyLength and then expects the cursor to end with nothing left, so a
// message whose announced length differs from what EncodeBody writes fails here before its text is
// compared.
std::string Body(const KMessage& message) {
  WireBytes body(message.GetBodyLength());
  KEncodeCursor cursor(body.data(), body.data() + body.size());
  EXPECT_EQ(message.EncodeBody(cursor), 0);
  EXPECT_EQ(cursor.Remaining(), 0u);
  return WireText(body);
}

// Bounds the cursor by the end of body, which stands for the end of the frame. The result is
// returned and not checked, so tests of failing bodies can use the helper too; left receives the
// bytes not consumed.
int Decode(KMessage& message, const WireBytes& body, std::size_t* left = nullptr) {
  KDecodeCursor cursor(body.data(), body.data() + body.size());
  const int result = message.DecodeBody(cursor);
  if (left) *left = cursor.Remaining();
  return result;
}

TEST(KMessage, ClassesAndTheirKinds) {
  struct Row {
    std::int16_t id;
    std::int16_t parent;
  };
  // Id 150 hangs below class 10, and the other rows descend from 150, directly or, as 152 does
  // through 151, by one more step. IsKindOf must therefore hold for each row, 150 itself included.
  for (const Row& row : {Row{150, 10}, Row{151, 150}, Row{152, 151}, Row{153, 150},
                         Row{155, 150}, Row{157, 150}, Row{158, 150}, Row{159, 150}}) {
    SCOPED_TRACE(row.id);
    std::unique_ptr<KAnyObject> object(KAnyObject::CreateObject(row.id));
    // A fatal check, since the next line dereferences the object.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassId(), row.id);
    EXPECT_EQ(KAnyObject::GetClassInfo(row.id)->parent->classId, row.parent);
    EXPECT_TRUE(KAnyObject::IsKindOf(row.id, 150));
  }
  // The two gaps in the range 150 to 159: asking for an unregistered id has to give null.
  for (std::int16_t missing : {154, 156}) EXPECT_EQ(KAnyObject::GetClassInfo(missing), nullptr);
}

TEST(KMessage, BodiesWorkedOutByHand) {
  EXPECT_EQ(Body(KMessageEmpty()), "");
  EXPECT_EQ(Body(KMessageAcknowledgement()), "");
  EXPECT_EQ(Body(KMessageByte(0xA5)), "A5");
  // Multi-byte values go out low byte first, so 0x1234 becomes 34 12.
  EXPECT_EQ(Body(KMessageUnsignedShort(0x1234)), "34 12");
  EXPECT_EQ(Body(KMessageUnsignedLong(0x01020304)), "04 03 02 01");
  // A text is a two-byte count followed by its characters without a terminator. The second
  // constructor argument is the reference, which does not appear in the body.
  EXPECT_EQ(Body(KMessageString("abc", 0)), "03 00 61 62 63");
  EXPECT_EQ(Body(KMessageString()), "00 00");
  KMessageNBytes bytes;
  // Setting index 2 of an empty array grows it to three bytes and fills the gap with zeros. Its
  // body carries no count.
  bytes.SetByte(2, 0x7F);
  EXPECT_EQ(bytes.GetLength(), 3);
  EXPECT_EQ(Body(bytes), "00 00 7F");
  EXPECT_EQ(KMessageString("abc", 9).GetReference(), 9);
}

TEST(KMessage, DecodersReadTheirBodyAndNoMore) {
  KMessageUnsignedLong value;
  std::size_t left = 0;
  // The trailing FF lies beyond the four bytes of the value and must stay unread, hence one byte
  // left.
  EXPECT_EQ(Decode(value, WireHex("04 03 02 01 FF"), &left), 0);
  EXPECT_EQ(value.GetValue(), 0x01020304u);
  EXPECT_EQ(left, 1u);
  KMessageString text;
  EXPECT_EQ(Decode(text, WireHex("02 00 68 69"), &left), 0);
  EXPECT_EQ(text.GetText(), "hi");
  EXPECT_EQ(left, 0u);
  KMessageNBytes bytes;
  // Without a count of its own, the bytes message takes all that the frame holds.
  EXPECT_EQ(Decode(bytes, WireHex("01 02 03")), 0);
  EXPECT_EQ(bytes.GetLength(), 3);
}

TEST(KMessage, BodiesShorterThanTheirLayoutFailWithinTheFrame) {
  struct Row {
    const char* name;
    std::unique_ptr<KMessage> message;
    const char* body;
  };
  // The text rows fail at different points: half a count, a count of 5 with two characters behind
  // it, and the largest count, 65535, with one.
  Row rows[] = {{"byte", std::make_unique<KMessageByte>(), ""},
                {"u16", std::make_unique<KMessageUnsignedShort>(), "01"},
                {"u32", std::make_unique<KMessageUnsignedLong>(), "01 02 03"},
                {"no count", std::make_unique<KMessageString>(), "05"},
                {"count past the frame", std::make_unique<KMessageString>(), "05 00 61 62"},
                {"count of 65535", std::make_unique<KMessageString>(), "FF FF 61"}};
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::size_t left = 0;
    const WireBytes body = WireHex(row.body);
    EXPECT_EQ(Decode(*row.message, body, &left), 2107);
    // Earlier rows have failed on this thread as well, yet one code is expected, so a new failure
    // replaces the old tree.
    EXPECT_EQ(TreeCodes(), std::vector<int>{2107});
    // A failed decode puts the cursor back to the start, even where the count itself could be
    // read.
    EXPECT_EQ(left, body.size());
  }
}

TEST(KMessage, ABareMessageHasNoBody) {
  KMessage message;
  EXPECT_EQ(message.GetBodyLength(), 0u);
  WireBytes room(4);
  KEncodeCursor out(room.data(), room.data() + room.size());
  EXPECT_EQ(message.EncodeBody(out), 1);
  EXPECT_EQ(TreeCodes(), std::vector<int>{1});
  EXPECT_EQ(Decode(message, room), 1);
}

TEST(KMessage, ATextTooLongToCountIsNotEncoded) {
  KMessageString text(std::string(65536, 'x'), 0);
  // 65536 characters and the two count bytes make 65538. The room is large enough, so the failure
  // comes from the count, which ends at 65535.
  EXPECT_EQ(text.GetBodyLength(), 65538u);
  WireBytes room(text.GetBodyLength());
  KEncodeCursor out(room.data(), room.data() + room.size());
  EXPECT_EQ(text.EncodeBody(out), 2114);
}

TEST(KMessage, TheBytesArrayStopsAtItsLargestLength) {
  KMessageNBytes bytes;
  const std::uint8_t source[4] = {1, 2, 3, 4};
  // Four bytes from 65533 would end at 65537. The array stops at 65535, so just the first two are
  // kept and the last index, 65534, holds 2.
  bytes.SetBytes(65533, 4, source);
  EXPECT_EQ(bytes.GetLength(), 65535);
  EXPECT_EQ(bytes.GetBytes()[65534], 2);
  // An index past the limit is handed back and changes nothing.
  EXPECT_EQ(bytes.SetByte(70000, 9), 70000u);
  EXPECT_EQ(bytes.GetLength(), 65535);
}

TEST(KMessage, DefaultDispatchFailsWithTheComponentsCode) {
  KMessageString message;
  // The typed null pointers select the overload; the default dispatch returns its code without
  // needing a component.
  EXPECT_EQ(message.GenerateEvent(static_cast<OrbisTCPConnectionClient*>(nullptr)), 15040);
  EXPECT_EQ(TreeCodes(), std::vector<int>{15040});
  EXPECT_EQ(message.ReactToEvent(static_cast<OrbisTCPConnectionClient*>(nullptr)), 15041);
  EXPECT_EQ(message.GenerateEvent(static_cast<MorrowHelperProxy*>(nullptr)), 15026);
  EXPECT_EQ(message.ReactToEvent(static_cast<MorrowHelperProxy*>(nullptr)), 15027);
  EXPECT_EQ(message.ReactToEvent(static_cast<KDoubleConnectionConnector*>(nullptr)), 15065);
  EXPECT_EQ(TreeCodes(), std::vector<int>{15065});
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetText(0),
            KErrorMap::GetInstance().GetErrorText(15065));
}

}  // namespace
