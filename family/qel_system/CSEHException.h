// Structured exceptions as plain C++ exceptions. Linux reports a synchronous fault (SIGSEGV, SIGFPE) as a
// signal, and turning that into a C++ exception cannot be done safely, so no fault is ever translated here:
// a fault ends the process as it should. What remains real: the exception classes, which our own code
// throws by value and catches by reference; the per-thread translator that callers install around risky
// calls (it is remembered and restored, and does nothing harmful); and RaiseStructuredException, which
// hands a code to the installed translator exactly as a fault would reach it on Windows.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

#ifndef EXCEPTION_ACCESS_VIOLATION
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
#endif

// Where Windows passes the exception and processor records; there are none here, so always null.
struct SEExceptionPointers;

typedef void (*SE_TRANSLATOR_FUNCTION)(unsigned int code, SEExceptionPointers* pointers);

// The calling frames at the point an exception object was made.
class CSEStackTrace {
 public:
  CSEStackTrace();
  // One frame a line, as far as the symbols are known.
  std::string GetText() const;
  size_t GetFrameCount() const { return m_frames.size(); }

 private:
  std::vector<void*> m_frames;
};

class CSEHException : public std::exception {
 public:
  // An empty text is replaced by the description of the code.
  explicit CSEHException(DWORD code, std::string text = std::string());
  DWORD GetExceptionCode() const { return m_code; }
  const char* what() const noexcept override { return m_text.c_str(); }
  const CSEStackTrace& GetStackTrace() const { return m_trace; }

  // The translator that callers install: access violation and the integer and float divide-by-zero,
  // overflow and underflow codes throw CRecoverableSEHException, every other code
  // CUnrecoverableSEHException.
  [[noreturn]] static void Translate(unsigned int code, SEExceptionPointers* pointers);
  static bool IsRecoverableCode(DWORD code);
  // "Access violation (0xC0000005)", "Structured exception 0x...." for codes without a name.
  static std::string DescribeCode(DWORD code);

 private:
  DWORD m_code;
  std::string m_text;
  CSEStackTrace m_trace;
};

class CRecoverableSEHException : public CSEHException {
 public:
  using CSEHException::CSEHException;
};

class CUnrecoverableSEHException : public CSEHException {
 public:
  using CSEHException::CSEHException;
};

// Installs the calling thread's translator and answers the one it replaces (null for none).
SE_TRANSLATOR_FUNCTION SetSETranslator(SE_TRANSLATOR_FUNCTION translator);

// Installs a translator for a scope and puts the previous one back at its end.
class CSETranslatorScope {
 public:
  explicit CSETranslatorScope(SE_TRANSLATOR_FUNCTION translator = &CSEHException::Translate)
      : m_previous(SetSETranslator(translator)) {}
  ~CSETranslatorScope() { SetSETranslator(m_previous); }
  CSETranslatorScope(const CSETranslatorScope&) = delete;
  CSETranslatorScope& operator=(const CSETranslatorScope&) = delete;

 private:
  SE_TRANSLATOR_FUNCTION m_previous;
};

// Raises a structured exception in our own code: the thread's translator gets the code (and throws); with
// no translator, or one that returns, CSEHException::Translate throws.
[[noreturn]] void RaiseStructuredException(DWORD code);
