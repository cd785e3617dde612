// MScannerControlSingleton: the process-wide owner of the service's one scanner: the scanner
// module, the capture store it feeds, and the clients' holds on the acquisition. Created with
// the first scanner control object and destroyed with the last; its first initialisation
// creates the contained objects and wires them together. Acquisition starts with the first
// hold on it and stops with its last. It owns the shutdown watchdog, whose callback
// cleans up once the last client has gone. Errors are exception chains (class
// "MScannerControlSingleton").
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/scandata/mscannerprofile.h"
#include "platform/com/comptr.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mservershutdownwatchdog.h"
#include "scanserver/interfaces/scannerservice.h"

class MScannerControlSingleton {
 public:
  // The singleton lock, recursive; the capture runs take it around entering and leaving.
  static std::recursive_mutex& GetLock();

  // The instance, created by the first call; each call counts one holder.
  static MScannerControlSingleton* AcquireInstance();
  // One holder less; the last one cleans up and destroys the instance.
  static void ReleaseInstance();
  // The holder of lifetick goes: it leaves the watchdog, then ReleaseInstance.
  void Release(ILifetick* lifetick);

  // Watches the lifetick (when given); the first call creates the contained objects.
  void Initialise(ILifetick* lifetick);
  void Cleanup();
  bool IsInitialised();

  // The configuration file: the registry value "Scanner Service Configuration File Name"
  // under Configuration, else ScannerService.cfg in the installation's Configuration folder.
  static MString GetConfigurationFileName();
  // Reads the group "Scanner Profile" over the current profile; a missing file is written
  // with it. Read or Write with fileName on failure.
  void LoadConfiguration();
  void SaveConfiguration();
  const MScannerProfile& GetScannerProfile() const { return m_profile; }

  // The ready count and the numbered starts are holds on one acquisition: it starts with
  // the first hold of either kind and stops with the last.
  void RefReady();
  void ReleaseReady();
  // Numbered holds: the newest start's number; a start without holders takes no more.
  LONG RefReady2();
  void ReleaseReady2(LONG start);
  LONG GetReadyCount();
  // The holders of every numbered start.
  LONG GetNumStartHolders();

  CComPtr<IUnknown> GetScannerModule();
  CComPtr<DICoMCaptureStore> GetCaptureStore();
  CComPtr<DICoMCaptureImageStore> GetCaptureImageStore();
  CComPtr<IUnknown> GetTriggerSwitch();
  CComPtr<DIFrameCounter> GetFrameCounter();
  CComPtr<IUnknown> GetLaser();
  CComPtr<IUnknown> GetPowerSwitch();
  CComPtr<IUnknown> GetFOVCalibration();
  // A frame-grabber (ROZE) module's parts; the line-scanner module answers no ROZE interface,
  // so it has no frame grabber and no video switch. The image list is never implemented.
  CComPtr<IUnknown> GetFrameGrabber();
  CComPtr<IUnknown> GetVideoSwitch();
  LONG GetImageListCount();

  // The watchdog's callback: cleans up when the lock can be had before abortEvent is set,
  // then calls the shutdown handler.
  LONG OnLastServerDisappeared(HANDLE abortEvent);
  // What the service host does around the scanner's use: before the first initialisation
  // (push a competing scanner server aside; its errors fail the initialisation), after each
  // clean-up (give it back; errors are dismissed) and once the last client has gone (end the
  // service); and the crash handler of the watchdog thread.
  struct ServiceModuleHooks {
    std::function<void()> initialise;
    std::function<void()> uninitialise;
    std::function<void()> shutdown;
    IThreadErrorHandler* crashHandler = nullptr;
  };
  static void SetServiceModuleHooks(ServiceModuleHooks hooks);

  MServerShutdownWatchdog& GetWatchdog() { return *m_watchdog; }

 private:
  MScannerControlSingleton();
  ~MScannerControlSingleton();

  void CreateContainedObjects();
  // The profile's classes that this service may create: its own capture store and capture
  // image store, and the line-scanner module; any other raises ClassNotAllowed with clsid.
  void CheckAllowedClasses();
  void CheckInitialised(const TCHAR* method);
  // The KeskD module's component by getter; error names from the method.
  // One hold more or less on the acquisition; the first starts it, the last stops it.
  void AddHold(const TCHAR* method);
  void DropHold(const TCHAR* method);
  CComPtr<IUnknown> KeskDComponent(const TCHAR* method, const TCHAR* error,
                                   HRESULT (DICoMScannerModuleKeskD::*getter)(IUnknown**));

  MScannerProfile m_profile;
  LONG m_readyCount = 0;
  std::vector<LONG> m_starts;  // holders per acquisition start
  LONG m_holds = 0;            // the ready count plus every start's holders
  CComPtr<DICoMCaptureStore> m_captureStore;
  CComPtr<DICoMCaptureImageStore> m_captureImageStore;
  CComPtr<DIScannerModule> m_scannerModule;
  bool m_initialised = false;
  std::unique_ptr<MServerShutdownWatchdog> m_watchdog;
};
