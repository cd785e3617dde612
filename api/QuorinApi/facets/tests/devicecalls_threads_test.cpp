// The device's own calls into a facet while a client thread drives it: the end of the run on
// another thread (disconnection) during the client's Start, Stop, Disable and Initialise, and
// button events starting and stopping patches during the client's Arm, Disarm and Disable;
// the patch events keep the patches' order where they are fired on different threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "platform/testing/testwait.h"

namespace {

using pipelinetest::Eventually;
using Sink = facettest::ScanningSink;

constexpr int kDeviceCallRounds = 12;
constexpr int kButtonPairs = 150;
// The threads stop at the latest then, so that a hang fails the test instead.
constexpr auto kDeviceCallDeadline = std::chrono::seconds(120);

// Runs call in a loop on a client thread until the returned stop is called.
class ClientLoop {
 public:
  explicit ClientLoop(std::function<void()> call)
      : m_deadline(std::chrono::steady_clock::now() + kDeviceCallDeadline), m_thread([this, call] {
          CoInitializeEx(nullptr, COINIT_MULTITHREADED);
          while (!m_stop && std::chrono::steady_clock::now() < m_deadline) {
            call();
            ++m_calls;
          }
          CoUninitialize();
        }) {}
  ~ClientLoop() { Stop(); }
  // Waits (bounded) until the loop has made count more calls.
  bool Calls(int count) {
    const int target = m_calls + count;
    return Eventually([&] { return m_calls >= target; });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    EXPECT_LT(std::chrono::steady_clock::now(), m_deadline);
  }

 private:
  const std::chrono::steady_clock::time_point m_deadline;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_calls{0};
  std::thread m_thread;
};

// The distinct error chains of the facets' error objects, innermost error first.
std::set<std::vector<std::string>> ErrorChains() {
  const auto chains = facettest::ErrorObjects::Chains();
  return {chains.begin(), chains.end()};
}

std::string Text(const std::set<std::vector<std::string>>& chains) {
  std::string text;
  for (const auto& chain : chains) {
    for (const auto& name : chain) text += name + " < ";
    text += "\n";
  }
  return text;
}

// The patches a sink was told of: started ones and stopped ones (a Stop without a patch, 0,
// left out).
int Patches(Sink& sink, DISPID dispid) {
  int count = 0;
  for (const auto& [id, patch] : sink.events.Values()) count += id == dispid && patch != 0;
  return count;
}

// Every patch that started is stopped: a patch the run's end closes is announced too.
void ExpectEveryPatchStopped(Sink& sink) {
  EXPECT_TRUE(Eventually([&] {
    return Patches(sink, DISPID_Scanning_OnPatchStarted) ==
           Patches(sink, DISPID_Scanning_OnPatchStopped);
  })) << Patches(sink, DISPID_Scanning_OnPatchStarted) << " started, "
      << Patches(sink, DISPID_Scanning_OnPatchStopped) << " stopped";
}

// Holds the first thread that takes the device to Measuring, inside the device's call, until
// another thread is about to end the run: that thread then takes the device the moment the
// held call returns.
class MeasuringHold : public IStateChangeHandler {
 public:
  void OnStateChange(DeviceState state) override {
    if (state != DeviceStateMeasuring || held.exchange(true)) return;
    reached = true;
    if (!Eventually([&] { return ending.load(); })) return;
    // The ending thread is waiting for the device by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Ends the run once a thread is held: true when one was.
  bool EndRun(const std::function<void()>& end) {
    const bool wasHeld = Eventually([&] { return reached.load(); });
    ending = true;
    end();
    return wasHeld;
  }

  std::atomic<bool> held{false};
  std::atomic<bool> reached{false};
  std::atomic<bool> ending{false};
};

// Rounds in which the device disconnects while a client thread initialises the facet with
// both channels and disables it, reconnected after each; the Disables that failed.
template <class Facet>
int FailedDisablesAcrossDisconnections(Facet* facet, Channel tracking, Channel trigger,
                                       const std::function<void()>& disconnect,
                                       const std::function<void()>& reconnect) {
  std::atomic<int> failedDisables{0};
  for (int round = 0; round < kDeviceCallRounds; ++round) {
    ClientLoop client([&] {
      Channel channels[] = {tracking, trigger};
      facet->Initialise(2, channels, nullptr);
      IQuorinApiError* error = nullptr;  // the recorder makes none; it keeps the chain
      if (facet->Disable(&error) != S_OK) ++failedDisables;
    });
    EXPECT_TRUE(client.Calls(2));
    disconnect();
    client.Stop();
    reconnect();
  }
  return failedDisables;
}

class RawScanningRunEnd : public facettest::RawScanningFacetTest {
 protected:
  void Reconnect() { Connect(kScannerDriverIdKeskD, _T("<KeskDConnectionSettings/>")); }
};

using facettest::PatchEvent;
using facettest::PatchEvents;
using facettest::Started;
using facettest::Stopped;

// A slow client sink, advised before the recorder: it keeps each event of dispid held until
// the recorder has heard of a later patch event (kHoldLimit at most), so that a patch event
// fired meanwhile on another thread overtakes the held one.
class HoldingSink
    : public facettest::DispatchSink<HoldingSink, &DIID__IMeasurementFacetHandheldScanningEvents> {
 public:
  static constexpr auto kHoldLimit = std::chrono::milliseconds(300);

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != held || recorder == nullptr) return S_OK;
    const size_t heard = PatchEvents(*recorder).size();
    testwait::Eventually([&] { return PatchEvents(*recorder).size() != heard; }, kHoldLimit);
    return S_OK;
  }

