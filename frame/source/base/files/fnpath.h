#pragma once
// Native paths (being split out of fpath.h).
#include "base/files/fpath.h"
