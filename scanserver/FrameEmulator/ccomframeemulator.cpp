/*
 * Answers the frame grabber interfaces from a few remembered values instead of a device.
 * Construction loads the black and white levels from the registry; each later set goes through
 * SetLevel, which encodes, saves, decodes and announces them. The levels are shared under
 * m_levelsLock, while the running flag and the output bits are atomics that need no lock. Events
 * leave through FireDT after the state has changed and with no lock held. Only the frame rate
 * comes from elsewhere, through a chain of COM calls.
 */
#include "scanserver/FrameEmulator/ccomframeemulator.h"

#include <algorithm>
#include <cstring>

#include "framework/filers/mregistryfiler.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variantargs.h"
#include "platform/time/clock.h"

namespace {

constexpr DWORD kFramePeriodMs = 500;

// Loading and saving both build their path here; if they differed, a new emulator would not find
// the saved levels.
MString LevelsKey() { return MString(kScannerServiceKey) + _T("\\Scanner Service"); }

}  // namespace

HRESULT CCoMFrameEmulator::FinalConstruct() {
  LoadLevels();
  return S_OK;
}

void CCoMFrameEmulator::LoadLevels() {
  IInFilerTaggedRegistry registry(LevelsKey());
  registry.SetRootKey(0);
  std::lock_guard<std::mutex> lock(m_levelsLock);
  // The current level doubles as the default, so a value absent from the registry leaves what
  // MDeviceInfoROZE started with.
  registry.ReadLong(_T("BlackLevel"), &m_description.BlackLevel, m_description.BlackLevel);
  registry.ReadLong(_T("WhiteLevel"), &m_description.WhiteLevel, m_description.WhiteLevel);
}

// The caller must hold m_levelsLock. It is not taken here because std::mutex is not recursive and
// SetLevel already owns it.
void CCoMFrameEmulator::SaveLevels() {
  IOutFilerTaggedRegistry registry(LevelsKey());
  registry.SetRootKey(0);
  registry.WriteLong(_T("BlackLevel"), m_description.BlackLevel);
  registry.WriteLong(_T("WhiteLevel"), m_description.WhiteLevel);
}

SHORT CCoMFrameEmulator::Level(LONG stored, LONG offset, LONG step) const {
  // Undoes the encoding of SetLevel. With offset -1066800 and step 8400, a stored 8400 gives
  // 1075200 / 8400 = 128. The subtraction is done in 64 bits because a negative offset could
  // overflow a LONG; `step` must not be zero.
  const LONGLONG level = (static_cast<LONGLONG>(stored) - offset) / step;
  return static_cast<SHORT>(std::clamp<LONGLONG>(level, 0, 255));
}

LONG CCoMFrameEmulator::BlackLevel() const {
  std::lock_guard<std::mutex> lock(m_levelsLock);
  return m_description.BlackLevel;
}

LONG CCoMFrameEmulator::WhiteLevel() const {
  std::lock_guard<std::mutex> lock(m_levelsLock);
  return m_description.WhiteLevel;
}

HRESULT CCoMFrameEmulator::SetLevel(LONG MDeviceInfoROZE::*stored, LONG offset, LONG step,
                                    SHORT level) {
  SHORT black = 0;
  SHORT white = 0;
  {
    std::lock_guard<std::mutex> lock(m_levelsLock);
    // The level is stored unclamped: black 300 becomes 1453200, and only reading it back limits it
    // to 255.
    m_description.*stored = static_cast<LONG>(level) * step + offset;
    // Saved while the lock is held, so the registry ends with the same levels as memory when two
    // callers set them at once.
    SaveLevels();
    black = Level(m_description.BlackLevel, m_description.BLRmin, m_description.BLRgranularity);
    white = Level(m_description.WhiteLevel, m_description.WLRmin, m_description.WLRgranularity);
  }
  // Fired after the lock is released, since a handler that reads a level back would otherwise
  // block on the mutex its own thread holds. Both levels are sent, whichever one changed.
  FireDT(DISPID_FrameGrabberDT_LevelsSet, {variantarg::Short(black), variantarg::Short(white)});
  return S_OK;
}

void CCoMFrameEmulator::FireDT(DISPID dispid, std::initializer_list<VARIANT> args) {
  // The base is named in full because the class has two event sources, each with its own
  // FireDispatch.
  IConnectionPointImpl<CCoMFrameEmulator, &DIID__DCoMFrameGrabberDTEvents>::FireDispatch(dispid,
                                                                                        args);
}

HRESULT CCoMFrameEmulator::GetFrameLimits(LONG* minX, LONG* maxX, LONG* minZ, LONG* maxZ) {
  if (!minX || !maxX || !minZ || !maxZ) return E_POINTER;
  *minX = 0;
  *maxX = kFrameWidth - 1;
  *minZ = 0;
  *maxZ = kFrameHeight - 1;
  return S_OK;
}

