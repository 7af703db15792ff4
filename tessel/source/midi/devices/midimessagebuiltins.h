#pragma once
// The standard channel messages every device definition may use without
// describing them: pitch bend, aftertouch, program change, the 128 controllers,
// 14-bit controller pairs, bank select, and RPN and NRPN with data entry. The
// set is built by a start-up initialiser and released at shut-down.

#include "base/object/ftypes.h"

namespace Midi::Message
{

class NamedCreator;
class SimpleCreator;
class Value;

namespace BuiltIn
{
// The constant values of the set, alive for the whole run.
Value* channel();
Value* key();
Value* controllerNumber();
Value* controllerValue7();
Value* polyPressure();
Value* program();
Value* monoPressure();
Value* pitchBend();
Value* controllerValue14();
Value* part2Value14();
Value* part2Value7();
Value* nrpnNumber();
Value* rpnNumber();
Value* msbControllerNumber();
Value* lsbControllerNumber();
} // namespace BuiltIn

// Builds the set once; later calls change nothing. True.
bool buildBuiltInCreators();
void releaseBuiltInCreators();

// The named creators in the order they were built (140 of them).
int32 countBuiltInCreators();
NamedCreator* getBuiltInCreatorAt(int32 index);
// By the untranslated key of its name ("CC: Main Volume"); null when none.
NamedCreator* findBuiltInCreator(const char* key);
// The filter of "Program Change", which new presets look up in the registry.
SimpleCreator* getBuiltInProgramChangeCreator();

} // namespace Midi::Message
