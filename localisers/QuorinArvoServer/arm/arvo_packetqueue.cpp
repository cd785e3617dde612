// The packet pool.
#include "localisers/QuorinArvoServer/arm/arvo_packetqueue.h"

#include <cstring>

#include "platform/sync/event.h"
#include "platform/types/assert.h"

namespace arvo {

// Queues packets in a fixed set of preallocated nodes, so pushing and popping need no new memory.
// Free nodes form a list through next; queued ones form a ring in which m_newest->next is the
// oldest. Push moves a node from the list to the ring and Pop moves it back. The manual-reset
// event stays set while at least one filled packet is queued, and m_lock guards all of this.
cArvo_PacketQueue::cArvo_PacketQueue(size_t nodes, size_t nodeBytes)
    : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_nodes(nodes) {
  for (Node& node : m_nodes) {
    node.payload.resize(nodeBytes);
    node.next = m_free;
    m_free = &node;
  }
}

cArvo_PacketQueue::~cArvo_PacketQueue() { CloseHandle(m_event); }

void cArvo_PacketQueue::SetHook(Hook hook, void* user) {
  std::lock_guard guard(m_lock);
  m_hook = hook;
  m_hookUser = user;
}

bool cArvo_PacketQueue::Push(const BYTE* payload, size_t size, bool filled) {
  std::lock_guard guard(m_lock);
  Node* node = m_free;
  if (!node) return false;
  m_free = node->next;
  // A payload longer than the node is cut to the node's size.
  node->size = size < node->payload.size() ? size : node->payload.size();
  if (node->size) std::memcpy(node->payload.data(), payload, node->size);
  node->filled = filled;
  if (!m_newest) {
    node->next = node->previous = node;
  } else {
    Node* oldest = m_newest->next;
    node->next = oldest;
    node->previous = m_newest;
    m_newest->next = node;
    oldest->previous = node;
  }
  m_newest = node;
  if (filled && m_filled++ == 0) SetEvent(m_event);
  // The hook runs on the pushing thread with m_lock held, so other threads wait for the queue
  // until it returns.
  if (m_hook) m_hook(m_hookUser, filled);
  return true;
}

void cArvo_PacketQueue::Unlink(Node* node) {
  if (node->next == node) {
    m_newest = nullptr;
  } else {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    if (m_newest == node) m_newest = node->previous;
  }
  node->next = m_free;
  m_free = node;
}

// With filledOnly, unfilled packets ahead of the first filled one are skipped and keep their
// places. *size receives the stored size even when capacity cuts the copy short.
bool cArvo_PacketQueue::Pop(bool filledOnly, BYTE* out, size_t capacity, size_t* size) {
  std::lock_guard guard(m_lock);
  if (!m_newest) return false;
  Node* node = m_newest->next;  // the oldest
  if (filledOnly) {
    while (!node->filled && node != m_newest) node = node->next;
    if (!node->filled) return false;
  }
  *size = node->size;
  if (out) std::memcpy(out, node->payload.data(), node->size < capacity ? node->size : capacity);
  if (node->filled) {
    QUORIN_ASSERT(m_filled > 0);
    if (--m_filled == 0) ResetEvent(m_event);
  }
  node->filled = false;
  Unlink(node);
  return true;
}

// The packets stay queued as unfilled ones, so their nodes return to the free list only through
// Pop.
void cArvo_PacketQueue::ClearFilled() {
  std::lock_guard guard(m_lock);
  if (m_newest) {
    Node* node = m_newest;
    do {
      node->filled = false;
      node = node->next;
    } while (node != m_newest);
  }
  m_filled = 0;
  ResetEvent(m_event);
}

size_t cArvo_PacketQueue::FilledCount() const {
  std::lock_guard guard(m_lock);
  return m_filled;
}

}  // namespace arvo
