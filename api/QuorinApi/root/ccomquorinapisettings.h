// CCoMQuorinApiSettings: the settings object a client fills before InitialiseApi (made only by
// CreateApiSettings). Its property methods trace a failure and return E_FAIL.
#pragma once

#include "api/QuorinApi/pipeline/igetpointer.h"
#include "api/QuorinApi/root/mquorinapisettings.h"
#include "api/interfaces/quorinapi.h"
#include "platform/com/comobject.h"

// Two client interfaces, one for general and one for diagnostic settings, work on the same
// m_settings, so a change made through either belongs to the one object. IGetPointer is there for
// code that needs the C++ object behind them.
class CCoMQuorinApiSettings : public CComObjectRootEx<CComMultiThreadModel>,
                              public IQuorinApiSettings,
                              public IQuorinApiDiagnosticSettings,
                              public IGetPointer {
 public:
  // QueryInterface answers from this map; a new base interface stays out of reach until it is
  // listed here.
  BEGIN_COM_MAP(CCoMQuorinApiSettings)
    COM_INTERFACE_ENTRY(IQuorinApiSettings)
    COM_INTERFACE_ENTRY(IQuorinApiDiagnosticSettings)
    COM_INTERFACE_ENTRY(IGetPointer)
  END_COM_MAP()

  CCoMQuorinApiSettings();
  ~CCoMQuorinApiSettings();

  HRESULT get_Locale(BSTR* localeName) override;
  HRESULT put_Locale(BSTR localeName) override;
  HRESULT get_PersistencePath(BSTR* path) override;
  HRESULT put_PersistencePath(BSTR path) override;
  HRESULT get_LoggingSettings(BSTR* loggingSettingsXml) override;
  HRESULT put_LoggingSettings(BSTR loggingSettingsXml) override;
  HRESULT GetPointer(void** object) override;

  // A reference into this object, not a copy: it must not outlive the object.
  MQuorinApiSettings& GetSettings() { return m_settings; }

 private:
  MQuorinApiSettings m_settings;
};
