// KArchiveM, the text archive: every value is an assignment line on a text output stream that
// the caller owns (the name, " = ", the value text, ";"), read back by name from a text input
// stream the caller owns, which every read scans from its beginning. Numbers are written with
// printf formats (LONG and ULONG right-aligned in ten characters, FLOAT and DOUBLE in fixed point
// with four decimals), TEXT between apostrophes, arrays, matrices and FltMatrix values in
// brackets, one element or row a line. BOOL values, objects and arrays of objects are not
// supported; TEXT matrices and arrays are written but not read. Each name is written once per
// output stream selected; a name matches an entry only as a whole name, followed by white space
// or "=". A TEXT value holding an apostrophe is refused, since it would read back cut short.
#pragma once

#include <istream>
#include <ostream>
#include <set>
#include <string>

#include "localisers/QuorinOcmmDriver/k/karchive.h"

class KArchiveM : public KArchive {
 public:
  // How a value text stands after its "=": the rest of a line without an apostrophe (numbers),
  // the rest of a line with one (TEXT), or brackets running to the first line holding "]".
  enum class Form { Plain, Quoted, Bracketed };

  KArchiveM();

  // The interface's BOOL forms stay in reach (and refuse) instead of a BOOL turning into an INT.
  using KArchive::ReadObject;
  using KArchive::WriteObject;

  const std::string& GetArchiveType() const override;
  void SelectInputStream(std::istream* stream) override;
  // Later writes append to stream; every name may be written once more.
  void SelectOutputStream(std::ostream* stream) override;

  int WriteMatrix(std::string name, const unsigned long* values, int columns, int size) override;
  int WriteMatrix(std::string name, const unsigned int* values, int columns, int size) override;
  int WriteMatrix(std::string name, const unsigned short* values, int columns, int size) override;
  int WriteMatrix(std::string name, const unsigned char* values, int columns, int size) override;
  int WriteMatrix(std::string name, const double* values, int columns, int size) override;
  int WriteMatrix(std::string name, const float* values, int columns, int size) override;
  int WriteMatrix(std::string name, const long* values, int columns, int size) override;
  int WriteMatrix(std::string name, const int* values, int columns, int size) override;
  int WriteMatrix(std::string name, const short* values, int columns, int size) override;
  int WriteMatrix(std::string name, const char* values, int columns, int size) override;
  int WriteMatrix(std::string name, const std::string* values, int columns, int size) override;
  int WriteArray(std::string name, const unsigned long* values, int count) override;
  int WriteArray(std::string name, const unsigned int* values, int count) override;
  int WriteArray(std::string name, const unsigned short* values, int count) override;
  int WriteArray(std::string name, const unsigned char* values, int count) override;
  int WriteArray(std::string name, const double* values, int count) override;
  int WriteArray(std::string name, const float* values, int count) override;
  int WriteArray(std::string name, const long* values, int count) override;
  int WriteArray(std::string name, const int* values, int count) override;
  int WriteArray(std::string name, const short* values, int count) override;
  int WriteArray(std::string name, const char* values, int count) override;
  int WriteArray(std::string name, const std::string* values, int count) override;
  int WriteObject(std::string name, KAnyObject* first, int count, int distance) override;
  int WriteObject(std::string name, KAnyObject** objects, int count) override;
  int WriteObject(std::string name, const FltMatrix* matrix) override;
  int WriteObject(std::string name, unsigned long value) override;
  int WriteObject(std::string name, unsigned int value) override;
  int WriteObject(std::string name, unsigned short value) override;
  int WriteObject(std::string name, unsigned char value) override;
  int WriteObject(std::string name, std::string value) override;
  int WriteObject(std::string name, double value) override;
  int WriteObject(std::string name, float value) override;
  int WriteObject(std::string name, long value) override;
  int WriteObject(std::string name, int value) override;
  int WriteObject(std::string name, short value) override;
  int WriteObject(std::string name, char value) override;
  int WriteObject(std::string name, KAnyObject** object) override;
  int WriteObject(std::string name, KAnyObject& object) override;
  int WriteObject(std::string name, KAnyObject* object) override;
  int ReadMatrix(std::string name, unsigned long* values, int columns, int size) override;
  int ReadMatrix(std::string name, unsigned int* values, int columns, int size) override;
  int ReadMatrix(std::string name, unsigned short* values, int columns, int size) override;
  int ReadMatrix(std::string name, double* values, int columns, int size) override;
  int ReadMatrix(std::string name, float* values, int columns, int size) override;
  int ReadMatrix(std::string name, long* values, int columns, int size) override;
  int ReadMatrix(std::string name, int* values, int columns, int size) override;
  int ReadMatrix(std::string name, short* values, int columns, int size) override;
  int ReadMatrix(std::string name, char* values, int columns, int size) override;
  int ReadMatrix(std::string name, std::string* values, int columns, int size) override;
  int ReadFixedArray(std::string name, unsigned long* values, int count) override;
  int ReadFixedArray(std::string name, unsigned int* values, int count) override;
  int ReadFixedArray(std::string name, unsigned short* values, int count) override;
  int ReadFixedArray(std::string name, double* values, int count) override;
  int ReadFixedArray(std::string name, float* values, int count) override;
  int ReadFixedArray(std::string name, long* values, int count) override;
  int ReadFixedArray(std::string name, int* values, int count) override;
  int ReadFixedArray(std::string name, short* values, int count) override;
  int ReadFixedArray(std::string name, char* values, int count) override;
  int ReadFixedArray(std::string name, std::string* values, int count) override;
  int ReadObject(std::string name, KAnyObject* first, int count, int distance) override;
  int ReadObject(std::string name, KAnyObject** objects, int count) override;
  int ReadObject(std::string name, FltMatrix* matrix) override;
  int ReadObject(std::string name, unsigned long* value) override;
  int ReadObject(std::string name, unsigned int* value) override;
  int ReadObject(std::string name, unsigned short* value) override;
  int ReadObject(std::string name, unsigned char* value) override;
  int ReadObject(std::string name, std::string* value) override;
  int ReadObject(std::string name, double* value) override;
  int ReadObject(std::string name, float* value) override;
  int ReadObject(std::string name, long* value) override;
  int ReadObject(std::string name, int* value) override;
  int ReadObject(std::string name, short* value) override;
  int ReadObject(std::string name, char* value) override;
  int ReadObject(std::string name, KAnyObject** object) override;
  int ReadObject(std::string name, KAnyObject& object) override;
  int ReadObject(std::string name, KAnyObject*& object) override;
  // The UCHAR forms, which the interface lacks.
  virtual int ReadMatrix(std::string name, unsigned char* values, int columns, int size);
  virtual int ReadFixedArray(std::string name, unsigned char* values, int count);

