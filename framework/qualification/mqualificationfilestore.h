// MQualificationFileStore: names, lists and picks the result files of one localiser and scanner
// pair: "<localiser>-<scanner>-<yyyymmddhhmm>.qlf" (qualification) and ".svc" (velocity
// compensation), side by side in one folder. It opens no result file itself.
//
// The identities are made safe for a file name before use: path separators, wildcard and
// other characters a file name cannot hold become '_', and each is cut to 118 characters so
// that a whole name fits the 255 of a file name. One store stamps both new names with the
// same minute (the clock is read at the first new name). A velocity file stamped the same
// minute as a qualification or the minute after belongs to it (a writer that reads the clock
// for each name straddles a minute boundary); the newest files are the newest qualification
// with a velocity file of its own and that file (the same minute's first), falling back to the
// newest of each list.
// A stamp is the twelve digits after the pair and a dash.
#pragma once

#include "framework/core/mdatetime.h"
#include "framework/core/mstring.h"
#include "framework/math/mtypedptrarray.h"

class MQualificationFileStore {
 public:
  MQualificationFileStore();

  // One trailing separator (a backslash or a slash) is dropped.
  void SetFolder(const MString& path);
  void SetLocaliserName(const MString& identity);
  void SetScannerName(const MString& identity);

  // Lists the regular files of the pair in the folder (folders and other entries whose names
  // match are left out); always true.
  bool Refresh();
  int GetQualificationFileCount() const { return qualificationFiles.GetSize(); }
  int GetVelocityFileCount() const { return velocityFiles.GetSize(); }

  // Folder, backslash and the newest listed file; false, path unchanged, when no listed name
  // carries a valid stamp.
  bool GetLatestQualificationFile(MString& path) const;
  bool GetLatestVelocityFile(MString& path) const;
  // The stamp of the file GetLatestQualificationFile gives (second 0); false when none.
  bool GetLatestQualificationTime(MTime& time) const;

  // Folder, backslash and the name of a new result file; always true.
  bool NewQualificationFileName(MString& path);
  bool NewVelocityFileName(MString& path);

 private:
  MString Prefix() const;
  void List(const TCHAR* extension, MTypedPtrArray<MString>& files) const;
  // The stamp of a listed name, or false when it has none.
  bool Stamp(const MString& name, MTime& time) const;
  // Index of the newest name of files, or -1.
  int Newest(const MTypedPtrArray<MString>& files) const;
  // Index of the velocity file that belongs to a qualification stamped qualification, or -1.
  int Partner(const MTime& qualification) const;
  // The indexes of the newest qualification with a velocity file of its own and of that file;
  // false when there is no such pair.
  bool NewestPair(int& qualification, int& velocity) const;
  int LatestQualification() const;
  MString NewName(const TCHAR* extension);

  MString folder;
  MString localiserIdentity;
  MString scannerIdentity;
  MTypedPtrArray<MString> qualificationFiles;
  MTypedPtrArray<MString> velocityFiles;
  bool m_hasStamp = false;
  MTime m_stamp;
};
