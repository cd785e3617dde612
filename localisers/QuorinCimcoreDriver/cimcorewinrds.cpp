// The WinRDS binding.
#include "localisers/QuorinCimcoreDriver/cimcorewinrds.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/files/shell_folders.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/resources/module_name.h"
#include "platform/time/last_error.h"

// Finds, loads, version-checks and binds the WinRDS library, then forwards the driver's calls to
// it through a guard that turns a fault or an exception inside the library into an MException.
// Initialise works in a fixed order: folder, user registry, file check, load, version check,
// binding, and only then the loaded flag. The module handle and the function pointers sit in one
// process-wide state of atomics. A wrapper fetches its pointer from there, raises NotMapped when
// it is null, and otherwise makes the call under Guarded. Closing clears the flag and the pointers
// before it frees the module.
inline const TCHAR kFlowClass_CimcoreWinRds[] = _T("Cimcore.WinRds");
inline const MFlowClassRegistration flowClassRegistration_CimcoreWinRds(kFlowClass_CimcoreWinRds);

namespace Cimcore::WinRds {
namespace {

// Initialise creates this key when it is absent; SetLanguage only opens it, so on a new user
// account Initialise has to come first.
constexpr TCHAR kUserKey[] = _T("SOFTWARE\\Romer\\WinRDS\\General");
constexpr TCHAR kMachineKey[] = _T("SOFTWARE\\Romer\\WinRDS\\2.2\\General");
constexpr TCHAR kInstallDirectory[] = _T("InstallDirectory");
constexpr TCHAR kFileName[] = _T("WinRDS.DLL");

// The bound functions, in the order they are looked up.
enum Function {
  // The values index both kNames and State::functions: a new function needs the same position in
  // both lists, ahead of kFunctionCount.
  kGetErrorMessage,
  kInitializeAndConnect,
  kOutputSpeakerSound,
  kSetCommunicationTimeout,
  kResetArm,
  kDisconnect,
  kIsConnectionEstablished,
  kWaitAndRecordOnProbeFunction,
  kWaitAndRecordOnProbeFunctionEx,
  kGetVersion,
  kGetVersionEx,
  kSpecialFunctionsDialog,
  kEditProfileSettings,
  kPointProbeCalibration,
  kValidateCurrentProbe,
  kGetBallProbeDiameter,
  kGetProbeNumber,
  kRemoteMouseFunction,
  kIsRMouseLButtonDown,
  kGetSystemUpdate,
  kGetProbeData,
  kSetVolumeLevel,
  kSetProbeAutoDetect,
  kIsProbeAutoDetect,
  kSetProbeNumber,
  kGetArmElapsedTime,
  kGetArmDetails,
  kGetArmSerialNumber,
  kScan,
  kFunctionCount
};

// The size comes from kFunctionCount, so a forgotten name still compiles and leaves a null entry
// at the end, with the names after the gap shifted by one slot.
constexpr const char* kNames[kFunctionCount] = {
    "RDS_GetErrorMessage",         "RDS_InitializeAndConnect",
    "RDS_OutputSpeakerSound",      "RDS_SetCommunicationTimeout",
    "RDS_ResetArm",                "RDS_Disconnect",
    "RDS_IsConnectionEstablished", "RDS_WaitAndRecordOnProbeFunction",
    "RDS_WaitAndRecordOnProbeFunctionEx", "RDS_GetVersion",
    "RDS_GetVersionEx",            "RDS_SpecialFunctionsDialog",
    "RDS_EditProfileSettings",     "RDS_PointProbeCalibration",
    "RDS_ValidateCurrentProbe",    "RDS_GetBallProbeDiameter",
    "RDS_GetProbeNumber",          "RDS_RemoteMouseFunction",
    "RDS_IsRMouseLButtonDown",     "RDS_GetSystemUpdate",
    "RDS_GetProbeData",            "RDS_SetVolumeLevel",
    "RDS_SetProbeAutoDetect",      "RDS_IsProbeAutoDetect",
    "RDS_SetProbeNumber",          "RDS_GetArmElapsedTime",
    "RDS_GetArmDetails",           "RDS_GetArmSerialNumber",
    "RDS_Scan"};

// The process-wide state. Written by Initialise (command-processor thread) and CloseWinRds
// (after the driver's threads stopped); read by the wrappers on any thread.
struct State {
  // Owns one reference to the library. Whoever exchanges the handle out of here has to free it.
  std::atomic<HMODULE> module{nullptr};
  // Set only after the version check and the binding succeeded. The wrappers do not look at it;
  // they go by their own pointer.
  std::atomic<bool> loaded{false};
  // Null means not bound, which Bound reports as NotMapped.
  std::atomic<FARPROC> functions[kFunctionCount]{};
};

State& TheState() {
  static State* state = new State();  // lives with the process: wrappers may run at exit
  return *state;
}

MString Text(std::string_view utf8) {
  return MString(platform::ToTString<TCHAR>(utf8).c_str());
}

// 5, 3 and 5 give "5.3.5", the form used in the version error's parameters.
MString Triple(ULONG a, ULONG b, ULONG c) {
  MString text;
  text.Format(_T("%u.%u.%u"), a, b, c);
  return text;
}

// Logs the error in scope's method and raises it, with one parameter when name is given.
[[noreturn]] void Raise(const MFlowTraceScope& scope, const TCHAR* error,
                        const TCHAR* name = nullptr, const MString& value = MString()) {
  FlowLogError(RootError, error, __LINE__, scope);
  MError raised(kClassName, scope.GetMethodName(), error);
  if (name) raised.AddParameter(name, value);
  ThrowException(MException(raised));
}

// Takes the code as an argument because the registry functions return it instead of leaving it to
// GetLastError.
[[noreturn]] void RaiseWinError(const MFlowTraceScope& scope, const TCHAR* error, LONG code) {
  FlowLogError(RootError, error, __LINE__, scope);
  MError raised(kClassName, scope.GetMethodName(), error);
  raised.AddParameter(_T("winErrorCode"), static_cast<ULONG>(code));
  ThrowException(MException(raised));
}

// --- The guard around calls into the library ---------------------------------------------
//
// A fault inside the library (a memory access, a bus error, an arithmetic or an illegal
// instruction) on a thread that is inside a guarded call jumps back to the call, which then
// raises UnhandledException; on any other thread the handler that was there before takes the
// fault. Carrying on after a fault in foreign code is a last resort: the error says so.

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

// Points to the jump buffer in the innermost Guarded frame of this thread, null outside a guarded
// call. It is per thread because a jump may only go to a frame on the faulting thread's own stack.
thread_local sigjmp_buf* t_guard = nullptr;
// Runs parallel to kFaultSignals. Written under g_handlerLock, but read by OnFault without it,
// since a signal handler must not wait for a mutex.
struct sigaction g_previous[kFaultSignalCount];
std::mutex g_handlerLock;

// OnFault is installed for the listed signals only, so the final 0 is a mere fallback.
int SignalSlot(int signo) {
  for (int i = 0; i < kFaultSignalCount; ++i) {
    if (kFaultSignals[i] == signo) return i;
  }
  return 0;
}

void OnFault(int signo, siginfo_t* info, void* context) {
  // The jump makes sigsetjmp in Guarded return a second time, now with signo. The library's frames
  // are dropped without unwinding, and nothing below this line runs.
  if (sigjmp_buf* guard = t_guard) siglongjmp(*guard, signo);
  // Not ours: the handler before ours takes it.
  const struct sigaction& previous = g_previous[SignalSlot(signo)];
  // sa_sigaction and sa_handler may share storage, so the flag has to decide which of them is
  // read.
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(signo, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler) {
    previous.sa_handler(signo);
    return;
  }
  sigaction(signo, &previous, nullptr);  // the default: the fault repeats and ends the process
  // A code of 0 or less marks a signal sent by a process, as with kill. No faulting instruction
  // will repeat it after the return, so it is raised again to meet the default action just
  // restored.
  if (info->si_code <= 0) raise(signo);
}

// Puts the handler in front of whatever another component installed since.
void EnsureFaultHandlers() {
  struct sigaction current {};
  sigaction(SIGSEGV, nullptr, &current);
  // SIGSEGV stands for all four signals here, which keeps the usual guarded call down to one query
  // without the lock.
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFault) return;
  std::lock_guard lock(g_handlerLock);
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  // SA_NODEFER leaves the signal unblocked while the handler runs, so the raise in OnFault is
  // delivered at once. SA_ONSTACK uses the thread's alternate stack if it has set one up, which a
  // handler needs after a stack overflow.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kFaultSignalCount; ++i) {
    struct sigaction before {};
    sigaction(kFaultSignals[i], nullptr, &before);
    // Saving our own handler as the previous one would make OnFault call itself without end.
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction == OnFault) continue;
    // Saved before the new handler goes in, so that a fault straight afterwards already finds its
    // predecessor.
    g_previous[i] = before;
    sigaction(kFaultSignals[i], &action, nullptr);
  }
}

