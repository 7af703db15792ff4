#pragma once
// The action histories moved to base/actions; this name stays for code not moved yet.
#include "base/actions/gactionprocessor.h"
