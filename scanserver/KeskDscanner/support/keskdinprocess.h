// The line-scanner driver's own in-process interfaces, which pass C++ objects and are never
// marshalled nor seen outside the driver: the accessors of the scanner image and calibration
// objects, reached by QueryInterface, and what the scanner module (CCoMScannerModuleKeskD)
// hands to the capture and conversion threads it creates.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "framework/core/mguid.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanimage.h"
#include "framework/scandata/mscannerproperties.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "platform/com/typelib.h"

// The sensor device object's command sequences: between Begin and End the calling thread's
// commands to the controller are not interleaved with another thread's (the scanner client's
// front lock, the first of the link's locks; it may be entered again on the same thread).
struct IKeskDCommandSequence : IUnknown {
  virtual void BeginCommandSequence() = 0;
  virtual void EndCommandSequence() = 0;

 protected:
  ~IKeskDCommandSequence() = default;
};
QUORIN_DEFINE_IID(IKeskDCommandSequence, 0x3F6B8C21, 0x94D7, 0x4E0A, 0xB1, 0x5C, 0x72, 0x0E, 0xA9,
                  0x4D, 0x36, 0x58);

// The scan image inside an image object (CCoMScannerImageM::GetScanImage), valid while the
// caller holds the object.
struct IScanImageAccess : IUnknown {
  virtual MScanImage* GetScanImage() = 0;

 protected:
  ~IScanImageAccess() = default;
};
QUORIN_DEFINE_IID(IScanImageAccess, 0x0EAA5D18, 0x56BE, 0x44DA, 0xAF, 0xF8, 0xCC, 0x69, 0x3F, 0xDE,
                  0xAB, 0xAD);

// CCoMFOVCalibrationKeskD's accessors, each copying under the object's lock.
struct IFOVCalibrationAccess : IUnknown {
  virtual void GetScannerDescription(MQuorinScanner& scanner) = 0;
  virtual void GetHardwareSettings(MScannerProperties& settings) = 0;
  virtual void GetCalibrationVersionedGuid(MGuidVersioned& guid) = 0;
  virtual void GetCalibrationGuid(MGuid& guid) = 0;

 protected:
  ~IFOVCalibrationAccess() = default;
};
QUORIN_DEFINE_IID(IFOVCalibrationAccess, 0xE6258723, 0xAB2B, 0x4621, 0xAB, 0x5A, 0xF3, 0x80, 0x2D,
                  0x1F, 0x6D, 0xA3);

// What the scanner module calls on the calibration object (CCoMFOVCalibrationKeskD) besides
// IFOVCalibrationAccess: it reads the scanner profile and the calibration file (raises the
// chain of the failure); takes no lock.
struct IFOVCalibrationConfiguration : IUnknown {
  virtual void LoadConfiguration() = 0;

 protected:
  ~IFOVCalibrationConfiguration() = default;
};
QUORIN_DEFINE_IID(IFOVCalibrationConfiguration, 0x5C0E5A4B, 0x7D1F, 0x4E57, 0x9B, 0x2E, 0x1A, 0x63,
                  0xC8, 0x04, 0xF1, 0x92);

// The activated flag of a laser object, set by the scanner module on the laser it created
// and cleared on the one it replaces.
struct ILaserActivation : IUnknown {
  virtual void SetActivated(bool activated) = 0;

 protected:
  ~ILaserActivation() = default;
};
QUORIN_DEFINE_IID(ILaserActivation, 0x9A4D2E17, 0x6B3C, 0x4F81, 0xA5, 0x0D, 0x37, 0xC9, 0x8E, 0x12,
                  0x4B, 0x66);

// The scanner temperature in degrees Celsius, -273.15 when unknown; may raise the errors of
// the sensor query.
class ITemperatureSource {
 public:
  virtual double GetTemperature() = 0;

 protected:
  ~ITemperatureSource() = default;
};

// The sensor's DLPC switch and rolling shutter width (integration lines), asked again whenever
// the reload-hardware event is signalled.
class IHardwareSettingsCallback {
 public:
  virtual void GetDLPCEnabledAndIntegrationLines(bool& dlpc, int& integrationLines) = 0;

 protected:
  ~IHardwareSettingsCallback() = default;
};

