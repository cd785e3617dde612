// The control connection client against the simulated controller: the exchange and its
// failures, and the command operations' arguments, results and refusals.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"
#include "scanserver/KeskDscanner/link/tests/support/bytes.h"
#include "scanserver/KeskDscanner/link/tests/support/controller.h"
#include "scanserver/KeskDscanner/link/tests/support/loopback.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace {

using linktest::Chain;
using scansim::Fault;
using Clock = std::chrono::steady_clock;

class Control : public linktest::ControllerTest {
 protected:
  // One exchange of a request with its own time-out, as the command operations run them.
  int Exchange(KMessage& request, int progressClass = KKeskDControlConnectionClient::kNoProgress) {
    // Class 2511 is the plain acknowledgment, so this suits requests whose answer carries no data
    // of its own. Sending the message directly also allows values and time-outs that the command
    // operations would not produce.
    return control.SendCommand(request, progressClass, {2511});
  }
};

// The check for a connection comes before any output is written, so the 77 survives. The chain
// holds the one code that was returned.
TEST(ControlUnattached, FailsAtOnceWith250300) {
  KKeskDControlConnectionClient client;
  std::uint16_t delay = 77;
  EXPECT_EQ(client.CmdGetRowDelay(&delay), 250300);
  EXPECT_EQ(delay, 77);
  EXPECT_EQ(Chain(), std::vector<int>{250300});
  EXPECT_EQ(client.IsConnected(), 0);
  SensorFactoryInfo nothing;
  EXPECT_EQ(client.CmdSetSensorInfo(&nothing), 0);  // no field to send: nothing is sent
}

TEST_F(Control, SettingsRoundTrip) {
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  double f64 = 0;
  std::uint8_t u8 = 9;
  ASSERT_EQ(control.CmdSetRowDelay(321), 0);
  ASSERT_EQ(control.CmdGetRowDelay(&u16), 0);
  EXPECT_EQ(u16, 321);
  // 70000 is above 65535, so a value cut to 16 bits on the way would come back as 4464.
  ASSERT_EQ(control.CmdSetIntegrationTime(70000), 0);
  ASSERT_EQ(control.CmdGetIntegrationTime(&u32), 0);
  EXPECT_EQ(u32, 70000u);
  ASSERT_EQ(control.CmdSetTriggerPulseWidthS(0.25), 0);
  ASSERT_EQ(control.CmdGetTriggerPulseWidthS(&f64), 0);
  EXPECT_EQ(f64, 0.25);
  ASSERT_EQ(control.CmdSetSpotLaserEnabled(1), 0);
  ASSERT_EQ(control.CmdGetSpotLaserEnabled(&u8), 0);
  EXPECT_EQ(u8, 1);
  ASSERT_EQ(control.CmdSetReadChannelIndex(0x0102), 0);
  // Only the low byte of the index is sent: 0x0102 goes out as the single byte 02, and reads back
  // as 2.
  EXPECT_EQ(Received(2726).back().body, scansim::Bytes{0x02});
  ASSERT_EQ(control.CmdGetReadChannelIndex(&u8), 0);
  EXPECT_EQ(u8, 2);
  std::uint16_t w[4] = {};
  ASSERT_EQ(control.CmdSetVideoWindow(1, 2, 300, 400), 0);
  ASSERT_EQ(control.CmdGetVideoWindow(&w[0], &w[1], &w[2], &w[3]), 0);
  EXPECT_EQ(w[2], 300);
  EXPECT_EQ(w[3], 400);
  std::uint8_t lut[1024], back[1024];
  // Falling values, 255 down to 0 and repeated four times, can't be confused with the entry's
  // index.
  for (int i = 0; i < 1024; ++i) lut[i] = static_cast<std::uint8_t>(255 - i % 256);
  ASSERT_EQ(control.CmdSetIntensityLUT(lut), 0);
  ASSERT_EQ(control.CmdGetIntensityLUT(back), 0);
  EXPECT_EQ(std::memcmp(lut, back, 1024), 0);
  std::uint8_t g[5];
  ASSERT_EQ(control.CmdSetIntensityGain(1, 2, 3, 4, 5), 0);
  ASSERT_EQ(control.CmdGetIntensityGain(&g[0], &g[1], &g[2], &g[3], &g[4]), 0);
  EXPECT_EQ(g[4], 5);
  static std::uint16_t table[4096], readBack[4096];
  // The largest entry, 4095 * 3 = 12285, fits into 16 bits and needs both bytes, so swapped or
  // lost bytes would show.
  for (int i = 0; i < 4096; ++i) table[i] = static_cast<std::uint16_t>(i * 3);
  ASSERT_EQ(control.CmdSetLinearisationLPLUT(table), 0);
  ASSERT_EQ(control.CmdGetLinearisationLPLUT(readBack), 0);
  EXPECT_EQ(std::memcmp(table, readBack, sizeof(table)), 0);
  std::uint16_t minLevel = 0, maxLevel = 0;
  ASSERT_EQ(control.CmdSetSpotLaserAuto(10, 900), 0);
  ASSERT_EQ(control.CmdGetSpotLaserAuto(&minLevel, &maxLevel), 0);
  EXPECT_EQ(maxLevel, 900);
  std::uint32_t headTail = 0, threshold = 0;
  ASSERT_EQ(control.CmdSetImageCompressionDynamicThreshold(7, 8), 0);
  ASSERT_EQ(control.CmdGetImageCompressionDynamicThreshold(&headTail, &threshold), 0);
  EXPECT_EQ(threshold, 8u);
}

