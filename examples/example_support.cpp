/*
 * Runs the simulators program as a child process and talks to it in text lines over two pipes,
 * while the same process hosts the lifetick responder and calls the API. Start reads the
 * persistence folder that InitialisedApi needs, so it comes first. ConnectedApi builds on
 * InitialisedApi and StoredProfile, and hands their reason text through to its caller. Successful
 * setup has to be undone by the caller, with StopServingLifetick, DisconnectAndRelease and
 * Simulators::Stop.
 */
#include "examples/example_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"
#include "platform/com/registrar.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/interfaces/scannerservice.h"

// Handed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace examples {

using namespace std::chrono_literals;

namespace {

// The scanner service follows the client's liveness through a lifetick responder the client
// serves: this process is alive while it answers.
class LifetickResponder : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(LifetickResponder)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()
  HRESULT Lifetick() override { return S_OK; }
};
constexpr CLSID kLifetickClsid = {
    0x3C0A41D2, 0x6B1E, 0x4F0D, {0x9A, 0x57, 0x21, 0x8E, 0x4C, 0x90, 0x13, 0x6B}};

const platform::ClassRegistration kLifetickEntry{&kLifetickClsid, kLifetickResponderProgId, nullptr,
                                                u"Lifetick responder", u"free"};

}  // namespace

bool ServeLifetick(DWORD* cookie) {
  CComPtr<IUnknown> factory;
  CComClassFactory::Create(&platform::ThisModule(),
                           &CComCreator<CComObject<LifetickResponder>>::CreateInstance,
                           IID_IUnknown, reinterpret_cast<void**>(&factory));
  // The steps stop at the first failure. If only the last one fails, the class object is already
  // registered and cookie holds its number, so the caller passes cookie to StopServingLifetick
  // even after false. Cookie must start at 0, because an earlier failure may leave it untouched.
  return factory &&
         CoRegisterClassObject(kLifetickClsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                               cookie) == S_OK &&
         platform::RegisterClassEntries(kLifetickEntry, platform::ThisModule(),
                                        platform::ServerKind::InprocServer) == S_OK;
}

void StopServingLifetick(DWORD cookie) {
  if (!cookie) return;
  CoRevokeClassObject(cookie);
  platform::UnregisterClassEntries(kLifetickEntry, platform::ThisModule(),
                                   platform::ServerKind::InprocServer);
}

// After false the child may still be running and the streams open, so Stop is due in that case
// too. command must not be empty, and its first word is a path: posix_spawn does not search PATH.
bool Simulators::Start(const std::vector<const char*>& command) {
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
  // If the child kept its copy of the write end, it would never see end of input when Stop closes
  // m_in.
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::vector<char*> argv;
  for (const char* word : command) argv.push_back(const_cast<char*>(word));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&m_pid, command[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of fromChild[1] closed, a child that exits early gives end of file, and
  // the loop below ends instead of blocking.
  close(toChild[0]);
  close(fromChild[1]);
  m_in = fdopen(toChild[1], "w");
  m_out = fdopen(fromChild[0], "r");
  if (spawned != 0) {
    m_pid = -1;
    return false;
  }
  // Each value is what follows its prefix: "persistence /tmp/a" gives "/tmp/a", as the prefix has
  // 12 characters. Both values must arrive before "ready"; other lines are skipped.
  for (std::string line; Line(&line);) {
    if (line.rfind("persistence ", 0) == 0) m_persistence = line.substr(12);
    if (line.rfind("facet ", 0) == 0) m_facet = line.substr(6);
    if (line == "ready") return !m_persistence.empty() && !m_facet.empty();
  }
  return false;
}

// The input is closed before waitpid, since the child ends on end of input and the wait would
// otherwise hang. The reset members make a second call do nothing.
void Simulators::Stop() {
  if (m_in) std::fclose(m_in);
  if (m_out) std::fclose(m_out);
  m_in = m_out = nullptr;
  if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

bool Simulators::Line(std::string* line) {
  char text[4096];
  // A line of more than 4095 characters comes back in pieces over several calls.
  if (!m_out || !std::fgets(text, sizeof(text), m_out)) return false;
  *line = text;
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return true;
}

// Needs a successful Start, as m_in is used unchecked. Without the flush the command would stay in
// the buffer while Line waits for its answer. Writing to a child that has exited raises SIGPIPE,
// unless the program ignores it.
bool Simulators::Button(const char* verb, int button) {
  std::fprintf(m_in, "%s %d\n", verb, button);
  std::fflush(m_in);
  std::string answer;
  return Line(&answer) && answer == "ok";
}

bool Simulators::Click(int button) {
  const bool pressed = Button("press", button);
  std::this_thread::sleep_for(200ms);  // the thumb on the button, well under a long press
  // Button comes first in the condition so that the release is sent even when the press failed.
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

CComPtr<IQuorinApi> InitialisedApi(const std::string& persistence, std::string* reason) {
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
  return api;
}

CComPtr<IProfile> StoredProfile(IQuorinApi* api, const char16_t* profileName, std::string* reason) {
  CComPtr<IProfileStore> store;
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> error;
  api->GetProfileStore(&store, nullptr);
  if (store->LoadProfile(CComBSTR(profileName), &profile, &error) != S_OK) {
    *reason = "LoadProfile: " + Text(error);
    return nullptr;
  }
  return profile;
}

CComPtr<IQuorinApi> ConnectedApi(const std::string& persistence, const char16_t* profileName,
                                 std::string* reason) {
  CComPtr<IQuorinApi> api = InitialisedApi(persistence, reason);
  if (!api) return nullptr;
  CComPtr<IProfile> profile = StoredProfile(api, profileName, reason);
  CComPtr<IQuorinApiError> error;
  if (profile && api->Connect(profile, &error) != S_OK) {
    *reason = "Connect: " + Text(error);
  } else if (profile) {
    std::printf("connected\n");
    return api;
  }
  // Reached when either the profile or the connection failed; the API is initialised by then and
  // has to be released.
  api->ReleaseApi(nullptr);
  return nullptr;
}

void DisconnectAndRelease(IQuorinApi* api) {
  api->Disconnect(nullptr);
  api->ReleaseApi(nullptr);
}

DeviceState State(IMeasurementFacet* facet) {
  // Preset so that a GetState that fails without writing a state counts as an error.
  DeviceState state = DeviceStateError;
  facet->GetState(&state, nullptr);
  return state;
}

bool WaitForState(IMeasurementFacet* facet, DeviceState wanted) {
  const auto deadline = Clock::now() + 10s;
  for (DeviceState state; (state = State(facet)) != wanted;) {
    // The loop condition tests for the wanted state first, so waiting for DeviceStateError itself
    // can succeed.
    if (state == DeviceStateError || Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace examples
