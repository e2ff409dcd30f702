// The tag records a results object hands to its host, one per recognised tag (see amTagTable): the id and the
// closing flag; the raw text between '<' and '>'; the attributes and the inner text gathered while the element
// was open. The results object owns them; they stay valid until it is freed.
#pragma once

#include <map>
#include <string>

#include "family/bytebuf/BufferEx.h"
#include "platform/win/WinTypes.h"

using TagAttributeMap = std::map<std::string, std::string>;  // lower-case name to value

class ITagBase {
 public:
  virtual ~ITagBase() = default;
  virtual BYTE GetId() const = 0;
  virtual BYTE IsClosing() const = 0;
};

class IRawTag : public ITagBase {
 public:
  virtual const CBufferEx<char>& GetRawText() const = 0;
};

class IFullTag : public IRawTag {
 public:
  // Empty for tags that do not gather their text.
  virtual CBufferEx<char> GetInnerText() const = 0;
  virtual const TagAttributeMap& GetAttributes() const = 0;
  // An empty text when the attribute is absent.
  virtual CBufferEx<char> GetAttribute(const char* name) const = 0;
};
