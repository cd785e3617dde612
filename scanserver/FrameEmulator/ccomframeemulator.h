// CCoMFrameEmulator: the frame grabber of a frame-grabber scanner without the hardware. Its
// frames are black 800 x 600 images, one every 500 ms; acquisition is only a flag, announced
// through the DT frame grabber's events; its black and white levels are kept in the device's
// encoding in the scanner service's user key (HKEY_CURRENT_USER) and announced when set; its
// frame rate is the real scanner's, asked of the scanner service's scanner control object.
#pragma once

#include <atomic>
#include <mutex>

#include "framework/scandata/mdeviceinforoze.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/frameemulator.h"
#include "scanserver/interfaces/scannerservice.h"

inline constexpr platform::ClassRegistration kFrameEmulatorClass = {
    &CLSID_CoMFrameEmulator, kFrameEmulatorProgId, u"Quorin.FrameEmulator.FrameEmulator",
    u"CoMFrameEmulator Class", u"Free", nullptr, &LIBID_FRAMEEMULATORLib, true};

class CCoMFrameEmulator
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMFrameEmulator, &CLSID_CoMFrameEmulator>,
      public IDispatchImpl<CCoMFrameEmulator, ICoMFrameEmulator>,
      public IDispatchImpl<CCoMFrameEmulator, DIFrameGrabber>,
      public IDispatchImpl<CCoMFrameEmulator, DICoMFrameGrabberDT>,
      public IDispatchImpl<CCoMFrameEmulator, DIFrameGrabberDeviceInfo>,
      public IConnectionPointContainerImpl<CCoMFrameEmulator>,
      public IConnectionPointImpl<CCoMFrameEmulator, &DIID__DCoMFrameGrabberDTEvents>,
      public IConnectionPointImpl<CCoMFrameEmulator, &DIID__DFrameGrabberEvents>,
      public ISupportErrorInfo {
 public:
  static constexpr LONG kFrameWidth = 800;
  static constexpr LONG kFrameHeight = 600;

  DECLARE_REGISTRY_CLASS(kFrameEmulatorClass)

  BEGIN_COM_MAP(CCoMFrameEmulator)
    COM_INTERFACE_ENTRY(ICoMFrameEmulator)
    COM_INTERFACE_ENTRY(DIFrameGrabber)
    COM_INTERFACE_ENTRY(DICoMFrameGrabberDT)
    COM_INTERFACE_ENTRY_IID(IID_DIFrameGrabberDeviceInfo, DIFrameGrabberDeviceInfo)
    COM_INTERFACE_ENTRY_IID(IID_DIFrameGrabberDeviceInfo2, DIFrameGrabberDeviceInfo)
    COM_INTERFACE_ENTRY_IID(IID_DIFrameGrabberDeviceInfo3, DIFrameGrabberDeviceInfo)
    COM_INTERFACE_ENTRY2(IDispatch, ICoMFrameEmulator)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMFrameEmulator)
    CONNECTION_POINT_ENTRY(DIID__DCoMFrameGrabberDTEvents)
    CONNECTION_POINT_ENTRY(DIID__DFrameGrabberEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMFrameEmulator, ICoMFrameEmulator)
  END_DISPATCH_MAP()
  // The tables of the other duals (the map above declared _DispMapClass); their callers use
  // their vtables.
  static const platform::DispatchEntry<CCoMFrameEmulator>* _GetDispatchEntries(DIFrameGrabber*) {
    return _GetDispatchEntries(static_cast<ICoMFrameEmulator*>(nullptr));
  }
  static const platform::DispatchEntry<CCoMFrameEmulator>* _GetDispatchEntries(
      DICoMFrameGrabberDT*) {
    return _GetDispatchEntries(static_cast<ICoMFrameEmulator*>(nullptr));
  }
  static const platform::DispatchEntry<CCoMFrameEmulator>* _GetDispatchEntries(
      DIFrameGrabberDeviceInfo*) {
    return _GetDispatchEntries(static_cast<ICoMFrameEmulator*>(nullptr));
  }

  // Sets up the levels from the registry.
  HRESULT FinalConstruct();

  // DIFrameGrabber
  HRESULT GetFrameLimits(LONG* minX, LONG* maxX, LONG* minZ, LONG* maxZ) override;
  // The frame rate of the scanner service's field-of-view calibration (DIQuorinScanner2),
  // asked of a new scanner control object on every call; the failing call's result when
  // one of them cannot be had.
  HRESULT GetFrameRate(LONG* frameRate) override;
  HRESULT GetFrame(LONG bufferIndex, VARIANT* frame) override;
  HRESULT WaitForNewFrame() override;
  HRESULT GetFrameBufferSize(LONG* bufferSize) override;
  HRESULT StartAcquisition() override;
  HRESULT StopAcquisition() override;
  HRESULT IsContinuousAcquisitionRunning(VARIANT_BOOL* running) override;
  HRESULT RegisterAcquisitionObject(DIAcquisitionSink* sink) override;

  // DICoMFrameGrabberDT
  HRESULT SetInputFilter(LONG) override { return E_NOTIMPL; }
  HRESULT GetInputFilter(LONG* filter) override { return filter ? E_NOTIMPL : E_POINTER; }
  HRESULT SetSyncSource(LONG) override { return E_NOTIMPL; }
  HRESULT GetSyncSource(LONG* source) override { return source ? E_NOTIMPL : E_POINTER; }
  // Bit (index mod 32) of the 16-bit mask: higher bits reach nothing.
  HRESULT SetOutputBit(LONG bit, VARIANT_BOOL on) override;
  HRESULT GetOutputBit(LONG bit, VARIANT_BOOL* on) override;
  HRESULT ReadRegister(LONG, LONG* value) override { return value ? S_OK : E_POINTER; }
  HRESULT StartContinuousAcquisition(LONG, LONG, LONG, LONG, LONG) override {
    return StartAcquisition();
  }
  HRESULT StopContinuousAcquisition() override { return StopAcquisition(); }
  HRESULT SetFrameType(LONG) override { return S_OK; }
  HRESULT GetFrameType(LONG* type) override { return type ? E_NOTIMPL : E_POINTER; }
  HRESULT SetVideoType(LONG) override { return S_OK; }
  HRESULT SetActiveVideo(LONG, LONG) override { return S_OK; }
  HRESULT SetPixelClock(LONG) override { return E_NOTIMPL; }
  HRESULT SetTriggerMode(LONG) override { return S_OK; }
  HRESULT ResetDevice() override { return S_OK; }

  // DIFrameGrabberDeviceInfo: levels 0 to 255 over the device's encoding.
  HRESULT GetWhiteLevel(SHORT* level) override;
  HRESULT SetWhiteLevel(SHORT level) override;
  HRESULT GetBlackLevel(SHORT* level) override;
  HRESULT SetBlackLevel(SHORT level) override;
  HRESULT GetLevels(SHORT* black, SHORT* white, LONG channel) override;
  HRESULT SetVideoSource(LONG) override { return S_OK; }
  HRESULT SetSyncThreshold(LONG) override { return S_OK; }
  HRESULT SetClampStart(LONG) override { return S_OK; }
  HRESULT SetClampEnd(LONG) override { return S_OK; }
  HRESULT SetBackPorchStart(LONG) override { return S_OK; }
  HRESULT SetSyncSentinel(LONG) override { return S_OK; }
  HRESULT GetChannelWhiteLevel(SHORT* level, LONG) override { return GetWhiteLevel(level); }

  // S_OK for ICoMFrameEmulator, S_FALSE for the others.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // The stored levels, in the device's unit.
  LONG BlackLevel() const;
  LONG WhiteLevel() const;

 private:
  // Reads BlackLevel and WhiteLevel; a missing value keeps the level.
  void LoadLevels();
  void SaveLevels();
  // Stores the level (under the lock), saves and reads both back, then fires them.
  HRESULT SetLevel(LONG MDeviceInfoROZE::*stored, LONG offset, LONG step, SHORT level);
  SHORT Level(LONG stored, LONG offset, LONG step) const;
  void FireDT(DISPID dispid, std::initializer_list<VARIANT> args);

  mutable std::mutex m_levelsLock;
  std::atomic<bool> m_running{false};
  std::atomic<USHORT> m_bitMask{0};
  MDeviceInfoROZE m_description;
};
