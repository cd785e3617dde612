// A hand-held scan from a program of your own, through the API's COM interfaces only:
//   handheld-scan SIMULATORS [--seconds S]
// Starts SIMULATORS (the program scene-simulators: the arm and the scanner controller on
// 127.0.0.1, with the files and the profile "scan" of a client's machine), connects with the
// profile, arms the hand-held scanning facet, scans one patch of S seconds (default 2.1) that
// the arm's buttons start and stop, and prints the trigger cycles' points.
//
// Before it runs, register the deliverables on the platform root (QUORIN_ROOT), as an
// installer does:
//   quorin-regsvr --all
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/interfaces/quorinapicycles.h"
#include "examples/example_support.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

using namespace examples;

// Prints a cycle: its numbers and its points, one "x y z" line each (millimetres).
void Print(ICycleScanning* cycle, std::vector<ScanPoint3D>& buffer, std::size_t* points) {
  ULONG number = 0, patch = 0, length = 0, required = 0;
  cycle->GetCycleNumber(&number);
  cycle->GetPatchNumber(&patch);
  if (cycle->GetPoints(static_cast<ULONG>(buffer.size()), &length, buffer.data(), &required) ==
          S_OK &&
      required > buffer.size()) {
    buffer.resize(required);
    cycle->GetPoints(static_cast<ULONG>(buffer.size()), &length, buffer.data(), &required);
  }
  std::printf("cycle %lu of patch %lu: %lu points\n", static_cast<unsigned long>(number),
              static_cast<unsigned long>(patch), static_cast<unsigned long>(length));
  for (ULONG i = 0; i < length; ++i) {
    std::printf("  %.4f %.4f %.4f\n", buffer[i].position[0], buffer[i].position[1],
                buffer[i].position[2]);
  }
  *points += length;
}

// Retrieves and prints cycles until `until`, or, once the patch is over, until none comes for a
// second; false when retrieving fails or the device is lost meanwhile.
bool Retrieve(IMeasurementFacetHandheldScanning* facet, Clock::time_point until, bool drain,
              std::size_t* cycles, std::size_t* points) {
  std::vector<ScanPoint3D> buffer(2048);
  while (drain || Clock::now() < until) {
    CComPtr<ICycleScanning> cycle;
    CComPtr<IQuorinApiError> error;
    if (facet->RetrieveTriggerCycle(drain ? 1000 : 50, 0, &cycle, &error) != S_OK) {
      std::fprintf(stderr, "handheld-scan: RetrieveTriggerCycle: %s\n", Text(error).c_str());
      return false;
    }
    if (!cycle && !drain && State(facet) == DeviceStateError) {
      std::fprintf(stderr, "handheld-scan: the device was lost (the facet is in error)\n");
      return false;
    }
    if (!cycle) {
      if (drain) return true;
      continue;
    }
    Print(cycle, buffer, points);
    ++*cycles;
  }
  return true;
}

// Scans one patch through the connected API; the exit status.
int ScanWith(IQuorinApi* api, Simulators& simulators, double seconds) {
  CComPtr<IQuorinApiError> error;

  CComPtr<IUnknown> made;
  if (api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &made, &error) != S_OK) {
    return Fail("handheld-scan", "CreateMeasurementFacet: " + Text(error));
  }
  CComQIPtr<IMeasurementFacetHandheldScanning> facet(made);
  CComQIPtr<IMeasurementFacetConfiguration> configuration(made);
  std::string text;
  if (FILE* file = std::fopen(simulators.facet().c_str(), "r")) {
    char chunk[1024];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) text.append(chunk, n);
    std::fclose(file);
  }
  Channel channels[] = {ScanningTrigger};
  if (configuration->Configure(CComBSTR(platform::Utf8ToUtf16(text).c_str()), &error) != S_OK ||
      facet->Initialise(1, channels, &error) != S_OK || facet->Arm(&error) != S_OK) {
    return Fail("handheld-scan", "the facet does not arm: " + Text(error));
  }
  std::printf("armed: button 0 starts a patch, button 1 stops it\n");

  std::size_t cycles = 0, points = 0;
  if (!simulators.Click(0) || !WaitForState(facet, DeviceStateMeasuring)) {
    return Fail("handheld-scan", "the start button does not start a patch");
  }
  const auto patchEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  if (!Retrieve(facet, patchEnd, false, &cycles, &points)) return 1;
  if (!simulators.Click(1) || !WaitForState(facet, DeviceStateReady)) {
    return Fail("handheld-scan", "the stop button does not end the patch");
  }
  if (!Retrieve(facet, Clock::now(), true, &cycles, &points)) return 1;
  std::printf("%zu trigger cycles, %zu points\n", cycles, points);
  return cycles > 0 && points > 0 ? 0 : Fail("handheld-scan", "the patch gave no points");
}

// However the scan ends, the API is disconnected and released before the program goes on.
int Scan(Simulators& simulators, double seconds) {
  std::string reason;
  CComPtr<IQuorinApi> api = ConnectedApi(simulators.persistence(), u"scan", &reason);
  if (!api) return Fail("handheld-scan", reason);
  const int status = ScanWith(api, simulators, seconds);
  DisconnectAndRelease(api);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help")) {
    std::fprintf(argc < 2 ? stderr : stdout, "usage: handheld-scan SIMULATORS [--seconds S]\n");
    return argc < 2 ? 2 : 0;
  }
  double seconds = 2.1;
  if (argc == 4 && !std::strcmp(argv[2], "--seconds")) {
    seconds = std::atof(argv[3]);
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: handheld-scan SIMULATORS [--seconds S]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Simulators simulators;
  if (!simulators.Start(argv[1])) {
    simulators.Stop();
    return Fail("handheld-scan", std::string("the simulators do not start: ") + argv[1]);
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD cookie = 0;
  const int status = ServeLifetick(&cookie) ? Scan(simulators, seconds)
                                            : Fail("handheld-scan", "no lifetick responder");
  StopServingLifetick(cookie);
  CoUninitialize();
  simulators.Stop();
  return status;
}
