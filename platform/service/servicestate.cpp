/*
 * Turns a service's state into one line of nine numbers on disk and back. Reader and writer agree
 * only through the order of those fields, so a change to one needs the same change in the other.
 * Both find the file by a path derived from the service name. A stop signal goes out only when the
 * recorded pid and start time both match a live process.
 */
#include "platform/service/servicestate.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/chars/utf.h"
#include "platform/files/root.h"
#include "platform/service/processes.h"

namespace platform {

// Letter case is folded for ASCII only, so "FakeService" and "fakeservice" share one file, while
// the bytes of any other letter are escaped as they are.
std::string ServiceStatusPath(const std::u16string& name) {
  std::string file;
  for (char c : Utf16ToUtf8(name)) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '.' ||
        byte == '_' || byte == '-') {
      file.push_back(c);
    } else if (byte >= 'A' && byte <= 'Z') {
      file.push_back(static_cast<char>(byte - 'A' + 'a'));
    } else {
      // The percent sign lands here too, so an escape cannot be mistaken for literal text, and a
      // slash cannot add a folder level: "A/b" becomes "a%2Fb". The four characters hold the
      // percent sign, two hex digits and the terminator.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      file += escaped;
    }
  }
  return RootFolder() + "/Services/" + file + ".status";
}

ServiceState ReadServiceState(const std::u16string& name) {
  ServiceState state;
  std::ifstream in(ServiceStatusPath(name));
  SERVICE_STATUS& s = state.status;
  // All nine fields must parse and the state must be in range. Otherwise a fresh default is
  // returned, so a half-filled state never reaches the caller.
  if (!(in >> s.dwServiceType >> s.dwCurrentState >> s.dwControlsAccepted >> s.dwWin32ExitCode >>
        s.dwServiceSpecificExitCode >> s.dwCheckPoint >> s.dwWaitHint >> state.pid >>
        state.startTime) ||
      s.dwCurrentState < SERVICE_STOPPED || s.dwCurrentState > 7) {
    return ServiceState{};
  }
  return state;
}

bool WriteServiceState(const std::u16string& name, const ServiceState& state) {
  const std::string path = ServiceStatusPath(name);
  if (!EnsurePrivateFolder(RootFolder() + "/Services")) return false;
  // The temporary file lies in the same folder, so the rename replaces the old file in one step
  // and a reader sees the old or the new line. The pid keeps two writing processes off each
  // other's file.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const SERVICE_STATUS& s = state.status;
  char text[256];
  const int n = std::snprintf(text, sizeof text, "%u %u %u %u %u %u %u %d %llu\n", s.dwServiceType,
                              s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode,
                              s.dwServiceSpecificExitCode, s.dwCheckPoint, s.dwWaitHint, state.pid,
                              static_cast<unsigned long long>(state.startTime));
  // The longest line is seven ten-digit numbers, an eleven-character pid, a twenty-digit time and
  // nine separators, 110 characters, so the text is never cut at 256. A short write counts as a
  // failure.
  const bool written = write(fd, text, static_cast<size_t>(n)) == n;
  close(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// A pid can be reused after its process has ended, so the start time must match as well. The test
// for a positive pid comes first because kill takes zero and negative numbers as process groups.
bool SignalServiceProcess(const ServiceState& state) {
  return state.pid > 0 && ProcessStartTime(state.pid) == state.startTime &&
         kill(state.pid, SIGTERM) == 0;
}

}  // namespace platform
