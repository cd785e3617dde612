/*
 * Builds the argument and environment lists for posix_spawn and starts the program without a
 * shell. SpawnProgram leaves the reaping to its caller, while StartProgram hands it to a detached
 * thread so that no zombie remains. The environment is built afresh instead of being inherited, so
 * a variable the program needs must be added here.
 */
#include "platform/process/spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace platform {

int SpawnProgram(const std::string& path, const std::vector<std::string>& arguments, pid_t* pid) {
  if (path.empty() || path[0] != '/') return EINVAL;
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
  if (const char* root = std::getenv("QUORIN_ROOT")) {
    environment.push_back(std::string("QUORIN_ROOT=") + root);
  }
  // Pointers are taken only after the last push_back, which could move the strings.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A signal mask is inherited across exec. Emptying it keeps a SIGTERM blocked in the calling
  // thread from staying blocked in the program.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors of this process opened without close-on-exec stay out of the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int result = posix_spawn(pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result;
}

bool StartProgram(const std::string& path, const std::vector<std::string>& arguments) {
  pid_t pid = 0;
  if (SpawnProgram(path, arguments, &pid) != 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink adds no terminator, so the length comes from n.
  const std::string executable(path, static_cast<size_t>(n));
  return executable.substr(0, executable.rfind('/'));
}

}  // namespace platform
