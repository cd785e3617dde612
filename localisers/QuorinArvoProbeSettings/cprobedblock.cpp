/*
 * Takes and returns the driver's probe database lock, with m_open recording whether there is one
 * to return.
 */
#include "localisers/QuorinArvoProbeSettings/cprobedblock.h"

#include "localisers/QuorinArvoProbeSettings/probesettingstexts.h"
#include "platform/oleaut/ccombstr.h"

bool CProbeDBLock::Open(MString& error) {
  if (!m_manager) {
    error = ProbeSettingsText(kTextNoAccess);
    return false;
  }
  CComBSTR text;
  if (FAILED(m_manager->LockProbeDB(VARIANT_TRUE, &text))) {
    error = MString::FromBSTR(text);
    return false;
  }
  m_open = true;
  return true;
}

void CProbeDBLock::Close() {
  if (!m_open) return;
  // Cleared before the driver call, so that the destructor's Close after an explicit one does
  // nothing.
  m_open = false;
  CComBSTR ignored;
  m_manager->LockProbeDB(VARIANT_FALSE, &ignored);
}
