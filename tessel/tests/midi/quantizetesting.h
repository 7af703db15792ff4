#pragma once
// Stands in for the grid quantize of the quantize layer: a class registered
// under its name, so that the MIDI setup makes its quantize by name as it will
// then. Counts what it makes.

#include "base/object/cmobject.h"

#include <atomic>
#include <cstring>

namespace MidiTesting
{

class TestGridQuantize : public CmObject
{
public:
    TestGridQuantize() { made.fetch_add(1); }
    const char* className() const override { return "MGridQuantize"; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "MGridQuantize") == 0) || CmObject::isA(name);
    }
    CmObject* clone() const override { return new TestGridQuantize; }

    static inline std::atomic<int32> made{0};
};

// One record for every file that includes this.
inline FClass testGridQuantizeRecord{"MGridQuantize", &CmObject::classRecord,
                                     []() -> CmObject* { return new TestGridQuantize; },
                                     sizeof(TestGridQuantize), 1};

// Another kind of quantize (a groove quantize).
class TestGrooveQuantize : public CmObject
{
public:
    const char* className() const override { return "MGrooveQuantize"; }
};

} // namespace MidiTesting
