// The MIME type of a part as two small codes (top-level type and subtype) and its charset, parsed once from a
// Content-Type value. The rest of the model asks IsCType and IsSubType instead of comparing strings.
#pragma once

#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "platform/win/WinTypes.h"

class IAttType {
 public:
  enum type { text = 0, image = 1, audio = 2, video = 3, application = 4, message = 5, multipart = 6, other = 7 };
  enum subType {
    plain = 0, richtext = 1, html = 2, rfc822 = 3, octet_stream = 4, mixed = 5, alternative = 6, digest = 7,
    appledouble = 8, related = 9, delivery_status = 10, partial = 11, unused12 = 12, gif = 13, png = 14,
    jpeg = 15, bmp = 16, disposition_notification = 17, external_body = 18, news = 19, http = 20, s_http = 21,
    other_sub = 22
  };

  virtual ~IAttType();
  virtual type GetCType() const = 0;
  virtual void SetCType(type value) = 0;
  virtual BOOL IsCType(type value) const = 0;
  virtual subType GetSubType() const = 0;
  virtual void SetSubType(subType value) = 0;
  virtual BOOL IsSubType(subType value) const = 0;
};

class CAttType : public IAttType {
 public:
  CAttType();
  CAttType(const CAttType& other);
  CAttType& operator=(const CAttType& other);
  ~CAttType() override;

  type GetCType() const override { return m_Type; }
  void SetCType(type value) override { m_Type = value; }
  BOOL IsCType(type value) const override { return m_Type == value ? TRUE : FALSE; }
  subType GetSubType() const override { return m_SubType; }
  void SetSubType(subType value) override { m_SubType = value; }
  BOOL IsSubType(subType value) const override { return m_SubType == value ? TRUE : FALSE; }

  // Parses a Content-Type value into type, subtype and charset; does nothing once the type was parsed.
  void ParseTypeInfo(std::string_view value);
  void ParseTypeInfo(const CBufferEx<char>& value) { ParseTypeInfo(value.View()); }
  BOOL IsTypeParsed() const { return m_bTypeParsed; }
  // The charset named by the value ("none" until one is parsed).
  CBufferEx<char> GetCharset() const { return m_bUsingDefaultCharset ? CBufferEx<char>("none") : m_Charset; }
  BOOL IsUsingDefaultCharset() const { return m_bUsingDefaultCharset; }

  // The codes of a type or subtype word (lower case): 7 and 22 for words the model does not know.
  static type TypeOf(const CBufferEx<char>& word);
  static subType SubTypeOf(const CBufferEx<char>& word);

 protected:
  void SetCharsetValue(const char* charset);

 private:
  void ParseCharset(std::string_view lower, int from);

  CBufferEx<char> m_Charset;     // while m_bUsingDefaultCharset: empty, and "none" is handed out
  BOOL m_bUsingDefaultCharset;
  type m_Type;
  subType m_SubType;
  BOOL m_bTypeParsed;
};
