// The collection classes: arrays, lists and maps.
#pragma once

#include "platform/afx/AfxArray.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/AfxMap.h"