// A signo of 0 stands for a C++ exception; the error then carries no signal parameter.
[[noreturn]] void RaiseUnhandled(const TCHAR* method, int signo) {
  MError raised(kClassName, method, _T("UnhandledException"));
  if (signo) raised.AddParameter(_T("signal"), static_cast<LONG>(signo));
  ThrowException(MException(raised));
}

// Runs call inside the guard; a fault or an exception out of the library raises
// UnhandledException (method).
template <class Call>
auto Guarded(const TCHAR* method, Call call) -> decltype(call()) {
  using Result = decltype(call());
  // Repeated for every guarded call, as handlers belong to the whole process and may have been
  // replaced since the last one.
  EnsureFaultHandlers();
  sigjmp_buf guard;
  // Guards nest: if a callback from the library calls another wrapper, the inner call puts the
  // outer buffer back, and a later fault jumps to the outer call again. Every way out must restore
  // it, because guard dies with this frame.
  sigjmp_buf* const outer = t_guard;
  // The 1 saves the signal mask, which siglongjmp then restores. Locals changed between sigsetjmp
  // and the jump would have indeterminate values afterwards; outer is const and keeps its value.
  if (const int signo = sigsetjmp(guard, 1); signo != 0) {
    t_guard = outer;
    RaiseUnhandled(method, signo);
  }
  t_guard = &guard;
  try {
    if constexpr (std::is_void_v<Result>) {
      call();
      t_guard = outer;
    } else {
      Result result = call();
      t_guard = outer;
      return result;
    }
  } catch (...) {
    // This also takes exceptions that a driver callback lets escape through the library. What was
    // thrown is not passed on.
    t_guard = outer;
    RaiseUnhandled(method, 0);
  }
}