  std::atomic<DISPID> held{DISPID_UNKNOWN};
  Sink* recorder = nullptr;  // set before the facet fires
};

// The raw scanning facet with the holding sink advised first, then the recorder.
class RawScanningPatchOrder : public RawScanningRunEnd {
 protected:
  RawScanningPatchOrder() {
    holding = HoldingSink::AdviseOn(facet);
    sink = Sink::AdviseOn(facet);
    holding->recorder = sink;
  }
  HRESULT Initialise() {
    Channel channel = ScanningTrigger;
    return facet->Initialise(1, &channel, nullptr);
  }

  CComPtr<HoldingSink> holding;
  CComPtr<Sink> sink;
};

using TactileRunEnd = facettest::TactileFacetTest;

class HandheldButtons : public facettest::ScannerTest {
 protected:
  HandheldButtons() {
    facet = CreateFacet<IMeasurementFacetHandheldScanning>(IID_IMeasurementFacetHandheldScanning);
    sink = Sink::AdviseOn(facet);
    EXPECT_EQ(facettest::Configure(
                  facet,
                  "<Settings><HandheldScanning>"
                  "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
                  "<PatchStartTrigger><Button type=\"uint\">1</Button>"
                  "<Event type=\"string\">ShortUp</Event></PatchStartTrigger>"
                  "<PatchStopTrigger><Button type=\"uint\">2</Button>"
                  "<Event type=\"string\">ShortUp</Event></PatchStopTrigger>"
                  "</HandheldScanning></Settings>"),
              S_OK);
  }
  ~HandheldButtons() override { facet.Release(); }
  HRESULT Initialise() {
    Channel channel = ScanningTrigger;
    return facet->Initialise(1, &channel, nullptr);
  }
  // As the driver's button events reach the device: queued on its scheduler.
  void PressButtons(int pairs) {
    for (int i = 0; i < pairs; ++i) {
      device->OnLocaliserButtonEvent(1, ButtonEvent_ShortUp);
      device->OnLocaliserButtonEvent(2, ButtonEvent_ShortUp);
    }
  }

  CComPtr<IMeasurementFacetHandheldScanning> facet;
  CComPtr<Sink> sink;
};

}  // namespace

TEST_F(RawScanningRunEnd, TheDeviceDisconnectsWhileTheClientStartsAndStopsPatches) {
  auto sink = Sink::AdviseOn(facet);
  for (int round = 0; round < kDeviceCallRounds; ++round) {
    Channel channel = ScanningTrigger;
    ASSERT_EQ(facet->Initialise(1, &channel, nullptr), S_OK);
    MeasuringHold hold;
    device->__AddEventHandler_StateChange(&hold);
    ClientLoop client([&] {
      facet->Start(nullptr);
      facet->Stop(nullptr);
    });
    EXPECT_TRUE(hold.EndRun([&] { device->Disconnect(); })) << "no Start reached the device";
    client.Stop();
    device->__RemoveEventHandler_StateChange(&hold);
    EXPECT_EQ(State(facet), DeviceStateDisconnected);
    Reconnect();
  }
  ExpectEveryPatchStopped(*sink);

  Channel channel = ScanningTrigger;
  ASSERT_EQ(facet->Initialise(1, &channel, nullptr), S_OK);
  facettest::ExpectMeasures(facet.p);
}

TEST_F(RawScanningRunEnd, TheDeviceDisconnectsWhileTheClientDisablesAndInitialises) {
  EXPECT_EQ(FailedDisablesAcrossDisconnections(
                facet.p, ScanningTracking, ScanningTrigger, [&] { device->Disconnect(); },
                [&] { Reconnect(); }),
            0)
      << Text(ErrorChains());

  Channel channel = ScanningTrigger;
  ASSERT_EQ(facet->Initialise(1, &channel, nullptr), S_OK);
  facettest::ExpectMeasures(facet.p);
}

