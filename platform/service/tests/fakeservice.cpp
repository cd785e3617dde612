// A service for the service stand-in's tests:
//     fakeservice [stopDelayMs [serviceName [linger]]]
// runs as the service serviceName (default "FakeService") until it is stopped, then takes
// stopDelayMs to stop. Not started as a service it exits with 3, after up to 60 s with linger.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/service/winsvc.h"

namespace {

std::atomic<bool> g_stop{false};
std::u16string g_name = u"FakeService";
SERVICE_STATUS_HANDLE g_status = nullptr;
int g_stopDelayMs = 0;

void Report(DWORD state) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS,
                        state,
                        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0u,
                        0,
                        0,
                        0,
                        0};
  SetServiceStatus(g_status, &status);
}

void Handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP) g_stop = true;
}

void ServiceMain(DWORD, LPWSTR*) {
  g_status = RegisterServiceCtrlHandlerW(g_name.c_str(), Handler);
  if (!g_status) return;
  Report(SERVICE_RUNNING);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Report(SERVICE_STOP_PENDING);
  std::this_thread::sleep_for(std::chrono::milliseconds(g_stopDelayMs));
  Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_stopDelayMs = std::atoi(argv[1]);
  if (argc > 2) g_name = std::u16string(argv[2], argv[2] + std::strlen(argv[2]));
  const SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return 0;
  if (argc > 3 && std::strcmp(argv[3], "linger") == 0) {
    for (int i = 0; i < 6000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 3;
}
