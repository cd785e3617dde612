// Decoding of the controller's replies into the reply record, progress and data messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"

namespace {

using namespace linktest;

// The messages of a test write into one shared record, so a decoded value has to be checked before
// the next Decode overwrites it.
class Replies : public ::testing::Test {
 protected:
  // Decodes body into message; the result, with body length and bytes left checked to agree.
  int Decode(KMessage& message, const Bytes& body) {
    std::size_t left = 0;
    int result = DecodeBody(message, body, &left);
    // Only a successful decode has a meaningful length; a failed one may stop anywhere in the
    // body.
    if (result == 0) {
      EXPECT_EQ(message.GetBodyLength(), body.size() - left) << message.GetClassName();
    }
    return result;
  }
  // Begins a reply body with its four status bytes, to which the tests append the payload.
  Bytes Status(std::uint32_t status) {
    Bytes b;
    PutU32(b, status);
    return b;
  }
  // On the heap because of its size: the FPGA table alone takes 65536 bytes of the payload.
  std::unique_ptr<KReplyRecord> record = std::make_unique<KReplyRecord>();
};

TEST_F(Replies, ScalarsAndAcknowledgment) {
  KMessageKeskDReply_GetIntensityOffset offset(record.get());
  Bytes body = Status(0);
  PutU16(body, 0x1234);
  ASSERT_EQ(Decode(offset, body), 0);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kValue), 0x1234);

  KMessageKeskDReply_Double rate(record.get());
  body = Status(0);
  PutF64(body, 12.5);
  ASSERT_EQ(Decode(rate, body), 0);
  EXPECT_EQ(record->Get<double>(kreply::kValue), 12.5);

  KMessageKeskDCommandAcknowledgment ack(record.get());
  // A status other than 0 is data for the caller and does not make the decoding fail.
  body = Status(300006);
  PutU32(body, 17);
  ASSERT_EQ(Decode(ack, body), 0);
  EXPECT_EQ(record->status, 300006);
  EXPECT_EQ(record->Get<std::uint32_t>(kreply::kImageMarker), 17u);

  EXPECT_EQ(Decode(offset, Status(0)), kBadlyEncodedBody);  // the value is missing
  // Without a record there is nowhere to put the value. The body itself is long enough, so the
  // failure comes from the missing record.
  KMessageKeskDReply_GetIntensityOffset unbound;
  EXPECT_EQ(Decode(unbound, body), 1);
}

TEST_F(Replies, StructuredRecords) {
  KMessageKeskDReply_GetVideoWindow window(record.get());
  ASSERT_EQ(Decode(window, Hex("00 00 00 00 00 01 00 02 00 03 00 04")), 0);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kWindowY2), 4);

  KMessageKeskDReply_GetLEDState led(record.get());
  // After the status come 02, the state 01, and the blink value 01 F4, which is 500.
  ASSERT_EQ(Decode(led, Hex("00 00 00 00 02 01 01 F4")), 0);
  EXPECT_EQ(record->Get<std::uint8_t>(kreply::kLedState), 1);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kLedBlink), 500);

  KMessageKeskDReply_GetCaptureTimeParameters time(record.get());
  // The same width is read in two ways: FF FF FF FF is the signed offset -1, while B2 D0 5E 00 is
  // the unsigned period 3000000000, too large for a signed 32-bit value.
  ASSERT_EQ(Decode(time, Hex("00 00 00 00 FF FF FF FF B2 D0 5E 00")), 0);
  EXPECT_EQ(record->Get<std::int32_t>(kreply::kCaptureOffset), -1);
  EXPECT_EQ(record->Get<std::uint32_t>(kreply::kCapturePeriod), 3000000000u);
}

TEST_F(Replies, FrameInformationBlocks) {
  KMessageKeskDReply_GetFrameInfo info(record.get());
  // The length counts its own two bytes, so 22 means 20 bytes of content. That is the least that
  // fills the record; a longer block is accepted, a shorter one is not used.
  struct Row {
    std::uint16_t length;
    bool filled;
  } rows[] = {{22, true}, {21, false}, {30, true}, {2, false}};
  for (const Row& r : rows) {
    Bytes body = Status(0);
    PutU16(body, r.length);
    for (std::uint16_t i = 2; i < r.length; ++i) PutU8(body, static_cast<std::uint8_t>(i));
    // A stale value, to show that a block too short to use leaves zeros and not the previous
    // reply.
    record->Set<std::uint32_t>(kreply::kFrameInfo + 8, 0xDEAD);
    ASSERT_EQ(Decode(info, body), 0) << r.length;
    std::uint32_t marker = record->Get<std::uint32_t>(kreply::kFrameInfo + 8);
    // Every byte equals its offset in the block. Offsets 10 to 13 land at 8 in the record, which
    // leaves out the length, and read 0A 0B 0C 0D.
    EXPECT_EQ(marker, r.filled ? 0x0A0B0C0Du : 0u) << r.length;
  }
  // A length of 1 cannot even cover its own two bytes.
  Bytes tooShort = Status(0);
  PutU16(tooShort, 1);
  EXPECT_EQ(Decode(info, tooShort), kBadlyEncodedBody);
  Bytes beyond = Status(0);
  // Announces 40 bytes where the body ends after the length.
  PutU16(beyond, 40);
  EXPECT_EQ(Decode(info, beyond), kBadlyEncodedBody);
}