// Calls a function of the library. The driver declares the library's records itself, so the two
// sides' C++ types differ where the C layout binds them: the sanitizer's check that caller and
// callee share a function type does not apply across this boundary.
template <class F, class... Args>
__attribute__((no_sanitize("function"))) auto CallLibrary(F* function, Args... args) {
  return function(args...);
}

// The bound function of slot as type F; NotMapped (in scope's method) when there is none.
template <class F>
F* Bound(Function slot, const MFlowTraceScope& scope) {
  // The slots are untyped, so F must match the library's real signature; the cast checks nothing.
  // The acquire pairs with the release stores in Bind and ForgetFunctions.
  auto* function = reinterpret_cast<F*>(TheState().functions[slot].load(std::memory_order_acquire));
  if (!function) Raise(scope, _T("NotMapped"));
  return function;
}

// --- Finding the library ---------------------------------------------------------------

// "<Program Files>\Cimcore\WinRDS\".
MString DefaultFolder() {
  FLOW_STATIC_METHOD(CimcoreWinRds, "Initialise");
  TCHAR programFiles[MAX_PATH] = {};
  const HRESULT hr =
      SHGetFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles);
  if (FAILED(hr)) {
    FlowLogError(RootError, _T("SHGetFolderPath"), __LINE__, flowScope_);
    ThrowComError(hr, nullptr, kClassName, _T("Initialise"), _T("SHGetFolderPath"));
  }
  return MString(programFiles) + _T("\\Cimcore\\WinRDS\\");
}

