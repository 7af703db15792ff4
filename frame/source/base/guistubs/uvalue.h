#pragma once
// The values moved to base/values; this keeps the earlier include working.
#include "base/values/uvalue.h"
