// The link's error definitions: one table of the K layer, the scanner client, the connection
// clients, the message classes, the connector, the controller's own codes and the scanner
// client library; one of the link's own transport and socket codes; then the codes every K link
// shares (KSharedErrorDefinitions: the general, transport and socket codes). Registered
// in this order while the program starts (see kerrors.h); the first definition of a code wins
// (17000 is defined twice). A root definition names a cause and starts a tree; the others are the
// generic texts a layer appends behind a cause. Codes raised without a definition (2000,
// 2117, 2700, 2701, 280085, 280087, 280090) read "Undocumented error code".
#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

// Each row holds the code, the root flag and the text. The flag separates a cause from the text of
// a layer above it: for WaitForReply, 17003 is true because the timeout is itself the cause, while
// 17001 is false and only says which call failed. 250301 and 250302 divide SendCommand in the same
// way. Rows are grouped by origin and not sorted, as 17004 stands before 17003 and the 290001
// group lies between 280048 and 280055. Search the whole table before adding a code, since a
// second row for it has no effect.
const KErrorDefinition kLinkDefinitions[] = {
    {4, false, "KErrorMap::GetRootEntry() Error. \n \t No more root errors present. (ROOTERROR_MAX_REACHED)"},
    {2, false, "Maximum Number of Error Messages exceeded. \n \t (ERRORTREE_MAX_REACHED)"},
    {1000, true, "KAnyObject: Illegal class ID: there is no class with this ID \n \t (KANYOBJECT_ILLEGAL_CLASS_ID)"},
    {1001, false, "KAnyObject::Notify(): Error \n \t (KANYOBJECT_ERROR_NOTIFY)"},
    {17000, false, "KMessageEventHandler::ReactToAllPendingEvents(): Error \n \t (KMESSAGEEVENTHANDLER_ERROR_REACTTOALLPENDINGEVENTS)"},
    {17000, false, "KMessageEventHandler::ReactToSomePendingEvents(): Error \n \t (KMESSAGEEVENTHANDLER_ERROR_REACTTOSOMEPENDINGEVENTS)"},
    {17001, false, "KMessageEventHandler::WaitForReply(): Error \n \t (KMESSAGEEVENTHANDLER_ERROR_WAITFORREPLY)"},
    {17004, false, "KMessageEventHandler::ReactToPendingEvent(): Error \n \t (KMESSAGEEVENTHANDLER_ERROR_REACTTOPENDINGEVENT)"},
    {17003, true, "KMessageEventHandler::WaitForReply(): Error \n \t Time waiting for reply exceeds timeout. (KMESSAGEEVENTHANDLER_ERROR_TIMEOUT_WAITING_FOR_REPLY)"},
    {15064, true, "KMessage::GenerateEvent(): Error \n\t a Sender is not a valid issuer of this event\n \t (KMESSAGE_INVALID_SOURCE)"},
    {15065, true, "KMessage::GenerateEvent(): Error \n\t a Recipient is not a valid destination of this event\n \t (KMESSAGE_INVALID_DESTINATION)"},
    {280007, true, "cClientNetConnection_M::GetSensorInfo() Error  \n\t Not connected when requesting an operation (KKeskDADALIB_NOTCONNECTED)"},
    {280008, true, "cClientNetConnection_M::OnImageData() Error  \n\t Unknown/bad buffer used (KKeskDADALIB_BUFF_UNKNOWN)"},
    {280088, false, "cKeskDClient::Connect() Error  \n\t (KKeskDADALIB_CLIENT_CONNECT)"},
    {280089, false, "cKeskDClient::OnNetClientConnect() Error  \n\t (KKeskDADALIB_CLIENT_ONNETCLIENTCONNECT)"},
    {250300, true, "KKeskDControlConnectionClient::SendCommand() Error  \n\t Not connected. (KKeskDCONTROLCONNECTIONCLIENT_SENDCOMMAND_NOTCONNECTED)"},
    {250301, true, "KKeskDControlConnectionClient::SendCommand() Error  \n\t Timeout waiting for reply from server. (KKeskDCONTROLCONNECTIONCLIENT_SENDCOMMAND_TIMEOUTWAITINGFORREPLY)"},
    {250302, false, "KKeskDControlConnectionClient::SendCommand() Error  \n\t (KKeskDCONTROLCONNECTIONCLIENT_SENDCOMMAND)"},
    // The answer to a command whose class is not one that answers it.
    {250303, true, "KKeskDControlConnectionClient::SendCommand() Error  \n\t Protocol fault: the reply does not answer the command. (KKeskDCONTROLCONNECTIONCLIENT_SENDCOMMAND_UNEXPECTEDREPLY)"},
    {250500, true, "KKeskDDataConnectionClient::HandleEvents() Error  \n\t Connection lost. (KKeskDDATACONNECTIONCLIENT_HANDLEEVENTS_TIMEOUT)"},
    {250502, true, "KKeskDDataConnectionClient::OnIncomingData() Error  \n\t Protocol fault: unexpected message class. (KKeskDDATACONNECTIONCLIENT_ONINCOMINGDATA_UNEXPECTEDMESSAGE)"},
    {250503, false, "KKeskDDataConnectionClient::HandleEvents() Error  \n\t  (KKeskDDATACONNECTIONCLIENT_HANDLEEVENTS)"},
    {250504, false, "KKeskDDataConnectionClient::RequestLifetick() Error  \n\t  (KKeskDDATACONNECTIONCLIENT_REQUESTLIFETICK)"},
    {250505, false, "KKeskDDataConnectionClient::SendLifetick() Error  \n\t  (KKeskDDATACONNECTIONCLIENT_SENDLIFETICK)"},
    {250506, false, "KKeskDDataConnectionClient::OnIncomingData() Error  \n\t  (KKeskDDATACONNECTIONCLIENT_ONINCOMINGDATA)"},
    {251300, true, "KMessageKeskDData_Image::Decode() Error  \n\t Received image is too big for external buffer. (KMESSAGEKeskDIMAGEWINDOW_DECODE_TOOBIG)"},
    {280065, true, "KKeskDControlConnectionClient::CmdGetSensorInfo() Error  \n\t Unrecognised sensor information format. (KKeskDADALIB_INFO_FORMAT)"},
    {263000, false, "KMessageKeskDControl_GetLinearisationLPLUTFeedback::ProcessProgress() Error  \n\t  (KMESSAGEKeskDCONTROL_GETLINEARISATIONLPLUTFEEDBACK_PROCESSPROGRESS)"},
    {263001, true, "KMessageKeskDControl_GetLinearisationLPLUTFeedback::ProcessProgress() Error  \n\t Argument null. (KMESSAGEKeskDCONTROL_GETLINEARISATIONLPLUTFEEDBACK_PROCESSPROGRESS_NULL)"},
    {263002, true, "KMessageKeskDControl_GetLinearisationLPLUTFeedback::ProcessProgress() Error  \n\t Bad message type. (KMESSAGEKeskDCONTROL_GETLINEARISATIONLPLUTFEEDBACK_PROCESSPROGRESS_TYPE)"},
    {263400, true, "KMessageKeskDControl_FileSize::ReactToEvent() Error  \n\t Error getting file size. (KMESSAGEKeskDCONTROL_FILESIZE_REACTTOEVENT_GETSIZEFAILED)"},
    {263401, false, "KMessageKeskDControl_FileSize::ReactToEvent() Error  \n\t (KMESSAGEKeskDCONTROL_FILESIZE_REACTTOEVENT)"},
    {263700, false, "KMessageKeskDReply_FileGet::ProcessProgrerss() Error  \n\t (KMESSAGEKeskDREPLY_FILEGET_PROCESSPROGRESS)"},
    {263701, true, "KMessageKeskDReply_FileGet::ProcessProgrerss() Error  \n\t Argument null. (KMESSAGEKeskDREPLY_FILEGET_PROCESSPROGRESS_NULL)"},
    {263702, true, "KMessageKeskDReply_FileGet::ProcessProgrerss() Error  \n\t Bad message type. (KMESSAGEKeskDREPLY_FILEGET_PROCESSPROGRESS_TYPE)"},
    {271400, true, "KMessageKeskDControl_SetImageHwCompressionDynThreshVers::Decode() Error  \n\t Bad version. (KMESSAGEKeskDCONTROL_SETIMAGEHWCOMPRESSIONDYNTHRESHVERS_DECODE)"},
    {271500, true, "KMessageKeskDControl_GetImageHwCompressionDynThreshVers::Decode() Error  \n\t Bad version. (KMESSAGEKeskDCONTROL_GETIMAGEHWCOMPRESSIONDYNTHRESHVERS_DECODE)"},
    {142100, false, "cDoubleConnectionConnector::Go(): Error \n\t (KDOUBLECONNECTIONCONNECTOR_GO)"},
    {142101, true, "cDoubleConnectionConnector::Go(): Error \n\t Violation of metaprotocol. (KDOUBLECONNECTIONCONNECTOR_GO_METAPROTOCOL)"},
    {142102, false, "cDoubleConnectionConnector::ChangeState(): Error \n\t (KDOUBLECONNECTIONCONNECTOR_CHANGESTATE)"},
    {142103, true, "cDoubleConnectionConnector::ChangeState(): Error \n\t Bug. (KDOUBLECONNECTIONCONNECTOR_CHANGESTATE_BADTRANSITION)"},
    {142104, false, "cDoubleConnectionConnector::Scan(): Error \n\t (KDOUBLECONNECTIONCONNECTOR_SCAN)"},
    {142105, false, "cDoubleConnectionConnector::OpenUDPSocket(): Error \n\t (KDOUBLECONNECTIONCONNECTOR_OPENUDPSOCKET)"},
    {142106, true, "cDoubleConnectionConnector::OpenUDPSocket(): Error \n\t Socket is already open. (KDOUBLECONNECTIONCONNECTOR_OPENUDPSOCKET_ALREADYOPEN)"},
    {142107, false, "cDoubleConnectionConnector::ConnectPrimary(): Error \n\t (KDOUBLECONNECTIONCONNECTOR_CONNECTPRIMARY)"},
    {142108, false, "cDoubleConnectionConnector::ConnectSecondary(): Error \n\t (KDOUBLECONNECTIONCONNECTOR_CONNECTSECONDARY)"},
    {300001, true, "Received error from scanner: Sensor API not initialised (SENSORAPI_SLE_NOT_INITIALISED)"},
    {300002, true, "Received error from scanner: Operation or parameter not supported (SENSORAPI_SLE_NOT_SUPPORTED)"},
    {300003, true, "Received error from scanner: Multiwire control link dropped (SENSORAPI_SLE_BCL_FAILURE)"},
    {300005, true, "Received error from scanner (SENSORAPI_SLE_INVALID_PTR)"},
    {300006, true, "Received error from scanner: Parameter out of range (SENSORAPI_SLE_OUT_OF_RANGE)"},
    {300007, true, "Received error from scanner (SENSORAPI_SLE_UNKNOWN_FORMAT)"},
    {300008, true, "Received error from scanner: Out of memory (SENSORAPI_SLE_ALLOCATION)"},
    {300009, true, "Received error from scanner: Timeout accessing imager (SENSORAPI_SLE_IMAGER_FAILURE)"},
    {300010, true, "Received error from scanner: Remote SCU is in Error state, no connection possible (SENSORAPI_SLE_REMOTE_SCU_ERRSTATE)"},
    {300011, true, "Received error from scanner: Remote SCU is in diagnostic state, no image acquisition is possible, only upgrade and diagnostic (SENSORAPI_SLE_REMOTE_SCU_DIAGNOSTIC)"},
    {300012, true, "Received error from scanner (SENSORAPI_SLE_REMOTE_SCU_DETECT_TIMEOUT)"},
    {300128, true, "Received error from scanner (SENSORAPI_SLE_PID_NOT_SET)"},
    {300129, true, "Received error from scanner (SENSORAPI_SLE_FILE_NOT_FOUND)"},
    {300130, true, "Received error from scanner (SENSORAPI_SLE_INVALID_ITEM)"},
    {280000, true, "Engine error \n\t Wrong event count (errEventCount)"},
    {280001, true, "Engine error \n\t Unknown event (errEventUnknown)"},
    {280002, true, "Engine error \n\t Wait on event failed (errEventWait)"},
    {280003, true, "Sensor error \n\t The sensor reported an error (errSensor)"},
    {280004, true, "Pipe error \n\t Pipe error(errPipe)"},
    {280005, true, "Engine error \n\t Unknown internal command received (errIntCmdUnknown)"},
    {280006, true, "Memory allocation problem \n\t Memory allocation problem(errMemory)"},
    {280030, true, "KeskD driver error \n\t Call to ioctl() failed (errDRV_IOCTL)"},
    {280031, true, "KeskD driver error \n\t Driver not opened (errDRV_NOTOPEN)"},
    {280032, true, "KeskD driver error \n\t Cannot open the driver (errDRV_OPEN)"},
    {280033, true, "KeskD driver error \n\t Invalid argument used (errDRV_INVALIDARG)"},
    {280034, true, "KeskD driver error \n\t Call to a driver function failed (errDRV_CALLFAIL)"},
    {280035, true, "KeskD driver error \n\t Bad parameter used to call a function(errDRV_BAD_PARAM)"},
    {280045, true, "KeskD driver error \n\t Cannot open the serial connection to PCB (errDRV_PCB_OPEN)"},
    {280046, true, "KeskD driver error \n\t Command to the PCB failed (errDRV_PCB)"},
    {280047, true, "KeskD driver error \n\t Connection to the PCB not opened (errDRV_PCB_NOTOPEN)"},
    {280048, true, "KeskD driver error \n\t Initialization failed (errDRV_KeskD_INIT)"},
    {290001, true, "KeskD driver error \n\t Library not initialised (errDRV_LIB_NOTINITIALISED)"},
    {290002, true, "KeskD driver error \n\t BCL error (errDRV_BCL)"},
    {290003, true, "KeskD driver error \n\t SDI error (errDRV_SDI)"},
    {290004, true, "KeskD driver error \n\t Invalid pointer used (errDRV_POINTER)"},
    {290005, true, "KeskD driver error \n\t Memory allocation failed (errDRV_MEMALLOC)"},
    {290006, true, "KeskD driver error \n\t PID not set (errDRV_PID)"},
    {290007, true, "KeskD driver error \n\t A reqired file is missing (errDRV_FILE_NOT_FOUND)"},
    {290008, true, "KeskD driver error \n\t Invalid/unsupported item ID is used in information query (errDRV_INVALID_ITEM)"},
    {290009, true, "KeskD driver error \n\t Invalid structure format is used (errDRV_STRUCT_FORMAT)"},
    {280055, true, "Info file error\n\t An info file failed to read/write properly (errInfoFile)"},
    {280056, true, "Info buffer problem\n\t The info buffer is insufficient to fit the info data (errInfoBuffer)"},
    {280068, true, "Sensor information error\n\t The controller's image size is larger than the data connection can receive (KKeskDADALIB_IMAGE_SIZE)"},
    {280069, true, "File error\n\t The remote file is larger than the download limit (errFileTooLarge)"},
    {280066, true, "Info file error\n\t The info requested by that name has wrong format (errInfoValueFormat)"},
    {280067, true, "Info file error\n\t The info requested by that name was not found (errInfoValueNotFound)"},
    {280060, true, "Wrong factory settings\n\t The sensor has not been initialized when manifactured (errFactoryDefaults)"},
    {280061, true, "Wrong sensor info version\n\t The sensor factory settings(info) has wrong format (errVersionInf)"},
    {280062, true, "Wrong sensor server version\n\t The server on the sensor is incompatible (KKeskDADALIB_VERSION_SRV)"},
    {280063, true, "Wrong sensor driver version\n\t The driver on the sensor is incompatible (errVersionDrv)"},
    {280064, true, "Cancelled by user\n\t The current operation has been cancelled by the user (errUserCancel)"},
    {280070, true, "File error\n\t Error opening remote file (errFileRemoteOpen)"},
    {280071, true, "File error\n\t Error creating/opening remote file (errFileRemoteCreate)"},
    {280072, true, "File error\n\t Error reading remote file (errFileRemoteRead)"},
    {280073, true, "File error\n\t Error writting remote file (errFileRemoteWrite)"},
    {280074, true, "File error\n\t Error reading local file (errFileLocalRead)"},
    {280075, true, "File error\n\t Error opening local file (errFileLocalOpen)"},
    {280076, true, "File error\n\t Error creating/opening local file (errFileLocalCreate)"},
    {280077, true, "File error\n\t Error writting local file (errFileLocalWrite)"},
    {280078, true, "File buffer error\n\t Error in buffer allocation/size used in file operations"},
    {280079, true, "User buffer error\n\t User buffer is too small to fit the data"},
    {280080, true, "Temprary file error\n\t A temporary file name cannot be generated (errFileTempName}"},
    {280081, true, "File error\n\t Cannot move a file (errFileMove}"},
    {280082, true, "Shell error\n\t Error executing a shell command (errShellError}"},
    {280083, true, "Error\n\t KeskD client object not initialized yet (KKeskDADALIB_CLIENT_NOT_INITIALIZED}"},
    {280084, true, "Stdout error\n\t Cannot manipulate stdout (errStdoutError}"},
};

