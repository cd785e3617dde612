// IKeskDClientCtrl: the controller's operations, one per command, in interface order. Each
// returns 0 or an error code and writes its outputs only on success. The list is the one
// table of the operations: the interface, the control connection client's declarations and
// the locked front's forwards are all made from it. A flag or bool is one byte (0 false,
// anything else true; outputs 0 or 1).
#pragma once

#include <cstdint>

#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"
#include "scanserver/KeskDscanner/link/sensorinforecord.h"

// (user value, time-out field or 0, progress, bytes of the current chunk, its length) -> 0 to go
// on. For downloads the time-out and progress come from the progress message; for uploads the
// progress is the share already sent, in thousandths.
using FileProgressCallback = std::int32_t (*)(std::uint32_t user, std::uint32_t timeoutMs,
                                              std::uint32_t progress, const std::uint8_t* bytes,
                                              std::uint32_t length);

// Frame information: validity bits (M_GFIV_* of the driver's interfaces), image counter, image
// marker, image time, trigger counter.
struct KFrameInformation {
  // Says which of the other fields hold real values. It starts at 0, so a fresh record marks none
  // of them as valid, and a counter that reads 0 can be told from one that was not delivered only
  // by testing the bits here. CmdGetFrameInfo writes its output only on success, so after an error
  // a fresh record still has no bit set.
  std::uint32_t lValidity = 0;
  // An unsigned 32-bit value, at most 4294967295. To compare two readings, subtract them as
  // std::uint32_t instead of testing which is larger: the difference stays right across a wrap,
  // for example 2 - 4294967294 = 4.
  std::uint32_t lImageCounter = 0;
  std::uint32_t lImageMarker = 0;
  std::uint32_t lImageTime = 0;
  std::uint32_t lTriggerCounter = 0;
};

