// cArvo_PacketQueue: a fixed pool of nodes, each with a buffer of its own, kept in age order
// and marked filled or not; a manual-reset event is signalled while a node is filled. The
// position pool of the arm is one with 512 nodes.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/types/wintypes.h"

namespace arvo {

class cArvo_PacketQueue {
 public:
  using Hook = void (*)(void* user, bool filled);
  cArvo_PacketQueue(size_t nodes, size_t nodeBytes);
  ~cArvo_PacketQueue();
  cArvo_PacketQueue(const cArvo_PacketQueue&) = delete;
  cArvo_PacketQueue& operator=(const cArvo_PacketQueue&) = delete;

  // Copies size bytes (at most the node's buffer) into a free node, which becomes the newest;
  // false when no node is free.
  bool Push(const BYTE* payload, size_t size, bool filled);
  // Copies the oldest node (filledOnly: the oldest filled one) into out (at most capacity
  // bytes; *size is the node's size) and frees it; false when there is none.
  bool Pop(bool filledOnly, BYTE* out, size_t capacity, size_t* size);
  void ClearFilled();
  size_t FilledCount() const;
  HANDLE Event() const { return m_event; }
  // Called under the queue's lock after every Push.
  void SetHook(Hook hook, void* user);

 private:
  struct Node {
    Node* next = nullptr;
    Node* previous = nullptr;
    std::vector<BYTE> payload;
    size_t size = 0;
    bool filled = false;
  };
  void Unlink(Node* node);

  mutable std::mutex m_lock;
  HANDLE m_event;
  std::vector<Node> m_nodes;
  Node* m_free = nullptr;    // singly linked through next
  Node* m_newest = nullptr;  // circular list of used nodes; m_newest->next is the oldest
  size_t m_filled = 0;
  Hook m_hook = nullptr;
  void* m_hookUser = nullptr;
};

}  // namespace arvo