TEST_F(Replies, LaserPowerControlBlock) {
  KMessageKeskDReply_GetDLPC dlpc(record.get());
  // Builds the status, a two-character tag, version, length and content bytes 1, 2, 3 and so on.
  // Here the length counts the content alone, unlike that of the frame information.
  auto block = [&](const char* tag, std::uint16_t version, std::uint16_t length) {
    Bytes body = Status(0);
    body.push_back(static_cast<std::uint8_t>(tag[0]));
    body.push_back(static_cast<std::uint8_t>(tag[1]));
    PutU16(body, version);
    PutU16(body, length);
    for (std::uint16_t i = 0; i < length; ++i) PutU8(body, static_cast<std::uint8_t>(i + 1));
    return body;
  };
  ASSERT_EQ(Decode(dlpc, block("DL", 1, 15)), 0);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kDlpcValid), 1);
  // The content bytes equal their position, counted from 1, so each value shows where its field
  // starts: 0x0102 is bytes 1 and 2, 0x0E0F bytes 14 and 15.
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kDlpcRws), 0x0102);
  EXPECT_EQ(record->Get<std::uint8_t>(kreply::kDlpcUeThreshold), 3);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kDlpcUeTargetLp), 0x0405);
  EXPECT_EQ(record->Get<std::uint8_t>(kreply::kDlpcPeakWidth), 13);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kDlpcMaxLp), 0x0E0F);
  // A wrong tag, a wrong version and a content below 15 bytes decode without error but are marked
  // as not valid. A longer content still counts as valid.
  for (auto body : {block("XL", 1, 15), block("DL", 2, 15), block("DL", 1, 14), block("DL", 1, 20)}) {
    ASSERT_EQ(Decode(dlpc, body), 0);
    // Status, block header and 20 content bytes make 30; the other bodies have 24 or 25.
    bool long20 = body.size() == 4 + 6 + 20;
    EXPECT_EQ(record->Get<std::uint16_t>(kreply::kDlpcValid), long20 ? 1 : 0);
  }
}

TEST_F(Replies, FpgaTableCountsUpTo32768) {
  KMessageKeskDReply_GetFPGATable table(record.get());
  Bytes body = Status(0);
  PutU16(body, 32768);
  for (int i = 0; i < 32768; ++i) PutU16(body, static_cast<std::uint16_t>(i));
  ASSERT_EQ(Decode(table, body), 0);
  // The last of 32768 values, at byte 65534 of the table.
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kFpgaValues + 2 * 32767), 32767);
  Bytes over = Status(0);
  // One more than the table holds is refused, and no values need to follow for that.
  PutU16(over, 32769);
  EXPECT_EQ(Decode(table, over), 280079);
}

TEST_F(Replies, TextsAreCopiedWithTheirTerminatorOnly) {
  KMessageKeskDReply_GetSensorInfo info(record.get());
  Bytes lone = Status(0);
  PutU8(lone, 0);
  ASSERT_EQ(Decode(info, lone), 0);
  // Four status bytes and the terminator: an empty text is valid.
  EXPECT_EQ(info.GetBodyLength(), 5u);
  KMessageKeskDReply_ExecShellCmd shell(record.get());
  Bytes shellBody = Status(0);
  PutU32(shellBody, 3);
  PutText(shellBody, "out");
  ASSERT_EQ(Decode(shell, shellBody), 0);
  EXPECT_EQ(record->Get<std::uint32_t>(kreply::kShellError), 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(record->payload + kreply::kShellText), "out");
  // The search for the terminator must stop at the end of the body, not run on into the memory
  // behind it.
  Bytes unterminated = Status(0);
  unterminated.push_back('a');
  EXPECT_EQ(Decode(info, unterminated), kBadlyEncodedBody);
  KMessageKeskDReply_ControlPCBRunCmd pcb(record.get());
  Bytes long64 = Status(0);
  PutText(long64, std::string(64, 'x'));
  EXPECT_EQ(Decode(pcb, long64), kBadlyEncodedBody);  // no terminator within the 64-byte area
}

