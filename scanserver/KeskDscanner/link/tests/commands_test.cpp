// The command messages' own bodies and the progress handling of the two long exchanges.
#include <gtest/gtest.h>

#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"

namespace {

using linktest::Bytes;
using linktest::DecodeBody;
using linktest::EncodeBody;
using linktest::Hex;
using linktest::HexText;

TEST(Commands, OwnBodies) {
  KDlpcParameters p;
  // The values differ from field to field, so two swapped fields would show in the bytes. In the
  // expected row, 00 0F is 15, the number of bytes after it, and with the six leading bytes makes
  // 21.
  p.rws = 0x0102;
  p.ueThreshold = 3;
  p.ueTargetLp = 0x0405;
  p.oeThreshold = 6;
  p.oeTargetInt = 7;
  p.targetInt = 8;
  p.spikeTolInterval = 9;
  p.visel = 1;
  p.greedy = 0;
  p.freeze = 1;
  p.peakWidth = 10;
  p.maxLp = 0x0B0C;
  std::uint8_t lut[1024];
  // The cast wraps at 256, so the table repeats 0 to 255 four times.
  for (int i = 0; i < 1024; ++i) lut[i] = static_cast<std::uint8_t>(i);
  std::uint16_t table[4096];
  for (int i = 0; i < 4096; ++i) table[i] = static_cast<std::uint16_t>(0x0100 + i);

  struct Row {
    const char* name;
    Bytes body;
    const char* expected;  // null: only the length is checked
    std::size_t length;
  };
  // Numbers go out with the high byte first. The register change takes register, value, mask but
  // sends the mask before the value. Sensor info and shell texts end in a zero byte, whereas a
  // file path has a four-byte length and no terminator. Thresholds of version 2 send the version
  // alone and drop the 5 and the 6. The per-line table sends 1024 entries of two bytes, the
  // linearisation 4096.
  Row rows[] = {
      {"DLPC", EncodeBody(KMessageKeskDControl_SetDLPC(p)),
       "44 4C 00 01 00 0F 01 02 03 04 05 06 07 08 09 01 00 01 0A 0B 0C", 21},
      {"modify register", EncodeBody(KMessageKeskDControl_ModifyFPGARegister(0x10, 0xAA, 0xFF)),
       "00 00 00 10 00 00 00 FF 00 00 00 AA", 12},
      {"set register", EncodeBody(KMessageKeskDControl_SetFPGARegister(1, 2)),
       "00 00 00 01 00 00 00 02", 8},
      {"empty sensor info", EncodeBody(KMessageKeskDControl_SetSensorInfo("")), "00", 1},
      {"sensor info", EncodeBody(KMessageKeskDControl_SetSensorInfo("a=1")), "61 3D 31 00", 4},
      {"shell", EncodeBody(KMessageKeskDControl_ExecShellCmd("ls")), "6C 73 00", 3},
      {"read channel", EncodeBody(KMessageKeskDControl_SetReadChannelIndex(0x0102 & 0xFF)), "02", 1},
      {"capture channels", EncodeBody(KMessageKeskDControl_GetCaptureChannelSequence()), "", 0},
      {"gains", EncodeBody(KMessageKeskDControl_SetIntensityGain(1, 2, 3, 4, 5)), "01 02 03 04 05", 5},
      {"LED", EncodeBody(KMessageKeskDControl_SetLEDState(2, 1, 500)), "02 01 01 F4", 4},
      {"spot auto", EncodeBody(KMessageKeskDControl_SetSpotLaserAuto(1, 0x200)), "00 01 02 00", 4},
      {"frame rate", EncodeBody(KMessageKeskDControl_CalculateFrameRate(0x62, 1, 2, 3, 4)),
       "62 00 01 00 02 00 03 00 04", 9},
      {"thresholds v1",
       EncodeBody(KMessageKeskDControl_SetImageHwCompressionDynThreshVers(1, 5, 6)),
       "00 00 00 01 00 00 00 05 00 00 00 06", 12},
      {"thresholds v2", EncodeBody(KMessageKeskDControl_SetImageHwCompressionDynThreshVers(2, 5, 6)),
       "00 00 00 02", 4},
      {"intensity LUT", EncodeBody(KMessageKeskDControl_SetIntensityLUT(lut)), nullptr, 1024},
      {"per-line table", EncodeBody(KMessageKeskDControl_SetPerLineLPTable(table)), nullptr, 2048},
      {"linearisation", EncodeBody(KMessageKeskDControl_SetLinearisationLPLUT(table)), nullptr, 8192},
      {"file size", EncodeBody(KMessageKeskDControl_FileSize("/a")), "00 00 00 02 2F 61", 6},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.body.size(), r.length) << r.name;
    if (r.expected) {
      EXPECT_EQ(HexText(r.body), r.expected) << r.name;
    }
  }
  Bytes lutBody = EncodeBody(KMessageKeskDControl_SetIntensityLUT(lut));
  EXPECT_EQ(lutBody[255], 255);
  Bytes linear = EncodeBody(KMessageKeskDControl_SetLinearisationLPLUT(table));
  // Entry 4095 is 0x0100 + 4095 = 0x10FF, and it fills the last two of the 8192 bytes.
  EXPECT_EQ(HexText(Bytes(linear.begin() + 8190, linear.end())), "10 FF");
}

