#pragma once
// The process-wide system text encoding: the encoding of 8-bit text in code
// page 0. It starts as Mac Roman; start-up sets it once, before other threads
// run, from the application's language. It is never the encoding of the
// process locale, so 8-bit text means the same on every machine.

#include "base/object/ftypes.h"

class SystemEncoding
{
public:
    // The platform encoding number of code page 0: 0 (Mac Roman) or 0x628
    // (Shift-JIS X0213).
    static uint32 get();
    static void set(uint32 encoding);

    // Chooses the encoding for the application's language and sets it:
    // Shift-JIS X0213 when the language is Japanese, else Mac Roman. The
    // language is the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is
    // set and not empty.
    static uint32 detect();

    static constexpr uint32 kMacRoman = 0;
    static constexpr uint32 kShiftJisX0213 = 0x628;
};