TEST_F(Replies, NonZeroStatusStillDecodesThePayload) {
  KMessageKeskDReply_GetRowDelay delay(record.get());
  Bytes body = Status(300002);
  PutU16(body, 77);
  ASSERT_EQ(Decode(delay, body), 0);
  EXPECT_EQ(record->status, 300002);
  EXPECT_EQ(record->Get<std::uint16_t>(kreply::kValue), 77);
}

TEST_F(Replies, DynamicThresholdsKeepTheirFieldsAndNeedVersionOne) {
  KMessageKeskDReply_GetImageHwCompressionDynThreshVers reply;
  // Status, version 1, then the two values 5 and 6, which the message keeps itself, as no record
  // is bound.
  ASSERT_EQ(Decode(reply, Hex("00 00 00 00 00 00 00 01 00 00 00 05 00 00 00 06")), 0);
  std::uint32_t headTail = 0, threshold = 0;
  ASSERT_TRUE(reply.GetValues(&headTail, &threshold));
  EXPECT_EQ(headTail, 5u);
  EXPECT_EQ(threshold, 6u);
  EXPECT_EQ(Decode(reply, Hex("00 00 00 00 00 00 00 02")), 271500);
  // The failed decode also withdraws the values of the earlier good one.
  EXPECT_FALSE(reply.GetValues(&headTail, &threshold));
}

TEST_F(Replies, ProgressCountsAreBoundedByTheirAreas) {
  KMessageKeskDReply_ProgressUI16 values(record.get());
  // Code 9, a next timeout of 100 ms, progress value 5 and a count of 0, which is valid.
  ASSERT_EQ(Decode(values, Hex("00 00 00 09 00 00 00 64 00 00 00 05 00 00 00 00")), 0);
  EXPECT_EQ(values.GetCount(), 0u);
  EXPECT_EQ(values.GetProgressCode(), 9);
  EXPECT_EQ(values.GetNextTimeoutMs(), 100u);
  EXPECT_EQ(values.GetProgressValue(), 5u);
  EXPECT_EQ(linktest::HexText(EncodeBody(values)), "00 00 00 09 00 00 00 64 00 00 00 05 00 00 00 00");
  Bytes huge = Hex("00 00 00 00 00 00 00 00 00 00 00 00");
  // One above the capacity, so the count has to be checked before anything is copied.
  PutU32(huge, KMessageKeskDReply_ProgressUI16::kCapacity + 1);
  EXPECT_EQ(Decode(values, huge), kBadlyEncodedBody);
  KMessageKeskDReply_ProgressUI8 bytes(record.get());
  // Sixteen bytes stand before the count here, four more than in the 16-bit message above.
  Bytes chunk = Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 01 02 03");
  ASSERT_EQ(Decode(bytes, chunk), 0);
  EXPECT_EQ(record->chunk[2], 3);
  Bytes shortChunk = Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 01 02 03");
  EXPECT_EQ(Decode(bytes, shortChunk), kBadlyEncodedBody);
  KMessageKeskDReply_ProgressBase base;
  // Three 4-byte fields, even before anything has been decoded.
  EXPECT_EQ(base.GetBodyLength(), 12u);
}

TEST_F(Replies, ImagesAreCopiedIntoTheBoundBufferWhenTheyFit) {
  std::uint8_t storage[8] = {};
  std::uint8_t* buffer = storage;
  // Less than the storage really has, so the limit tested is the announced capacity.
  std::uint32_t capacity = 4;
  KMessageKeskDData_Image image;
  EXPECT_EQ(Decode(image, Hex("00 00 00 01 AA")), 1);  // not bound: writes nowhere
  image.SetTarget(&buffer, &capacity);
  ASSERT_EQ(Decode(image, Hex("00 00 00 04 01 02 03 04")), 0);
  EXPECT_EQ(storage[3], 4);
  // Five bytes do not fit into four. Nothing is copied, as the first byte of the earlier image is
  // still there.
  EXPECT_EQ(Decode(image, Hex("00 00 00 05 09 09 09 09 09")), 251300);
  EXPECT_EQ(storage[0], 1);
  ASSERT_EQ(Decode(image, Hex("00 00 00 00")), 0);
  EXPECT_EQ(image.GetBlockLength(), 0u);
  // Three bytes would fit the buffer, but the body carries only one.
  EXPECT_EQ(Decode(image, Hex("00 00 00 03 01")), kBadlyEncodedBody);
}

}  // namespace