// The machine-wide install folder, when the value is set and not empty. The read is
// terminated; a value too long for a path is refused.
bool MachineFolder(MString& folder) {
  TCHAR value[MAX_PATH] = {};
  // Counted in bytes, not characters, as the registry functions expect.
  DWORD size = sizeof value;
  // RRF_RT_REG_SZ admits string values only; a value of another type counts as not set, and the
  // default folder applies.
  const LONG result = RegGetValue(HKEY_LOCAL_MACHINE, kMachineKey, kInstallDirectory,
                                  RRF_RT_REG_SZ, nullptr, value, &size);
  // Raised rather than returned as false, because the caller would then go on with the default
  // folder in place of the configured one.
  if (result == ERROR_MORE_DATA) {
    FLOW_STATIC_METHOD(CimcoreWinRds, "Initialise");
    Raise(flowScope_, _T("PathTooLong"), _T("key"), MString(kMachineKey));
  }
  if (result != ERROR_SUCCESS || value[0] == 0) return false;
  value[MAX_PATH - 1] = 0;
  folder = value;
  return true;
}

// A drive path ("C:\...") or a path from this system's root ("/..."), not a share.
bool IsAbsolute(const MString& path) {
  // "C:\WinRDS", "C:/" and "/opt/winrds" pass; "C:WinRDS", "\\server\share", "//server/share" and
  // an empty string do not. The length tests come first so that GetAt stays within the string.
  const int n = path.GetLength();
  if (n >= 3 && ((path.GetAt(0) >= _T('A') && path.GetAt(0) <= _T('Z')) ||
                 (path.GetAt(0) >= _T('a') && path.GetAt(0) <= _T('z'))) &&
      path.GetAt(1) == _T(':') && (path.GetAt(2) == _T('\\') || path.GetAt(2) == _T('/'))) {
    return true;
  }
  return n >= 1 && path.GetAt(0) == _T('/') && (n == 1 || (path.GetAt(1) != _T('/') &&
                                                           path.GetAt(1) != _T('\\')));
}

// Whether a file or folder may be trusted as code: ours or the administrator's, and written
// by nobody else.
bool Trusted(const struct stat& st) {
  // For a file of the current effective user or root, mode 0755 passes and 0775 fails on the
  // group's write bit. With any other owner the mode does not matter.
  return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Refuses a library file that is not a plain file of ours or the administrator's that only its
// owner may write, in such a folder.
void CheckLibraryFile(const MString& path) {
  FLOW_STATIC_METHOD(CimcoreWinRds, "Initialise");
  const std::string file = platform::LinuxModuleName(platform::MapPath(
      platform::ToTString<char16_t>(std::basic_string_view<TCHAR>(path, path.GetLength()))));
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link to a library fails the S_ISREG test below.
  if (file.empty() || ::lstat(file.c_str(), &st) != 0) return;  // the load reports it missing
  // "/opt/w/lib.so" gives "/opt/w/". Without a slash rfind returns npos, npos + 1 wraps to 0, and
  // the empty folder then fails stat and is refused.
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  struct stat dir {};
  // The folder counts as well as the file, since anyone who may write in it could replace the file
  // whatever the file's own mode.
  if (!S_ISREG(st.st_mode) || !Trusted(st) || ::stat(folder.c_str(), &dir) != 0 ||
      !Trusted(dir)) {
    Raise(flowScope_, _T("UntrustedLibrary"), _T("fileName"), path);
  }
}

void Bind(HMODULE module, ULONG major) {
  FLOW_STATIC_METHOD(CimcoreWinRds, "Initialise");
  State& state = TheState();
  for (int i = 0; i < kFunctionCount; ++i) {
    // Nulls are stored too, so no pointer of an earlier library survives; the second loop decides
    // which of them are errors.
    state.functions[i].store(GetProcAddress(module, kNames[i]), std::memory_order_release);
  }
  for (int i = 0; i < kFunctionCount; ++i) {
    if (state.functions[i].load(std::memory_order_relaxed)) continue;
    // major is the version asked for, not the one found. With 5 only RDS_Scan may be absent, with
    // 7 nothing may. A tolerated gap stays null, and its wrapper raises NotMapped.
    if (i == kGetArmSerialNumber && major < 5) continue;
    if (i == kScan && major < 7) continue;
    MError missing(kClassName, _T("Initialise"), _T("GetProcAddress"));
    missing.AddParameter(_T("function"), Text(kNames[i]));
    FlowLogError(RootError, _T("GetProcAddress"), __LINE__, flowScope_);
    FLOW_THROW_CASCADED_ERROR(MException(missing), "Cascade");
  }
}

void ForgetFunctions() {
  State& state = TheState();
  // Must come before FreeLibrary, so that later wrapper calls raise NotMapped instead of jumping
  // into unloaded code.
  for (auto& function : state.functions) function.store(nullptr, std::memory_order_release);
}

}  // namespace

