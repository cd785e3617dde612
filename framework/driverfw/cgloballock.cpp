/*
 * Forwards each call to a named process lock, under a mutex so that threads sharing one object
 * take turns.
 */
#include "framework/driverfw/cgloballock.h"

#include "platform/chars/utf.h"
#include "platform/process/named_lock.h"

namespace {

constexpr int kNameBuffer = 260;

std::u16string Utf16(const MString& text) {
  return platform::ToTString<char16_t>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

}  // namespace

MString cGlobalLock::StateName(const TCHAR* name) {
  MString formatted = MString(_T("__cGlobalLock_state_")) + (name ? name : _T(""));
  // The prefix takes 20 of the 259 characters, so names alike in their first 239 share one lock.
  return formatted.Left(kNameBuffer - 1);
}

cGlobalLock::cGlobalLock(const TCHAR* name)
    : m_lock(std::make_unique<platform::NamedProcessLock>(Utf16(StateName(name)))) {}

// Defined here, where NamedProcessLock is complete, because unique_ptr must delete it.
cGlobalLock::~cGlobalLock() = default;

bool cGlobalLock::Lock() {
  std::lock_guard lock(m_guard);
  return m_lock->TryAcquire();
}

void cGlobalLock::Unlock() {
  std::lock_guard lock(m_guard);
  m_lock->Release();
}

bool cGlobalLock::IsHeld() {
  std::lock_guard lock(m_guard);
  return m_lock->IsHeld();
}
