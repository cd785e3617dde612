/*
 * Builds events on the shared waitable machinery and finds them by handle to change them. Creation
 * goes through CreateNamedObject, which makes a new event or opens the one already holding the
 * name. Setting and resetting go through ChangeEvent, which resolves the handle and then changes
 * the flag under WaitLock().
 */
#include "platform/sync/event.h"

#include "platform/sync/named_objects.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Every member is called with WaitLock() held.
class EventObject : public platform::Waitable {
 public:
  EventObject(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

  bool IsSignalledFor(const platform::ThreadState&) const override { return signalled_; }

  bool Acquire(platform::ThreadState&) override {
    // An auto-reset event is used up by the wait it satisfies. The state is one flag, not a count,
    // so two Set calls before a wait still release one waiter.
    if (!manual_reset_) signalled_ = false;
    return false;
  }

  void Set() {
    signalled_ = true;
    WakeWaiters();
  }

  void Reset() { signalled_ = false; }

 private:
  const bool manual_reset_;
  bool signalled_;
};

HANDLE CreateEventNamed(BOOL manual_reset, BOOL initial_state, const std::string& name) {
  return platform::CreateNamedObject(
      name, [&] { return std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE); },
      [](const platform::Waitable& object) { return dynamic_cast<const EventObject*>(&object) != nullptr; });
}

template <class Change>
BOOL ChangeEvent(HANDLE handle, Change change) {
  auto event = platform::LookupHandleAs<EventObject>(handle);
  if (!event) {
    // A handle of another kind is found but fails the cast, which sets no error, so the error is
    // set here.
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(platform::WaitLock());
  change(*event);
  return TRUE;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
  return CreateEventNamed(manual_reset, initial_state, platform::ObjectName(name));
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  return CreateEventNamed(manual_reset, initial_state, platform::ObjectName(name));
}

BOOL SetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& e) { e.Reset(); });
}
