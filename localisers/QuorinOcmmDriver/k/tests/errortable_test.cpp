// Purpose: the driver's K error table as the process's error map holds it from start-up: its
// size, a sample of each form of text (spelled out here from the form's characters), the odd
// spacing, spelling and placeholders kept as they stand, free numbers and the detail form.
#include <gtest/gtest.h>

#include <string>

#include "framework/k/kerrors.h"

namespace {

// Gives the tests the one KErrorMap of the process, whose texts they compare character by
// character. Rows with a regular ending are rebuilt by Form from a letter, an operation and a tag,
// while irregular rows are written out whole. Most tests only look texts up and register nothing;
// the last one works on the error tree of the calling thread instead, filling it past its limit.
const KErrorMap& Map() { return KErrorMap::GetInstance(); }

// The text of a row that names only its operation: class, "::", operation, the form's
// characters, the tag and ")".
std::string Form(const char* form, const std::string& where, const std::string& tag) {
  // Indexed by letter, A for the first ending to G for the seventh, so a case must not use a
  // letter beyond G. Some endings differ only in blanks: A has two spaces before the line feed, E
  // has one.
  static const char* const kForms[] = {
      "() Error  \n\t (", "(): Error. \n\t (", "(): Error \n\t (", "(): Error. \n \t (",
      "() Error \n\t (",  "() Error. \n\t (",  "() Error. ("};
  // Example: form E with KAnyObject::Notify and KANYOBJECT_ERROR_NOTIFY gives
  // "KAnyObject::Notify() Error \n\t (KANYOBJECT_ERROR_NOTIFY)".
  return where + kForms[form[0] - 'A'] + tag + ")";
}

TEST(ErrorTable, AllRowsAreRegisteredBeforeMain) {
  // The table's 533 rows and the text archive's code for a TEXT value it cannot write.
  EXPECT_EQ(Map().GetCount(), 534u);
  EXPECT_EQ(Map().GetErrorText(0), "No Error (Z540_SUCCESS)");
  EXPECT_EQ(Map().GetErrorText(1), "Not (yet) Implemented (Z540_NOT_IMPLEMENTED)");
  EXPECT_EQ(Map().GetErrorText(4),
            "KErrorMap::GetFirstRootEntry() or KErrorMap::GetNextRootEntry() Error \n\t "
            "(Deprecated.) (ROOTERROR_MAX_REACHED)");
}

// The tag is given separately because it does not follow from the operation: some tags contain
// ERROR, and the one of 156300 is spelled differently from its class.
struct FormCase {
  int code;
  const char* form;
  const char* where;
  const char* tag;
};

TEST(ErrorTable, RowsNamedByOperationHaveTheirBlocksForm) {
  const FormCase cases[] = {
      {1118, "A", "KArchiveXML::WriteMatrix", "KARCHIVEXML_WRITEMATRIX"},
      {1000104, "A", "KArchiveM::GetValueString", "KARCHIVEM_GETVALUESTRING"},
      {154200, "B", "KMessageOrbisServer2OrbisClient_disconnect::GenerateEvent",
       "KMESSAGEORBISSERVER2ORBISCLIENT_DISCONNECT_GENERATEEVENT"},
      {2103, "C", "KNetObjectEthernet::Send", "KNETOBJECTETHERNET_ERROR_SEND"},
      {17000, "C", "KMessageEventHandler::ReactToAllPendingEvents",
       "KMESSAGEEVENTHANDLER_ERROR_REACTTOALLPENDINGEVENTS"},
      {93300, "D", "MorrowHelperProxy::AddRoute", "MORROWHELPERPROXY_ADDROUTE"},
      {1001, "E", "KAnyObject::Notify", "KANYOBJECT_ERROR_NOTIFY"},
      {1250200, "F", "KUnifiedHalcyModel::ReadObject", "KUNIFIEDHALCYMODEL_READOBJECT"},
      {156300, "B", "KMessageOrbisClient2OrbisServer_acknowledgement::GenerateEvent",
       "KMESSAGEORBISCLIENT2ORBISSERVER_ACKNOWLEGEMENT_GENERATEEVENT"},
  };
  for (const FormCase& c : cases) {
    // Names the code when a comparison fails, since the loop's line is the same for each case.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Map().GetErrorText(c.code), Form(c.form, c.where, c.tag));
  }
}

TEST(ErrorTable, WholeTextsKeepTheirSpacingAndSpelling) {
  // The odd details are part of the expectation and must not be tidied: the two full stops in
  // 142115, the missing space before the tag in 154901, the spelling in 1250000 and the full stop
  // behind the bracket in 15000.
  const std::pair<int, const char*> cases[] = {
      {1108,
       "KArchiveXML::ReadObject(KAnyObject** objectArray) Error  \n\t objectArray not found in "
       "archive\n\t(KARCHIVEXML_READOBJECT_ANYOBJECTARRAY_OBJECTNOTFOUND)"},
      {2200,
       "KNetObjectEthernetTCP(): error opening server socket\n "
       "\t(KNETOBJECTETHERNETTCP_ERROR_OPENING_SERVER_SOCKET)"},
      {93311,
       "MorrowHelperProxy: Error. \n \t The Morrow Service is not responding. Verify if the "
       "service is installed and started. (MORROWHELPERPROXY_MORROWSERVICE_NOTRESPONDING)"},
      {142115,
       "KDoubleConnectionConnector::OnEchoReply(): Error \n\t The serial number of the EchoReply "
       "does not match the serial number from the scan message.. "
       "(KDOUBLECONNECTIONCONNECTOR_ONECHOREPLY_INVALIDSERIALNUMBER)"},
      {154901,
       "KMessageOrbisServer2OrbisClient_cycle::GenerateEvent(): Error. \n\t No "
       "connection.(KMESSAGEORBISSERVER2ORBISCLIENT_CYCLE_GENERATEEVENT_NOCONNECTION)"},
      {1250000,
       "KCalibrationRecord::ReadObject() Error. \n\t Failed to read the KCalibraionRecord object. "
       "\n\t (KCALIBRATIONRECORD_READOBJECT_FAILED)"},
      {1250303,
       "KUnifiedVexscanProbeModel::WriteObject () Error. \n\t Failed to write the "
       "KUnifiedVexscanProbeModel object. \n\t (KUNIFIEDVEXSCANPROBEMODEL_WRITEOBJECT_FAILED)"},
      {92200, "VexscanProbeSettings::ReadObject() Error \n\t (VEXSCANPROBESETTINGS_READOBJECT)"},
      {15000,
       "KMessage::ReactToEvent(): Error \n \t the Z540Camera is not the valid destination of this "
       "message \n \t (KMESSAGE_Z540CAMERA_IS_INVALID_DESTINATION)."},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Map().GetErrorText(code), text);
  }
}