TEST(Commands, PacksTheSubsamplingByte) {
  EXPECT_EQ(KMessageKeskDControl_CalculateFrameRate::PackSubsampling(2, 1, 0, 0, 1), 0x62);
  // 0xF3 has six bits set. The four arguments of 1 take one each, which leaves two for the first
  // argument: the 7 is cut to two bits and doesn't spill into the flags.
  EXPECT_EQ(KMessageKeskDControl_CalculateFrameRate::PackSubsampling(7, 1, 1, 1, 1), 0xF3);
  EXPECT_EQ(KMessageKeskDControl_CalculateFrameRate::PackSubsampling(0, 0, 0, 0, 0), 0);
}

TEST(Commands, FpgaTableRangesBeyond32768EntriesAreRefused) {
  std::uint16_t entries[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  int result = -1;
  // 32760 + 8 is exactly 32768, the last range allowed; one entry more is refused with 280079 and
  // leaves an empty body.
  Bytes ok = EncodeBody(KMessageKeskDControl_SetFPGATable(0x20, 32760, 8, entries), &result);
  EXPECT_EQ(result, 0);
  // Four bytes of register, two of start index and two of count come before eight entries of two
  // bytes. 7F F8 below is the start index 32760.
  EXPECT_EQ(ok.size(), 8u + 16u);
  EXPECT_EQ(HexText(Bytes(ok.begin(), ok.begin() + 10)), "00 00 00 20 7F F8 00 08 00 01");
  Bytes refused = EncodeBody(KMessageKeskDControl_SetFPGATable(0x20, 32760, 9, entries), &result);
  EXPECT_EQ(result, 280079);
  EXPECT_TRUE(refused.empty());
  // The range 0 to 1 would fit, so the refusal is for the missing table; it shares the code of a
  // bad range.
  EncodeBody(KMessageKeskDControl_SetFPGATable(0x20, 0, 1, nullptr), &result);
  EXPECT_EQ(result, 280079);
  // A read request carries no entries but keeps the same limit, as its answer would cover the same
  // range.
  EncodeBody(KMessageKeskDControl_GetFPGATable(0x20, 32760, 8), &result);
  EXPECT_EQ(result, 0);
  EncodeBody(KMessageKeskDControl_GetFPGATable(0x20, 32760, 9), &result);
  EXPECT_EQ(result, 280079);
}

TEST(Commands, FilePutCarriesTheChunkFields) {
  KMessageKeskDControl_FilePut put("/f");
  const std::uint8_t data[] = {9, 8, 7};
  // The count is passed second but sent last of the three numbers: 2, 5, then 3, followed by the
  // three data bytes. The body adds a four-byte path length, two path characters, 12 bytes of
  // numbers and the data, 21 in all.
  put.SetChunk(data, 3, 2, 5);
  EXPECT_EQ(put.GetBodyLength(), 4u + 2 + 12 + 3);
  EXPECT_EQ(HexText(EncodeBody(put)),
            "00 00 00 02 2F 66 00 00 00 02 00 00 00 05 00 00 00 03 09 08 07");
}

TEST(FileGetProgress, TakesTheTimeOutAndHandsTheChunkOn) {
  // The callback below captures nothing and can reach these only because they are static. They
  // keep their values between runs, so the counter is reset.
  static int calls;
  static std::uint32_t seen[3];
  calls = 0;
  KFileChunkFunction chunk = [](void* context, std::uint32_t timeout, std::uint32_t progress,
                                const std::uint8_t* bytes, std::uint32_t count) -> std::int32_t {
    ++calls;
    seen[0] = timeout;
    seen[1] = progress;
    seen[2] = count ? bytes[0] : 0;
    // The context points to the test's stop variable, which lets the test choose the callback's
    // result before each call.
    return *static_cast<int*>(context);
  };
  int stop = 0;
  KReplyRecord record;
  KMessageKeskDReply_ProgressUI8 progress(&record);
  // After four zero bytes come the time-out 0x3E8 = 1000, the progress 7 and the count 2 with its
  // two data bytes.
  ASSERT_EQ(DecodeBody(progress, Hex("00 00 00 00 00 00 03 E8 00 00 00 07 00 00 00 02 AA BB")), 0);
  KMessageKeskDControl_FileGet get("/f", chunk, &stop);
  std::uint32_t timeout = 0;
  KMessage* response = nullptr;
  EXPECT_EQ(get.ProcessProgress(&progress, &timeout, &response), 0);
  EXPECT_EQ(timeout, 1000u);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen[0], 1000u);
  EXPECT_EQ(seen[1], 7u);
  EXPECT_EQ(seen[2], 0xAAu);
  stop = 3;
  // Any result but 0 would end the transfer; here 3 turns into 263700, and the callback's own
  // number is not passed on.
  EXPECT_EQ(get.ProcessProgress(&progress, &timeout, &response), 263700);

  KMessageKeskDReply_ProgressUI16 other(&record);
  timeout = 55;
  // The class is checked before anything is taken from the message, so the caller's time-out stays
  // at 55.
  EXPECT_EQ(get.ProcessProgress(&other, &timeout, &response), 263702);
  EXPECT_EQ(timeout, 55u);
  EXPECT_EQ(get.ProcessProgress(nullptr, &timeout, &response), 263701);
  KMessageKeskDControl_FileGet bare("/f", nullptr, nullptr);
  // Without a callback the chunk is dropped, but the exchange goes on and still takes over the new
  // time-out.
  EXPECT_EQ(bare.ProcessProgress(&progress, &timeout, &response), 0);
  EXPECT_EQ(timeout, 1000u);
}