void InitialiseWinRds(ULONG commandSet) {
  FLOW_STATIC_METHOD(CimcoreWinRds, "InitialiseWinRds");
  switch (commandSet) {
    case 3:
      Initialise(5, 3, 5);
      return;
    case 7:
      Initialise(7, 1, 5);
      return;
    default: {
      MString value;
      value.Format(_T("%u"), commandSet);
      Raise(flowScope_, _T("UnknownCommandSet"), _T("commandSet"), value);
    }
  }
}

void Initialise(ULONG major, ULONG minor, ULONG build) {
  FLOW_STATIC_METHOD(CimcoreWinRds, "Initialise");
  State& state = TheState();
  HMODULE module = nullptr;
  try {
    // The default is worked out first, so a failure there ends Initialise even when the machine
    // value is set.
    MString folder = DefaultFolder();
    MString machine;
    if (MachineFolder(machine)) folder = machine;
    if (!IsAbsolute(folder)) {
      Raise(flowScope_, _T("RelativeFolder"), _T("folder"), folder);
    }
    HKEY user = nullptr;
    LONG result = RegCreateKeyEx(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0,
                                 KEY_READ | KEY_WRITE, nullptr, &user, nullptr);
    if (result != ERROR_SUCCESS) RaiseWinError(flowScope_, _T("RegCreateKeyEx"), result);
    // Written before the load, so the value is in place whenever the library reads it.
    const DWORD single = 0;
    result = RegSetValueEx(user, _T("SingleUSBCall"), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&single), sizeof single);
    // Closed before the result is tested, so the failure path does not leak the key.
    RegCloseKey(user);
    if (result != ERROR_SUCCESS) RaiseWinError(flowScope_, _T("RegSetValueEx"), result);
    // The folder cannot be empty here, because IsAbsolute requires at least one character.
    const TCHAR last = folder.GetAt(folder.GetLength() - 1);
    MString path = folder;
    if (last != _T('\\') && last != _T('/')) path += _T("\\");
    path += kFileName;
    // The longest path accepted has MAX_PATH - 1 characters, which leaves one for the terminator.
    if (path.GetLength() >= static_cast<int>(MAX_PATH)) {
      Raise(flowScope_, _T("PathTooLong"), _T("folder"), folder);
    }
    CheckLibraryFile(path);
    // In the Windows API this flag makes the search for the library's own dependencies start in
    // its folder instead of the program's; it needs an absolute path.
    module = LoadLibraryEx(static_cast<const TCHAR*>(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      // Read at once, before another call can overwrite it.
      const DWORD error = GetLastError();
      MError failed(kClassName, _T("Initialise"), _T("LoadLibraryEx"));
      failed.AddParameter(_T("fileName"), path);
      failed.AddParameter(_T("winErrorCode"), static_cast<ULONG>(error));
      ThrowException(MException(failed));
    }
  } catch (const MException& error) {
    FLOW_THROW_CASCADED_ERROR(error, "WinRdsNotFound");
  }
  // A failure from here on frees the library again.
  if (HMODULE before = state.module.exchange(module)) FreeLibrary(before);
  // RequireVersion takes the handle from the state, so it had to be stored first. Checking before
  // binding reports an old library as WinRdsVersionTooLow and not as a missing function.
  try {
    RequireVersion(major, minor, build);
    Bind(module, major);
  } catch (const MException&) {
    // Faults during the version call arrive here too, since Guarded turns them into MException.
    // Pointers and handle are cleared before the module goes.
    ForgetFunctions();
    state.module.store(nullptr);
    FreeLibrary(module);
    throw;
  }
  // The release pairs with the acquire in IsLoaded: a thread that sees true also sees the bound
  // pointers.
  state.loaded.store(true, std::memory_order_release);
}