// Codes for the link's own network objects. 2114 and 2119 are causes found by the message code
// itself, a message that is too long or a body that does not match its reported length, so they
// start a tree. 2201, 2203 and 2300 are not roots: they name the connect or constructor step that
// failed and go behind a cause, such as a socket code from the shared list. None of these codes
// occurs in kLinkDefinitions, so the two arrays do not compete for a text. A new socket code
// belongs here only if the shared list does not supply it.
const KErrorDefinition kTransportDefinitions[] = {
    {2114, true, "KNetObjectEthernet::Send(): Error \n\t The encoded message is too long. (KNETOBJECTETHERNET_ERROR_MESSAGELENGTH)"},
    {2119, true, "KNetObjectEthernet::Update(): Error \n\t Encoded message body does not correspond to reported body length and/or external buffer.\n \t(KNETOBJECTETHERNET_ERROR_BADLYENCODEDMESSAGE)"},
    {2201, false, "KNetObjectEthernetTCP::Connect(): Error \n\t (KNETOBJECTETHERNETTCP_ERROR_OPENING_CLIENT_SOCKET)"},
    {2203, false, "KNetObjectEthernetTCP::KNetObjectEthernetTCP(): Error \n\t (KNETOBJECTETHERNETTCP_KNETOBJECTETHERNETTCP)"},
    {2300, false, "KNetObjectEthernetUDP::KNetObjectEthernetUDP(): Error \n\t (KNETOBJECTETHERNETUDP_OPENING_SOCKET)"},
    // The K sockets' other codes are the framework's (KSharedErrorDefinitions).
    {4601, true, "KSocketLocalDGram::Open() Error  \n\t Failed to connect before timeout. (KSOCKETLOCALDGRAMCONNECTED_OPEN_TIMEOUT)"},
};

}  // namespace

