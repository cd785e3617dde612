// Installer records and messages: a record's template formats its fields into the message an
// installation session keeps; handles of the wrong kind are refused.
#include "platform/msi/msi.h"

#include <gtest/gtest.h>

#include "platform/types/winerror.h"

namespace {

// Field 3 does not exist in a record made with two fields, so setting it is refused and "[3]"
// formats as nothing, which leaves the two spaces in the expected text. "[x]" and the unclosed
// "[1" name no field and stay as written.
TEST(Installer, AMessageIsItsTemplateWithTheFieldsInPlace) {
  const MSIHANDLE session = platform::CreateInstallSession();
  const MSIHANDLE record = MsiCreateRecord(2);
  ASSERT_NE(record, 0u);
  ASSERT_EQ(MsiRecordSetStringA(record, 0, "[2] then [1], [3] [x] [1"), 0u);
  ASSERT_EQ(MsiRecordSetStringA(record, 1, "one"), 0u);
  ASSERT_EQ(MsiRecordSetStringA(record, 2, "two"), 0u);
  EXPECT_EQ(MsiRecordSetStringA(record, 3, "three"), static_cast<UINT>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MsiProcessMessage(session, INSTALLMESSAGE_INFO, record), 1);
  const auto messages = platform::InstallSessionMessages(session);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, INSTALLMESSAGE_INFO);
  EXPECT_EQ(messages[0].text, "two then one,  [x] [1");

  // Records and sessions share one handle type, so passing one where the other belongs compiles;
  // these three calls pin the refusal at run time.
  EXPECT_EQ(MsiProcessMessage(record, INSTALLMESSAGE_INFO, record), -1);
  EXPECT_EQ(MsiProcessMessage(session, INSTALLMESSAGE_INFO, session), -1);
  EXPECT_EQ(MsiRecordSetStringA(session, 0, "x"), static_cast<UINT>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(MsiCloseHandle(record), static_cast<UINT>(ERROR_SUCCESS));
  EXPECT_EQ(MsiCloseHandle(record), static_cast<UINT>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(MsiCloseHandle(session), static_cast<UINT>(ERROR_SUCCESS));
  // The count covers sessions and records, so it reaches zero only if both were closed and the
  // repeated close changed nothing.
  EXPECT_EQ(platform::OpenInstallerHandles(), 0u);
}

}  // namespace
