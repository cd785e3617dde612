// Named locks shared by every process of this user: one holder at a time, and the kernel gives a
// lock back when its holder's process ends, so a process that dies never leaves it taken.
//
// A lock is a file in the private folder <root>/Locks (0700) held with flock. Locks are per
// object: two objects of the same name exclude each other also within one process. A forked
// child does not hold its parent's locks unless it uses the parent's object.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class NamedProcessLock {
 public:
  // Opens or creates the lock file of `name` (any text; characters outside [A-Za-z0-9._-] are
  // escaped, a long name is shortened to a hash). Not held.
  explicit NamedProcessLock(std::u16string_view name);
  // Releases the lock when held.
  ~NamedProcessLock();
  NamedProcessLock(const NamedProcessLock&) = delete;
  NamedProcessLock& operator=(const NamedProcessLock&) = delete;

  // Takes the lock without waiting. True when this object holds it (now or already); false
  // when another object or process holds it, or when the lock file cannot be opened.
  bool TryAcquire();
  // Gives the lock back; nothing when this object does not hold it.
  void Release();
  bool IsHeld() const { return held_; }

  // The file that stands for `name`.
  static std::string LockFilePath(std::u16string_view name);

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace platform
