// The product family's base exception: an error number of the thrower's enumeration, the source
// position and a formatted detail text. Thrown and caught by value; clone() gives a heap copy for the
// few places that pass exceptions around by pointer.
//
// Derived classes take (error, file, line, format, arguments...) and build their detail with
// setDetailV, which joins the caller's format with the position through "%s at %s, %d" and then
// expands the joined format with the arguments: ("Bad %s", "UNKNOWN", 0, L"x") gives
// "Bad x at UNKNOWN, 0". Formats follow Windows printf rules ("%s" is a wide string in a wide format).
#pragma once

#include <cstdarg>
#include <string>

class Exception {
 public:
  // Detail as setDetailV builds it.
  Exception(int error, const char* file, int line, const wchar_t* format, ...);
  virtual ~Exception();

  virtual Exception* clone() const;
  // The detail text.
  virtual std::wstring toString() const;
  // The name of the exception's kind: "Exception" here.
  virtual std::wstring type() const;
  // The error number as text; derived classes may name their values.
  virtual std::wstring errorAsString() const;

  int getError() const { return error_; }
  const std::wstring& getDetail() const { return detail_; }
  const std::string& getFile() const { return file_; }
  int getLine() const { return line_; }

 protected:
  // The detail stays empty until the derived constructor sets it.
  Exception(int error, const char* file, int line);
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  void setDetail(const std::wstring& detail) { detail_ = detail; }
  void setDetailV(const wchar_t* format, va_list args);

 private:
  int error_;
  std::string file_;
  int line_;
  std::wstring detail_;
};
