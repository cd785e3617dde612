/*
 * Tells who is using the process from its effective credentials, since file access follows those
 * and not the real ids. CurrentCaller takes the effective uid, turns it into a name and then
 * decides the administrator flag, asking for group membership only when the uid is not 0.
 */
#include "platform/process/caller.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

std::string AccountName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    // Copied into a string here, because pw_name points into buffer, which goes at return.
    return found->pw_name;
  }
  return std::to_string(uid);
}

bool InGroup(const std::string& name) {
  if (name.empty()) return false;
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  // Tested separately because getgroups need not list the effective group.
  if (getegid() == found->gr_gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int n = getgroups(count, groups.data());
  // Searches only the n entries filled in, which may be fewer than count if the groups changed
  // between the two calls.
  return n > 0 && std::find(groups.begin(), groups.begin() + n, found->gr_gid) != groups.begin() + n;
}

}  // namespace

std::string CallerIdentity::Describe() const {
  return "uid " + std::to_string(uid) + " (" + user + ")";
}

CallerIdentity CurrentCaller(const std::string& administratorGroup) {
  CallerIdentity caller;
  caller.uid = geteuid();
  caller.user = AccountName(caller.uid);
  caller.administrator = caller.uid == 0 || InGroup(administratorGroup);
  return caller;
}

}  // namespace platform
