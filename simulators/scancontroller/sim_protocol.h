// The controller protocol as the simulator knows it: the class ids of the commands it answers
// and of the messages it sends, and the settings that are a plain value set by one command and
// read back by another.
#pragma once

#include <cstdint>

namespace scansim {

namespace id {
// Data connection.
inline constexpr std::uint16_t kLifetickRequest = 2507, kLifetickReply = 2508, kImage = 2525;
// Answers.
inline constexpr std::uint16_t kAck = 2511, kConfirmation = 2711;
inline constexpr std::uint16_t kU8 = 2676, kU16 = 2674, kU32 = 2675, kDouble = 2673;
inline constexpr std::uint16_t kProgressUI8 = 2641, kProgressUI16 = 2710;
// Commands with bodies or answers of their own.
inline constexpr std::uint16_t kStopCapture = 2520, kStartCapture = 2521;
inline constexpr std::uint16_t kGetSensorInfo = 2526, kSensorInfoReply = 2527;
inline constexpr std::uint16_t kSetVideoWindow = 2528, kGetVideoWindow = 2529,
                               kVideoWindowReply = 2530;
inline constexpr std::uint16_t kSetSensorWindow = 2531, kGetSensorWindow = 2532,
                               kSensorWindowReply = 2533;
inline constexpr std::uint16_t kSetIntensityLut = 2534, kGetIntensityLut = 2535,
                               kIntensityLutReply = 2536;
inline constexpr std::uint16_t kSetIntensityLutValue = 2537, kGetIntensityLutValue = 2538,
                               kIntensityLutValueReply = 2539;
inline constexpr std::uint16_t kSetIntensityGain = 2543, kGetIntensityGain = 2544,
                               kIntensityGainReply = 2545;
inline constexpr std::uint16_t kSetPerLineLpValue = 2579, kGetPerLineLpValue = 2580,
                               kPerLineLpValueReply = 2581;
inline constexpr std::uint16_t kSetLinearisationValue = 2582, kGetLinearisationValue = 2583,
                               kLinearisationValueReply = 2584;
inline constexpr std::uint16_t kEnableSubsampling = 2588, kDisableSubsampling = 2589;
inline constexpr std::uint16_t kControlPcbRunCmd = 2592, kControlPcbReply = 2593;
inline constexpr std::uint16_t kSetPerLineLpTable = 2615, kGetPerLineLpTable = 2616,
                               kPerLineLpTableReply = 2617;
inline constexpr std::uint16_t kSetLinearisationLut = 2621, kGetLinearisationLut = 2622,
                               kLinearisationLutReply = 2623;
inline constexpr std::uint16_t kGetLinearisationFeedback = 2630, kLinearisationFeedbackReply = 2631;
inline constexpr std::uint16_t kGetGpio = 2632, kGpioReply = 2633;
inline constexpr std::uint16_t kFileSize = 2634, kFileSizeReply = 2635;
inline constexpr std::uint16_t kFileGet = 2636, kFilePut = 2638;
inline constexpr std::uint16_t kSetSensorInfo = 2640;
inline constexpr std::uint16_t kModifyFpgaRegister = 2642, kGetFpgaRegister = 2643,
                               kFpgaRegisterReply = 2644, kSetFpgaRegister = 2648;
inline constexpr std::uint16_t kSrvShutdown = 2645;
inline constexpr std::uint16_t kExecShellCmd = 2646, kShellReply = 2647;
inline constexpr std::uint16_t kGetFpgaTable = 2649, kFpgaTableReply = 2650, kSetFpgaTable = 2651;
inline constexpr std::uint16_t kGetFrameInfo = 2652, kFrameInfoReply = 2653;
inline constexpr std::uint16_t kGetPixelRate = 2654, kPixelRateReply = 2655;
inline constexpr std::uint16_t kGetFrameRate = 2656, kFrameRateReply = 2657;
inline constexpr std::uint16_t kCalculateFrameRate = 2658;
inline constexpr std::uint16_t kGetSpotLaserAuto = 2667, kSpotLaserAutoReply = 2668,
                               kSetSpotLaserAuto = 2669;
inline constexpr std::uint16_t kGetLedState = 2670, kLedStateReply = 2671, kSetLedState = 2672;
inline constexpr std::uint16_t kGetTemperature = 2677, kGetLaserAdc = 2678, kGetVoltage = 2705;
inline constexpr std::uint16_t kGetUserMemorySize = 2692, kFreeUserMemory = 2693,
                               kEnumUserMemory = 2694, kEnumUserMemoryReply = 2695;
inline constexpr std::uint16_t kSetDlpc = 2696, kGetDlpc = 2697, kDlpcReply = 2698;
inline constexpr std::uint16_t kQueryImageMarker = 2701;
inline constexpr std::uint16_t kGetVisorOpen = 2708;
inline constexpr std::uint16_t kSetDynThreshVers = 2714, kGetDynThreshVers = 2715,
                               kDynThreshVersReply = 2716;
inline constexpr std::uint16_t kGetCaptureTime = 2730, kCaptureTimeReply = 2731;
inline constexpr std::uint16_t kSetLaserPower = 2524, kSetIntegrationLines = 2546,
                               kSetIntegrationTime = 2549;
inline constexpr std::uint16_t kSetTriggering = 2558, kSetTriggerSkipPulseCount = 2702;
inline constexpr std::uint16_t kSetDlpcEnabled = 2706;
}  // namespace id

enum class Width { kU8, kU16, kU32, kF64 };

// A value set by one command (body: the value in its width) and read by another, answered
// by the reply class with the value in the reply's width.
struct Setting {
  std::uint16_t setId;
  Width setWidth;
  std::uint16_t getId;
  std::uint16_t replyId;
  Width replyWidth;
};

inline constexpr Setting kSettings[] = {
    {id::kSetLaserPower, Width::kU16, 2522, 2523, Width::kU16},  // laser power
    {2540, Width::kU16, 2541, 2542, Width::kU16},          // intensity offset
    {id::kSetIntegrationLines, Width::kU16, 2547, 2548, Width::kU16},  // integration lines
    {id::kSetIntegrationTime, Width::kU32, 2550, 2551, Width::kU32},  // integration time, µs
    {2552, Width::kU16, 2553, 2554, Width::kU16},          // row delay
    {2555, Width::kU16, 2556, 2557, Width::kU16},          // frame delay
    {2558, Width::kU16, 2560, 2560, Width::kU16},          // triggering
    {2561, Width::kU16, 2562, 2563, Width::kU16},          // trigger repeat pulse count
    {2564, Width::kU16, 2565, 2566, Width::kU16},          // trigger active state
    {2567, Width::kU16, 2568, 2569, Width::kU16},          // trigger single pulse delay
    {2570, Width::kU16, 2571, 2572, Width::kU16},          // trigger repeat pulse delay
    {2573, Width::kU16, 2574, 2575, Width::kU16},          // trigger single pulse width
    {2576, Width::kU16, 2577, 2578, Width::kU16},          // trigger repeat pulse width
    {2585, Width::kU32, 2586, 2587, Width::kU32},          // trigger mode
    {2594, Width::kU16, 2596, 2596, Width::kU16},          // hardware compression
    {2597, Width::kU16, 2599, 2599, Width::kU16},          // compression method
    {2600, Width::kU16, 2602, 2602, Width::kU16},          // fixed threshold
    {2603, Width::kU16, 2605, 2605, Width::kU16},          // dynamic threshold
    {2606, Width::kU16, 2608, 2608, Width::kU16},          // maximum centroid width
    {2609, Width::kU16, 2611, 2611, Width::kU16},          // maximum centroid count per line
    {2612, Width::kU16, 2614, 2614, Width::kU16},          // FPGA counter prescaler
    {2618, Width::kU16, 2619, 2620, Width::kU16},          // per-line table offset
    {2624, Width::kU16, 2626, 2625, Width::kU16},          // dynamic region of interest
    {2627, Width::kU16, 2628, 2629, Width::kU16},          // skipped frames
    {2663, Width::kU16, 2661, id::kU16, Width::kU16},      // spot laser mode
    {2666, Width::kU16, 2664, id::kU16, Width::kU16},      // spot laser level
    {2680, Width::kU16, 2679, id::kU16, Width::kU16},      // laser ADC averaging
    {2681, Width::kU16, 2682, id::kU16, Width::kU16},      // laser enabled
    {2683, Width::kF64, 2684, 2685, Width::kF64},          // single pulse delay, seconds
    {2686, Width::kF64, 2687, 2688, Width::kF64},          // repeat pulse delay, seconds
    {2689, Width::kF64, 2690, 2691, Width::kF64},          // pulse width, seconds
    {2699, Width::kU16, 2700, id::kU16, Width::kU16},      // spot laser enabled
    {2702, Width::kU16, 2703, id::kU16, Width::kU16},      // trigger skip pulse count
    {id::kSetDlpcEnabled, Width::kU16, 2707, id::kU16, Width::kU16},  // DLPC enabled
    {2720, Width::kU16, 2721, 2722, Width::kU16},          // scanner power
    {2724, Width::kU32, 2725, id::kU32, Width::kU32},      // write channels mask
    {2726, Width::kU8, 2727, id::kU8, Width::kU8},         // read channel index
    {2728, Width::kU32, 2729, id::kU32, Width::kU32},      // capture channel sequence
};

}  // namespace scansim
