#include "examples/example_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"

extern char** environ;

namespace examples {

using namespace std::chrono_literals;

bool Simulators::Start(const char* program) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return false;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  m_in = fdopen(toChild[1], "w");
  m_out = fdopen(fromChild[0], "r");
  if (spawned != 0) {
    m_pid = -1;
    return false;
  }
  for (std::string line; Line(&line);) {
    if (line.rfind("persistence ", 0) == 0) m_persistence = line.substr(12);
    if (line.rfind("facet ", 0) == 0) m_facet = line.substr(6);
    if (line == "ready") return !m_persistence.empty() && !m_facet.empty();
  }
  return false;
}

void Simulators::Stop() {
  if (m_in) std::fclose(m_in);
  if (m_out) std::fclose(m_out);
  m_in = m_out = nullptr;
  if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

bool Simulators::Line(std::string* line) {
  char text[4096];
  if (!m_out || !std::fgets(text, sizeof(text), m_out)) return false;
  *line = text;
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return true;
}

bool Simulators::Button(const char* verb, int button) {
  std::fprintf(m_in, "%s %d\n", verb, button);
  std::fflush(m_in);
  std::string answer;
  return Line(&answer) && answer == "ok";
}

bool Simulators::Click(int button) {
  const bool pressed = Button("press", button);
  std::this_thread::sleep_for(200ms);  // the thumb on the button, well under a long press
  return Button("release", button) && pressed;
}

std::string Text(IQuorinApiError* error) {
  if (!error) return "(no error object)";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return platform::Utf16ToUtf8(
      std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

int Fail(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program, what.c_str());
  return 1;
}

CComPtr<IQuorinApi> ConnectedApi(const std::string& persistence, const char16_t* profileName,
                                 std::string* reason) {
  CLSID clsid{};
  CComPtr<IQuorinApi> api;
  if (CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                       reinterpret_cast<void**>(&api.p)) != S_OK) {
    *reason = "cannot create QuorinApi.QuorinApi: are the deliverables registered?";
    return nullptr;
  }
  CComPtr<IQuorinApiSettings> settings;
  CComPtr<IQuorinApiError> error;
  api->CreateApiSettings(&settings);
  settings->put_Locale(CComBSTR(u"en-US"));
  settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(persistence).c_str()));
  if (api->InitialiseApi(settings, &error) != S_OK) {
    *reason = "InitialiseApi: " + Text(error);
    return nullptr;
  }
  CComPtr<IProfileStore> store;
  CComPtr<IProfile> profile;
  api->GetProfileStore(&store, nullptr);
  if (store->LoadProfile(CComBSTR(profileName), &profile, &error) != S_OK) {
    *reason = "LoadProfile: " + Text(error);
  } else if (api->Connect(profile, &error) != S_OK) {
    *reason = "Connect: " + Text(error);
  } else {
    std::printf("connected\n");
    return api;
  }
  api->ReleaseApi(nullptr);
  return nullptr;
}

DeviceState State(IMeasurementFacet* facet) {
  DeviceState state = DeviceStateError;
  facet->GetState(&state, nullptr);
  return state;
}

bool WaitForState(IMeasurementFacet* facet, DeviceState wanted) {
  const auto deadline = Clock::now() + 10s;
  for (DeviceState state; (state = State(facet)) != wanted;) {
    if (state == DeviceStateError || Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace examples