HRESULT CCoMFrameEmulator::GetFrameRate(LONG* frameRate) {
  if (frameRate == nullptr) return E_POINTER;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kScannerControlProgId, &clsid);
  if (FAILED(hr)) return hr;
  CComPtr<DICoMScannerControl> control;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_DICoMScannerControl,
                        reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  CComPtr<DICoMFOVCalibration> calibration;
  hr = control->GetFOVCalibration(&calibration);
  if (FAILED(hr)) return hr;
  // A successful call may still hand back no object, and the next step dereferences it.
  if (!calibration) return E_FAIL;
  CComPtr<DIQuorinScanner2> scanner;
  hr = calibration->QueryInterface(IID_DIQuorinScanner2, reinterpret_cast<void**>(&scanner));
  if (FAILED(hr)) return hr;
  return scanner->get_FrameRate(frameRate);
}

HRESULT CCoMFrameEmulator::GetFrame(LONG, VARIANT* frame) {
  if (frame == nullptr) return E_POINTER;
  constexpr ULONG kBytes = static_cast<ULONG>(kFrameWidth * kFrameHeight);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, kBytes);
  if (array == nullptr) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
    std::memset(data, 0, kBytes);
    SafeArrayUnaccessData(array);
  }
  // Frees what the caller's VARIANT held, so it must be initialised beforehand. This comes after
  // the allocation: when memory runs out the old content survives. The caller then owns the array.
  VariantClear(frame);
  frame->vt = VT_ARRAY | VT_UI1;
  frame->parray = array;
  return S_OK;
}

HRESULT CCoMFrameEmulator::WaitForNewFrame() {
  // Blocks the calling thread for the full period, whether or not acquisition is running.
  Sleep(kFramePeriodMs);
  return S_OK;
}

HRESULT CCoMFrameEmulator::GetFrameBufferSize(LONG* bufferSize) {
  if (bufferSize == nullptr) return E_POINTER;
  *bufferSize = 1;
  return S_OK;
}

HRESULT CCoMFrameEmulator::StartAcquisition() {
  // Set before the event, so a handler that asks already sees acquisition running. A second start
  // is not filtered out and fires again.
  m_running = true;
  FireDT(DISPID_FrameGrabberDT_AcquisitionStarted, {});
  return S_OK;
}

HRESULT CCoMFrameEmulator::StopAcquisition() {
  m_running = false;
  FireDT(DISPID_FrameGrabberDT_AcquisitionStopped, {});
  return S_OK;
}

HRESULT CCoMFrameEmulator::IsContinuousAcquisitionRunning(VARIANT_BOOL* running) {
  if (running == nullptr) return E_POINTER;
  *running = m_running ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMFrameEmulator::RegisterAcquisitionObject(DIAcquisitionSink*) { return S_OK; }

HRESULT CCoMFrameEmulator::SetOutputBit(LONG bit, VARIANT_BOOL on) {
  // The unsigned cast keeps the remainder in 0 to 31 for negative bits too: -1 gives 31, 35 gives
  // 3. From 16 up the mask is 0, so the call succeeds and changes nothing.
  const ULONG index = static_cast<ULONG>(bit) % 32;
  const USHORT mask = index < 16 ? static_cast<USHORT>(1u << index) : 0;
  USHORT current = m_bitMask.load();
  // Retries with the reloaded mask, so that concurrent calls for different bits do not lose each
  // other's change. Here any non-zero `on` sets the bit.
  while (!m_bitMask.compare_exchange_weak(
      current, static_cast<USHORT>(on ? (current | mask) : (current & ~mask)))) {
  }
  return S_OK;
}

HRESULT CCoMFrameEmulator::GetOutputBit(LONG bit, VARIANT_BOOL* on) {
  if (on == nullptr) return E_POINTER;
  const ULONG index = static_cast<ULONG>(bit) % 32;
  *on = index < 16 && (m_bitMask.load() >> index) & 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMFrameEmulator::GetWhiteLevel(SHORT* level) {
  if (level == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_levelsLock);
  *level = Level(m_description.WhiteLevel, m_description.WLRmin, m_description.WLRgranularity);
  return S_OK;
}

HRESULT CCoMFrameEmulator::SetWhiteLevel(SHORT level) {
  return SetLevel(&MDeviceInfoROZE::WhiteLevel, m_description.WLRmin,
                  m_description.WLRgranularity, level);
}

HRESULT CCoMFrameEmulator::GetBlackLevel(SHORT* level) {
  if (level == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_levelsLock);
  *level = Level(m_description.BlackLevel, m_description.BLRmin, m_description.BLRgranularity);
  return S_OK;
}

HRESULT CCoMFrameEmulator::SetBlackLevel(SHORT level) {
  return SetLevel(&MDeviceInfoROZE::BlackLevel, m_description.BLRmin,
                  m_description.BLRgranularity, level);
}

HRESULT CCoMFrameEmulator::GetLevels(SHORT* black, SHORT* white, LONG) {
  GetBlackLevel(black);
  return GetWhiteLevel(white);
}

HRESULT CCoMFrameEmulator::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualGUID(riid, IID_ICoMFrameEmulator) ? S_OK : S_FALSE;
}
