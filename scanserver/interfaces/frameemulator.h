// Type library of the frame-grabber emulator (FRAMEEMULATORLib): the emulator's four classes,
// which stand in for the frame grabber, the laser and the power and video switches of a
// frame-grabber scanner, and the interfaces of the frame-grabber scanner module's own type
// library that the emulator serves (the DT frame grabber and its device information, and the
// frame grabber's events). DIFrameGrabber, DILaser, DILaser3 and DISwitch are those of the
// scanner service and the scanner driver.
#pragma once

#include "platform/com/typelib.h"

inline constexpr const char16_t* kFrameEmulatorProgId = u"Quorin.FrameEmulator.FrameEmulator.3";
inline constexpr const char16_t* kEmulatorLaserProgId = u"Quorin.FrameEmulator.EmulatorLaser.3";
inline constexpr const char16_t* kEmulatorPowerSwitchProgId =
    u"Quorin.FrameEmulator.EmulatorPowerSwitch.3";
inline constexpr const char16_t* kEmulatorVideoSwitchProgId =
    u"Quorin.FrameEmulator.EmulatorVideoSwitch.3";

inline constexpr CLSID CLSID_CoMFrameEmulator = {
    0x321FD178, 0x47DB, 0x361B, {0x8E, 0x32, 0xD9, 0x8D, 0x4D, 0x7D, 0x9A, 0xC8}};
inline constexpr CLSID CLSID_CoMEmulatorLaser = {
    0x2C7D28A3, 0x1B66, 0x3F9D, {0x99, 0x6F, 0x29, 0x85, 0xD1, 0xC7, 0xED, 0x7A}};
inline constexpr CLSID CLSID_CoMEmulatorPowerSwitch = {
    0xF903DDA2, 0xC41E, 0x3A93, {0x85, 0x4C, 0xAB, 0x4A, 0x2B, 0x58, 0x74, 0x75}};
inline constexpr CLSID CLSID_CoMEmulatorVideoSwitch = {
    0xB6125478, 0xF1A2, 0x32E5, {0xB3, 0xC8, 0xF9, 0x0C, 0xEC, 0x99, 0xD0, 0x00}};
inline constexpr GUID LIBID_FRAMEEMULATORLib = {
    0xAB284BF9, 0xEE3F, 0x3453, {0x9C, 0x7E, 0x32, 0x53, 0x73, 0x3E, 0x46, 0xEE}};

// The default interfaces, without members of their own. A frame grabber that answers
// ICoMFrameEmulator stands in for the hardware.
struct ICoMFrameEmulator : IDispatch {};
QUORIN_DEFINE_IID(ICoMFrameEmulator, 0xA766DF10, 0xA833, 0x3010, 0x87, 0x01, 0x41, 0x50, 0x9D,
                  0x65, 0xFF, 0x23);
struct ICoMEmulatorLaser : IDispatch {};
QUORIN_DEFINE_IID(ICoMEmulatorLaser, 0x4E0C8F31, 0x6B2D, 0x3C41, 0x9A, 0x57, 0x1D, 0x80, 0x2E,
                  0x6F, 0xB3, 0x14);
struct ICoMEmulatorPowerSwitch : IDispatch {};
QUORIN_DEFINE_IID(ICoMEmulatorPowerSwitch, 0x4E0C8F32, 0x6B2D, 0x3C41, 0x9A, 0x57, 0x1D, 0x80,
                  0x2E, 0x6F, 0xB3, 0x15);
struct ICoMEmulatorVideoSwitch : IDispatch {};
QUORIN_DEFINE_IID(ICoMEmulatorVideoSwitch, 0x4E0C8F33, 0x6B2D, 0x3C41, 0x9A, 0x57, 0x1D, 0x80,
                  0x2E, 0x6F, 0xB3, 0x16);

