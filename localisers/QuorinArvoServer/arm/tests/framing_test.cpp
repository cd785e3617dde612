// Frames on the arm link: command stuffing and checksums, every code of the reply state
// machine, the result stack and its statuses, and the packet dump layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "localisers/QuorinArvoServer/arm/arvo_packets.h"

namespace arvo {
namespace {

using Bytes = std::vector<BYTE>;

// Copies only the first count bytes, so a comparison covers what was written and its length, not
// the rest of the fixed buffer.
Bytes Wire(const cArvo_CmdPacket& p) { return Bytes(p.bytes, p.bytes + p.count); }

// Feeds bytes until one is refused; returns that code (0 when all were taken).
DWORD Feed(cArvo_ReplyPacket& reply, const Bytes& bytes) {
  // The bytes after a refused one are not fed, and nothing is reset here, so a test can continue a
  // frame over several calls.
  for (BYTE b : bytes) {
    if (DWORD code = reply.AddChar(b)) return code;
  }
  return 0;
}

// The payload is chosen so that the checksum itself needs stuffing: 0x42 + 0x10 + 0x9D = 0xEF,
// whose complement is 0x10. On the wire both the payload 0x10 and the checksum are doubled, and
// only the 0x10 before 0x03 stands single.
TEST(CmdPacket, StuffsPayloadAndChecksum) {
  cArvo_CmdPacket p;
  EXPECT_EQ(p.Letter(), _T('?'));
  p.Start('B');
  ASSERT_TRUE(p.AddByte(0x10));
  ASSERT_TRUE(p.AddByte(0x9D));  // sum 0xEF: the checksum is 0x10
  ASSERT_TRUE(p.Finish());
  EXPECT_EQ(Wire(p), (Bytes{0x10, 0x02, 'B', 0x10, 0x10, 0x9D, 0x10, 0x10, 0x10, 0x03}));
  EXPECT_EQ(p.sum, 0xEF) << "a stuffed byte counts once";
  EXPECT_EQ(p.Letter(), _T('B'));

  cArvo_CmdPacket h;
  h.Start('H');
  ASSERT_TRUE(h.AddByte(2));
  ASSERT_TRUE(h.AddRaw(0x00));
  ASSERT_TRUE(h.AddRaw(0xFF));
  ASSERT_TRUE(h.Finish());
  // The sum wraps to a byte before it is inverted: 0x48 + 0x02 + 0xFF = 0x149, kept as 0x49,
  // inverted to 0xB6. The outer cast is needed because ~ works on an int. The raw bytes count in
  // the sum like the others, and 0xB6 needs no stuffing.
  BYTE expected = static_cast<BYTE>(~static_cast<BYTE>('H' + 2 + 0xFF));
  EXPECT_EQ(Wire(h), (Bytes{0x10, 0x02, 'H', 2, 0x00, 0xFF, expected, 0x10, 0x03}));
}

TEST(CmdPacket, RefusesWhatDoesNotFitAndWritesNothing) {
  cArvo_CmdPacket p;
  p.Start('M');
  while (p.count < kCommandBytes) ASSERT_TRUE(p.AddByte(1));
  EXPECT_FALSE(p.AddByte(1));
  EXPECT_FALSE(p.AddRaw(1));
  EXPECT_EQ(p.count, kCommandBytes);
  cArvo_CmdPacket q;
  q.Start('M');
  while (q.count < kCommandBytes - 2) ASSERT_TRUE(q.AddByte(1));
  EXPECT_FALSE(q.AddByte(0x10)) << "a stuffed byte needs two places";
  EXPECT_EQ(q.count, kCommandBytes - 2);
  // The trailer is at least three bytes, the checksum, DLE and ETX, so it cannot fit in two
  // places; a refused Finish leaves no part of it behind.
  EXPECT_FALSE(q.Finish());
  EXPECT_EQ(q.count, kCommandBytes - 2);
  const BYTE bytes[] = {7, 7, 7};
  cArvo_CmdPacket r;
  r.Start('M');
  while (r.count < kCommandBytes - 1) ASSERT_TRUE(r.AddByte(1));
  // With one place left the first 7 is stored and the second refused. Unlike a refused Finish, a
  // refused AddBytes has changed the packet.
  EXPECT_FALSE(r.AddBytes(bytes, 3));
  EXPECT_EQ(r.count, kCommandBytes) << "the bytes before the first that does not fit stay";
}

TEST(ReplyPacket, TakesAStuffedFrameWithChecksum0x10) {
  cArvo_ReplyPacket reply;
  reply.Reset();
  EXPECT_EQ(Feed(reply, {0x10, 0x02, 'B', 0x10, 0x10, 0x9D, 0x10, 0x10, 0x10, 0x03}), 0u);
  EXPECT_TRUE(reply.complete);
  // The length covers the letter and the unstuffed payload; the checksum is not part of it.
  ASSERT_EQ(reply.len, 3u);
  EXPECT_EQ(Bytes(reply.data, reply.data + 3), (Bytes{'B', 0x10, 0x9D}));
  // A DLE alone is still accepted, as only the byte after it tells whether a frame starts; the
  // refusal comes with the STX.
  EXPECT_EQ(reply.AddChar(0x10), 0u);
  EXPECT_EQ(reply.AddChar(0x02), ERR_PACKET_STX) << "a completed reply takes no further frame";
}

TEST(ReplyPacket, EveryFramingCode) {
  struct Row {
    const char* what;
    Bytes bytes;
    DWORD code;
  };
  // In each row the last byte is the one refused. In the checksum row 0x41 calls for 0xBE, so the
  // 0x00 is found wrong only when DLE ETX shows that it was the checksum.
  const Row rows[] = {
      {"data before DLE STX", {0x41}, ERR_PACKET_DATA_OUTSIDE},
      {"DLE ETX right after DLE STX", {0x10, 0x02, 0x10, 0x03}, ERR_PACKET_EMPTY},
      {"DLE ETX before DLE STX", {0x10, 0x03}, ERR_PACKET_ETX},
      {"a second DLE STX", {0x10, 0x02, 0x41, 0x10, 0x02}, ERR_PACKET_STX},
      {"DLE and another byte", {0x10, 0x02, 0x41, 0x10, 0x07}, ERR_PACKET_SPECIAL_CHAR},
      {"a wrong checksum", {0x10, 0x02, 0x41, 0x00, 0x10, 0x03}, ERR_PACKET_CHECKSUM},
  };
  for (const Row& row : rows) {
    // Each row needs a fresh reply, since a refused byte does not put the flags back.
    cArvo_ReplyPacket reply;
    reply.Reset();
    EXPECT_EQ(Feed(reply, row.bytes), row.code) << row.what;
    EXPECT_FALSE(reply.complete) << row.what;
  }
}

TEST(ReplyPacket, OverflowAtThe1025thByteAndNothingBeyond) {
  cArvo_ReplyPacket reply;
  reply.Reset();
  ASSERT_EQ(Feed(reply, {0x10, 0x02}), 0u);
  // 0x20 needs no stuffing, so each call stores exactly one byte and the loop fills the buffer to
  // its last place.
  for (unsigned i = 0; i < kReplyBytes; ++i) ASSERT_EQ(reply.AddChar(0x20), 0u);
  EXPECT_EQ(reply.AddChar(0x20), ERR_PACKET_OVERFLOW);
  // A stuffed 0x10 is one data byte and meets the same limit as a plain one.
  EXPECT_EQ(Feed(reply, {0x10, 0x10}), ERR_PACKET_OVERFLOW);
  EXPECT_EQ(reply.len, kReplyBytes);
}

// An error does not resynchronise the reply: after the refused 0x07 it still counts as inside a
// packet with a DLE pending. A caller that wants to start on a new frame has to call Reset.
TEST(ReplyPacket, ErrorsLeaveTheFlagsAsTheyWere) {
  cArvo_ReplyPacket reply;
  reply.Reset();
  ASSERT_EQ(Feed(reply, {0x10, 0x02, 0x41, 0x10}), 0u);
  EXPECT_EQ(reply.AddChar(0x07), ERR_PACKET_SPECIAL_CHAR);
  EXPECT_TRUE(reply.dle);
  EXPECT_TRUE(reply.inPacket);
}

TEST(Result, StacksThirtyTwoAndOverwritesTheLast) {
  cArvo_Result result;
  EXPECT_FALSE(result.IsError());
  // Code 0 is not stacked: the first real error below still lands in entry 0. Top is the index of
  // the last entry, so 0 can also mean an empty stack, and IsError is what tells the two apart.
  result.Add(0, 0, _T("nothing"));
  EXPECT_EQ(result.Top(), 0u);
  // Codes 1 to 32 fill entries 0 to 31, then 33 to 40 each replace entry 31. The earliest errors,
  // nearest to the cause, are kept together with the latest one.
  for (unsigned i = 1; i <= 40; ++i) result.Add(i, 0, _T("error %u"), i);
  EXPECT_TRUE(result.Full());
  EXPECT_EQ(result.Top(), 31u);
  EXPECT_EQ(result.GetEntry(30).code, 31u);
  EXPECT_EQ(result.GetEntry(31).code, 40u);
  EXPECT_EQ(MString(result.GetEntry(0).message), MString(_T("error 1")));
}

TEST(Result, TextContextAndStatus) {
  cArvo_Result result;
  result.Add(ERR_COMM_READ, 5, _T("in cArvo_Comm::ReceiveReply(...), ::ReadFile failed"));
  // The context becomes an entry of its own that repeats the code and system error of the one
  // before it, so each line of the text can be read alone.
  result.AddContext(_T("cArvo_Arm::Connect"));
  EXPECT_EQ(result.Top(), 1u);
  EXPECT_EQ(result.GetEntry(1).sysError, 5u);
  EXPECT_EQ(result.ToText(),
            MString(_T("ERR_COMM_READ (sys error: 5) : in cArvo_Comm::ReceiveReply(...), ")
                    _T("::ReadFile failed\nERR_COMM_READ (sys error: 5) : cArvo_Arm::Connect\n")));
  struct Row {
    DWORD code;
    int status;
  };
  // Status folds many codes into few numbers: 8 is success, and the two serial timeouts share 2.
  // The TCP receive timeout gives 1, the same as a NAK, so a caller cannot tell those two apart by
  // status.
  const Row rows[] = {{ERR_OK, 8},
                      {ERR_PARAMETER, 9},
                      {ERR_PACKET_CHECKSUM, 3},
                      {ERR_COMM_READ_TIMEOUT, 2},
                      {ERR_COMM_WRITE_TIMEOUT, 2},
                      {ERR_NAK, 1},
                      {ERR_TCP_RECEIVE_TIMEOUT, 1}};
  for (const Row& row : rows) {
    cArvo_Result r;
    r.Add(row.code, 0, _T("x"));
    EXPECT_EQ(r.Status(), row.status) << row.code;
  }
  EXPECT_EQ(MString(ErrorName(ERR_PACKET_OVERFLOW)), MString(_T("Packet buffer overflow")));
  // An unknown code still yields printable text.
  EXPECT_EQ(MString(ErrorName(0x12345)), MString(_T("NOT_DEFINED")));
  EXPECT_EQ(MString(ErrorDescription(ERR_NAK)), MString(_T("NAK received as a reply")));
}

TEST(Result, LongMessagesAreCut) {
  cArvo_Result result;
  std::u16string longText(400, u'x');
  result.Add(ERR_PARAMETER, 0, _T("%s"), longText.c_str());
  EXPECT_EQ(MString(result.GetEntry(0).message).GetLength(), 255);
}

TEST(Log, DumpLayout) {
  std::vector<MString> lines;
  cArvo_Log& log = cArvo_Log::Instance();
  // The log is one shared instance, so the mask and sink set here would carry over into other
  // tests.
  log.SetMask(LOG_ERRPACKET);
  log.SetSink([&](const TCHAR* line) { lines.emplace_back(line); });
  const BYTE bytes[] = {0x10, 0x02, 'A', 'b', 0x7F, 0x00};
  log.Dump(LOG_ERRPACKET, bytes, sizeof(bytes), 4, _T("Error packet (%s):"), _T("ERR_NAK"));
  log.Dump(LOG_PACKET, bytes, sizeof(bytes), 4, _T("not enabled"));
  log.Dump(LOG_ERRPACKET, bytes, 0, 4, _T("empty"));
  // The sink holds a reference to the local lines, so it is removed before the test can return;
  // this comes ahead of the ASSERT below, which returns on failure.
  log.SetSink(nullptr);
  log.SetMask(LOG_ERR);
  // Five lines: a header and two rows for the six bytes, then a header and a bare offset for the
  // empty dump. The dump under the mask bit that is not set adds none.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], MString(_T("Error packet (ERR_NAK):")));
  EXPECT_EQ(lines[1], MString(_T("0000:  10 02 41 62  ..Ab")));
  // The short last row is padded in both columns, which keeps its characters under those of a full
  // row.
  EXPECT_EQ(lines[2], MString(_T("0004:  7F 00        ..  ")));
  EXPECT_EQ(lines[4], MString(_T("0000:")));
}

}  // namespace
}  // namespace arvo
