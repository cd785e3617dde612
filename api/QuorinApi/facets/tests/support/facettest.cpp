/*
 * Puts facets on a real device object with a simulated localiser and catches what they give off.
 * DeviceTest builds the device around a scheduler and a root object and takes them down in a fixed
 * order; ScannerTest adds settings, a folder and a scanner. Error chains are collected in
 * file-level state under one mutex, since the hook is a plain function that has no object to write
 * to. The free helpers subscribe sinks, pick out patch events, write qualification files and reach
 * Configure through COM.
 */
#include "api/QuorinApi/facets/tests/support/facettest.h"

#include <stdlib.h>

#include <mutex>

#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/qualification/mqualificationinfo.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace facettest {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_names;
std::vector<std::vector<std::string>> g_chains;

// Adds one entry to each list under the same lock, so index i means the same error in both. It
// returns null, so no error object is made. An empty chain gets a placeholder, as back() needs at
// least one name.
IQuorinApiError* Record(const MException& chain) {
  std::lock_guard lock(g_mutex);
  g_names.push_back(chain.GetCount() > 0 ? pipelinetest::Names(chain).back() : "(empty chain)");
  g_chains.push_back(pipelinetest::Names(chain));
  return nullptr;
}

}  // namespace

// The lists are shared by the whole process. Clearing them before the hook is installed keeps the
// errors of an earlier test out of this one.
ErrorObjects::ErrorObjects() {
  std::lock_guard lock(g_mutex);
  g_names.clear();
  g_chains.clear();
  MHandheldFacetBase::SetErrorObjectCreator(&Record);
}

ErrorObjects::~ErrorObjects() { MHandheldFacetBase::SetErrorObjectCreator(nullptr); }

std::vector<std::string> ErrorObjects::Names() {
  std::lock_guard lock(g_mutex);
  return g_names;
}

std::vector<std::vector<std::string>> ErrorObjects::Chains() {
  std::lock_guard lock(g_mutex);
  return g_chains;
}

// Returns void because the ASSERT macros need it; a failure ends only this function, and the
// caller runs on. The cookie is dropped, so there is no way to unadvise later.
void Advise(IUnknown* facet, const IID& events, IUnknown* sink) {
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(facet->QueryInterface(IID_IConnectionPointContainer,
                                  reinterpret_cast<void**>(&container)),
            S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(events, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

std::vector<PatchEvent> PatchEvents(ScanningSink& sink, std::vector<std::thread::id>* threads) {
  const std::vector<PatchEvent> events = sink.events.Values();
  const std::vector<std::thread::id> on = sink.events.Threads();
  std::vector<PatchEvent> patches;
  // Events and threads are two separate snapshots, and an event may arrive between them, so the
  // loop stops at the shorter one.
  for (size_t i = 0; i < events.size() && i < on.size(); ++i) {
    // Only the dispatch id is compared; the patch number 0 is there just to call the helpers.
    if (events[i].first != Started(0).first && events[i].first != Stopped(0).first) continue;
    patches.push_back(events[i]);
    if (threads) threads->push_back(on[i]);
  }
  return patches;
}

// The folder is joined to the name as it is, so it must end with a slash. Each writer lives in its
// own block and is destroyed before the function returns.
void WriteQualification(const std::string& folder, const std::string& date, bool qualification,
                        bool velocity, const MParametersCompensatorVelocity& set) {
  const std::string stem = folder + "TL-0001-Kesk D100_4711-" + date;
  if (qualification) {
    IOutFilerBinary out(testtext::T(stem + ".qlf"), false);
    MFiler filer(nullptr, &out);
    EXPECT_TRUE(MQualificationInfo().WriteImp(filer));
  }
  if (velocity) {
    IOutFilerTaggedAscii out(testtext::T(stem + ".svc"));
    MFilerTagged filer(nullptr, &out);
    MVelocityInfoVinta compensation(set);
    EXPECT_TRUE(WriteVelocityInfo(filer, &compensation));
  }
}

HRESULT Configure(IUnknown* facet, const std::string& text, IQuorinApiError** error) {
  CComPtr<IMeasurementFacetConfiguration> configuration;
  const HRESULT hr = facet->QueryInterface(IID_IMeasurementFacetConfiguration,
                                           reinterpret_cast<void**>(&configuration));
  if (FAILED(hr)) return hr;
  CComBSTR document(testtext::T(text));
  return configuration->Configure(document, error);
}

// The factory captures this and may run as soon as it is registered. The registration is the last
// member, so it is made after the mutex and the counters and goes before them.
CaptureRuns::CaptureRuns()
    : m_registration(
          CLSID_CoMCaptureRun,
          [this](REFIID riid, void** object) {
            CComPtr<pipelinetest::FakeCaptureRun> run = pipelinetest::FakeCaptureRun::Create();
            {
              std::lock_guard lock(m_mutex);
              m_last = run;
              ++m_made;
            }
            return run->QueryInterface(riid, object);
          },
          kCaptureRunProgId) {}

CComPtr<pipelinetest::FakeCaptureRun> CaptureRuns::Last() {
  std::lock_guard lock(m_mutex);
  return m_last;
}

int CaptureRuns::Made() {
  std::lock_guard lock(m_mutex);
  return m_made;
}

DeviceTest::DeviceTest() {
  devicetest::InstallErrorMessages();
  scheduler.Enable(device.get());
}

DeviceTest::~DeviceTest() { ReleaseDevice(); }

void DeviceTest::ReleaseDevice() {
  // As the root object does: no driver event reaches the device while it is destroyed. A test
  // that let the root object go first has facets the device can no longer unhook.
  if (device && context) {
    // This runs from destructors, where an escaping exception would end the process, so a failed
    // disconnect is swallowed and the teardown goes on.
    try {
      device->Disconnect();
    } catch (const MException&) {
    }
  }
  // Scheduler first, so that it no longer works on the device; then the context, which holds a
  // bare pointer to the device; the device last. A second call finds both pointers empty and does
  // no harm, which lets derived fixtures call this early.
  scheduler.Disable();
  context.reset();
  device.reset();
}

void DeviceTest::Connect(const GUID& scannerDriverId, const TCHAR* scannerSettings) {
  device->Connect(CLSID_TestLocaliser, scannerDriverId, _T("<TestLocaliser/>"), scannerSettings);
}

ScannerTest::ScannerTest() {
  context->scannerMeasurementSettings = devicetest::MeasurementSettingsDocument();
  // mkdtemp replaces the six X in place, so it needs a writable string. The slash is added
  // afterwards, for code that appends file names directly.
  std::string folder = std::string(testing::TempDir()) + "facetsXXXXXX";
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  context->persistencePath = testtext::T(folder + "/");
  Connect(kScannerDriverIdKeskD, _T("<KeskDConnectionSettings/>"));
}

DeviceState DeviceTest::State(IMeasurementFacet* facet) {
  // Starts as Error, so a call that fails without writing a state cannot pass for a good one.
  DeviceState state = DeviceStateError;
  EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
  return state;
}

}  // namespace facettest
