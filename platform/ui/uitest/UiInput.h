// Real keyboard and pointer input for the harness (the wx half of uitest).
#pragma once

#include "platform/ui/UiTypes.h"
