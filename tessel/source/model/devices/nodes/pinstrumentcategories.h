#pragma once
// The device model's instrument categories: instrument names filed under a
// category text (the program files its own instruments under the translated
// "Instrument" at start-up), for the lists that group instruments by kind.
// GUI thread only.

#include "base/object/ftypes.h"

#include <string>

class PInstrumentCategories
{
public:
    // Files the name under the category; a name filed already keeps its
    // first category and the answer is false. Empty texts are refused.
    static bool registerInstrument(const char16* name, const char16* category);
    // The category of the name, or empty for a name never filed.
    static std::u16string findCategory(const char16* name);
    // How many names the category holds.
    static int32 countInstruments(const char16* category);
    static void removeAll();
};
