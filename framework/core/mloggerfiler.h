// MLoggerFiler: the log-file device. One UTF-8 file per module in the log folder, emptied at
// each start of the module, or one dated file per day of start that is appended to. Every
// write opens, appends and closes, so the file is complete after each record.
#pragma once

#include "framework/core/mlogger.h"
#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MLoggerFiler : public MLoggingDevice {
 public:
  // Reads the folder settings under loggingKey, builds the file path and creates or empties
  // the file. The folder is used as configured: it is not created.
  MLoggerFiler(HMODULE module, const TCHAR* moduleName, const TCHAR* loggingKey);

  // Appends the header: module and start time, version, system version, processor.
  bool LogHeader() override;
  // Appends text unchanged and a newline when it does not end with one.
  bool Write(const MString& text) override;

  const MString& GetFilePath() const { return m_filePath; }

 private:
  static MString DefaultFolder();
  MString HeaderText() const;

  HMODULE m_module;
  MString m_moduleName;
  MString m_filePath;
};
