/*
 * Keeps the event in step with the queue's content by changing both under one lock, so a waiter
 * wakes while stripes remain and sleeps once Pop or Clear has emptied it.
 */
#include "scanserver/KeskDscanner/acquisition/mstripequeue.h"

#include <new>

#include "framework/core/mexception.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"

MStripeQueue::MStripeQueue() : m_event(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

MStripeQueue::~MStripeQueue() {
  Clear();
  CloseHandle(m_event);
}

void MStripeQueue::Push(std::unique_ptr<MScanStripePixel> stripe) {
  MMutexLock lock(m_lock);
  try {
    m_stripes.Push(std::move(stripe));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  // Set only after the stripe is stored; a failed push leaves the event as it was.
  SetEvent(m_event);
}

bool MStripeQueue::Pop(std::unique_ptr<MScanStripePixel>& stripe) {
  MMutexLock lock(m_lock);
  if (m_stripes.IsEmpty()) return false;
  stripe = m_stripes.Pop();
  if (m_stripes.IsEmpty()) ResetEvent(m_event);
  return true;
}

void MStripeQueue::Clear() {
  MMutexLock lock(m_lock);
  m_stripes.Clear();
  ResetEvent(m_event);
}

int MStripeQueue::GetCount() {
  MMutexLock lock(m_lock);
  return static_cast<int>(m_stripes.GetCount());
}
