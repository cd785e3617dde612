// The messages a connection expects to receive: one owned instance per class, in the place of
// the low 8 bits of its class id. The transport decodes each arriving frame into the instance
// of its class, so receiving allocates nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "scanserver/KeskDscanner/link/kmessage.h"

class KMessageReceiveTable {
 public:
  static constexpr int kPlaces = 256;

  KMessageReceiveTable() = default;
  KMessageReceiveTable(const KMessageReceiveTable&) = delete;
  KMessageReceiveTable& operator=(const KMessageReceiveTable&) = delete;

  // Takes the message. A taken place leaves the table unchanged: root error 2701, and the
  // message is deleted.
  int Add(KMessage* message);
  // The instance of classId, or null with root error 2700 when its place is empty or holds
  // another class.
  KMessage* Find(int classId) const;
  // The same without a report.
  KMessage* Lookup(int classId) const;
  void DeleteAll();
  // The longest body prefix of the instances that take their block straight from the socket;
  // 0 when none does.
  std::uint32_t GetDirectPrefixLength() const { return m_directPrefix; }

 private:
  std::unique_ptr<KMessage> m_places[kPlaces];
  std::uint32_t m_directPrefix = 0;
};
