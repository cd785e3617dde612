// Tactile measurement from a program of your own, through the API's COM interfaces only:
//   tactile-probe SIMULATORS [--touches N]
// Starts SIMULATORS (the program scene-simulators: the arm on 127.0.0.1 with the files and the
// profile "touch" of a client's machine), connects with the profile (the Arvo arm, no scanner),
// starts the hand-held tactile facet, presses the arm's button N times (default 5) and prints
// each trigger cycle's probe tip: its centre in millimetres in the arm's frame and its radius.
//
// Before it runs, register the deliverables on the platform root (QUORIN_ROOT), as an
// installer does:
//   quorin-regsvr libQuorinApi.so libQuorinCtrls.so libQuorinArvoServer.so
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/interfaces/quorinapicycles.h"
#include "examples/example_support.h"
#include "platform/com/objbase.h"

namespace {

using namespace examples;

constexpr char kProgram[] = "tactile-probe";

// Takes the touches through the connected API; the exit status.
int MeasureWith(IQuorinApi* api, Simulators& simulators, int touches) {
  CComPtr<IQuorinApiError> error;
  CComPtr<IUnknown> made;
  if (api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, &made, &error) != S_OK) {
    return Fail(kProgram, "CreateMeasurementFacet: " + Text(error));
  }
  CComQIPtr<IMeasurementFacetHandheldTactile> facet(made);
  Channel channels[] = {TactileTrigger};
  if (facet->Initialise(1, channels, &error) != S_OK || facet->Start(&error) != S_OK) {
    return Fail(kProgram, "the facet does not start: " + Text(error));
  }
  std::printf("started: each press of button 0 takes a point\n");
  int taken = 0;
  for (int i = 1; i <= touches; ++i) {
    if (!simulators.Click(0)) return Fail(kProgram, "the arm's button does not answer");
    CComPtr<ICycleTactile> cycle;
    if (facet->RetrieveTriggerCycle(5000, &cycle, &error) != S_OK) {
      return Fail(kProgram, "RetrieveTriggerCycle: " + Text(error));
    }
    if (!cycle) {
      std::printf("press %d: no cycle\n", i);
      continue;
    }
    ULONG number = 0;
    CycleItem6D tip{};
    CycleItem1D radius{};
    cycle->GetCycleNumber(&number);
    cycle->GetProbeTipPose(&tip);
    cycle->GetProbeTipRadius(&radius);
    std::printf("press %d: cycle %lu, tip %.4f %.4f %.4f, radius %.3f mm\n", i,
                static_cast<unsigned long>(number), tip.position[0], tip.position[1],
                tip.position[2], radius.value);
    ++taken;
  }
  facet->Stop(nullptr);
  std::printf("%d trigger cycles of %d presses\n", taken, touches);
  return taken == touches ? 0 : Fail(kProgram, "a press gave no trigger cycle");
}

// However the measurement ends, the API is disconnected and released before the program goes on.
int Measure(Simulators& simulators, int touches) {
  std::string reason;
  CComPtr<IQuorinApi> api = ConnectedApi(simulators.persistence(), u"touch", &reason);
  if (!api) return Fail(kProgram, reason);
  const int status = MeasureWith(api, simulators, touches);
  DisconnectAndRelease(api);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "--help")) {
    std::printf("usage: tactile-probe SIMULATORS [--touches N]\n");
    return 0;
  }
  int touches = 5;
  if (argc == 4 && !std::strcmp(argv[2], "--touches")) {
    touches = std::atoi(argv[3]);
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: tactile-probe SIMULATORS [--touches N]\n");
    return 2;
  }
  if (touches < 1) return Fail(kProgram, "--touches takes a whole number above 0");
  signal(SIGPIPE, SIG_IGN);
  Simulators simulators;
  if (!simulators.Start(argv[1])) {
    simulators.Stop();
    return Fail(kProgram, std::string("the simulators do not start: ") + argv[1]);
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int status = Measure(simulators, touches);
  CoUninitialize();
  simulators.Stop();
  return status;
}
