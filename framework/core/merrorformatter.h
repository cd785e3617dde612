// Error messages: the process-wide error formatter, which asks every registered formatter for
// the most specific message of a chain and lists the chain as error codes, and the formatter of
// the module's own string table.
#pragma once

#include <initializer_list>
#include <map>
#include <span>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"

class IErrorFormatter {
 public:
  // May set message and raise level; on entry level holds the best level found so far.
  virtual void Format(const MException& chain, MString& message, int& level) = 0;

 protected:
  ~IErrorFormatter() = default;
};

class MErrorFormatter {
 public:
  MErrorFormatter() = default;
  MErrorFormatter(const MErrorFormatter&) = delete;
  MErrorFormatter& operator=(const MErrorFormatter&) = delete;

  // Appends formatter (not owned, no duplicate check).
  void AddFormatter(IErrorFormatter* formatter);
  // The best message of the registered formatters; with codes, also the chain's code list:
  // outermost error first, one "name ($param="value", ...)" per line.
  MString Format(const MException& chain, MString* codes);

  static MString FormatCodes(const MException& chain);

 private:
  std::vector<IErrorFormatter*> m_formatters;
  MMutex m_lock;
};

// The process-wide formatter, created at module start-up; null before.
MErrorFormatter* GetErrorFormatter();

// A row of a module's table of error messages: message id for the error named MakeErrorName
// (className, method, error), as a chain's root cause or, for a filter row, as a layer added
// over any cause. A part may be null (a whole name can stand in className alone).
struct MErrorMessageRow {
  enum Kind { kRootCause, kFilter };

  const TCHAR* className;
  const TCHAR* method;
  const TCHAR* error;
  int id;
  Kind kind = kRootCause;
};

class MErrorFormatterResource : public IErrorFormatter {
 public:
  // Levels of Format.
  static constexpr int kLevelRoot = 2000;
  static constexpr int kLevelCascade = 1000;
  static constexpr int kLevelDefault = 1;

  // The singleton, created on first call and never deleted.
  static MErrorFormatterResource* GetInstance();

  // id for name as root cause (filter empty) or for filter as an added layer (name empty);
  // both given raises FilterNotImplemented. The first registration of a name wins.
  void RegisterErrorMessageResource(const MString& name, const MString& filter, int id);
  // RegisterErrorMessageResource for every row, in order; true, so that a module registers its
  // table at start-up: `const bool g_registered = ...->RegisterErrorMessages({...});`.
  bool RegisterErrorMessages(std::span<const MErrorMessageRow> rows);
  bool RegisterErrorMessages(std::initializer_list<MErrorMessageRow> rows) {
    return RegisterErrorMessages(std::span<const MErrorMessageRow>(rows.begin(), rows.size()));
  }
  void SetDefaultMessage(int id) { m_defaultId = id; }

  void Format(const MException& chain, MString& message, int& level) override;

  // Replaces every "${name}" of text by the parameter's value, parameters in name order; an
  // inserted value is not scanned again for the same placeholder.
  static MString FillTemplate(const MString& text, const MErrorParameters& parameters);

 private:
  MErrorFormatterResource() = default;

  using Table = std::map<MString, int, MStringLess>;
  Table m_rootTable;
  Table m_cascadeTable;
  int m_defaultId = 0;
};
