// The library's exception.
#include "dashboardevents/PanelEventsException.h"

#include <cstdarg>

PanelEventsException::PanelEventsException(Error error, const char* file, int line, const wchar_t* format, ...)
    : Exception(error, file, line) {
  va_list args;
  va_start(args, format);
  // setDetailV consumes args, so va_end must follow it before the constructor returns.
  setDetailV(format, args);
  va_end(args);
}

PanelEventsException::~PanelEventsException() = default;

// Copies through the defaulted copy constructor, so the copy keeps the dynamic type
// PanelEventsException.
Exception* PanelEventsException::clone() const { return new PanelEventsException(*this); }

std::wstring PanelEventsException::type() const { return L"PanelEventsException"; }