void RequireVersion(ULONG major, ULONG minor, ULONG build) {
  FLOW_STATIC_METHOD(CimcoreWinRds, "RequireVersion");
  HMODULE module = TheState().module.load();
  if (!module) FLOW_THROW_ERROR("NotLoaded");
  using GetVersionFn = int(VersionRecord*);
  // Looked up directly, because Initialise calls this before Bind has filled the slots.
  auto* getVersion = reinterpret_cast<GetVersionFn*>(GetProcAddress(module, "RDS_GetVersion"));
  if (!getVersion) FLOW_THROW_ERROR("GetProcAddress");
  // Starts zeroed, so a library that leaves it untouched counts as 0.0.0 and is refused as too
  // low.
  VersionRecord record{};
  Guarded(_T("RequireVersion"), [&] { return CallLibrary(getVersion, &record); });
  const ULONG found[3] = {record.major, record.minor, record.build};
  const ULONG required[3] = {major, minor, build};
  bool older = false;
  // The first differing part decides. Against 5.3.5, version 5.10.0 passes on 10 > 3 without a
  // look at the build, and 5.3.4 fails on the build. Equal versions run through the loop and pass.
  for (int i = 0; i < 3; ++i) {
    if (found[i] != required[i]) {
      older = found[i] < required[i];
      break;
    }
  }
  if (older) {
    MError tooLow(kClassName, _T("RequireVersion"), _T("WinRdsVersionTooLow"));
    tooLow.AddParameter(_T("found"), Triple(found[0], found[1], found[2]));
    tooLow.AddParameter(_T("required"), Triple(major, minor, build));
    FlowLogError(RootError, _T("WinRdsVersionTooLow"), __LINE__, flowScope_);
    ThrowException(MException(tooLow));
  }
}

// Compares whole names: "de-AT", a null and an empty locale all give English.
const TCHAR* LanguageForLocale(const TCHAR* locale) {
  const MString name(locale ? locale : _T(""));
  if (name == _T("de-DE")) return _T("German");
  if (name == _T("ja-JP")) return _T("Japanese");
  if (name == _T("fr-FR")) return _T("French");
  return _T("English");
}

void SetLanguage(const TCHAR* locale) {
  FLOW_STATIC_METHOD(CimcoreWinRds, "SetLanguage");
  try {
    HKEY user = nullptr;
    LONG result = RegOpenKeyEx(HKEY_CURRENT_USER, kUserKey, 0, KEY_WRITE, &user);
    if (result != ERROR_SUCCESS) RaiseWinError(flowScope_, _T("RegSetValueEx"), result);
    const MString language = LanguageForLocale(locale);
    // The size is in bytes and includes the terminator: "German" takes 7 characters, which is 14
    // bytes with a two-byte TCHAR.
    result = RegSetValueEx(user, _T("Language"), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(static_cast<const TCHAR*>(language)),
                           static_cast<DWORD>((language.GetLength() + 1) * sizeof(TCHAR)));
    RegCloseKey(user);
    if (result != ERROR_SUCCESS) RaiseWinError(flowScope_, _T("RegSetValueEx"), result);
  } catch (const MException& error) {
    FLOW_THROW_CASCADED_ERROR(error, "WinRdsLanguage");
  }
}

void CloseWinRds() {
  FLOW_STATIC_METHOD(CimcoreWinRds, "CloseWinRds");
  State& state = TheState();
  state.loaded.store(false, std::memory_order_release);
  ForgetFunctions();
  // The exchange hands the handle out once, so a second close frees nothing.
  if (HMODULE module = state.module.exchange(nullptr)) FreeLibrary(module);
}

bool IsLoaded() { return TheState().loaded.load(std::memory_order_acquire); }