TEST_F(Control, SmallResultsTakeTheLowByte) {
  std::uint8_t offset = 0, flag = 9;
  ASSERT_EQ(control.CmdSetIntensityOffset(0x34), 0);
  // The controller answers 16-bit values; only the low byte counts.
  std::uint16_t wide = 0x1234;
  // The request is built by hand to leave a full 16-bit value in the controller; 0x1234 must then
  // read back as 0x34.
  KMessageKeskDControl_SetIntensityOffset raw(wide);
  ASSERT_EQ(Exchange(raw), 0);
  ASSERT_EQ(control.CmdGetIntensityOffset(&offset), 0);
  EXPECT_EQ(offset, 0x34);
  // 256 is 0x0100: not zero as a whole, but its low byte is, so the flag reads as off.
  KMessageKeskDControl_SetTriggering triggering(256);
  ASSERT_EQ(Exchange(triggering), 0);
  ASSERT_EQ(control.CmdGetTriggering(&flag), 0);
  EXPECT_EQ(flag, 0);
  // A flag of 2 comes back as 1, so callers can rely on 0 or 1.
  ASSERT_EQ(control.CmdSetTriggering(2), 0);
  ASSERT_EQ(control.CmdGetTriggering(&flag), 0);
  EXPECT_EQ(flag, 1);
  KMessageKeskDControl_SetScannerPowerEnabled power(0x0101);
  ASSERT_EQ(Exchange(power), 0);
  std::uint16_t state = 0;
  ASSERT_EQ(control.CmdGetScannerPowerEnabled(&state), 0);  // answered by its own reply class
  // The output is 16 bits wide, yet the low-byte rule holds here too: 0x0101 reads as 1.
  EXPECT_EQ(state, 1);
}

