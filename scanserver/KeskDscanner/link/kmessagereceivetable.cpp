// The receive table of a connection.
#include "scanserver/KeskDscanner/link/kmessagereceivetable.h"

#include "scanserver/KeskDscanner/link/kerrors.h"

// Keeps one owned message per place and hands out plain pointers to it, which DeleteAll ends. The
// message is owned from the first line, so a refusal deletes it, and the longest direct prefix
// grows only with accepted messages.
int KMessageReceiveTable::Add(KMessage* message) {
  std::unique_ptr<KMessage> owned(message);
  auto& place = m_places[message->GetClassId() & 0xFF];
  if (place) return K_ROOT_ERROR(2701, this);
  if (message->GetDirectPrefixLength() > m_directPrefix) {
    m_directPrefix = message->GetDirectPrefixLength();
  }
  place = std::move(owned);
  return 0;
}

KMessage* KMessageReceiveTable::Lookup(int classId) const {
  KMessage* message = m_places[classId & 0xFF].get();
  // Ids 0x0105 and 0x0205 share place 5, so the full id must match too.
  return message && message->GetClassId() == classId ? message : nullptr;
}

KMessage* KMessageReceiveTable::Find(int classId) const {
  KMessage* message = Lookup(classId);
  if (!message) K_ROOT_ERROR(2700, this);
  return message;
}

void KMessageReceiveTable::DeleteAll() {
  for (auto& place : m_places) place.reset();
  // Without this, Receive would go on cutting its reads short for messages that are gone.
  m_directPrefix = 0;
}
