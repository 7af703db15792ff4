#pragma once
// The texts the MIDI functions show (undo titles, dialog titles and labels):
// translated once, from their English keys, in the order the menu's texts
// were always made.

#include "base/object/ftypes.h"

struct MMidiFunctionTexts
{
    // The translation of one of the texts by its English key; a key that is
    // not among them comes back as it is.
    static const char16* get(const char16* english);
    static int32 count();
};
