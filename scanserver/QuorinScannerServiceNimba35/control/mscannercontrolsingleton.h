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
  // The module's components, asked of the module each time: a frame-grabber module (one that
  // answers DIScannerModuleROZE) gives them by its component methods, a line-scanner module by
  // the getters of DICoMScannerModuleKeskD ("QueryScannerModules" when it answers neither);
  // each component is then queried for its interface.
  CComPtr<DIFrameCounter> GetFrameCounter();
  CComPtr<DILaser> GetLaser();
  CComPtr<DISwitch> GetPowerSwitch();
  CComPtr<DICoMFOVCalibration> GetFOVCalibration();
  // A frame-grabber module's own components. A line-scanner module has no frame grabber (none,
  // and success), no video switch and no acquisition sink ("QueryScannerModuleROZE").
  CComPtr<DIFrameGrabber> GetFrameGrabber();
  CComPtr<DISwitch> GetVideoSwitch();
  CComPtr<DIAcquisitionSink> GetAcquisitionSink();
  // The image list is never implemented.
  LONG GetImageListCount();

  // The watchdog's callback: cleans up when the lock can be had before abortEvent is set,
  // then calls the shutdown handler.
  LONG OnLastServerDisappeared(HANDLE abortEvent);
  // The watchdog's server-gone callback: both stores drop the runs of the client of lifetick
  // (when the lock can be had before abortEvent is set and the scanner is initialised).
  void OnClientGone(ILifetick* lifetick, HANDLE abortEvent);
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
  // The profile's store classes that this service may create: its own capture store and
  // capture image store; any other raises ClassNotAllowed with clsid.
  void CheckAllowedClasses();
  void CheckInitialised(const TCHAR* method);
  // The module's frame-grabber interface, or null when it does not answer it (another failure
  // of the query: "QueryScannerModuleROZE").
  CComPtr<DIScannerModuleROZE> QueryFrameGrabberModule(const TCHAR* method);
  // A component of either module kind (see above), queried for I; the error names are those of
  // the frame-grabber getter, the line-scanner getter and the query.
  struct ComponentGetters {
    HRESULT (DIScannerModuleROZE::*roze)(IUnknown**);
    const TCHAR* rozeError;
    HRESULT (DICoMScannerModuleKeskD::*keskD)(IUnknown**);
    const TCHAR* keskDError;
    const TCHAR* queryError;
  };
  template <class I>
  CComPtr<I> Component(const TCHAR* method, const ComponentGetters& getters);
  // A frame-grabber module's component, queried for I.
  template <class I>
  CComPtr<I> FrameGrabberComponent(DIScannerModuleROZE* module, const TCHAR* method,
                                   HRESULT (DIScannerModuleROZE::*getter)(IUnknown**),
                                   const TCHAR* error, const TCHAR* queryError);
  // One hold more or less on the acquisition; the first starts it, the last stops it.
  void AddHold(const TCHAR* method);
  void DropHold(const TCHAR* method);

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