  // Looks the entry of name up from the beginning of the input and collects its value text.
  int GetValueString(const std::string& name, std::string& text, Form& form);
  // The value text at the current input position (after its "=").
  int ReadValueString(std::string& text, Form& form);
  // A bracketed value text as a matrix of its values.
  int GetValue(const std::string& text, FltMatrix& matrix);

 private:
  // Writes "name = " after the checks of every write; 0 or the code recorded. duplicateCode is
  // the family's code for a name already written.
  int BeginEntry(const std::string& name, int duplicateCode);
  // ";" and the line end after a named entry.
  void EndEntry(const std::string& name);
  void EndLine();
  template <class T>
  int WriteSingle(std::string name, T value);
  template <class T>
  int WriteNumberArray(std::string name, const T* values, int count);
  template <class T>
  int WriteNumberMatrix(std::string name, const T* values, int columns, int size);
  template <class T>
  int ReadNumber(std::string name, T* value);
  template <class T>
  int ReadNumberArray(std::string name, T* values, int count);
  template <class T>
  int ReadNumberMatrix(std::string name, T* values, int columns, int size);
  // The text of one value as a single write writes it.
  template <class T>
  std::string ValueText(T value);
  // Converts an element of a bracketed text; false, with code 1000111 recorded, when a scan
  // converts nothing.
  template <class T>
  bool ConvertElement(const std::string& token, T* value);
  // Whether the line at the input's position begins with name; the input stands after it then.
  bool MatchName(const std::string& name);

  std::set<std::string> m_namesWritten;
  int m_precision = 4;
  std::istream* m_in = nullptr;
  std::ostream* m_out = nullptr;
};
