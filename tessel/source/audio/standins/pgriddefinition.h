#pragma once
// PRhythmInfo and PGridDefinition live in audio/hitpoints and audio/grid;
// this header brings both for the files that include it.

#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