// X(name, (parameters), (arguments), front): front is PLAIN when the locked front only
// forwards under its lock, OWN when it does more. The parameters use the interface's names
// of the integer types (u8, u16, u32, i32).
#define KESKD_CLIENT_OPERATIONS(X)                                                              \
  X(CmdStartCapture, (), (), OWN)                                                               \
  X(CmdStopCapture, (), (), OWN)                                                                \
  X(CmdSetVideoWindow, (u16 x1, u16 y1, u16 x2, u16 y2), (x1, y1, x2, y2), PLAIN)               \
  X(CmdGetVideoWindow, (u16 * x1, u16 * y1, u16 * x2, u16 * y2), (x1, y1, x2, y2), PLAIN)       \
  X(CmdSetSensorWindow, (u16 x1, u16 y1, u16 x2, u16 y2), (x1, y1, x2, y2), PLAIN)              \
  X(CmdGetSensorWindow, (u16 * x1, u16 * y1, u16 * x2, u16 * y2), (x1, y1, x2, y2), PLAIN)      \
  X(CmdSetIntensityLUT, (const u8* vDataTable), (vDataTable), PLAIN)                            \
  X(CmdGetIntensityLUT, (u8 * vDataTable), (vDataTable), PLAIN)                                 \
  X(CmdSetIntensityLUTValue, (u16 usIndex, u8 ubValue), (usIndex, ubValue), PLAIN)              \
  X(CmdGetIntensityLUTValue, (u16 usIndex, u8 * ubValue), (usIndex, ubValue), PLAIN)            \
  X(CmdSetIntensityOffset, (u8 ubOffset), (ubOffset), PLAIN)                                    \
  X(CmdGetIntensityOffset, (u8 * ubOffset), (ubOffset), PLAIN)                                  \
  X(CmdSetIntensityGain, (u8 ubGain0, u8 ubGain1, u8 ubGain2, u8 ubGain3, u8 ubLowLight),       \
    (ubGain0, ubGain1, ubGain2, ubGain3, ubLowLight), PLAIN)                                    \
  X(CmdGetIntensityGain, (u8 * ubGain0, u8 * ubGain1, u8 * ubGain2, u8 * ubGain3,               \
                          u8 * ubLowLight), (ubGain0, ubGain1, ubGain2, ubGain3, ubLowLight),   \
    PLAIN)                                                                                      \
  X(CmdSetIntegrationLines, (u16 usLines), (usLines), PLAIN)                                    \
  X(CmdGetIntegrationLines, (u16 * usLines), (usLines), PLAIN)                                  \
  X(CmdSetIntegrationTime, (u32 uTime), (uTime), PLAIN)                                         \
  X(CmdGetIntegrationTime, (u32 * uTime), (uTime), PLAIN)                                       \
  X(CmdSetRowDelay, (u16 usDelay), (usDelay), PLAIN)                                            \
  X(CmdGetRowDelay, (u16 * usDelay), (usDelay), PLAIN)                                          \
  X(CmdSetFrameDelay, (u16 usDelay), (usDelay), PLAIN)                                          \
  X(CmdGetFrameDelay, (u16 * usDelay), (usDelay), PLAIN)                                        \
  X(CmdGetPixelRate, (double* dHz), (dHz), PLAIN)                                               \
  X(CmdGetFrameRate, (double* dHz), (dHz), PLAIN)                                               \
  X(CmdCalculateFrameRate, (u8 ubSubsampling, u16 usRowDelay, u16 usFrameDelay, u16 usXLen,     \
                            u16 usYLen, double* dHz),                                           \
    (ubSubsampling, usRowDelay, usFrameDelay, usXLen, usYLen, dHz), PLAIN)                      \
  X(CmdEnableSubsampling, (u8 ubSubsMode, u8 ubSubsHSub, u8 ubSubsVSub, u8 ubSubsHAvr,          \
                           u8 ubSubsVAvr),                                                      \
    (ubSubsMode, ubSubsHSub, ubSubsVSub, ubSubsHAvr, ubSubsVAvr), PLAIN)                        \
  X(CmdDisableSubsampling, (), (), PLAIN)                                                       \
  X(CmdGetCaptureTimeParameters, (double* dCapturePeriod, double* dCaptureOffset),              \
    (dCapturePeriod, dCaptureOffset), PLAIN)                                                    \
  X(CmdSetSpotLaserFixed, (u16 usLevel), (usLevel), PLAIN)                                      \
  X(CmdGetSpotLaserFixed, (u16 * usLevel), (usLevel), PLAIN)                                    \
  X(CmdSetSpotLaserAuto, (u16 usMinLevel, u16 usMaxLevel), (usMinLevel, usMaxLevel), PLAIN)     \
  X(CmdGetSpotLaserAuto, (u16 * usMinLevel, u16 * usMaxLevel), (usMinLevel, usMaxLevel), PLAIN) \
  X(CmdSetSpotLaserEnabled, (u8 bEnable), (bEnable), PLAIN)                                     \
  X(CmdGetSpotLaserEnabled, (u8 * bEnabled), (bEnabled), PLAIN)                                 \
  X(CmdSetLEDState, (u8 ubIndex, u8 ubState, u16 usBlinkMillisec),                              \
    (ubIndex, ubState, usBlinkMillisec), PLAIN)                                                 \
  X(CmdGetLEDState, (u8 ubIndex, u8 * ubState, u16 * usBlinkMillisec),                          \
    (ubIndex, ubState, usBlinkMillisec), PLAIN)                                                 \
  X(CmdGetTemperature, (u16 usTargetID, double* dTempCelsius), (usTargetID, dTempCelsius), PLAIN) \
  X(CmdGetVoltage, (u16 usTargetID, double* dVoltage), (usTargetID, dVoltage), PLAIN)           \
  X(CmdGetLaserADC, (u8 ubADCIndex, u16 * usLevel), (ubADCIndex, usLevel), PLAIN)               \
  X(CmdSetLaserADCAveraging, (u16 usAvrCnt), (usAvrCnt), PLAIN)                                 \
  X(CmdGetLaserADCAveraging, (u16 * usAvrCnt), (usAvrCnt), PLAIN)                               \
  X(CmdSetLaserEnabled, (u8 bEnable), (bEnable), PLAIN)                                         \
  X(CmdGetLaserEnabled, (u8 * bEnabled), (bEnabled), PLAIN)                                     \
  X(CmdSetSpotLaserMode, (u8 mode), (mode), PLAIN)                                              \
  X(CmdGetSpotLaserMode, (u8 * mode), (mode), PLAIN)                                            \
  X(CmdSetTriggering, (u8 bEnable), (bEnable), PLAIN)                                           \
  X(CmdGetTriggering, (u8 * bEnable), (bEnable), PLAIN)                                         \
  X(CmdSetTriggerMode, (u32 uMode), (uMode), PLAIN)                                             \
  X(CmdGetTriggerMode, (u32 * uMode), (uMode), PLAIN)                                           \
  X(CmdSetTriggerActiveState, (u8 bState), (bState), PLAIN)                                     \
  X(CmdGetTriggerActiveState, (u8 * bState), (bState), PLAIN)                                   \
  X(CmdSetTriggerSinglePulseDelay, (u16 usDelay), (usDelay), PLAIN)                             \
  X(CmdGetTriggerSinglePulseDelay, (u16 * usDelay), (usDelay), PLAIN)                           \
  X(CmdSetTriggerSinglePulseDelayS, (double dSeconds), (dSeconds), PLAIN)                       \
  X(CmdGetTriggerSinglePulseDelayS, (double* dSeconds), (dSeconds), PLAIN)                      \
  X(CmdSetTriggerRepeatPulseDelay, (u16 usDelay), (usDelay), PLAIN)                             \
  X(CmdGetTriggerRepeatPulseDelay, (u16 * usDelay), (usDelay), PLAIN)                           \
  X(CmdSetTriggerRepeatPulseDelayS, (double dSeconds), (dSeconds), PLAIN)                       \
  X(CmdGetTriggerRepeatPulseDelayS, (double* dSeconds), (dSeconds), PLAIN)                      \
  X(CmdSetTriggerSinglePulseWidth, (u16 usWidth), (usWidth), PLAIN)                             \
  X(CmdGetTriggerSinglePulseWidth, (u16 * usWidth), (usWidth), PLAIN)                           \
  X(CmdSetTriggerRepeatPulseWidth, (u16 usWidth), (usWidth), PLAIN)                             \
  X(CmdGetTriggerRepeatPulseWidth, (u16 * usWidth), (usWidth), PLAIN)                           \
  X(CmdSetTriggerPulseWidthS, (double dWidth), (dWidth), PLAIN)                                 \
  X(CmdGetTriggerPulseWidthS, (double* dWidth), (dWidth), PLAIN)                                \
  X(CmdSetTriggerRepeatPulseCount, (u16 uCount), (uCount), PLAIN)                               \
  X(CmdGetTriggerRepeatPulseCount, (u16 * usCount), (usCount), PLAIN)                           \
  X(CmdSetTriggerSkipPulseCount, (u16 usCount), (usCount), PLAIN)                               \
  X(CmdGetTriggerSkipPulseCount, (u16 * usCount), (usCount), PLAIN)                             \
  X(CmdGetLaserPower, (u16 * uLP), (uLP), PLAIN)                                                \
  X(CmdSetLaserPower, (u16 uLP), (uLP), PLAIN)                                                  \
  X(CmdSetPerLineLPTableValue, (u16 nsIndex, u16 usValue), (nsIndex, usValue), PLAIN)           \
  X(CmdGetPerLineLPTableValue, (u16 nsIndex, u16 * usValue), (nsIndex, usValue), PLAIN)         \
  X(CmdSetPerLineLPTableOffset, (u16 usOffset), (usOffset), PLAIN)                              \
  X(CmdGetPerLineLPTableOffset, (u16 * usOffset), (usOffset), PLAIN)                            \
  X(CmdSetDLPC, (u16 usRWS, u8 ubUE_THRESHOLD, u16 usUE_TARGETLP, u8 ubOE_THRESHOLD,            \
                 u8 ubOE_TARGETINT, u8 ubTARGETINT, u8 ubSPIKETOLINTERVAL, u8 bVISEL,           \
                 u8 bGREEDY, u8 bFREEZE, u8 ubPEAK_WIDTH, u16 usMAX_LP),                        \
    (usRWS, ubUE_THRESHOLD, usUE_TARGETLP, ubOE_THRESHOLD, ubOE_TARGETINT, ubTARGETINT,         \
     ubSPIKETOLINTERVAL, bVISEL, bGREEDY, bFREEZE, ubPEAK_WIDTH, usMAX_LP), PLAIN)              \
  X(CmdGetDLPC, (u16 * usRWS, u8 * ubUE_THRESHOLD, u16 * usUE_TARGETLP, u8 * ubOE_THRESHOLD,    \
                 u8 * ubOE_TARGETINT, u8 * ubTARGETINT, u8 * ubSPIKETOLINTERVAL, u8 * bVISEL,   \
                 u8 * bGREEDY, u8 * bFREEZE, u8 * ubPEAK_WIDTH, u16 * usMAX_LP),                \
    (usRWS, ubUE_THRESHOLD, usUE_TARGETLP, ubOE_THRESHOLD, ubOE_TARGETINT, ubTARGETINT,         \
     ubSPIKETOLINTERVAL, bVISEL, bGREEDY, bFREEZE, ubPEAK_WIDTH, usMAX_LP), PLAIN)              \
  X(CmdSetDLPCEnabled, (u8 bEnable), (bEnable), PLAIN)                                          \
  X(CmdGetDLPCEnabled, (u8 * bEnabled), (bEnabled), PLAIN)                                      \
  X(CmdSetPerLineLPTable, (const u16* table), (table), PLAIN)                                   \
  X(CmdGetPerLineLPTable, (u16 * table), (table), PLAIN)                                        \
  X(CmdSetLinearisationLPLUTValue, (u16 nsIndex, u16 usValue), (nsIndex, usValue), PLAIN)       \
  X(CmdGetLinearisationLPLUTValue, (u16 nsIndex, u16 * usValue), (nsIndex, usValue), PLAIN)     \
  X(CmdSetLinearisationLPLUT, (const u16* lut), (lut), PLAIN)                                   \
  X(CmdGetLinearisationLPLUT, (u16 * lut), (lut), PLAIN)                                        \
  X(CmdGetLinearisationLPLUTFeedback, (u8 selector, u16 * lut, LUTFeedbackCallback callback,    \
                                       u32 user), (selector, lut, callback, user), PLAIN)       \
  X(CmdSetImageHWCompression, (u8 bEnable), (bEnable), PLAIN)                                   \
  X(CmdGetImageHWCompression, (u8 * bEnable), (bEnable), PLAIN)                                 \
  X(CmdSetImageHWCompressionMethod, (u8 ubMethod), (ubMethod), PLAIN)                           \
  X(CmdGetImageHWCompressionMethod, (u8 * ubMethod), (ubMethod), PLAIN)                         \
  X(CmdSetImageHWCompressionFixedThreshold, (u8 ubThreshold), (ubThreshold), PLAIN)             \
  X(CmdGetImageHWCompressionFixedThreshold, (u8 * ubThreshold), (ubThreshold), PLAIN)           \
  X(CmdSetImageHWCompressionDynamicThreshold, (u8 ubThreshold), (ubThreshold), PLAIN)           \
  X(CmdGetImageHWCompressionDynamicThreshold, (u8 * ubThreshold), (ubThreshold), PLAIN)         \
  X(CmdSetImageHWCompressionMaxCentroidWidth, (u16 usWidth), (usWidth), PLAIN)                  \
  X(CmdGetImageHWCompressionMaxCentroidWidth, (u16 * usWidth), (usWidth), PLAIN)                \
  X(CmdSetImageHWCompressionMaxCentroidCntPerLine, (u8 ubCount), (ubCount), PLAIN)              \
  X(CmdGetImageHWCompressionMaxCentroidCntPerLine, (u8 * ubCount), (ubCount), PLAIN)            \
  X(CmdSetImageCompressionDynamicThreshold, (u32 iHeadTail, u32 iThreshold),                    \
    (iHeadTail, iThreshold), PLAIN)                                                             \
  X(CmdGetImageCompressionDynamicThreshold, (u32 * iHeadTail, u32 * iThreshold),                \
    (iHeadTail, iThreshold), PLAIN)                                                             \
  X(CmdSetFPGACounterPrescaller, (u16 usPrescaller), (usPrescaller), PLAIN)                     \
  X(CmdGetFPGACounterPrescaller, (u16 * usPrescaller), (usPrescaller), PLAIN)                   \
  X(CmdSetDynamicROI, (u8 bEnable), (bEnable), PLAIN)                                           \
  X(CmdGetDynamicROI, (u8 * bEnable), (bEnable), PLAIN)                                         \
  X(CmdSetDynamicROISkippedFrames, (u16 usSkippedFrames), (usSkippedFrames), PLAIN)             \
  X(CmdGetDynamicROISkippedFrames, (u16 * usSkippedFrames), (usSkippedFrames), PLAIN)           \
  X(CmdGetGPIO, (u8 ubIndex, u8 * bValue), (ubIndex, bValue), PLAIN)                            \
  X(CmdGetVisorOpen, (u8 * bOpen), (bOpen), PLAIN)                                              \
  X(CmdGetFileSize, (const char* path, u32* size), (path, size), PLAIN)                         \
  X(CmdDownloadFile, (const char* controllerPath, const char* localPath,                        \
                      FileProgressCallback callback, u32 user),                                 \
    (controllerPath, localPath, callback, user), PLAIN)                                         \
  X(CmdDownloadFileToBuffer, (const char* controllerPath, u32 capacity, u8* buffer,             \
                              FileProgressCallback callback, u32 user),                         \
    (controllerPath, capacity, buffer, callback, user), PLAIN)                                  \
  X(CmdUploadFile, (const char* localPath, const char* controllerPath,                          \
                    FileProgressCallback callback, u32 user),                                   \
    (localPath, controllerPath, callback, user), PLAIN)                                         \
  X(CmdUploadFileFromBuffer, (const char* controllerPath, u32 size, const u8* data,             \
                              FileProgressCallback callback, u32 user),                         \
    (controllerPath, size, data, callback, user), PLAIN)                                        \
  X(CmdGetFrameInfo, (u32 increment, KFrameInformation* info), (increment, info), PLAIN)        \
  X(CmdSrvShutdown, (u32 uCode), (uCode), PLAIN)                                                \
  X(CmdExecShellCmd, (const char* command, i32* shellError, char* buffer, u32 size),            \
    (command, shellError, buffer, size), PLAIN)                                                 \
  X(CmdGetUserMemorySize, (u32 * size), (size), PLAIN)                                          \
  X(CmdFreeUserMemory, (const char* name), (name), PLAIN)                                       \
  X(CmdEnumUserMemory, (char* buffer, u32 size), (buffer, size), PLAIN)                         \
  X(_dbg_CmdControlPCB_RunCommand, (const char* command, char* buffer, u32 size),               \
    (command, buffer, size), PLAIN)                                                             \
  X(_dbg_CmdGetFPGARegister, (u32 uRegister, u32 * uValue), (uRegister, uValue), PLAIN)         \
  X(_dbg_CmdSetFPGARegister, (u32 uRegister, u32 uValue), (uRegister, uValue), PLAIN)           \
  X(_dbg_CmdModifyFPGARegister, (u32 uRegister, u32 uValue, u32 uMask),                         \
    (uRegister, uValue, uMask), PLAIN)                                                          \
  X(_dbg_CmdGetFPGATable, (u32 uTableRegister, u16 ushOffset, u16 ushSize, u16 * table),        \
    (uTableRegister, ushOffset, ushSize, table), PLAIN)                                         \
  X(_dbg_CmdSetFPGATable, (u32 uTableRegister, u16 ushOffset, u16 ushSize, const u16* table),   \
    (uTableRegister, ushOffset, ushSize, table), PLAIN)                                         \
  X(CmdSetScannerPowerEnabled, (u16 value), (value), PLAIN)                                     \
  X(CmdGetScannerPowerEnabled, (u16 * value), (value), PLAIN)                                   \
  X(CmdGetCaptureChannelSequence, (u32 * uiChannelSeq), (uiChannelSeq), PLAIN)                  \
  X(CmdSetCaptureChannelSequence, (u32 uiChannelSeq), (uiChannelSeq), PLAIN)                    \
  X(CmdGetReadChannelIndex, (u8 * index), (index), PLAIN)                                       \
  X(CmdSetReadChannelIndex, (u16 index), (index), PLAIN)                                        \
  X(CmdGetWriteChannelsMask, (u32 * uiChannelMask), (uiChannelMask), PLAIN)                     \
  X(CmdSetWriteChannelsMask, (u32 uiChannelMask), (uiChannelMask), PLAIN)                       \
  X(CmdGetSensorInfo, (SensorInfoRecord * record), (record), PLAIN)                             \
  X(CmdSetSensorInfo, (const SensorFactoryInfo* factory), (factory), OWN)                       \
  X(CmdQueryImageMarker, (u32 * lImageMarker, u8 bIncrementMarker),                             \
    (lImageMarker, bIncrementMarker), PLAIN)                                                    \
  X(CmdGetSubsampling, (u8 * bEnabled, u8 * ubMode, u8 * ubHSub, u8 * ubVSub, u8 * ubHAvr,      \
                        u8 * ubVAvr), (bEnabled, ubMode, ubHSub, ubVSub, ubHAvr, ubVAvr), PLAIN) \
  X(SetSensorLaser, (u8 on), (on), PLAIN)

