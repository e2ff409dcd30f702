// Errors the layers below the family libraries cannot hand back to a caller (a dialog template that does not
// load, a modal dialog asked for without a display). They go to the program's trace log, which installs itself
// here when it is loaded (family/qelplatform's Tracer); in a program without one, to standard error.
#pragma once

#include <string_view>

namespace amwin {

// Takes one formatted error text.
using ErrorTraceSink = void (*)(std::wstring_view text);

// Installs the sink (null: standard error again). Process-wide by nature: a program has one trace log.
void SetErrorTraceSink(ErrorTraceSink sink);

// Formats with Windows printf rules (FormatV) and hands the text to the sink.
void TraceError(const wchar_t* format, ...);

}  // namespace amwin
