// The MError family: one error of an exception chain, named class.method:error, with named
// text parameters ordered by name.
#pragma once

#include <map>

#include "framework/core/mdynobject.h"
#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MFilerTagged;

using MErrorParameters = std::map<MString, MString, MStringLess>;

class MError : public MDynObject {
 public:
  static constexpr MDynClass kDynClass{_T("MError"), &MDynObject::kDynClass};

  MError();
  explicit MError(const MString& name);
  // Named MakeErrorName (className, method, error).
  MError(const TCHAR* className, const TCHAR* method, const TCHAR* error);
  MError(const MError& other) = default;
  MError& operator=(const MError& other) = default;
  ~MError() override;

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MError* Clone() const override;
  MError* CreateNew() const override;
  // Tagged form inside the group of tag: BeginGroup, ReadImpTagged/WriteImpTagged, EndGroup,
  // all three performed; the result is their AND. The default is not used.
  virtual bool Read(MFilerTagged& filer, const MString& tag, const MError& deflt);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;
  // The name, or "Unspecified error" when it is empty.
  virtual MString GetDescription() const;
  // The text of a whole chain of a remote module that this error carries; empty here.
  virtual MString GetChainText() const;

  const MString& GetName() const { return m_name; }
  const MErrorParameters& GetParameters() const { return m_parameters; }

  // Each inserts (name, value); when the name is present the old value stays.
  void AddParameter(const TCHAR* name, const MString& value);
  // Signed decimal, classic locale.
  void AddParameter(const TCHAR* name, LONG value);
  // Unsigned decimal, or with hex eight lower-case hexadecimal digits and 'h' (80004005h).
  void AddParameter(const TCHAR* name, ULONG value, bool hex = false);
  // decimals digits after the point, trailing zeros and a bare point removed.
  void AddParameter(const TCHAR* name, double value, int decimals);

  // "Code", then one "Parameter" group ("Name", "Value") per parameter in name order.
  bool ReadImpTagged(MFilerTagged& filer, const MError& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  MString m_name;
  MErrorParameters m_parameters;
};

// Raised wherever storage cannot be obtained: empty name, no parameters.
class MErrorOutOfMemory : public MError {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorOutOfMemory"), &MError::kDynClass};
  MErrorOutOfMemory() = default;
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorOutOfMemory* Clone() const override;
  MErrorOutOfMemory* CreateNew() const override;
  MString GetDescription() const override;
};

// An error carrying a numeric status code (not part of the tagged form).
class MErrorInternal : public MError {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorInternal"), &MError::kDynClass};
  explicit MErrorInternal(int code = 0) : m_code(code) {}
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorInternal* Clone() const override;
  MErrorInternal* CreateNew() const override;
  MString GetDescription() const override;
  int GetCode() const { return m_code; }

 private:
  int m_code;
};

class MErrorBadInput : public MError {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorBadInput"), &MError::kDynClass};
  MErrorBadInput() = default;
  explicit MErrorBadInput(const MString& name) : MError(name) {}
  MErrorBadInput(const TCHAR* className, const TCHAR* method, const TCHAR* error)
      : MError(className, method, error) {}
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorBadInput* Clone() const override;
  MErrorBadInput* CreateNew() const override;
  MString GetDescription() const override;
};

class MErrorUserEscape : public MError {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorUserEscape"), &MError::kDynClass};
  MErrorUserEscape() = default;
  explicit MErrorUserEscape(const MString& name) : MError(name) {}
  MErrorUserEscape(const TCHAR* className, const TCHAR* method, const TCHAR* error)
      : MError(className, method, error) {}
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorUserEscape* Clone() const override;
  MErrorUserEscape* CreateNew() const override;
  MString GetDescription() const override;
};

class MErrorFile : public MError {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorFile"), &MError::kDynClass};
  MErrorFile() = default;
  explicit MErrorFile(const MString& name) : MError(name) {}
  MErrorFile(const TCHAR* className, const TCHAR* method, const TCHAR* error)
      : MError(className, method, error) {}
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorFile* Clone() const override;
  MErrorFile* CreateNew() const override;
};

class MErrorFileRead : public MErrorFile {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorFileRead"), &MErrorFile::kDynClass};
  MErrorFileRead() = default;
  explicit MErrorFileRead(const MString& name) : MErrorFile(name) {}
  MErrorFileRead(const TCHAR* className, const TCHAR* method, const TCHAR* error)
      : MErrorFile(className, method, error) {}
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorFileRead* Clone() const override;
  MErrorFileRead* CreateNew() const override;
};

class MErrorFileWrite : public MErrorFile {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorFileWrite"), &MErrorFile::kDynClass};
  MErrorFileWrite() = default;
  explicit MErrorFileWrite(const MString& name) : MErrorFile(name) {}
  MErrorFileWrite(const TCHAR* className, const TCHAR* method, const TCHAR* error)
      : MErrorFile(className, method, error) {}
  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorFileWrite* Clone() const override;
  MErrorFileWrite* CreateNew() const override;
};

// class.method:error; a null or empty part is left out with its separator.
MString MakeErrorName(const TCHAR* className, const TCHAR* method, const TCHAR* error);
