// The message model's log object; see ILog.h.
#include "mimeletter/ILog.h"

ILog::~ILog() = default;