TEST_F(Control, RefusalsAreReportedAndLeaveOutputsAlone) {
  // SetStatus stays in force for every later command of that class, whereas a fault given to
  // Inject is used up by one command.
  simulator->WithModel([](scansim::ControllerModel& m) { m.SetStatus(2553, 300006); });
  std::uint16_t delay = 77;
  EXPECT_EQ(control.CmdGetRowDelay(&delay), 300006);
  EXPECT_EQ(delay, 77);
  EXPECT_EQ(Chain(), std::vector<int>{300006});
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetText(0),
            "Received error from scanner: Parameter out of range (SENSORAPI_SLE_OUT_OF_RANGE)");
  // A refusal is a complete answer, so the connection stays in use, unlike after a transport
  // failure.
  EXPECT_EQ(control.IsConnected(), 1);
  simulator->WithModel([](scansim::ControllerModel& m) {
    m.SetStatus(2672, 300002);
    m.SetStatus(2681, 300002);
    m.SetStatus(2670, 300002);
  });
  EXPECT_EQ(control.CmdSetLEDState(0, 1, 100), 300002);
  std::uint8_t state = 5;
  std::uint16_t blink = 6;
  EXPECT_EQ(control.CmdGetLEDState(0, &state, &blink), 300002);
  EXPECT_EQ(state, 5);
  EXPECT_EQ(control.CmdSetLaserEnabled(0), 300002);  // the laser switch is examined
  // Counted before the call, since the total also includes the commands of the checks above. An
  // increase of one shows that SetSensorLaser gives up at the first refusal.
  std::size_t before = simulator->Commands().size();
  EXPECT_EQ(control.SetSensorLaser(0), 300002);
  EXPECT_EQ(simulator->Commands().size(), before + 1);  // neither spot laser nor LED
}

TEST_F(Control, EverySetterReportsTheControllersRefusal) {
  using Setter = int (*)(KKeskDControlConnectionClient&);
  // Lambdas without captures convert to plain function pointers, which brings operations with
  // different arguments into one table.
  const Setter setters[] = {
      [](KKeskDControlConnectionClient& c) { return c.CmdSetSpotLaserFixed(5); },
      [](KKeskDControlConnectionClient& c) { return c.CmdSetSpotLaserAuto(1, 2); },
      [](KKeskDControlConnectionClient& c) { return c.CmdSetSpotLaserEnabled(1); },
      [](KKeskDControlConnectionClient& c) { return c.CmdSetLEDState(0, 1, 100); },
      [](KKeskDControlConnectionClient& c) { return c.CmdSetLaserADCAveraging(4); },
      [](KKeskDControlConnectionClient& c) { return c.CmdSetLaserEnabled(0); },
      [](KKeskDControlConnectionClient& c) { return c.CmdSetSpotLaserMode(1); },
  };
  for (std::size_t i = 0; i < std::size(setters); ++i) {
    // Class 0 matches whichever command comes next, so one line serves all the setters.
    simulator->Inject({Fault::kStatus, 0, 300002});
    EXPECT_EQ(setters[i](control), 300002) << i;
    EXPECT_EQ(Chain(), std::vector<int>{300002}) << i;
    // The second call finds the fault used up. Its success shows that the refusal came from the
    // controller and left the client usable.
    EXPECT_EQ(setters[i](control), 0) << i;
  }
}

TEST_F(Control, StrayCoalescedAndSplitAnswersAreFollowed) {
  std::uint16_t delay = 0;
  ASSERT_EQ(control.CmdSetRowDelay(5), 0);
  // None of these deliveries may be visible to the caller: the right answer has to be picked out
  // and put together each time, with the value 5 intact.
  for (Fault f : {Fault::kStray, Fault::kCoalesce, Fault::kSplit}) {
    simulator->Inject({f, 2553, 30});
    EXPECT_EQ(control.CmdGetRowDelay(&delay), 0) << static_cast<int>(f);
    EXPECT_EQ(delay, 5);
  }
}

TEST_F(Control, AnAnswerOfAnotherClassIsRefusedAndTheClientStays) {
  simulator->Inject({Fault::kWrongClass, 2553});
  std::uint16_t delay = 77;
  // The answer belongs to the request but has the wrong class. It has been read completely, so the
  // stream is still in step and the next command can use the same connection.
  EXPECT_EQ(control.CmdGetRowDelay(&delay), 250303);
  EXPECT_EQ(delay, 77);
  EXPECT_EQ(control.IsConnected(), 1);
  EXPECT_EQ(control.CmdGetRowDelay(&delay), 0);
}

