#pragma once
// Services the project window calls before their subsystems exist:
// - createQuantizeMenuValue: the quantize menu value (a string list of the
//   quantize presets; the stand-in lists none), one reference for the caller.

#include "base/object/cmobject.h"

class UStringListValue;

UStringListValue* createQuantizeMenuValue();
