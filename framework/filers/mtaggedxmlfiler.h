// MOutFilerTaggedXml: the tagged writer of the tagged XML document. After the declaration
// (version "1.0", encoding "UTF-8") comes the root element, named by the caller, with the
// namespace as "xmlns" when one is given. Each value is an element named by its tag, with the
// attribute "type" ("int", "uint", "byte", "bool", "char", "string", "float") and the value as
// its text; each group an element without attributes holding its values and groups. A tag that
// is not an XML name is escaped into one (MTaggedXmlElementName).
#pragma once

#include <memory>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "framework/filers/mtaggedxmlroot.h"
#include "framework/filers/mxmldocument.h"

class MOutFilerTaggedXml : public IOutFilerTagged {
 public:
  explicit MOutFilerTaggedXml(const MString& rootName, const MString& nameSpace = MString());

  bool WriteChar(const MString& tag, char value) override;
  bool WriteString(const MString& tag, const MString& text) override;
  // Scientific notation, 15 digits after the point, three exponent digits.
  bool WriteDouble(const MString& tag, double value) override;
  // Scientific notation, 8 digits after the point, three exponent digits.
  bool WriteFloat(const MString& tag, float value) override;
  bool WriteBool(const MString& tag, bool value) override;
  bool WriteByte(const MString& tag, BYTE value) override;
  bool WriteUShort(const MString& tag, USHORT value) override;
  bool WriteShort(const MString& tag, SHORT value) override;
  bool WriteULong(const MString& tag, ULONG value) override;
  bool WriteLong(const MString& tag, LONG value) override;
  bool BeginGroup(const MString& name) override;
  // False at the root.
  bool EndGroup() override;
  // An element named by the tag holding the content of the root element of text, which must
  // be a well-formed document; the element is not entered.
  bool WriteSubDocument(const MString& tag, const MString& text) override;

  // The whole document text; false when the writer has no document.
  bool GetDocument(MString* text) const;

 private:
  bool WriteValue(const MString& tag, const std::string& text, const char* type);

  std::unique_ptr<MXmlDocument> m_document;
  int m_depth = 0;
};