TEST(FeedbackProgress, AnswersEveryProgressWithTheGoOnFlag) {
  static std::int32_t answer;
  static std::uint8_t flag;
  LUTFeedbackCallback callback = [](std::uint32_t user, std::uint32_t, std::uint32_t,
                                    const std::uint16_t* values, std::uint32_t count,
                                    std::uint8_t* goOn) -> std::int32_t {
    EXPECT_EQ(user, 42u);
    if (count) {
      EXPECT_EQ(values[0], 0x1234);
    }
    *goOn = flag;
    return answer;
  };
  KReplyRecord record;
  KMessageKeskDReply_ProgressUI16 progress(&record);
  // The second four-byte field, the time-out, is 0 here, which is why the 9 set below becomes 0.
  ASSERT_EQ(DecodeBody(progress, Hex("00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 12 34")), 0);
  KMessageKeskDControl_GetLinearisationLPLUTFeedback request(3, callback, 42);
  std::uint32_t timeout = 9;
  KMessage* response = nullptr;
  answer = 0;
  flag = 0;
  // A flag of 0 is no failure: the call succeeds, and the stop request travels to the controller
  // in the confirmation.
  EXPECT_EQ(request.ProcessProgress(&progress, &timeout, &response), 0);
  EXPECT_EQ(timeout, 0u);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->GetClassId(), 2711);
  // The cast relies on the class id 2711 checked just before.
  EXPECT_EQ(static_cast<KMessageConfirmation*>(response)->GetValue(), 0);
  answer = 1;
  flag = 1;
  // A callback result other than 0 fails the call. The confirmation read afterwards holds 0
  // although the callback set its flag to 1.
  EXPECT_EQ(request.ProcessProgress(&progress, &timeout, &response), 263000);
  EXPECT_EQ(static_cast<KMessageConfirmation*>(response)->GetValue(), 0);
  KMessageKeskDControl_GetLinearisationLPLUTFeedback bare(3, nullptr, 0);
  EXPECT_EQ(bare.ProcessProgress(&progress, &timeout, &response), 0);
  // With nobody to ask, the answer is to go on.
  EXPECT_EQ(static_cast<KMessageConfirmation*>(response)->GetValue(), 1);
  KMessageKeskDReply_ProgressUI8 wrong(&record);
  EXPECT_EQ(bare.ProcessProgress(&wrong, &timeout, &response), 263002);
  // This exchange has to answer each progress message, so a caller that gives no place for the
  // response is refused.
  EXPECT_EQ(bare.ProcessProgress(&progress, &timeout, nullptr), 263001);
}

}  // namespace
