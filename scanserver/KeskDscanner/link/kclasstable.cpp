// The link's class table: every class of the K message layer and of the scanner controller
// link with its class id and the parent it is registered under (the class tree of the kind
// tests, which need not be the class whose body layout it uses). Rows by id; where a Get
// command and its reply share an id, the command comes first and keeps it in the registry,
// and the reply is only ever decoded through a connection's receive table.
#include "scanserver/KeskDscanner/link/kanyobject.h"
#include "scanserver/KeskDscanner/link/kmessage.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"

// (id, class, registered parent); KAnyObject (10) is the root and heads the registrations.
#define K_LINK_CLASSES(X) \
  X(150, KMessage, KAnyObject) \
  X(151, KMessageEmpty, KMessage) \
  X(153, KMessageString, KMessage) \
  X(155, KMessageUnsignedShort, KMessage) \
  X(157, KMessageByte, KMessage) \
  X(159, KMessageUnsignedLong, KMessage) \
  X(160, KMessageWindow, KMessage) \
  X(161, KMessageTableValue, KMessage) \
  X(162, KMessageDouble, KMessage) \
  X(2507, KMessageKeskDLifetickRequest, KMessageEmpty) \
  X(2508, KMessageKeskDLifetickReply, KMessageEmpty) \
  X(2511, KMessageKeskDCommandAcknowledgment, KMessageEmpty) \
  X(2520, KMessageKeskDControl_StopCapture, KMessageEmpty) \
  X(2521, KMessageKeskDControl_StartCapture, KMessageEmpty) \
  X(2522, KMessageKeskDControl_GetLP, KMessageEmpty) \
  X(2523, KMessageKeskDReply_GetLP, KMessageEmpty) \
  X(2524, KMessageKeskDControl_SetLP, KMessageUnsignedShort) \
  X(2525, KMessageKeskDData_Image, KMessageEmpty) \
  X(2526, KMessageKeskDControl_GetSensorInfo, KMessageEmpty) \
  X(2527, KMessageKeskDReply_GetSensorInfo, KMessageEmpty) \
  X(2528, KMessageKeskDControl_SetVideoWindow, KMessageWindow) \
  X(2529, KMessageKeskDControl_GetVideoWindow, KMessageEmpty) \
  X(2530, KMessageKeskDReply_GetVideoWindow, KMessageWindow) \
  X(2531, KMessageKeskDControl_SetSensorWindow, KMessageWindow) \
  X(2532, KMessageKeskDControl_GetSensorWindow, KMessageEmpty) \
  X(2533, KMessageKeskDReply_GetSensorWindow, KMessageWindow) \
  X(2534, KMessageKeskDControl_SetIntensityLUT, KMessageEmpty) \
  X(2535, KMessageKeskDControl_GetIntensityLUT, KMessageEmpty) \
  X(2536, KMessageKeskDReply_GetIntensityLUT, KMessageEmpty) \
  X(2537, KMessageKeskDControl_SetIntensityLUTValue, KMessageTableValue) \
  X(2538, KMessageKeskDControl_GetIntensityLUTValue, KMessageUnsignedShort) \
  X(2539, KMessageKeskDReply_GetIntensityLUTValue, KMessageUnsignedShort) \
  X(2540, KMessageKeskDControl_SetIntensityOffset, KMessageUnsignedShort) \
  X(2541, KMessageKeskDControl_GetIntensityOffset, KMessageEmpty) \
  X(2542, KMessageKeskDReply_GetIntensityOffset, KMessageUnsignedShort) \
  X(2543, KMessageKeskDControl_SetIntensityGain, KMessageEmpty) \
  X(2544, KMessageKeskDControl_GetIntensityGain, KMessageEmpty) \
  X(2545, KMessageKeskDReply_GetIntensityGain, KMessageEmpty) \
  X(2546, KMessageKeskDControl_SetIntegrationLines, KMessageUnsignedShort) \
  X(2547, KMessageKeskDControl_GetIntegrationLines, KMessageEmpty) \
  X(2548, KMessageKeskDReply_GetIntegrationLines, KMessageUnsignedShort) \
  X(2549, KMessageKeskDControl_SetIntegrationTime, KMessageUnsignedLong) \
  X(2550, KMessageKeskDControl_GetIntegrationTime, KMessageEmpty) \
  X(2551, KMessageKeskDReply_GetIntegrationTime, KMessageUnsignedLong) \
  X(2552, KMessageKeskDControl_SetRowDelay, KMessageUnsignedShort) \
  X(2553, KMessageKeskDControl_GetRowDelay, KMessageEmpty) \
  X(2554, KMessageKeskDReply_GetRowDelay, KMessageUnsignedShort) \
  X(2555, KMessageKeskDControl_SetFrameDelay, KMessageUnsignedShort) \
  X(2556, KMessageKeskDControl_GetFrameDelay, KMessageEmpty) \
  X(2557, KMessageKeskDReply_GetFrameDelay, KMessageUnsignedShort) \
  X(2558, KMessageKeskDControl_SetTriggering, KMessageUnsignedShort) \
  X(2560, KMessageKeskDControl_GetTriggering, KMessageEmpty) \
  X(2560, KMessageKeskDReply_GetTriggering, KMessageUnsignedShort) \
  X(2561, KMessageKeskDControl_SetTriggerRepeatPulseCount, KMessageUnsignedShort) \
  X(2562, KMessageKeskDControl_GetTriggerRepeatPulseCount, KMessageEmpty) \
  X(2563, KMessageKeskDReply_GetTriggerRepeatPulseCount, KMessageUnsignedShort) \
  X(2564, KMessageKeskDControl_SetTriggerActiveState, KMessageUnsignedShort) \
  X(2565, KMessageKeskDControl_GetTriggerActiveState, KMessageEmpty) \
  X(2566, KMessageKeskDReply_GetTriggerActiveState, KMessageUnsignedShort) \
  X(2567, KMessageKeskDControl_SetTriggerSinglePulseDelay, KMessageUnsignedShort) \
  X(2568, KMessageKeskDControl_GetTriggerSinglePulseDelay, KMessageEmpty) \
  X(2569, KMessageKeskDReply_GetTriggerSinglePulseDelay, KMessageUnsignedShort) \
  X(2570, KMessageKeskDControl_SetTriggerRepeatPulseDelay, KMessageUnsignedShort) \
  X(2571, KMessageKeskDControl_GetTriggerRepeatPulseDelay, KMessageEmpty) \
  X(2572, KMessageKeskDReply_GetTriggerRepeatPulseDelay, KMessageUnsignedShort) \
  X(2573, KMessageKeskDControl_SetTriggerSinglePulseWidth, KMessageUnsignedShort) \
  X(2574, KMessageKeskDControl_GetTriggerSinglePulseWidth, KMessageEmpty) \
  X(2575, KMessageKeskDReply_GetTriggerSinglePulseWidth, KMessageUnsignedShort) \
  X(2576, KMessageKeskDControl_SetTriggerRepeatPulseWidth, KMessageUnsignedShort) \
  X(2577, KMessageKeskDControl_GetTriggerRepeatPulseWidth, KMessageEmpty) \
  X(2578, KMessageKeskDReply_GetTriggerRepeatPulseWidth, KMessageUnsignedShort) \
  X(2579, KMessageKeskDControl_SetPerLineLPTableValue, KMessageTableValue) \
  X(2580, KMessageKeskDControl_GetPerLineLPTableValue, KMessageUnsignedShort) \
  X(2581, KMessageKeskDReply_GetPerLineLPTableValue, KMessageUnsignedShort) \
  X(2582, KMessageKeskDControl_SetLinearisationLPLUTValue, KMessageTableValue) \
  X(2583, KMessageKeskDControl_GetLinearisationLPLUTValue, KMessageUnsignedShort) \
  X(2584, KMessageKeskDReply_GetLinearisationLPLUTValue, KMessageUnsignedShort) \
  X(2585, KMessageKeskDControl_SetTriggerMode, KMessageUnsignedLong) \
  X(2586, KMessageKeskDControl_GetTriggerMode, KMessageEmpty) \
  X(2587, KMessageKeskDReply_GetTriggerMode, KMessageUnsignedLong) \
  X(2588, KMessageKeskDControl_EnableSubsampling, KMessageEmpty) \
  X(2589, KMessageKeskDControl_DisableSubsampling, KMessageEmpty) \
  X(2592, KMessageKeskDControl_ControlPCBRunCmd, KMessageEmpty) \
  X(2593, KMessageKeskDReply_ControlPCBRunCmd, KMessageEmpty) \
  X(2594, KMessageKeskDControl_SetImageHWCompression, KMessageUnsignedShort) \
  X(2596, KMessageKeskDControl_GetImageHWCompression, KMessageEmpty) \
  X(2596, KMessageKeskDReply_GetImageHWCompression, KMessageUnsignedShort) \
  X(2597, KMessageKeskDControl_SetImageHWCompressionMethod, KMessageUnsignedShort) \
  X(2599, KMessageKeskDControl_GetImageHWCompressionMethod, KMessageEmpty) \
  X(2599, KMessageKeskDReply_GetImageHWCompressionMethod, KMessageUnsignedShort) \
  X(2600, KMessageKeskDControl_SetImageHWCompressionFixedThreshold, KMessageUnsignedShort) \
  X(2602, KMessageKeskDControl_GetImageHWCompressionFixedThreshold, KMessageEmpty) \
  X(2602, KMessageKeskDReply_GetImageHWCompressionFixedThreshold, KMessageUnsignedShort) \
  X(2603, KMessageKeskDControl_SetImageHWCompressionDynamicThreshold, KMessageUnsignedShort) \
  X(2605, KMessageKeskDControl_GetImageHWCompressionDynamicThreshold, KMessageEmpty) \
  X(2605, KMessageKeskDReply_GetImageHWCompressionDynamicThreshold, KMessageUnsignedShort) \
  X(2606, KMessageKeskDControl_SetImageHWCompressionMaxCentroidWidth, KMessageUnsignedShort) \
  X(2608, KMessageKeskDControl_GetImageHWCompressionMaxCentroidWidth, KMessageEmpty) \
  X(2608, KMessageKeskDReply_GetImageHWCompressionMaxCentroidWidth, KMessageUnsignedShort) \
  X(2609, KMessageKeskDControl_SetImageHWCompressionMaxCentroidCntPerLine, KMessageUnsignedShort) \
  X(2611, KMessageKeskDControl_GetImageHWCompressionMaxCentroidCntPerLine, KMessageEmpty) \
  X(2611, KMessageKeskDReply_GetImageHWCompressionMaxCentroidCntPerLine, KMessageUnsignedShort) \
  X(2612, KMessageKeskDControl_SetFPGACounterPrescaller, KMessageUnsignedShort) \
  X(2614, KMessageKeskDControl_GetFPGACounterPrescaller, KMessageEmpty) \
  X(2614, KMessageKeskDReply_GetFPGACounterPrescaller, KMessageUnsignedShort) \
  X(2615, KMessageKeskDControl_SetPerLineLPTable, KMessageEmpty) \
  X(2616, KMessageKeskDControl_GetPerLineLPTable, KMessageEmpty) \
  X(2617, KMessageKeskDReply_GetPerLineLPTable, KMessageEmpty) \
  X(2618, KMessageKeskDControl_SetPerLineLPTableOffset, KMessageUnsignedShort) \
  X(2619, KMessageKeskDControl_GetPerLineLPTableOffset, KMessageEmpty) \
  X(2620, KMessageKeskDReply_GetPerLineLPTableOffset, KMessageUnsignedShort) \
  X(2621, KMessageKeskDControl_SetLinearisationLPLUT, KMessageEmpty) \
  X(2622, KMessageKeskDControl_GetLinearisationLPLUT, KMessageEmpty) \
  X(2623, KMessageKeskDReply_GetLinearisationLPLUT, KMessageEmpty) \
  X(2624, KMessageKeskDControl_SetDynamicROI, KMessageUnsignedShort) \
  X(2625, KMessageKeskDReply_GetDynamicROI, KMessageUnsignedShort) \
  X(2626, KMessageKeskDControl_GetDynamicROI, KMessageEmpty) \
  X(2627, KMessageKeskDControl_SetDynamicROISkippedFrames, KMessageUnsignedShort) \
  X(2628, KMessageKeskDControl_GetDynamicROISkippedFrames, KMessageEmpty) \
  X(2629, KMessageKeskDReply_GetDynamicROISkippedFrames, KMessageUnsignedShort) \
  X(2630, KMessageKeskDControl_GetLinearisationLPLUTFeedback, KMessageUnsignedShort) \
  X(2631, KMessageKeskDReply_GetLinearisationLPLUTFeedback, KMessageEmpty) \
  X(2632, KMessageKeskDControl_GetGPIO, KMessageUnsignedShort) \
  X(2633, KMessageKeskDReply_GetGPIO, KMessageUnsignedShort) \
  X(2634, KMessageKeskDControl_FileSize, KMessageString) \
  X(2635, KMessageKeskDReply_FileSize, KMessageEmpty) \
  X(2636, KMessageKeskDControl_FileGet, KMessageString) \
  X(2638, KMessageKeskDControl_FilePut, KMessageString) \
  X(2640, KMessageKeskDControl_SetSensorInfo, KMessageEmpty) \
  X(2641, KMessageKeskDReply_ProgressUI8, KMessageKeskDReply_ProgressBase) \
  X(2642, KMessageKeskDControl_ModifyFPGARegister, KMessageEmpty) \
  X(2643, KMessageKeskDControl_GetFPGARegister, KMessageUnsignedLong) \
  X(2644, KMessageKeskDReply_GetFPGARegister, KMessageUnsignedLong) \
  X(2645, KMessageKeskDControl_SrvShutdown, KMessageUnsignedLong) \
  X(2646, KMessageKeskDControl_ExecShellCmd, KMessageEmpty) \
  X(2647, KMessageKeskDReply_ExecShellCmd, KMessageEmpty) \
  X(2648, KMessageKeskDControl_SetFPGARegister, KMessageEmpty) \
  X(2649, KMessageKeskDControl_GetFPGATable, KMessageEmpty) \
  X(2650, KMessageKeskDReply_GetFPGATable, KMessageEmpty) \
  X(2651, KMessageKeskDControl_SetFPGATable, KMessageEmpty) \
  X(2652, KMessageKeskDControl_GetFrameInfo, KMessageUnsignedLong) \
  X(2653, KMessageKeskDReply_GetFrameInfo, KMessageEmpty) \
  X(2654, KMessageKeskDControl_GetPixelRate, KMessageEmpty) \
  X(2655, KMessageKeskDReply_GetPixelRate, KMessageDouble) \
  X(2656, KMessageKeskDControl_GetFrameRate, KMessageEmpty) \
  X(2657, KMessageKeskDReply_GetFrameRate, KMessageDouble) \
  X(2658, KMessageKeskDControl_CalculateFrameRate, KMessageEmpty) \
  X(2661, KMessageKeskDControl_GetSpotLaserMode, KMessageEmpty) \
  X(2663, KMessageKeskDControl_SetSpotLaserMode, KMessageUnsignedShort) \
  X(2664, KMessageKeskDControl_GetSpotLaserFixed, KMessageEmpty) \
  X(2666, KMessageKeskDControl_SetSpotLaserFixed, KMessageUnsignedShort) \
  X(2667, KMessageKeskDControl_GetSpotLaserAuto, KMessageEmpty) \
  X(2668, KMessageKeskDReply_GetSpotLaserAuto, KMessageEmpty) \
  X(2669, KMessageKeskDControl_SetSpotLaserAuto, KMessageEmpty) \
  X(2670, KMessageKeskDControl_GetLEDState, KMessageUnsignedShort) \
  X(2671, KMessageKeskDReply_GetLEDState, KMessageEmpty) \
  X(2672, KMessageKeskDControl_SetLEDState, KMessageEmpty) \
  X(2673, KMessageKeskDReply_Double, KMessage) \
  X(2674, KMessageKeskDReply_U16, KMessage) \
  X(2675, KMessageKeskDReply_U32, KMessage) \
  X(2676, KMessageKeskDReply_U8, KMessage) \
  X(2677, KMessageKeskDControl_GetTemperature, KMessageUnsignedShort) \
  X(2678, KMessageKeskDControl_GetLaserADC, KMessageUnsignedShort) \
  X(2679, KMessageKeskDControl_GetLaserADCAveraging, KMessageEmpty) \
  X(2680, KMessageKeskDControl_SetLaserADCAveraging, KMessageUnsignedShort) \
  X(2681, KMessageKeskDControl_SetLaserEnabled, KMessageUnsignedShort) \
  X(2682, KMessageKeskDControl_GetLaserEnabled, KMessageEmpty) \
  X(2683, KMessageKeskDControl_SetTriggerSinglePulseDelayS, KMessageDouble) \
  X(2684, KMessageKeskDControl_GetTriggerSinglePulseDelayS, KMessageEmpty) \
  X(2685, KMessageKeskDReply_GetTriggerSinglePulseDelayS, KMessageDouble) \
  X(2686, KMessageKeskDControl_SetTriggerRepeatPulseDelayS, KMessageDouble) \
  X(2687, KMessageKeskDControl_GetTriggerRepeatPulseDelayS, KMessageEmpty) \
  X(2688, KMessageKeskDReply_GetTriggerRepeatPulseDelayS, KMessageDouble) \
  X(2689, KMessageKeskDControl_SetTriggerPulseWidthS, KMessageDouble) \
  X(2690, KMessageKeskDControl_GetTriggerPulseWidthS, KMessageEmpty) \
  X(2691, KMessageKeskDReply_GetTriggerPulseWidthS, KMessageDouble) \
  X(2692, KMessageKeskDControl_GetUserMemorySize, KMessageEmpty) \
  X(2693, KMessageKeskDControl_FreeUserMemory, KMessageEmpty) \
  X(2694, KMessageKeskDControl_EnumUserMemory, KMessageUnsignedLong) \
  X(2695, KMessageKeskDReply_EnumUserMemory, KMessageEmpty) \
  X(2696, KMessageKeskDControl_SetDLPC, KMessageEmpty) \
  X(2697, KMessageKeskDControl_GetDLPC, KMessageEmpty) \
  X(2698, KMessageKeskDReply_GetDLPC, KMessageEmpty) \
  X(2699, KMessageKeskDControl_SetSpotLaserEnabled, KMessageUnsignedShort) \
  X(2700, KMessageKeskDControl_GetSpotLaserEnabled, KMessageEmpty) \
  X(2701, KMessageKeskDControl_QueryImageMarker, KMessageUnsignedShort) \
  X(2702, KMessageKeskDControl_SetTriggerSkipPulseCount, KMessageUnsignedShort) \
  X(2703, KMessageKeskDControl_GetTriggerSkipPulseCount, KMessageEmpty) \
  X(2705, KMessageKeskDControl_GetVoltage, KMessageUnsignedShort) \
  X(2706, KMessageKeskDControl_SetDLPCEnabled, KMessageUnsignedShort) \
  X(2707, KMessageKeskDControl_GetDLPCEnabled, KMessageEmpty) \
  X(2708, KMessageKeskDControl_GetVisorOpen, KMessageEmpty) \
  X(2709, KMessageKeskDReply_ProgressBase, KMessageEmpty) \
  X(2710, KMessageKeskDReply_ProgressUI16, KMessageKeskDReply_ProgressBase) \
  X(2711, KMessageConfirmation, KMessageUnsignedShort) \
  X(2714, KMessageKeskDControl_SetImageHwCompressionDynThreshVers, KMessage) \
  X(2715, KMessageKeskDControl_GetImageHwCompressionDynThreshVers, KMessageEmpty) \
  X(2716, KMessageKeskDReply_GetImageHwCompressionDynThreshVers, KMessage) \
  X(2720, KMessageKeskDControl_SetScannerPowerEnabled, KMessageUnsignedShort) \
  X(2721, KMessageKeskDControl_GetScannerPowerEnabled, KMessageEmpty) \
  X(2722, KMessageKeskDReply_GetScannerPowerEnabled, KMessageUnsignedShort) \
  X(2724, KMessageKeskDControl_SetWriteChannelsMask, KMessageUnsignedLong) \
  X(2725, KMessageKeskDControl_GetWriteChannelsMask, KMessageEmpty) \
  X(2726, KMessageKeskDControl_SetReadChannelIndex, KMessageByte) \
  X(2727, KMessageKeskDControl_GetReadChannelIndex, KMessageEmpty) \
  X(2728, KMessageKeskDControl_SetCaptureChannelSequence, KMessageUnsignedLong) \
  X(2729, KMessageKeskDControl_GetCaptureChannelSequence, KMessageEmpty) \
  X(2730, KMessageKeskDControl_GetCaptureTimeParameters, KMessageEmpty) \
  X(2731, KMessageKeskDReply_GetCaptureTimeParameters, KMessage)

