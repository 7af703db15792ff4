#pragma once
// GmProgramName, the General MIDI Level 1 name of a program number (0 to
// 127), as the import names the tracks of a dissolved format 0 file. A number
// outside the table gives an empty text.

#include "base/object/ftypes.h"

class GmProgramName
{
public:
    explicit GmProgramName(int32 program);

    const char16* getText() const { return text; }
    static constexpr int32 kCount = 128;

private:
    const char16* text;
};