// Pure interface: a class can be instantiated only when it overrides every operation of the list.
// The integer aliases must stand before the expansion of the list, because its parameter lists
// name u8, u16, u32 and i32 and are looked up in this class; derived classes inherit them. Since
// outputs are written only on success, a caller's initial values survive a failed call.
// Whole-table operations such as CmdGetIntensityLUT take a bare pointer with no length, so the
// caller must know the table's size, while the text outputs, such as that of CmdEnumUserMemory,
// come with their buffer size.
class IKeskDClientCtrl {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using u32 = std::uint32_t;
  using i32 = std::int32_t;

// Turns one row into one pure virtual function: X(CmdSetLaserPower, (u16 uLP), (uLP), PLAIN)
// becomes virtual int CmdSetLaserPower (u16 uLP) = 0; and a row with () gives a function without
// parameters. The parameter list keeps its own parentheses, so its commas do not split it and a
// row always has four macro arguments. The last two are unused here but must be accepted. The
// semicolon belongs to the macro because the rows follow each other without a separator, and the
// return type is fixed to int for all operations.
#define K_DECLARE_OPERATION(name, parameters, arguments, front) virtual int name parameters = 0;
  // The list receives the macro by name and calls it once per row, so the functions are declared
  // in row order. On the usual compilers that order also sets the virtual table slots: a row
  // inserted in the middle shifts the later ones, and everything using the interface must be
  // rebuilt together. All declarations expand on this one line, so a compiler error in a row may
  // be reported here. A new row needs a backslash on the line before it, including the present
  // last row, SetSensorLaser. The helper macro is undefined right afterwards, so other headers can
  // reuse its name, while the list stays defined for its other users.
  KESKD_CLIENT_OPERATIONS(K_DECLARE_OPERATION)
#undef K_DECLARE_OPERATION

 protected:
  // Protected and not virtual: deleting through an IKeskDClientCtrl pointer does not compile, so a
  // holder of the interface can call the operations but cannot end the object's life. Whoever owns
  // the object must destroy it through its concrete type, or through a class below this one with a
  // virtual destructor of its own. Making this destructor public without making it virtual would
  // let such a delete compile with undefined behaviour; making it virtual would add entries to the
  // virtual table, which now holds functions for the operations only.
  ~IKeskDClientCtrl() = default;
};
