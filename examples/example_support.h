// What the example clients share: the simulators program run as a child process whose input
// presses the arm's buttons, and the API created, initialised and connected with a stored
// profile.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comptr.h"

namespace examples {

using Clock = std::chrono::steady_clock;

// The simulators program (scene-simulators), its standard input and output on pipes.
class Simulators {
 public:
  // Starts program and waits for its "ready"; false when it does not come.
  bool Start(const char* program) { return Start(std::vector<const char*>{program}); }
  // The same with the program's options after it.
  bool Start(const std::vector<const char*>& command);
  // Closes its input, which stops it, and waits for it.
  void Stop();
  // A short press of one of the arm's buttons, as a user's thumb gives it.
  bool Click(int button);

  const std::string& persistence() const { return m_persistence; }  // the API's folder
  const std::string& facet() const { return m_facet; }  // the hand-held facet's settings file

 private:
  bool Line(std::string* line);
  bool Button(const char* verb, int button);

  pid_t m_pid = -1;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
  std::string m_persistence, m_facet;
};

// Serves the lifetick responder ("Quorin.LifetickResponder.3") in this process and registers it
// while the program runs: the scanner service follows a client's liveness through it.
bool ServeLifetick(DWORD* cookie);
void StopServingLifetick(DWORD cookie);

// The error object's message and details.
std::string Text(IQuorinApiError* error);
// Prints "<program>: <what>" and gives 1.
int Fail(const char* program, const std::string& what);

// The API created by its ProgID and initialised on the persistence folder; null with the reason.
CComPtr<IQuorinApi> InitialisedApi(const std::string& persistence, std::string* reason);
// The profile of that name in the API's profile store; null with the reason.
CComPtr<IProfile> StoredProfile(IQuorinApi* api, const char16_t* profileName, std::string* reason);
// The API initialised and connected with the stored profile; null with the reason.
CComPtr<IQuorinApi> ConnectedApi(const std::string& persistence, const char16_t* profileName,
                                 std::string* reason);
// Disconnects the API and releases it, as a program does before it goes on.
void DisconnectAndRelease(IQuorinApi* api);

DeviceState State(IMeasurementFacet* facet);
// Waits (ten seconds at most) until the facet is in that state; false at once when the facet
// is in error (the device was lost).
bool WaitForState(IMeasurementFacet* facet, DeviceState wanted);

}  // namespace examples
