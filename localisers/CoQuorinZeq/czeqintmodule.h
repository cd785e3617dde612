// The qualification module: IZeqInt, the abstract interface every COM object serves through its
// own module, and cZeqIntModule, which holds the state, the settings, the probe, the results and
// the running wizard. The results block's LastError is also the module's state:
// Zeq_MODULE_NOT_INITIALIZED means not initialised.
//
// Lock order: the module lock, then the wizard's lock, then the procedure page's queue lock;
// none is held while the wizard runs its modal loop.
#pragma once

#include <mutex>

#include "framework/core/mlocalisation.h"
#include "platform/ui/windef.h"
#include "api/interfaces/quorinzeq.h"
#include "localisers/CoQuorinZeq/zeqrecords.h"
#include "localisers/CoQuorinZeq/zeqsettings.h"

class CMethodSelectWizard;

struct IZeqInt {
  virtual ULONG GetVersion() = 0;
  virtual bool Initialize(const TCHAR* settingsFile, const TCHAR* localeName) = 0;
  virtual bool Terminate() = 0;
  virtual bool IsInitialized() = 0;
  virtual void OnPosInfo(const double frame[12], bool endStop, bool capture, bool erase, bool trigger) = 0;
  virtual void CheckProbeTip(LONG probeId, BYTE tipId) = 0;
  virtual void SetProbeInfo(const ZeqProbe& probe) = 0;
  virtual const ZeqResults* GetResults() = 0;
  virtual void DoCalibration(HWND parent) = 0;

 protected:
  ~IZeqInt() = default;
};

class cZeqIntModule : public IZeqInt, public MLocalisationHelper {
 public:
  static constexpr ULONG kVersion = 0x00020001;

  cZeqIntModule();
  ~cZeqIntModule() override;

  ULONG GetVersion() override { return kVersion; }
  bool Initialize(const TCHAR* settingsFile, const TCHAR* localeName) override;
  bool Terminate() override;
  bool IsInitialized() override { return m_results.LastError != Zeq_MODULE_NOT_INITIALIZED; }
  void OnPosInfo(const double frame[12], bool endStop, bool capture, bool erase, bool trigger) override;
  void CheckProbeTip(LONG probeId, BYTE tipId) override;
  void SetProbeInfo(const ZeqProbe& probe) override;
  const ZeqResults* GetResults() override { return &m_results; }
  void DoCalibration(HWND parent) override;

  const stZeqSettings& Settings() const { return m_settings; }
  // The wizard of the current run, for its tests; null outside DoCalibration.
  CMethodSelectWizard* RunningWizard();

 private:
  std::mutex m_lock;
  CMethodSelectWizard* m_wizard = nullptr;
  ZeqProbe m_probe;
  ZeqResults m_results{};
  ZeqSettingsStorage m_settings;
  MString m_fileName;
};

// The process-wide module, apart from those of the COM objects.
IZeqInt* ProcessZeqModule();
