// The bracket around one exchange with the driver's probe database: Open takes the driver's
// database lock, the destructor (or Close) gives it back, ignoring the driver's error text.
#pragma once

#include "framework/core/mstring.h"
#include "localisers/interfaces/arvoprobemanager.h"

class CProbeDBLock {
 public:
  // manager may be null: Open then fails with "No access to probe database".
  explicit CProbeDBLock(IArvoProbeManager* manager) : m_manager(manager) {}
  ~CProbeDBLock() { Close(); }
  CProbeDBLock(const CProbeDBLock&) = delete;
  CProbeDBLock& operator=(const CProbeDBLock&) = delete;

  // False with the failure's text in error (empty when the driver gave none).
  bool Open(MString& error);
  void Close();

 private:
  IArvoProbeManager* m_manager;
  bool m_open = false;
};
