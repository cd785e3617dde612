// The scene's simulators as one program, for a client of the user's own:
//   scene-simulators [--scene plane|sphere|step] [--rate IMAGES-PER-SECOND]
//                    [--not-homed] [--overwound TURNS] [--probe-change SECONDS]
//   scene-simulators --help
// On the platform root (QUORIN_ROOT) it writes what a client's machine holds for the hand-held
// road (the arm's settings and files, the scanner service's configuration and the scene's
// calibration, the qualification and velocity files and the profiles "scan" and "touch" in a
// persistence folder, the hand-held facet's settings beside them) and runs the Arvo arm simulator and the
// scanner controller simulator on 127.0.0.1, wired as the scanner's sync output is to the arm.
// The API and the controls library must be registered on that root (quorin-regsvr): the
// profiles are saved through the API. It prints "persistence FOLDER", "facet FILE" and "ready", then takes
// the arm's buttons on its standard input ("press N", "release N", one a line) and answers each
// with "ok"; it stops when its input ends. The arm's conditions bring up the Arvo driver's windows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "harness/scene/scene_api_scan.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/arvo/arm_conditions.h"

namespace {

constexpr char kUsage[] =
    "usage: scene-simulators [--scene plane|sphere|step] [--rate IMAGES-PER-SECOND]\n"
    "                        [--not-homed] [--overwound TURNS] [--probe-change SECONDS]\n"
    "Writes the hand-held road's files and settings on the platform root (QUORIN_ROOT), runs the\n"
    "arm and the scanner controller simulators on 127.0.0.1 playing the scene (default sphere)\n"
    "at the scanner's frame rate (5 to 200, default 50), prints \"persistence FOLDER\", \"facet\n"
    "FILE\" and \"ready\", then presses and releases the arm's buttons as its standard input\n"
    "says (\"press N\", \"release N\"). Register the API and the controls library first\n"
    "(quorin-regsvr). Stop it by closing its standard input (Ctrl-D).\n"
    "The arm's conditions under which the Arvo driver opens its windows:\n";

// Saves the profiles "scan" (hand-held scanning) and "touch" (tactile) of the road through an
// API of this process.
bool SaveProfiles(scene::HandheldRoad& road, std::string* reason) {
  CLSID clsid{};
  CComPtr<IQuorinApi> api;
  if (CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                       reinterpret_cast<void**>(&api.p)) != S_OK) {
    *reason = "cannot create QuorinApi.QuorinApi: register the API and the controls library";
    return false;
  }
  CComPtr<IQuorinApiSettings> settings;
  CComPtr<IQuorinApiError> error;
  api->CreateApiSettings(&settings);
  settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(road.persistenceFolder()).c_str()));
  if (api->InitialiseApi(settings, &error) != S_OK) {
    *reason = "InitialiseApi: " + scene::ErrorText(error);
    return false;
  }
  CComPtr<IProfileStore> store;
  api->GetProfileStore(&store, nullptr);
  bool saved = true;
  for (const auto& [name, profile] :
       {std::pair{u"scan", road.LoadProfile(api, reason)},
        std::pair{u"touch", road.LoadTactileProfile(api, reason)}}) {
    if (saved && !profile) saved = false;
    if (saved && store->SaveProfile(CComBSTR(name), profile, &error) != S_OK) {
      *reason = "the profile is not saved: " + scene::ErrorText(error);
      saved = false;
    }
  }
  api->ReleaseApi(nullptr);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "sphere";
  double rate = 50;
  arvosim::ArmConditions conditions;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(arvosim::kArmConditionsUsage, stdout);
      return 0;
    }
    char* end = nullptr;
    if (const int taken = arvosim::TakeArmCondition(argc, argv, &i, &conditions); taken > 0) {
    } else if (taken == 0 && a == "--scene" && i + 1 < argc) {
      name = argv[++i];
    } else if (a == "--rate" && i + 1 < argc &&
               (rate = std::strtod(argv[++i], &end), *end == '\0' && rate >= 5 && rate <= 200)) {
    } else {
      std::fprintf(stderr, "scene-simulators: cannot take %s\n%s%s", a.c_str(), kUsage,
                   arvosim::kArmConditionsUsage);
      return 2;
    }
  }
  const auto chosen = scene::Scene::Named(name);
  if (!chosen || name == "plate") {
    std::fprintf(stderr, "scene-simulators: unknown scene '%s' (plane, sphere or step)\n",
                 name.c_str());
    return 2;
  }
  scene::Apartment apartment;
  scene::HandheldRoad road(std::make_shared<scene::Scene>(*chosen), rate);
  std::string reason;
  if (!road.Start(&reason) || !SaveProfiles(road, &reason)) {
    std::fprintf(stderr, "scene-simulators: %s\n", reason.c_str());
    return 1;
  }
  arvosim::ApplyArmConditions(conditions, road.arm().model());
  const std::string facet = road.persistenceFolder() + "handheld.facet";
  std::ofstream(facet) << platform::Utf16ToUtf8(scene::HandheldRoad::FacetSettings());
  std::printf("persistence %s\nfacet %s\nready\n", road.persistenceFolder().c_str(), facet.c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    int button = -1;
    char verb[16] = {};
    if (std::sscanf(line.c_str(), "%15s %d", verb, &button) == 2 && button >= 0 && button < 8 &&
        (!std::strcmp(verb, "press") || !std::strcmp(verb, "release"))) {
      road.SetButton(button, !std::strcmp(verb, "press"));
      std::printf("ok\n");
    } else {
      std::printf("cannot take: %s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  road.Stop();
  return 0;
}
