#pragma once
// The binary object archive (being split out of farchive.h).
#include "base/archive/farchive.h"