// Makes the texts of all three lists known, whichever caller comes first, and may be called any
// number of times. Returning a value lets the call serve as the initialiser of a variable, which
// is how a function can be made to run during program start. An error raised before the first call
// has finished cannot count on finding its text, so the call has to come ahead of the code that
// reports link errors.
bool KRegisterLinkErrors() {
  static const bool registered = [] {
    // A static inside the function is initialised when control first reaches it, so a call from
    // the start-up code of another source file works whatever order those files are initialised
    // in. The language lets one thread run the lambda while others wait for it to finish, so no
    // caller returns with the tables half registered. If the lambda threw, the static would stay
    // uninitialised and the next call would run it from the start; rows already entered would then
    // simply keep their first definition. The lambda must not call KRegisterLinkErrors, as that
    // would re-enter the same initialisation.
    KRegisterErrors(kLinkDefinitions);
    // Goes first, so a text in this array wins over one for the same code in a later list. Within
    // the array the upper row wins: 17000 comes first with the ReactToAllPendingEvents text, so
    // the ReactToSomePendingEvents row below it is ignored, and an error 17000 raised by either
    // function shows the former. Reordering the rows of a repeated code therefore changes what
    // users read.
    KRegisterErrors(kTransportDefinitions);
    // The shared list comes last so that the link's own wording has priority. If it also held
    // 2114, for instance, the text from kTransportDefinitions would remain, and the shared one
    // would fill in only codes that neither array defines. Moving this call up would reverse that
    // for each code present on both sides. It cannot be dropped either: the link's arrays leave
    // the general codes and most socket codes to it, and without it those would read as
    // undocumented.
    KRegisterErrors(KSharedErrorDefinitions());
    // The value exists only to give the static something to hold; it is not computed from the
    // three registrations.
    return true;
  }();
  // After the first call this is all that happens, so repeated calls are cheap. The result is true
  // whenever the function returns, so a caller cannot use it to learn whether a row was ignored as
  // a duplicate.
  return registered;
}
