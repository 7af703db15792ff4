#pragma once
// The actions moved to base/actions; this name stays for code not moved yet.
#include "base/actions/gaction.h"
