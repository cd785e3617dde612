// KArchive, the K framework's archive interface: values and objects written under a name and
// read back by it, one overload per value kind for every family (single values, arrays,
// fixed-size arrays, matrices), objects, arrays of objects and FltMatrix values. The kinds and
// their types: CHAR char (signed 8 bits), UCHAR unsigned char, SHORT short, USHORT unsigned
// short, INT int, UINT unsigned int, LONG long and ULONG unsigned long (both 32-bit values: the
// archives keep their low 32 bits), FLOAT float, DOUBLE double, BOOL bool, TEXT std::string of
// 8-bit text. An empty name makes a value unnamed. Every operation returns 0 or the K error code
// that it also recorded on the calling thread's error tree; none throws. An operation an archive
// does not support records code 1 as a root and returns 1 (NotImplemented).
//
// The archive also carries its cipher settings: an enciphered archive is stored as the upper-case
// hexadecimal text of its document enciphered with Blowfish (KBlowfish) under the archive's key.
// An archive built with an empty key takes the default key, a setting of the installation
// (DefaultKey); when there is none, enciphering and deciphering are refused.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class FltMatrix;
class KAnyObject;

class KArchive {
 public:
  // The default key's file: readable by its owner (this user or root) alone.
  static constexpr const char* kDefaultKeyFile = "C:\\ProgramData\\Quorin\\OCMM\\KArchive.key";

  KArchive(bool enciphered, std::string key);
  KArchive(const KArchive&) = delete;
  KArchive& operator=(const KArchive&) = delete;
  virtual ~KArchive();