// The hand-over to the scanner service's capture stores. Failures raise MException.
class IOutputToCaptureStore {
 public:
  // The image stays the caller's.
  virtual void AddNewImageToCaptureStore(const MScanImage& image) = 0;
  // The module copies the stripe.
  virtual void AddNewPixelStripeCopyToCaptureStore(const MScanStripePixel& stripe) = 0;
  // The module takes the stripe over.
  virtual void AddNewScanStripeToCaptureStore(MScanStripe2D* stripe, bool fastTrack) = 0;

 protected:
  ~IOutputToCaptureStore() = default;
};

// The scanner module's operations for the driver's other objects (CCoMScannerModuleKeskD),
// called directly, not through COM. Failures raise MException.
class IScannerModuleKeskD {
 public:
  // When the scanner's power is on, applies the calibration's startup configuration to the
  // sensor and pushes the scanner state to the capture stores.
  virtual void ConfigureScanner() = 0;
  // After the sensor device object connected: the calibration's configuration, the laser for
  // its scanner type and the check of the sensor's serial number against the calibration's.
  virtual void PostConnectInitialize(ULONG sensorSerialNumber) = 0;
  // The calibration object (DICoMScannerModuleKeskD::GetFOVCalibration).
  virtual HRESULT GetFOVCalibration(IUnknown** calibration) = 0;
  // The scanner state's recorders, for the channel of the lowest of bits 0 to 2 set in
  // channelMask (none set: nothing), and its DLPC switch, as the sensor and lasers set them.
  virtual void SetLaserIntensityState(LONG intensity, LONG channelMask) = 0;
  virtual void SetExposureTimeState(USHORT integrationLines, LONG channelMask) = 0;
  virtual void SetDLPCEnabledState(bool enabled) = 0;
  // Stores the channel mode mask; false, old mask kept, for anything but 1, 2, 4 or 7.
  virtual bool SetChannelModeState(LONG channelMask) = 0;
  // The reflection filter and, on Vinta-family heads, the weak-signal thresholds of a recovery
  // percentage (0 to 100; another raises "InvalidArgument").
  virtual void SetProcessingSettings(bool enableReflectionFilter,
                                     int weakSignalRecoveryPercentage) = 0;
  // Has the capture thread reread the sensor's hardware settings.
  virtual void SignalReloadHardwareSettings() = 0;
  // The scanner type code of the calibration the laser was last activated with; -1 before.
  virtual LONG GetActiveLaserScannerType() const = 0;

 protected:
  ~IScannerModuleKeskD() = default;
};

// A use of the process's current scanner module (CCoMScannerModuleKeskD::GetInstance), null
// while there is none. The module registers itself in its FinalConstruct and unregisters in its
// FinalRelease, which waits until every use of it has ended: a use never reaches a freed module.
// A use lasts for one call of the module's operations; it must not release the module's last
// reference.
class CurrentScannerModule {
 public:
  CurrentScannerModule() {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    m_module = slot.current;
    if (m_module) ++slot.uses[m_module];
  }
  CurrentScannerModule(CurrentScannerModule&& other) noexcept
      : m_module(std::exchange(other.m_module, nullptr)) {}
  CurrentScannerModule(const CurrentScannerModule&) = delete;
  CurrentScannerModule& operator=(const CurrentScannerModule&) = delete;
  CurrentScannerModule& operator=(CurrentScannerModule&&) = delete;
  ~CurrentScannerModule() {
    if (!m_module) return;
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    auto use = slot.uses.find(m_module);
    if (--use->second == 0) {
      slot.uses.erase(use);
      slot.released.notify_all();
    }
  }

  IScannerModuleKeskD* get() const { return m_module; }
  IScannerModuleKeskD* operator->() const { return m_module; }
  explicit operator bool() const { return m_module != nullptr; }

  // Makes module the current one.
  static void Register(IScannerModuleKeskD* module) {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    slot.current = module;
  }
  // Ends module's being the current one (when it is), then waits until no use of it is left.
  static void Unregister(IScannerModuleKeskD* module) {
    Slot& slot = TheSlot();
    std::unique_lock lock(slot.mutex);
    if (slot.current == module) slot.current = nullptr;
    slot.released.wait(lock, [&] { return slot.uses.count(module) == 0; });
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::condition_variable released;
    IScannerModuleKeskD* current = nullptr;
    std::map<IScannerModuleKeskD*, int> uses;
  };
  static Slot& TheSlot() {
    static Slot slot;
    return slot;
  }

  IScannerModuleKeskD* m_module;
};