// Dual; the DT frame grabber's controls, by position (the frame-grabber scanner module's names).
struct DICoMFrameGrabberDT : IDispatch {
  virtual HRESULT SetInputFilter(LONG filter) = 0;                      // 1
  virtual HRESULT GetInputFilter(LONG* filter) = 0;                     // 2
  virtual HRESULT SetSyncSource(LONG source) = 0;                       // 3
  virtual HRESULT GetSyncSource(LONG* source) = 0;                      // 4
  virtual HRESULT SetOutputBit(LONG bit, VARIANT_BOOL on) = 0;          // 5
  virtual HRESULT GetOutputBit(LONG bit, VARIANT_BOOL* on) = 0;         // 6
  virtual HRESULT ReadRegister(LONG index, LONG* value) = 0;            // 7
  virtual HRESULT StartContinuousAcquisition(LONG frameType, LONG left, LONG top, LONG width,
                                             LONG height) = 0;          // 8
  virtual HRESULT StopContinuousAcquisition() = 0;                      // 9
  virtual HRESULT SetFrameType(LONG type) = 0;                          // 10
  virtual HRESULT GetFrameType(LONG* type) = 0;                         // 11
  virtual HRESULT SetVideoType(LONG type) = 0;                          // 12
  virtual HRESULT SetActiveVideo(LONG firstLine, LONG lineCount) = 0;   // 13
  virtual HRESULT SetPixelClock(LONG clock) = 0;                        // 14
  virtual HRESULT SetTriggerMode(LONG mode) = 0;                        // 15
  virtual HRESULT ResetDevice() = 0;                                    // 16

 protected:
  ~DICoMFrameGrabberDT() = default;
};
QUORIN_DEFINE_IID(DICoMFrameGrabberDT, 0x55F824DB, 0x8841, 0x3541, 0x8F, 0xB3, 0x4F, 0x96, 0x74,
                  0xDD, 0x87, 0xCA);

// Dual; the frame grabber's device information, one layout in three versions. Levels are 0 to
// 255.
struct DIFrameGrabberDeviceInfo : IDispatch {
  virtual HRESULT GetWhiteLevel(SHORT* level) = 0;                                // 1
  virtual HRESULT SetWhiteLevel(SHORT level) = 0;                                 // 2
  virtual HRESULT GetBlackLevel(SHORT* level) = 0;                                // 3
  virtual HRESULT SetBlackLevel(SHORT level) = 0;                                 // 4
  virtual HRESULT GetLevels(SHORT* black, SHORT* white, LONG channel) = 0;        // 5
  virtual HRESULT SetVideoSource(LONG source) = 0;                                // 6
  virtual HRESULT SetSyncThreshold(LONG threshold) = 0;                           // 7
  virtual HRESULT SetClampStart(LONG start) = 0;                                  // 8
  virtual HRESULT SetClampEnd(LONG end) = 0;                                      // 9
  virtual HRESULT SetBackPorchStart(LONG start) = 0;                              // 10
  virtual HRESULT SetSyncSentinel(LONG sentinel) = 0;                             // 11
  virtual HRESULT GetChannelWhiteLevel(SHORT* level, LONG channel) = 0;           // 12

 protected:
  ~DIFrameGrabberDeviceInfo() = default;
};
inline constexpr IID IID_DIFrameGrabberDeviceInfo = {
    0x042D7628, 0x2B96, 0x3680, {0xB2, 0xD4, 0x63, 0xFA, 0x3D, 0x33, 0xEA, 0x0C}};
inline constexpr IID IID_DIFrameGrabberDeviceInfo2 = {
    0xB8E395F0, 0x44BA, 0x3EC3, {0xB2, 0x97, 0x60, 0x9B, 0x3A, 0x3C, 0x11, 0x37}};
inline constexpr IID IID_DIFrameGrabberDeviceInfo3 = {
    0x8632016D, 0x0A24, 0x3206, {0xA0, 0x08, 0x0F, 0xE8, 0xC7, 0xE3, 0xB5, 0x36}};

// Events of the DT frame grabber (dispatch interface):
//   DISPID 1 acquisition stopped, 2 acquisition started, 5 levels set (black, white: VT_I2)
inline constexpr IID DIID__DCoMFrameGrabberDTEvents = {
    0x1E09FE67, 0x023D, 0x3B45, {0x82, 0xEE, 0x68, 0xA1, 0x2E, 0x12, 0xBE, 0x97}};
inline constexpr DISPID DISPID_FrameGrabberDT_AcquisitionStopped = 1;
inline constexpr DISPID DISPID_FrameGrabberDT_AcquisitionStarted = 2;
inline constexpr DISPID DISPID_FrameGrabberDT_LevelsSet = 5;
// Events of the frame grabber; the emulator never fires them.
inline constexpr IID DIID__DFrameGrabberEvents = {
    0x4A9B111E, 0x9855, 0x3518, {0xAD, 0xE4, 0x74, 0x43, 0x13, 0x44, 0xC7, 0x03}};