  // "XML" for the XML archive, "M" for the text archive.
  virtual const std::string& GetArchiveType() const = 0;
  // Both return 0 and do nothing here.
  virtual int Open();
  virtual int Close();
  // The streams of the text archive; these do nothing here.
  virtual void SelectInputStream(std::istream* stream);
  virtual void SelectOutputStream(std::ostream* stream);
  virtual void SelectStream(void* stream);
  // The archive's document as text; empty here.
  virtual std::string GetContents();
  // Slots 8-18.
  virtual int WriteMatrix(std::string name, const unsigned long* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const unsigned int* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const unsigned short* values, int columns,
                          int size) = 0;
  virtual int WriteMatrix(std::string name, const unsigned char* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const std::string* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const double* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const float* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const long* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const int* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const short* values, int columns, int size) = 0;
  virtual int WriteMatrix(std::string name, const char* values, int columns, int size) = 0;
  // Slots 19-29.
  virtual int WriteArray(std::string name, const unsigned long* values, int count) = 0;
  virtual int WriteArray(std::string name, const unsigned int* values, int count) = 0;
  virtual int WriteArray(std::string name, const unsigned short* values, int count) = 0;
  virtual int WriteArray(std::string name, const unsigned char* values, int count) = 0;
  virtual int WriteArray(std::string name, const std::string* values, int count) = 0;
  virtual int WriteArray(std::string name, const double* values, int count) = 0;
  virtual int WriteArray(std::string name, const float* values, int count) = 0;
  virtual int WriteArray(std::string name, const long* values, int count) = 0;
  virtual int WriteArray(std::string name, const int* values, int count) = 0;
  virtual int WriteArray(std::string name, const short* values, int count) = 0;
  virtual int WriteArray(std::string name, const char* values, int count) = 0;
  // Slot 30: count objects from first on, each distance bytes after the one before.
  virtual int WriteObject(std::string name, KAnyObject* first, int count, int distance) = 0;
  // Slot 31.
  virtual int WriteObject(std::string name, KAnyObject** objects, int count) = 0;
  // Slot 32.
  virtual int WriteObject(std::string name, const FltMatrix* matrix) = 0;
  // Slots 33-44; BOOL is not implemented here.
  virtual int WriteObject(std::string name, unsigned long value) = 0;
  virtual int WriteObject(std::string name, unsigned int value) = 0;
  virtual int WriteObject(std::string name, unsigned short value) = 0;
  virtual int WriteObject(std::string name, unsigned char value) = 0;
  virtual int WriteObject(std::string name, std::string value) = 0;
  virtual int WriteObject(std::string name, bool value);
  virtual int WriteObject(std::string name, double value) = 0;
  virtual int WriteObject(std::string name, float value) = 0;
  virtual int WriteObject(std::string name, long value) = 0;
  virtual int WriteObject(std::string name, int value) = 0;
  virtual int WriteObject(std::string name, short value) = 0;
  virtual int WriteObject(std::string name, char value) = 0;
  // Slot 45: the object *object points to, through slot 47.
  virtual int WriteObject(std::string name, KAnyObject** object) = 0;
  // Slots 46 and 47.
  virtual int WriteObject(std::string name, KAnyObject& object) = 0;
  virtual int WriteObject(std::string name, KAnyObject* object) = 0;
  // Slots 48-58: the archive allocates the array (new[]), which then belongs to the caller;
  // not implemented here.
  virtual int ReadArray(std::string name, std::string*& values, int& count);
  virtual int ReadArray(std::string name, double*& values, int& count);
  virtual int ReadArray(std::string name, float*& values, int& count);
  virtual int ReadArray(std::string name, unsigned long*& values, int& count);
  virtual int ReadArray(std::string name, long*& values, int& count);
  virtual int ReadArray(std::string name, unsigned int*& values, int& count);
  virtual int ReadArray(std::string name, int*& values, int& count);
  virtual int ReadArray(std::string name, unsigned short*& values, int& count);
  virtual int ReadArray(std::string name, short*& values, int& count);
  virtual int ReadArray(std::string name, unsigned char*& values, int& count);
  virtual int ReadArray(std::string name, char*& values, int& count);
  // Slots 59-68: the caller's buffer of size values, filled row after row.
  virtual int ReadMatrix(std::string name, unsigned long* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, unsigned int* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, unsigned short* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, std::string* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, double* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, float* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, long* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, int* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, short* values, int columns, int size) = 0;
  virtual int ReadMatrix(std::string name, char* values, int columns, int size) = 0;
  // Slots 69-78: the caller's buffer of count values.
  virtual int ReadFixedArray(std::string name, unsigned long* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, unsigned int* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, unsigned short* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, std::string* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, double* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, float* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, long* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, int* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, short* values, int count) = 0;
  virtual int ReadFixedArray(std::string name, char* values, int count) = 0;
  // Slots 79-81, as slots 30-32.
  virtual int ReadObject(std::string name, KAnyObject* first, int count, int distance) = 0;
  virtual int ReadObject(std::string name, KAnyObject** objects, int count) = 0;
  virtual int ReadObject(std::string name, FltMatrix* matrix) = 0;
  // Slots 82-93; BOOL is not implemented here.
  virtual int ReadObject(std::string name, unsigned long* value) = 0;
  virtual int ReadObject(std::string name, unsigned int* value) = 0;
  virtual int ReadObject(std::string name, unsigned short* value) = 0;
  virtual int ReadObject(std::string name, unsigned char* value) = 0;
  virtual int ReadObject(std::string name, std::string* value) = 0;
  virtual int ReadObject(std::string name, bool* value);
  virtual int ReadObject(std::string name, double* value) = 0;
  virtual int ReadObject(std::string name, float* value) = 0;
  virtual int ReadObject(std::string name, long* value) = 0;
  virtual int ReadObject(std::string name, int* value) = 0;
  virtual int ReadObject(std::string name, short* value) = 0;
  virtual int ReadObject(std::string name, char* value) = 0;
  // Slot 94, the same operation as slot 96.
  virtual int ReadObject(std::string name, KAnyObject** object) = 0;
  // Slot 95: into an existing object.
  virtual int ReadObject(std::string name, KAnyObject& object) = 0;
  // Slot 96: an empty pointer receives a new object of the class the archive names.
  virtual int ReadObject(std::string name, KAnyObject*& object) = 0;
  // Slots 97 and 98: not implemented here; slot 98 reads the first fitting object that derives
  // from baseClassId among the current children.
  virtual int ReadPolymorfObject(KAnyObject** object, std::int16_t baseClassId);
  virtual int ReadPolymorfObject(KAnyObject*& object, std::int16_t baseClassId);

  bool IsEnciphered() const { return m_enciphered; }
  // Replaces text by the hexadecimal text of its encipherment under the key (KBlowfish); false,
  // text unchanged, for an empty text or when the archive has no key.
  bool EncryptText(std::string& text) const;
  // The reverse; false, text unchanged, when it is not a well-formed enciphered text or the
  // archive has no key.
  bool DecryptText(std::string& text) const;

  // The default key: the first line of kDefaultKeyFile (8-bit text without its line end), read
  // only when the file is a regular file, no link, owned by this user or by root, with no rights
  // for group or others; empty otherwise. Never logged.
  static std::string DefaultKey();

 protected:
  // The body of an unsupported operation: code 1 as the calling thread's root error, no event
  // logged; returns 1.
  static int NotImplemented();

 private:
  bool m_enciphered;
  std::string m_key;
};