TEST_F(Control, NoAnswerInTimeIs250301AndTheLateAnswerIsDropped) {
  // The answer comes 700 ms after a request that waits only 200 ms.
  simulator->Inject({Fault::kDelay, 2521, 700});
  KMessageKeskDControl_StartCapture late(0, 200);
  auto start = Clock::now();
  EXPECT_EQ(Exchange(late), 250301);
  auto waited = Clock::now() - start;
  // Ten milliseconds are allowed for timer rounding. The upper bound lies below 700, so a client
  // that waited for the late answer would fail.
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::milliseconds(650));
  EXPECT_EQ(Chain(), std::vector<int>{250301});
  EXPECT_EQ(control.IsConnected(), 1);
  // At least 190 ms have passed already, and 600 more go beyond the 700 ms delay. The late
  // acknowledgment is therefore ahead of the next command's answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  std::uint16_t delay = 0;
  EXPECT_EQ(control.CmdGetRowDelay(&delay), 0);  // the late acknowledgment was dropped
}

// A controller that answers nothing but stray acknowledgments, as fast as they are read.
TEST(ControlStrays, AFloodOfStrayMessagesEndsAtTheRequestsTimeOut) {
  linktest::Peer peer;
  auto transport = linktest::Connect(peer);
  ASSERT_NE(transport, nullptr);
  KKeskDControlConnectionClient client;
  // release() gives the transport up to the client, which from here on decides when it is closed.
  client.Attach(transport.release());
  linktest::Bytes body, batch;
  linktest::PutU32(body, 0);
  linktest::PutU32(body, 17);
  // Each frame is a well-formed acknowledgment, but 0x7777 names a request that was not sent, so
  // the client has to read and drop every one.
  for (std::uint16_t i = 0; i < 64; ++i) {
    linktest::Bytes frame = linktest::Frame(2511, i, 0x7777, body);
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  std::atomic<bool> done{false};
  std::thread flood([&] {
    // The five-second limit ends the thread even if the exchange fails to return in time.
    auto end = Clock::now() + std::chrono::seconds(5);
    while (!done && Clock::now() < end && peer.Write(batch)) {
    }
  });
  KMessageKeskDControl_StartCapture request(0, 200);
  // The time-out has to cover the exchange as a whole. If each stray message started the 200 ms
  // again, the call would last as long as the flood.
  auto start = Clock::now();
  EXPECT_EQ(client.SendCommand(request, KKeskDControlConnectionClient::kNoProgress, {2511}),
            250301);
  auto waited = Clock::now() - start;
  // Setting done is not enough by itself: the thread may be stuck inside Write with nobody
  // reading, so Detach has to come before the join.
  done = true;
  client.Detach();  // the flood's blocked write fails
  flood.join();
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_EQ(Chain(), std::vector<int>{250301});
}

TEST_F(Control, WaitingForASilentControllerUsesAlmostNoProcessor) {
  simulator->Inject({Fault::kDrop, 2521});
  KMessageKeskDControl_StartCapture unanswered(0, 1000);
  rusage before{}, after{};
  // RUSAGE_THREAD counts the calling thread only, so the simulator's threads in the same process
  // don't add to the result.
  getrusage(RUSAGE_THREAD, &before);
  EXPECT_EQ(Exchange(unanswered), 250301);
  getrusage(RUSAGE_THREAD, &after);
  auto us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec +
           r.ru_stime.tv_usec;
  };
  // 100000 microseconds are a tenth of the one-second wait. A client that polled without sleeping
  // would use close to all of it.
  EXPECT_LT(us(after) - us(before), 100000);  // of a one-second wait
}