MString GetErrorMessageText() {
  // Zeroed here and cut off at the last byte below, so the text ends within the buffer even if the
  // library fills all 512 bytes. It is then read as UTF-8.
  char text[512] = {};
  GetErrorMessage(text, sizeof text);
  text[sizeof text - 1] = 0;
  return Text(text);
}

// --- The wrappers ------------------------------------------------------------------------

#define WINRDS_CALL(slot, name, Signature, ...)                                 \
  FLOW_STATIC_METHOD(CimcoreWinRds, #name);                                     \
  auto* function = Bound<Signature>(slot, flowScope_);                          \
  return Guarded(_T(#name), [&] { return CallLibrary(function, ##__VA_ARGS__); })

// As in the wrappers below, the signature given to the macro must be the library's own, as nothing
// checks it. The macro ends in a return and so has to be the body's last statement.
int SetCommunicationTimeout(double timeout) {
  WINRDS_CALL(kSetCommunicationTimeout, SetCommunicationTimeout, int(double), timeout);
}
void GetErrorMessage(char* buffer, int size) {
  WINRDS_CALL(kGetErrorMessage, GetErrorMessage, void(char*, int), buffer, size);
}
int ResetArm(int a, int b, int c) {
  WINRDS_CALL(kResetArm, ResetArm, int(int, int, int), a, b, c);
}
int InitializeAndConnect(int mode) {
  WINRDS_CALL(kInitializeAndConnect, InitializeAndConnect, int(int), mode);
}
// A void signature works because a function returning void may return a void expression.
void Disconnect() { WINRDS_CALL(kDisconnect, Disconnect, void()); }
int IsConnectionEstablished() {
  WINRDS_CALL(kIsConnectionEstablished, IsConnectionEstablished, int());
}
// If the library runs the request's callback on the calling thread, a fault in the callback ends
// in this guard as well.
std::int32_t WaitAndRecordOnProbeFunctionEx(RecordRequest* request) {
  WINRDS_CALL(kWaitAndRecordOnProbeFunctionEx, WaitAndRecordOnProbeFunctionEx,
              std::int32_t(RecordRequest*), request);
}
int GetVersionEx(VersionExRecord* record) {
  WINRDS_CALL(kGetVersionEx, GetVersionEx, int(VersionExRecord*), record);
}
int SpecialFunctionsDialog(HWND parent) {
  WINRDS_CALL(kSpecialFunctionsDialog, SpecialFunctionsDialog, int(HWND), parent);
}
int EditProfileSettings(HWND parent, int mode) {
  WINRDS_CALL(kEditProfileSettings, EditProfileSettings, int(HWND, int), parent, mode);
}
int PointProbeCalibration(HWND parent) {
  WINRDS_CALL(kPointProbeCalibration, PointProbeCalibration, int(HWND), parent);
}
int ValidateCurrentProbe() { WINRDS_CALL(kValidateCurrentProbe, ValidateCurrentProbe, int()); }
int GetProbeNumber() { WINRDS_CALL(kGetProbeNumber, GetProbeNumber, int()); }
int GetProbeData(ProbeRecord* record) {
  WINRDS_CALL(kGetProbeData, GetProbeData, int(ProbeRecord*), record);
}
void SetProbeAutoDetect(int on) {
  WINRDS_CALL(kSetProbeAutoDetect, SetProbeAutoDetect, void(int), on);
}
void SetProbeNumber(int number) {
  WINRDS_CALL(kSetProbeNumber, SetProbeNumber, void(int), number);
}
int GetArmSerialNumber(char* buffer, int size) {
  WINRDS_CALL(kGetArmSerialNumber, GetArmSerialNumber, int(char*, int), buffer, size);
}
int GetArmDetails(ArmDetailsRecord* record) {
  WINRDS_CALL(kGetArmDetails, GetArmDetails, int(ArmDetailsRecord*), record);
}
// Binding insists on RDS_Scan only from required version 7 on; under command set 3 this may raise
// NotMapped.
int Scan(int mode, ScanCallback callback, void* user) {
  WINRDS_CALL(kScan, Scan, int(int, ScanCallback, void*), mode, callback, user);
}

#undef WINRDS_CALL

}  // namespace Cimcore::WinRds
