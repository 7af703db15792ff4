#pragma once
// PMidiPartImage, the image of MIDI parts in the MIDI track views, as far as
// the program's start-up reaches it: its option word, of which the
// application's first start-up step sets bit 0. The image itself grows here
// with the MIDI track views.

#include "base/object/ftypes.h"

class PMidiPartImage
{
public:
    static void setOptions(uint32 bits) { options = bits; }
    static uint32 getOptions() { return options; }

private:
    static inline uint32 options = 0;
};
