#pragma once
// Fonts drawn from bitmaps, standing in until the controls build them: the
// font keeps the metrics a skin gives per character (fractional or whole
// widths) so that the description can be checked against them, and the
// registry of bitmap-backed fonts by name answers none until fonts register.

#include "base/object/cmobject.h"
#include "gui/graphics/ufont.h"

#include <map>

class UBitmapFont : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapFont, CmObject)

    UBitmapFont() = default;

    void setFractionalMetric(char16 character, float value) { fractional[character] = value; }
    void setIntegerMetric(char16 character, int32 value) { whole[character] = value; }

    const std::map<char16, float>& getFractionalMetrics() const { return fractional; }
    const std::map<char16, int32>& getIntegerMetrics() const { return whole; }

private:
    std::map<char16, float> fractional;
    std::map<char16, int32> whole;
};

// The registered bitmap-backed font of that face name; false until the
// controls register fonts.
inline bool findRegisteredFont(const char* /*name*/, UFont& /*out*/)
{
    return false;
}