TEST_F(Control, TransportFailuresDetachTheClient) {
  for (Fault f : {Fault::kBadLength, Fault::kCloseMidFrame}) {
    // Only the bad length takes a value: the frame announces -3 bytes.
    simulator->Inject({f, 2521, f == Fault::kBadLength ? -3 : 0});
    EXPECT_EQ(control.CmdStartCapture(), 250302) << static_cast<int>(f);
    EXPECT_EQ(control.IsConnected(), 0);
    // After the failure the client behaves like one that was never attached and gives 250300
    // without sending. Hence the new Connect before the next round.
    EXPECT_EQ(control.CmdStopCapture(), 250300);
    ASSERT_EQ(Connect(), 0);
  }
}

TEST_F(Control, AFrameOfAClassWithoutPrototypeIsAReceiveFailure) {
  scansim::Bytes lifetick;
  scansim::AppendFrame(lifetick, 2507, 9, 0, nullptr, 0);
  simulator->SendRawControl(lifetick);
  ASSERT_TRUE(simulator->WaitForRawSent(1, 10000));  // ahead of the command's answer
  // The command itself is in order. It fails because the client meets the unknown frame first
  // while reading for the acknowledgment.
  EXPECT_EQ(control.CmdStartCapture(), 250302);
  std::vector<int> chain = Chain();
  // The reader's 2700 comes first and the exchange adds 250302, the same code a broken transport
  // gives.
  EXPECT_EQ(chain.front(), 2700);
  EXPECT_EQ(chain.back(), 250302);
}

TEST_F(Control, AcknowledgmentsCarryTheImageMarker) {
  std::uint32_t marker = 99;
  ASSERT_EQ(control.CmdQueryImageMarker(&marker, 1), 0);
  EXPECT_EQ(marker, 1u);
  // A second argument of 0 asks without advancing the marker, so it is still 1.
  ASSERT_EQ(control.CmdQueryImageMarker(&marker, 0), 0);
  EXPECT_EQ(marker, 1u);
  simulator->Inject({Fault::kStatus, 2701, 300002});
  EXPECT_EQ(control.CmdQueryImageMarker(&marker, 1), 300002);
  // A refused query must not change the marker the client remembers.
  EXPECT_EQ(control.GetLastImageMarker(), 1u);
  KFrameInformation info;
  ASSERT_EQ(control.CmdGetFrameInfo(1, &info), 0);
  EXPECT_EQ(info.lValidity, 15u);
  // The controller's count has moved from 1 to 3 while the client last knew 1. The client takes
  // the marker from each good answer and doesn't count by itself.
  EXPECT_EQ(info.lImageMarker, 3u);
  EXPECT_EQ(control.GetLastImageMarker(), 3u);
}