TEST(ErrorTable, FreeNumbersAreUndocumentedAndLookupsAddNothing) {
  // Taken before the lookups and compared after them, because a lookup that inserted missing codes
  // would raise it.
  const std::size_t count = Map().GetCount();
  for (int code : {1000105, 17002, 15036, 107400, 156701, 90002, 2117, 5, 99999999}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Map().GetErrorText(code), "Undocumented error code");
    EXPECT_FALSE(Map().IsRegistered(code));
  }
  EXPECT_EQ(Map().GetCount(), count);
}

TEST(ErrorTable, PlaceholdersStayAndDetailsFollowInParentheses) {
  // The placeholder is expected unreplaced in the stored text; the detail is put in parentheses
  // directly behind it, with no space between.
  const std::string stored =
      "KArchiveXML::Open() Error  \n\t The file ${filepath} does not exist\n\t "
      "(KARCHIVEXML_OPEN_NOFILEFORREADING)";
  EXPECT_EQ(Map().GetErrorText(1125), stored);
  EXPECT_EQ(Map().GetErrorTextWithDetail(1125, "$filepath=\"C:\\a.xml\""),
            stored + "($filepath=\"C:\\a.xml\")");
  // Only the presence of the placeholder is checked for these two rows, not the whole text.
  EXPECT_NE(Map().GetErrorText(153615).find("${applicationName}"), std::string::npos);
  EXPECT_NE(Map().GetErrorText(153619).find("${protocolVersion}"), std::string::npos);
}

TEST(ErrorTable, AFullChainRecordsCodeTwoWithItsOwnText) {
  KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  tree->SetRootError(1000, Map().GetErrorText(1000));
  // Far more errors than the chain takes, so that entry 99 holds code 2 where 1001 would otherwise
  // stand.
  for (int i = 0; i < 120; ++i) tree->SetError(1001, Map().GetErrorText(1001));
  EXPECT_EQ(tree->GetCode(99), 2);
  // The text recorded with code 2 on overflow is a different one from the map's text for 2.
  EXPECT_NE(tree->GetText(99), Map().GetErrorText(2));
}

}  // namespace
