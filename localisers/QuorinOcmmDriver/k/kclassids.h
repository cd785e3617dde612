// The class ids of the optical-CMM link's registered classes: the id in a message header, the
// "classID" of an archived object and the class number of the class's error codes (its id times
// 100 upwards). Each class registers itself under its id (K_REGISTER_CLASS) with the base given
// beside it.
#pragma once

#include <cstdint>

// clang-format off
inline constexpr std::int16_t kClassKAnyObject = 10;  // base: none
inline constexpr std::int16_t kClassKMessage = 150;  // base: KAnyObject
inline constexpr std::int16_t kClassKMessageEmpty = 151;  // base: KMessage
inline constexpr std::int16_t kClassKMessageAcknowledgement = 152;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageString = 153;  // base: KMessage
inline constexpr std::int16_t kClassKMessageUnsignedShort = 155;  // base: KMessage
inline constexpr std::int16_t kClassKMessageByte = 157;  // base: KMessage
inline constexpr std::int16_t kClassKMessageNBytes = 158;  // base: KMessage
inline constexpr std::int16_t kClassKMessageUnsignedLong = 159;  // base: KMessage
inline constexpr std::int16_t kClassZ540ExposureCalculatorSettings = 584;  // base: KAnyObject
inline constexpr std::int16_t kClassORBISSettings = 900;  // base: KAnyObject
inline constexpr std::int16_t kClassKProbeSettings = 901;  // base: KAnyObject
inline constexpr std::int16_t kClassKDynRefSettings = 903;  // base: KAnyObject
inline constexpr std::int16_t kClassKImageModeSettings = 904;  // base: KAnyObject
inline constexpr std::int16_t kClassKTemperatureSettings = 906;  // base: KAnyObject
inline constexpr std::int16_t kClassCToolbarConfig = 914;  // base: KAnyObject
inline constexpr std::int16_t kClassKScriptSettings = 918;  // base: KAnyObject
inline constexpr std::int16_t kClassVexscanProbeSettings = 922;  // base: KAnyObject
inline constexpr std::int16_t kClassKProbeSelectionRedux = 924;  // base: KAnyObject
inline constexpr std::int16_t kClassKUserProbeSettings = 925;  // base: KAnyObject
inline constexpr std::int16_t kClassKProbeSelection = 926;  // base: KProbeSelectionRedux
inline constexpr std::int16_t kClassKCameraSetup = 929;  // base: KAnyObject
inline constexpr std::int16_t kClassKMessage2RouterGetNetworkStatus = 934;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageFromRouter_NetworkStatus = 935;  // base: KMessageByte
inline constexpr std::int16_t kClassKMessageFromRouter_acknowledgement = 936;  // base: KMessageAcknowledgement
inline constexpr std::int16_t kClassKMessage2RouterAddIPAddress = 937;  // base: KMessageString
inline constexpr std::int16_t kClassKMessage2RouterDeleteIPAddress = 938;  // base: KMessageString
inline constexpr std::int16_t kClassKMessage2RouterSetLANname = 939;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageFromRouter_gatewayIPaddress = 940;  // base: KMessageString
inline constexpr std::int16_t kClassKMessage2RouterUpdateLANnetworkGateway = 941;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessage2RouterDeleteRoutes = 942;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageFromRouter_Error = 943;  // base: KMessageString
inline constexpr std::int16_t kClassKMessage2RouterAddIPAddressWithInterface = 944;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKCameraSpecificSettings = 985;  // base: KAnyObject
inline constexpr std::int16_t kClassKMessageRemote2ParvoConfig_echoRequest = 1360;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageParvoConfig2Remote_echoReply = 1361;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageRemote2ParvoConfig_echoRoute = 1377;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageConnector2Acceptor_manifest = 1422;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageAcceptor2Connector_accept = 1423;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageConnector2Acceptor_token = 1424;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_disconnect = 1542;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_acknowledgement = 1543;  // base: KMessageAcknowledgement
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_error = 1544;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_resultSuccess = 1545;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_resultFailure = 1546;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_cycle = 1549;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_stateChange = 1550;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_spontaneousError = 1551;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_sendSettings = 1552;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_buttonEvent = 1553;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageOrbisServer2OrbisClient_HardwareConfigChanged = 1554;  // base: KMessageString
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_disconnect = 1562;  // base: KMessageEmpty
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_acknowledgement = 1563;  // base: KMessageAcknowledgement
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_queueStart = 1564;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_queueTrigger = 1565;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_queueStop = 1566;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_queueResume = 1567;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_getSettings = 1568;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_setSettings = 1569;  // base: KMessageUnsignedShort
inline constexpr std::int16_t kClassKMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup =
    1570;
inline constexpr std::int16_t kClassOrBisHardwareConfiguration = 1591;  // base: KAnyObject
inline constexpr std::int16_t kClassKCalibrationRecord = 12500;  // base: KAnyObject
inline constexpr std::int16_t kClassKUnifiedProbeModel = 12501;  // base: KAnyObject
inline constexpr std::int16_t kClassKUnifiedHalcyModel = 12502;  // base: KUnifiedProbeModel
inline constexpr std::int16_t kClassKUnifiedVexscanProbeModel = 12503;  // base: KUnifiedProbeModel
inline constexpr std::int16_t kClassKUnifiedWalkAroundProbeModel = 12504;  // base: KUnifiedProbeModel
inline constexpr std::int16_t kClassKUnifiedUserProbeModel = 12505;  // base: KUnifiedProbeModel
inline constexpr std::int16_t kClassKUnifiedProbeModelArchive = 12506;  // base: KAnyObject
inline constexpr std::int16_t kClassKUnifiedAKBModel = 12507;  // base: KUnifiedProbeModel
// clang-format on
