// The identity of the caller of a call into this process's objects. Every call of the COM
// layer stays in the calling process, so the caller is this process's effective user with its
// groups.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

struct CallerIdentity {
  uid_t uid = 0;
  std::string user;  // the account's name; the number when the account has none
  bool administrator = false;
  // "uid <uid> (<user>)".
  std::string Describe() const;
};

// The current caller; administrator when it is the system account (uid 0) or a member of the
// group named administratorGroup (no member of a group that does not exist).
CallerIdentity CurrentCaller(const std::string& administratorGroup);

}  // namespace platform
