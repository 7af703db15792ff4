#pragma once
// Fonts drawn from bitmaps, standing in until the controls build them: the
// font keeps its picture, character table, columns and given width, the
// metrics a skin gives per character (fractional or whole widths) and the
// font used for characters the picture lacks, so that the description can be
// checked against them; the registry of bitmap-backed fonts by name answers
// none until fonts register.

#include "base/object/cmobject.h"
#include "gui/graphics/ufont.h"

#include <map>
#include <string>

class UBitmapFont : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapFont, CmObject)

    UBitmapFont() = default;
    // Takes a reference to the picture.
    UBitmapFont(CmObject* bitmap, const char* chars, int32 columns, int32 givenWidth)
        : bitmap(bitmap), chars(chars ? chars : ""), columns(columns), givenWidth(givenWidth)
    {
        if (bitmap) bitmap->retain();
    }
    // The copy takes its own reference to the picture.
    UBitmapFont(const UBitmapFont& other)
        : CmObject(other), bitmap(other.bitmap), chars(other.chars), columns(other.columns),
          givenWidth(other.givenWidth), fallback(other.fallback), hasFallback(other.hasFallback),
          fractional(other.fractional), whole(other.whole)
    {
        if (bitmap) bitmap->retain();
    }
    UBitmapFont& operator=(const UBitmapFont&) = delete;
    ~UBitmapFont() override
    {
        if (bitmap) bitmap->release();
    }

    CmObject* getPicture() const { return bitmap; }
    const std::string& getChars() const { return chars; }
    int32 getColumns() const { return columns; }
    int32 getGivenWidth() const { return givenWidth; }
    void setFallbackFont(const UFont& font)
    {
        fallback = font;
        hasFallback = true;
    }
    const UFont* getFallbackFont() const { return hasFallback ? &fallback : nullptr; }

    void setFractionalMetric(char16 character, float value) { fractional[character] = value; }
    void setIntegerMetric(char16 character, int32 value) { whole[character] = value; }

    const std::map<char16, float>& getFractionalMetrics() const { return fractional; }
    const std::map<char16, int32>& getIntegerMetrics() const { return whole; }

private:
    CmObject* bitmap = nullptr;
    std::string chars;
    int32 columns = 1;
    int32 givenWidth = 0;
    UFont fallback;
    bool hasFallback = false;
    std::map<char16, float> fractional;
    std::map<char16, int32> whole;
};

// The registered bitmap-backed font of that face name; false until the
// controls register fonts.
inline bool findRegisteredFont(const char* /*name*/, UFont& /*out*/)
{
    return false;
}
