// The registrations of a capture store or capture image store, guarded by the store's lock:
// the entries oldest first, each at a position that is never reused (after the largest the
// positions start again at 1), and the cookies the store issued that still live.
#pragma once

#include <algorithm>
#include <list>
#include <set>
#include <utility>

#include "platform/types/assert.h"
#include "platform/types/wintypes.h"
#include "scanserver/interfaces/scannerservice.h"

// Entry has a LONG pos; Cookie is a DICookie object.
template <class Entry, class Cookie>
class MRegistrations {
 public:
  using Iterator = typename std::list<Entry>::iterator;

  // Appends entry at the next position, which it returns.
  LONG Add(Entry entry) {
    QUORIN_ASSERT(FindAt(m_nextPos) == End());  // a position names one registration
    entry.pos = m_nextPos++;
    if (m_nextPos <= 0) m_nextPos = 1;
    m_entries.push_back(std::move(entry));
    return m_entries.back().pos;
  }
  // The first entry that matches, or End().
  template <class Match>
  Iterator Find(Match match) {
    return std::find_if(m_entries.begin(), m_entries.end(), match);
  }
  Iterator FindAt(LONG pos) {
    return Find([pos](const Entry& entry) { return entry.pos == pos; });
  }
  Iterator Begin() { return m_entries.begin(); }
  Iterator End() { return m_entries.end(); }
  void Erase(Iterator entry) { m_entries.erase(entry); }
  bool Empty() const { return m_entries.empty(); }
  LONG Count() const { return static_cast<LONG>(m_entries.size()); }
  const std::list<Entry>& Entries() const { return m_entries; }
  void Clear() { m_entries.clear(); }

  void Issued(Cookie* cookie) { m_cookies.insert(cookie); }
  void Released(Cookie* cookie) { m_cookies.erase(cookie); }
  // The issued cookie behind an interface pointer; null for any other object.
  Cookie* OwnCookie(IUnknown* cookie) const {
    if (!cookie) return nullptr;
    for (Cookie* own : m_cookies) {
      if (static_cast<DICookie*>(own) == cookie) return own;
    }
    return nullptr;
  }
  const std::set<Cookie*>& Cookies() const { return m_cookies; }

 private:
  std::list<Entry> m_entries;
  LONG m_nextPos = 1;
  std::set<Cookie*> m_cookies;
};