TEST_F(TactileRunEnd, TheDeviceDisconnectsWhileTheClientDisablesAndInitialises) {
  EXPECT_EQ(FailedDisablesAcrossDisconnections(
                facet.p, TactileTracking, TactileTrigger, [&] { device->Disconnect(); },
                [&] { Connect(); }),
            0)
      << Text(ErrorChains());

  Channel channels[] = {TactileTracking, TactileTrigger};
  ASSERT_EQ(facet->Initialise(2, channels, nullptr), S_OK);
  facettest::ExpectMeasures(facet.p);
}

TEST_F(HandheldButtons, ButtonsStartAndStopPatchesWhileTheClientDisarmsAndArms) {
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(facet->Arm(nullptr), S_OK);
  {
    ClientLoop client([&] {
      facet->Disarm(nullptr);
      facet->Arm(nullptr);
    });
    // Until a few presses found the facet armed (bounded).
    EXPECT_TRUE(Eventually([&] {
      PressButtons(1);
      return Patches(*sink, DISPID_Scanning_OnPatchStarted) >= 3;
    }));
  }
  EXPECT_EQ(facet->Disarm(nullptr), S_OK);
  ExpectEveryPatchStopped(*sink);
  EXPECT_EQ(facet->Disable(nullptr), S_OK);
}

TEST_F(HandheldButtons, ButtonsStartAndStopPatchesWhileTheClientDisablesAndInitialises) {
  std::atomic<int> failedDisables{0};
  {
    ClientLoop client([&] {
      if (Initialise() == S_OK) facet->Arm(nullptr);
      IQuorinApiError* error = nullptr;  // the recorder makes none; it keeps the chain
      if (facet->Disable(&error) != S_OK) ++failedDisables;
    });
    EXPECT_TRUE(client.Calls(2));
    PressButtons(kButtonPairs);
    EXPECT_TRUE(client.Calls(2));
  }
  EXPECT_EQ(failedDisables, 0) << Text(ErrorChains());
  ExpectEveryPatchStopped(*sink);

  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(facet->Arm(nullptr), S_OK);
  // Button events queued before may still come; each patch they start is stopped too.
  const int stopped = Patches(*sink, DISPID_Scanning_OnPatchStopped);
  PressButtons(1);
  EXPECT_TRUE(Eventually([&] {
    return Patches(*sink, DISPID_Scanning_OnPatchStopped) > stopped &&
           Patches(*sink, DISPID_Scanning_OnPatchStarted) ==
               Patches(*sink, DISPID_Scanning_OnPatchStopped);
  })) << "the buttons start and stop a patch afterwards";
}

TEST_F(RawScanningPatchOrder, ARunTheDeviceEndsDuringAStartIsStoppedAfterItStarted) {
  holding->held = DISPID_Scanning_OnPatchStarted;
  std::vector<PatchEvent> expected;
  for (int round = 0; round < kDeviceCallRounds; ++round) {
    ASSERT_EQ(Initialise(), S_OK);
    MeasuringHold hold;
    device->__AddEventHandler_StateChange(&hold);
    std::atomic<HRESULT> started{E_UNEXPECTED};
    std::thread client([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      started = facet->Start(nullptr);
      CoUninitialize();
    });
    EXPECT_TRUE(hold.EndRun([&] { device->Disconnect(); })) << "the Start reached the device";
    client.join();
    device->__RemoveEventHandler_StateChange(&hold);
    EXPECT_EQ(started, S_OK);
    expected.push_back(Started(1));
    expected.push_back(Stopped(1));
    EXPECT_TRUE(Eventually([&] { return PatchEvents(*sink).size() == expected.size(); }));
    Reconnect();
  }
  EXPECT_EQ(PatchEvents(*sink), expected);
}

TEST_F(RawScanningPatchOrder, APatchOfTheNextRunStartsAfterTheLastRunsPatchStopped) {
  holding->held = DISPID_Scanning_OnPatchStopped;
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  ASSERT_EQ(facet->Disable(nullptr), S_OK) << "its patch's stop goes to the event thread";
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  const std::vector<PatchEvent> expected{Started(1), Stopped(1), Started(1), Stopped(1)};
  EXPECT_TRUE(Eventually([&] { return PatchEvents(*sink).size() == expected.size(); }));
  EXPECT_EQ(PatchEvents(*sink), expected);
  facettest::ExpectMeasures(facet.p);
}
