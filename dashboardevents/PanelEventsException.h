// The exception of the dashboard events library. Its detail joins the format with the source position
// ("%s at %s, %d") before the arguments are expanded; the library passes "UNKNOWN" and line 0.
#pragma once

#include "family/qelplatform/Exception.h"

class PanelEventsException : public Exception {
 public:
  enum Error {
    NO_SESSION_OR_PRODUCER = 0,
    SEND_THREAD_NOT_STARTED = 1,
    CONNECTION_BAD = 2,
  };

  PanelEventsException(Error error, const char* file, int line, const wchar_t* format, ...);
  PanelEventsException(const PanelEventsException&) = default;
  PanelEventsException& operator=(const PanelEventsException&) = default;
  ~PanelEventsException() override;

  Exception* clone() const override;
  std::wstring type() const override;  // "PanelEventsException"
};