// The first output is the on flag and the other five are the last accepted settings. A refused
// enable changes none of them, so the 3 stays where a 9 was asked for, and a disable clears the
// flag alone.
TEST_F(Control, SubsamplingIsCachedOnlyWhenTheControllerTookIt) {
  std::uint8_t s[6];
  ASSERT_EQ(control.CmdGetSubsampling(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), 0);
  EXPECT_EQ(s[0], 0);
  ASSERT_EQ(control.CmdEnableSubsampling(3, 2, 2, 1, 1), 0);
  control.CmdGetSubsampling(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
  EXPECT_EQ(std::vector<int>(s, s + 6), (std::vector<int>{1, 3, 2, 2, 1, 1}));
  simulator->Inject({Fault::kStatus, 2588, 300006});
  EXPECT_EQ(control.CmdEnableSubsampling(0, 9, 9, 9, 9), 300006);
  control.CmdGetSubsampling(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
  EXPECT_EQ(s[1], 3);
  ASSERT_EQ(control.CmdDisableSubsampling(), 0);
  control.CmdGetSubsampling(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
  EXPECT_EQ(std::vector<int>(s, s + 6), (std::vector<int>{0, 3, 2, 2, 1, 1}));
}

TEST_F(Control, CaptureTimesArriveInNanoseconds) {
  double period = 0, offset = 0;
  ASSERT_EQ(control.CmdGetCaptureTimeParameters(&period, &offset), 0);
  EXPECT_DOUBLE_EQ(period, 0.01);
  // The offset is negative, so its sign has to survive the conversion.
  EXPECT_DOUBLE_EQ(offset, -1.5e-6);
}

TEST_F(Control, LaserPowerControlBlock) {
  ASSERT_EQ(control.CmdSetDLPC(0x0102, 3, 0x0405, 6, 7, 8, 9, 2, 0, 1, 10, 0x0B0C), 0);
  EXPECT_EQ(Received(2696).back().body.size(), 21u);
  std::uint16_t rws = 0, target = 0, maxLp = 0;
  std::uint8_t b[9] = {};
  // The nine single bytes of b follow the order of the setter's arguments, with the two-byte
  // values passed separately; b[5] is the eighth argument.
  ASSERT_EQ(control.CmdGetDLPC(&rws, &b[0], &target, &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                               &b[7], &b[8], &maxLp),
            0);
  EXPECT_EQ(rws, 0x0102);
  EXPECT_EQ(b[5], 1);  // VISEL 2 reads as 1
  EXPECT_EQ(maxLp, 0x0B0C);
  simulator->WithModel([](scansim::ControllerModel& m) {
    // The block has the right length but starts with 'X' in place of 'D', so it is refused as a
    // whole.
    m.SetDlpcBlock({'X', 'L', 0, 1, 0, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  });
  rws = 0x5555;
  EXPECT_EQ(control.CmdGetDLPC(&rws, &b[0], &target, &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                               &b[7], &b[8], &maxLp),
            290009);
  // The new value set before the call shows that no output is written from a refused block.
  EXPECT_EQ(rws, 0x5555);
}

TEST_F(Control, SensorInformationRoundTrip) {
  SensorInfoRecord record;
  ASSERT_EQ(control.CmdGetSensorInfo(&record), 0);
  EXPECT_STREQ(record.factory.sensorType, "Kesk D 2000");
  // The low part 2005 is 2 * 1000 + 5, so this server is version 3.2.5.
  EXPECT_EQ(record.version.server_buildver, (3u << 16) | 2005u);
  SensorFactoryInfo factory;
  // Only fields that were set are sent, so the serial number and this one factor change and the
  // rest of the sensor's information is left as it was.
  factory.SetSerialNo(4711);
  factory.SetTcKb(0.5f);
  ASSERT_EQ(control.CmdSetSensorInfo(&factory), 0);
  ASSERT_EQ(control.CmdGetSensorInfo(&record), 0);
  EXPECT_EQ(record.factory.serialNo, 4711u);
  // 0.5 has an exact binary form, so comparing for equality is fine after the trip through text.
  EXPECT_EQ(record.factory.tc_kb, 0.5f);
  simulator->WithModel([](scansim::ControllerModel& m) { m.Sensor().omitVersionKey = true; });
  // The status is good here, but information without the version entry is not accepted.
  EXPECT_EQ(control.CmdGetSensorInfo(&record), 280065);
  simulator->Inject({Fault::kStatus, 2526, 300001});
  record.factory.serialNo = 9;
  EXPECT_EQ(control.CmdGetSensorInfo(&record), 300001);
  EXPECT_EQ(record.factory.serialNo, 0u);  // cleared whatever the status
}

TEST_F(Control, TextsAreCutToTheCallersBuffer) {
  simulator->WithModel([](scansim::ControllerModel& m) {
    m.SetShellOutput("twenty characters..", 4);
  });
  char buffer[10];
  // Filling with 'z' makes sure that the terminator found below was written by the call and was
  // not there by chance.
  std::memset(buffer, 'z', sizeof(buffer));
  std::int32_t shellError = 0;
  ASSERT_EQ(control.CmdExecShellCmd("status", &shellError, buffer, sizeof(buffer)), 0);
  // Ten bytes hold nine characters and the terminator.
  EXPECT_STREQ(buffer, "twenty ch");
  // The shell's own error is separate from the result: the exchange succeeds with 0 while the
  // command reports 4.
  EXPECT_EQ(shellError, 4);
  simulator->Inject({Fault::kStatus, 2646, 300002});
  std::memset(buffer, 'z', sizeof(buffer));
  shellError = 0;
  EXPECT_EQ(control.CmdExecShellCmd("status", &shellError, buffer, sizeof(buffer)), 300002);
  // On a refusal the shell error is still handed out, but the text buffer stays untouched.
  EXPECT_EQ(shellError, 4);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(control.CmdEnumUserMemory(nullptr, 0), 0);
  char list[8];
  ASSERT_EQ(control.CmdEnumUserMemory(list, sizeof(list)), 0);
  EXPECT_STREQ(list, "calibra");
  // The caller's buffer size goes along in the request as a four-byte number. The list is cut to
  // seven characters and a terminator.
  EXPECT_EQ(Received(2694).back().body, (scansim::Bytes{0, 0, 0, 8}));
  EXPECT_EQ(control.CmdFreeUserMemory("x"), 0);
  simulator->WithModel([](scansim::ControllerModel& m) { m.SetStatus(2693, 300002); });
  EXPECT_EQ(control.CmdFreeUserMemory("x"), 300002);
}

TEST_F(Control, FpgaTablesNeverOverrunTheCallersTable) {
  std::uint16_t entries[4] = {1, 2, 3, 4}, back[4] = {};
  ASSERT_EQ(control._dbg_CmdSetFPGATable(0x30, 100, 4, entries), 0);
  ASSERT_EQ(control._dbg_CmdGetFPGATable(0x30, 100, 4, back), 0);
  EXPECT_EQ(back[3], 4);
  std::uint32_t value = 0;
  ASSERT_EQ(control._dbg_CmdSetFPGARegister(0x10, 0xF0F0), 0);
  // Only bits set in the mask change: 0xF0F0 without its low four bits, plus 0xA, is 0xF0FA.
  ASSERT_EQ(control._dbg_CmdModifyFPGARegister(0x10, 0x000A, 0x000F), 0);
  ASSERT_EQ(control._dbg_CmdGetFPGARegister(0x10, &value), 0);
  EXPECT_EQ(value, 0xF0FAu);
  // A controller answering more entries than asked for: refused, nothing written.
  scansim::Bytes body = {0, 0, 0, 0};
  scansim::PutU16(body, 6);
  for (int i = 0; i < 6; ++i) scansim::PutU16(body, 9);
  // The simulator's own answer is held back, so the oversized one sent by hand is the only one to
  // arrive.
  simulator->Inject({Fault::kDrop, 2649});
  KMessageKeskDControl_GetFPGATable request(0x30, 0, 4);
  std::uint16_t small[4] = {};
  // Read before the thread starts, so that the count surely stands for the command still to come.
  std::size_t expected = simulator->Commands().size() + 1;
  // The answer has to name the sequence number of its request, which is known only after the
  // request has arrived. It is therefore sent from a second thread while the call below waits.
  std::thread reply([&] {
    ASSERT_TRUE(simulator->WaitForCommands(expected, 2000));
    scansim::Bytes frame;
    scansim::AppendFrame(frame, 2650, 50, simulator->Commands().back().sequence, body.data(),
                         body.size());
    simulator->SendRawControl(frame);
  });
  EXPECT_EQ(control._dbg_CmdGetFPGATable(0x30, 0, 4, small), 280079);
  reply.join();
  // The count is checked before copying: six entries into a table of four would write past its
  // end.
  EXPECT_EQ(small[0], 0);
}

TEST_F(Control, LinearisationFeedbackConfirmsEveryProgressMessage) {
  static std::uint32_t calls;
  static std::int32_t answer;
  static std::uint8_t flag;
  calls = 0;
  LUTFeedbackCallback callback = [](std::uint32_t, std::uint32_t, std::uint32_t progress,
                                    const std::uint16_t* values, std::uint32_t count,
                                    std::uint8_t* goOn) -> std::int32_t {
    ++calls;
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(values[1], progress * 1000 + 1);
    // The flag is written for progress 1 only. The first confirmation still says go on, so the
    // flag must be preset to 1 before each callback.
    if (progress == 1) *goOn = flag;
    return progress == 1 ? answer : 0;
  };
  static std::uint16_t lut[4096];
  answer = 0;
  flag = 1;
  ASSERT_EQ(control.CmdGetLinearisationLPLUTFeedback(2, lut, callback, 5), 0);
  EXPECT_EQ(calls, 4u);
  EXPECT_EQ(lut[4095], 4095);
  auto confirmations = Received(2711);
  ASSERT_EQ(confirmations.size(), 4u);
  EXPECT_EQ(confirmations[0].body, (scansim::Bytes{0, 1}));

  calls = 0;
  flag = 0;  // asks the controller to stop, and goes on waiting for the final reply
  ASSERT_EQ(control.CmdGetLinearisationLPLUTFeedback(2, lut, callback, 5), 0);
  // Progress counts from 0, so the callback runs for 0 and for 1, where it asks to stop.
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(Received(2711).back().body, (scansim::Bytes{0, 0}));

  calls = 0;
  answer = 7;
  std::size_t confirmed = Received(2711).size();
  // Cleared so that the comparison below sees the codes of this command only.
  KErrorHandler::GetForCurrentThread()->Clear();
  EXPECT_EQ(control.CmdGetLinearisationLPLUTFeedback(2, lut, callback, 5), 250302);
  EXPECT_EQ(Chain(), (std::vector<int>{263000, 250302}));
  // Progress 0 was confirmed as usual. The callback failed on progress 1, and the exchange ended
  // before a confirmation went out.
  EXPECT_EQ(Received(2711).size(), confirmed + 1);  // none for the failing message
  EXPECT_EQ(control.IsConnected(), 1);

  ASSERT_EQ(control.CmdGetLinearisationLPLUTFeedback(2, lut, nullptr, 0), 0);
  EXPECT_EQ(Received(2711).back().body, (scansim::Bytes{0, 1}));
}

TEST_F(Control, ProgressForACommandWithoutProgressHandlingEndsTheExchange) {
  KMessageKeskDControl_GetIntensityLUT request;
  std::size_t expected = simulator->Commands().size() + 1;
  std::thread progress([&] {
    ASSERT_TRUE(simulator->WaitForCommands(expected, 2000));
    scansim::Bytes body(16, 0);
    scansim::Bytes frame;
    scansim::AppendFrame(frame, 2641, 40, simulator->Commands().back().sequence, body.data(),
                         body.size());
    simulator->SendRawControl(frame);
  });
  simulator->Inject({Fault::kDrop, 2535});
  // 2641 is announced as a valid progress class, so the message reaches the request, whose type
  // has no handling for it. That gives the 1 in the chain, followed by the code of the failed
  // exchange.
  EXPECT_EQ(control.SendCommand(request, 2641, {2536}), 250302);
  progress.join();
  EXPECT_EQ(Chain(), (std::vector<int>{1, 250302}));
  // The progress message was well formed and fully read, so the connection is kept.
  EXPECT_EQ(control.IsConnected(), 1);
}

TEST_F(Control, AttachWithNothingDetaches) {
  // A null transport works like Detach, and a Detach with nothing attached changes nothing.
  control.Attach(nullptr);
  EXPECT_EQ(control.IsConnected(), 0);
  control.Detach();
  EXPECT_EQ(control.IsConnected(), 0);
}

}  // namespace