// Turns one row into the definition of the s_classInfo that K_CLASS only declares in the class.
// The name is the class identifier turned into a string, so renaming a class also changes what
// GetClassName answers. The id must be a constant that fits 16 bits, because the braces reject a
// narrowing conversion. The prototype stays null until KRegisterLinkClasses runs, which is why the
// record is not const. The root is the KAnyObject record in each row, whatever the parent is.
#define K_DEFINE_RECORD(id, Class, Parent) \
  KClassInfo Class::s_classInfo{#Class, id, &Parent::s_classInfo, &KAnyObject::s_classInfo};
// Only the parent's address is taken, so a row may name a parent that is defined further down:
// 2641 points to KMessageKeskDReply_ProgressBase, which is row 2709. The constructor is constexpr
// and its arguments are constants, so the records are filled in before dynamic initialisation
// starts, and code running then can already read names, ids and parents. The parent pointers form
// the chain that KClassInfo::IsKindOf climbs: from 2641 it visits 2709, 151, 150 and then 10, so a
// test for 151 is true and one for 160 is false.
K_LINK_CLASSES(K_DEFINE_RECORD)

void KEnterLinkClass(KClassInfo* record, KAnyObject* prototype);

// Runs inside the initialisation of the static in Registered, so nothing called from here may
// consult the registry through FindClass, CreateObject, RegisterClass or the static IsKindOf. That
// includes the default constructors of the listed classes, as each one runs here once to make a
// prototype. KEnterLinkClass is usable because it reaches the table without passing through
// Registered. A second run would build a second set of prototypes and point the records at them,
// so the single call from that static is what keeps one prototype for each record.
void KRegisterLinkClasses() {
  // The root is entered by hand because it has no parent to put in a row, and its record is
  // defined beside the KAnyObject methods instead of by K_DEFINE_RECORD. Entering it first means
  // that id 10 is taken before a row is processed, so a row that used 10 by mistake could not
  // replace it: the table keeps the first registration of an id. With the root in place,
  // CreateObject(10) returns a plain KAnyObject, and the kind test of id 10 against base 10 is
  // true.
  KEnterLinkClass(&KAnyObject::s_classInfo, new KAnyObject);
// Uses only the class of a row. The id is read back from the record that K_DEFINE_RECORD filled
// from the same row, so the two expansions cannot disagree, and the parent is already in the
// record. The new object passes to the registry, which owns it until the process ends; it must not
// be deleted elsewhere. Each listed class therefore needs an accessible default constructor and
// may not be abstract. The semicolon is part of the macro because the rows of the list have no
// separators between them.
#define K_REGISTER(id, Class, Parent) KEnterLinkClass(&Class::s_classInfo, new Class);
  // Rows are entered from top to bottom, and for a shared id that order decides which class the
  // registry knows. For 2560 the GetTriggering command is entered first; the reply row then still
  // gets its prototype and its record is complete, but the table ignores it. CreateObject(2560)
  // therefore makes the command, and FindClass(2560) gives the record whose parent is
  // KMessageEmpty. Swapping the two rows would change both answers. The same holds for 2596, 2599,
  // 2602, 2605, 2608, 2611 and 2614. A new class needs just one row, which serves both expansions;
  // the list is far below the table's 599 classes.
  K_LINK_CLASSES(K_REGISTER)
#undef K_REGISTER
}
