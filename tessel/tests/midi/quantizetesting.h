#pragma once
// Another kind of quantize than the grid quantize (a groove quantize), for
// the tests of the MIDI setup's current quantize.

#include "base/object/cmobject.h"

namespace MidiTesting
{

class TestGrooveQuantize : public CmObject
{
public:
    const char* className() const override { return "MGrooveQuantize"; }
};

} // namespace MidiTesting
