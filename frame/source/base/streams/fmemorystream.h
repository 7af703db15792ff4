#pragma once
// Memory streams (being split out of fstream.h).
#include "base/streams/fstream.h"
