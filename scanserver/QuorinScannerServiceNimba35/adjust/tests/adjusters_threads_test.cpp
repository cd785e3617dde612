// Intensity auto-adjusters on a simulated scanner whose line saturates from a threshold: the
// bisection and the single steps converge on the highest unsaturated intensity, the scanner's
// settings come back, and a silent or stopped scanner fails the search; the line saturation
// test both judge by, and the values read out of a line's array.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/mlogfolder.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/adjustersupport.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterintensity.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/tests/support/simulatedscanner.h"

namespace adjusttest {
namespace {

// No test hands the scanner to the adjuster: each constructs a SimulatedScanner first and the
// adjuster reaches it by itself, so the scanner must exist before Run and outlive the adjuster.
// Declaring the scanner first in a test gives that order on destruction too.
class Adjusters : public ::testing::Test {
 protected:
  // The multithreaded apartment lets interface pointers be used from other threads without
  // marshalling or a message loop. The tests keep their COM pointers in locals, which are released
  // before TearDown leaves the apartment.
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // T picks the search, by bisection or by single steps, and both come back under the same
  // interface. A failed creation is recorded by EXPECT, as ASSERT cannot be used in a function
  // that returns a value, and the pointer returned is then null.
  template <class T>
  CComPtr<DIAutoAdjusterIntensity> Make() {
    CComPtr<DIAutoAdjusterIntensity> adjuster;
    EXPECT_EQ(T::_CreatorClass::CreateInstance(nullptr, IID_DIAutoAdjusterIntensity,
                                               reinterpret_cast<void**>(&adjuster)),
              S_OK);
    return adjuster;
  }
  // A search without a result is checked by passing S_FALSE. The -1 shows up in the caller's
  // comparison if the method reports success without writing a value.
  static LONG Optimal(DIAutoAdjusterIntensity* adjuster, HRESULT expected = S_OK) {
    LONG intensity = -1;
    EXPECT_EQ(adjuster->GetOptimalIntensity(&intensity), expected);
    return intensity;
  }
  // Records whether every line was made with all channels on and the DLPC off.
  static void WatchSettings(SimulatedScanner& scanner, std::atomic<bool>& prepared) {
    // The flag is only ever cleared, so a single wrongly prepared line still shows after Run; the
    // caller has to start it at true.
    scanner.OnLine([&scanner, &prepared](LONG) {
      if (scanner.Laser().channelMode != 7 || scanner.Sensor().dlpc) prepared = false;
    });
  }
  // The tests never set these two themselves, so the values expected here must stay equal to those
  // a fresh SimulatedScanner starts with.
  static void ExpectPutBack(SimulatedScanner& scanner) {
    EXPECT_EQ(scanner.Laser().channelMode, 1);
    EXPECT_TRUE(scanner.Sensor().dlpc);
  }
  static LONG Registered(SimulatedScanner& scanner) {
    // Starting at -1 keeps a failed count from passing for an empty store.
    LONG count = -1;
    scanner.Store()->GetNumCaptureRun(&count);
    return count;
  }
};

// With lines saturating from 40, the start decides which half is searched. By the rule modelled in
// Bisections, an unsaturated 0 leaves 0 to 63 and the candidates 32, 48, 40, 36, 38, 39; a
// saturated 60 leaves 0 to 59 and the candidates 30, 45, 37, 41, 39, 40. Both end at 39.
TEST_F(Adjusters, BisectionFindsTheHighestUnsaturatedIntensityFromBelowAndAbove) {
  for (LONG start : {0, 60}) {
    SimulatedScanner scanner({40});
    scanner.Laser().intensity = start;
    std::atomic<LONG> firstProbe{-1};
    std::atomic<bool> prepared{true};
    scanner.OnLine([&](LONG intensity) {
      if (scanner.Laser().channelMode != 7 || scanner.Sensor().dlpc) prepared = false;
      // compare_exchange_strong overwrites its expected value when it fails, so this has to be a
      // fresh -1 for each line. The exchange then succeeds just once, for the first intensity that
      // differs from the start.
      LONG none = -1;
      if (intensity != start) firstProbe.compare_exchange_strong(none, intensity);
    });
    CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensity>();
    LONG unused = 0;
    // Before a run the getter answers S_FALSE, which is a success code: callers that test only
    // with SUCCEEDED would take the value for an optimum.
    EXPECT_EQ(adjuster->GetOptimalIntensity(&unused), S_FALSE);
    ASSERT_EQ(adjuster->Run(0), S_OK) << "start " << start;
    EXPECT_TRUE(prepared);
    EXPECT_EQ(Optimal(adjuster), 39);
    EXPECT_EQ(scanner.Laser().intensity, 39);  // left at the optimum
    ExpectPutBack(scanner);
    if (start == 0) {
      EXPECT_EQ(firstProbe, 32);  // the upper middle of 0 to 63
    }
    EXPECT_EQ(Registered(scanner), 0);
    EXPECT_EQ(scanner.Control().Holds(), 0);  // the run stopped and left scanner control
    double percentage = 0;
    EXPECT_EQ(adjuster->GetOptimalLaserPowerPercentage(&percentage), S_OK);
    EXPECT_DOUBLE_EQ(percentage, 39 * 64 * 100.0 / 4095);  // the sensor's share of laser power 2496
  }
}

// The service log's text so far.
std::string AdjusterLogText() {
  // The whole file is read anew on each call; a file that cannot be opened gives an empty string,
  // so the search for a record in it fails.
  const MString path = GetLogFolder() + _T("QuorinScannerServiceNimba.log");
  std::ifstream in(platform::MapPath(std::basic_string_view<TCHAR>(static_cast<const TCHAR*>(path))));
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Adjusters, TheOptimumOfSixtyThreeAsksForLaserPower4032AndARefusalLeavesNoPercentage) {
  struct Case {
    HRESULT refusal;
  } cases[] = {{S_OK}, {E_UNEXPECTED}};
  for (const Case& c : cases) {
    SimulatedScanner scanner({64});  // never saturates: the search ends at the high limit
    scanner.Sensor().refusedPower = c.refusal;
    CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensity>();
    ASSERT_EQ(adjuster->Run(0), S_OK) << std::hex << c.refusal;  // a refusal does not fail the run
    EXPECT_EQ(Optimal(adjuster), 63);
    EXPECT_EQ(scanner.Sensor().askedPower, 4032);
    double percentage = 0;
    // The getter returns S_OK even when the sensor refused the conversion, so a caller must test
    // the value for NaN and not rely on the result code. The refusal itself is looked for in the
    // log.
    EXPECT_EQ(adjuster->GetOptimalLaserPowerPercentage(&percentage), S_OK);
    if (SUCCEEDED(c.refusal)) {
      EXPECT_DOUBLE_EQ(percentage, 4032 * 100.0 / 4095);
    } else {
      EXPECT_TRUE(std::isnan(percentage)) << percentage;  // never computed
      const std::string log = AdjusterLogText();
      EXPECT_NE(log.find("CalculateLaserPowerPercentage returned 0x8000ffff"), std::string::npos) << log;
    }
    ExpectPutBack(scanner);
    EXPECT_EQ(scanner.Control().Holds(), 0);
  }
}

TEST_F(Adjusters, BisectionRefusesAStartOutsideTheLimits) {
  struct Case {
    // One start above the high limit, one below the low limit, and one between reversed limits,
    // where 35 is both below the low 40 and above the high 30.
    LONG low, high, start;
  } cases[] = {{0, 63, 64}, {10, 63, 5}, {40, 30, 35}};
  for (const Case& c : cases) {
    SimulatedScanner scanner;
    scanner.Laser().low = c.low;
    scanner.Laser().high = c.high;
    scanner.Laser().intensity = c.start;
    CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensity>();
    EXPECT_EQ(adjuster->Run(0), E_FAIL);
    Optimal(adjuster, S_FALSE);
    EXPECT_EQ(scanner.Control().Holds(), 0);
  }
}

TEST_F(Adjusters, ASilentScannerFailsTheBisectionAndTheLaserGoesBack) {
  SimulatedScanner scanner;
  scanner.Laser().intensity = 20;
  // Lines at the starting 20 still arrive, so the search gets past judging the start and fails
  // while waiting on a candidate.
  scanner.OnLine([&](LONG intensity) {
    if (intensity != 20) scanner.Silence();  // the first candidate gets no lines
  });
  CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensity>();
  EXPECT_EQ(adjuster->Run(0), E_FAIL);
  Optimal(adjuster, S_FALSE);
  // A failed search restores the starting intensity, whereas a successful one leaves the laser at
  // the optimum.
  EXPECT_EQ(scanner.Laser().intensity, 20);
  ExpectPutBack(scanner);
  EXPECT_EQ(scanner.Control().Holds(), 0);
}

TEST_F(Adjusters, AStoppedCaptureEndsTheBisection) {
  SimulatedScanner scanner;
  std::atomic<bool> stopped{false};
  scanner.OnLine([&](LONG intensity) {
    // The exchange makes the stop happen once, however many lines arrive at 32.
    if (intensity == 32 && !stopped.exchange(true)) {
      CComPtr<DICaptureStore2> store;
      scanner.Store()->QueryInterface(IID_DICaptureStore2, reinterpret_cast<void**>(&store));
      store->StopAllClients();
    }
  });
  CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensity>();
  EXPECT_EQ(adjuster->Run(0), E_FAIL);
  // Without this check, a Run that failed before reaching 32 would pass the test for the wrong
  // reason.
  EXPECT_TRUE(stopped);
  ExpectPutBack(scanner);
  EXPECT_EQ(scanner.Control().Holds(), 0);  // the forced stop gave the hold back
}

TEST_F(Adjusters, WithTheFrameGrabberEmulatorTheCurrentIntensityIsTaken) {
  for (bool linear : {false, true}) {
    SimulatedScanner scanner;
    scanner.SetEmulated();
    scanner.Laser().intensity = 17;
    CComPtr<DIAutoAdjusterIntensity> adjuster =
        linear ? Make<CCoMAutoAdjusterIntensityLinear>() : Make<CCoMAutoAdjusterIntensity>();
    ASSERT_EQ(adjuster->Run(0), S_OK);
    EXPECT_EQ(Optimal(adjuster), 17);
    // Holds would also be 0 after a run that entered and left again, so the releases are counted
    // instead.
    EXPECT_EQ(scanner.Control().Releases(), 0);  // no capture run entered scanner control
  }
}

TEST_F(Adjusters, SingleStepsFindTheHighestUnsaturatedIntensity) {
  struct Case {
    // The start has no influence: 50 already saturates with a threshold of 12, yet the result is
    // 11. Channels -1 and 5 must give the same 39 as channel 0.
    LONG channel, start, threshold;
  } cases[] = {{0, 30, 40}, {-1, 30, 40}, {5, 30, 40}, {0, 50, 12}};
  for (const Case& c : cases) {
    SimulatedScanner scanner({c.threshold});
    scanner.Laser().intensity = c.start;
    std::atomic<bool> prepared{true};
    WatchSettings(scanner, prepared);
    CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensityLinear>();
    ASSERT_EQ(adjuster->Run(c.channel), S_OK) << c.channel;
    EXPECT_TRUE(prepared);
    EXPECT_EQ(Optimal(adjuster), c.threshold - 1);  // from 10, up or down
    EXPECT_EQ(scanner.Laser().intensity, c.threshold - 1);
    ExpectPutBack(scanner);
    EXPECT_EQ(scanner.Control().Holds(), 0);
    // Starting at 1 proves that the method writes 0 even though it returns E_NOTIMPL.
    double percentage = 1;
    EXPECT_EQ(adjuster->GetOptimalLaserPowerPercentage(&percentage), E_NOTIMPL);
    EXPECT_EQ(percentage, 0.0);
  }
}

TEST_F(Adjusters, SingleStepsFailWhenNoLinesArrive) {
  SimulatedScanner scanner;
  scanner.Silence();
  CComPtr<DIAutoAdjusterIntensity> adjuster = Make<CCoMAutoAdjusterIntensityLinear>();
  EXPECT_EQ(adjuster->Run(0), E_FAIL);
  Optimal(adjuster, S_FALSE);
  EXPECT_EQ(scanner.Control().Holds(), 0);
  ExpectPutBack(scanner);
}

// n values: those of top, then 100s (the order does not matter to the test).
std::vector<double> SaturationLine(size_t n, std::vector<double> top) {
  // top must not be longer than n: the subtraction is unsigned and would wrap to a huge count.
  std::vector<double> values(n - top.size(), 100.0);
  values.insert(values.begin(), top.begin(), top.end());
  return values;
}

// The expected results follow from leaving out the lowest floor(0.9 n) values and comparing the
// mean of the rest with 255. Of 20 values 18 are left out, so 255 and 254 average 254.5 and pass
// as unsaturated, while 256 and 254 average exactly 255 and count as saturated. Of 5 values 4 are
// left out, so one remains.
TEST(LineSaturation, TheTopTenthDecides) {
  struct Case {
    const char* what;
    std::vector<double> values;
    bool saturated;
  };
  const Case cases[] = {
      {"no values", {}, false},
      {"ten values: the highest alone", SaturationLine(10, {255}), true},
      {"ten values: the highest just below the clip", SaturationLine(10, {254.9}), false},
      {"twenty values: the two highest", SaturationLine(20, {255, 255}), true},
      {"twenty values: one clipped of the two highest", SaturationLine(20, {255, 254}), false},
      {"twenty values: a mean of 255 above the clip", SaturationLine(20, {256, 254}), true},
      {"five values: the top tenth is at least one", SaturationLine(5, {255}), true},
      {"fifteen values: floor(13.5) leaves the two highest", SaturationLine(15, {255, 250}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSaturated(c.values), c.saturated) << c.what;
}

// A VARIANT holding a SAFEARRAY of the type and dimensions, filled with 1, 2, 3, ...
VARIANT SafeArrayOf(VARTYPE type, std::vector<ULONG> dimensions) {
  std::vector<SAFEARRAYBOUND> bounds;
  for (ULONG count : dimensions) bounds.push_back({count, 0});
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | type;
  v.parray = SafeArrayCreate(type, static_cast<UINT>(bounds.size()), bounds.data());
  // Only doubles are numbered; an array of another type keeps the zeros SafeArrayCreate gives it.
  // The caller owns the result and has to release it with VariantClear.
  if (type == VT_R8) {
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    ULONG total = 1;
    for (ULONG count : dimensions) total *= count;
    // The elements lie in one contiguous block, so a single index covers every dimension: {2, 2}
    // is filled with 1 to 4.
    for (ULONG i = 0; i < total; ++i) static_cast<double*>(data)[i] = i + 1.0;
    // The access lock must be given back, since a locked array cannot be destroyed and
    // VariantClear would fail.
    SafeArrayUnaccessData(v.parray);
  }
  return v;
}

TEST(LineValues, OnlyAOneDimensionalArrayOfDoublesHasValues) {
  VARIANT doubles = SafeArrayOf(VT_R8, {3});
  EXPECT_EQ(LineDoubles(doubles), (std::vector<double>{1, 2, 3}));
  // These are four valid doubles, so only the number of dimensions can rule the array out.
  VARIANT flat = SafeArrayOf(VT_R8, {2, 2});
  EXPECT_TRUE(LineDoubles(flat).empty());
  VARIANT longs = SafeArrayOf(VT_I4, {3});
  EXPECT_TRUE(LineDoubles(longs).empty());
  // A VT_EMPTY variant has no array behind it, so the type must be checked before parray is
  // touched. It owns nothing and needs no clearing below.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_TRUE(LineDoubles(empty).empty());
  VariantClear(&doubles);
  VariantClear(&flat);
  VariantClear(&longs);
}

}  // namespace
}  // namespace adjusttest
