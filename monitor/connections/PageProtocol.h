// The page messages moved to the settings dialog's module; pages written against this place still build.
#pragma once

#include "monitor/core/PageProtocol.h"
