#pragma once
// The drawing scheme that the framework base uses before the graphics layer
// exists: the fonts and colours views draw with, by index, colours a skin
// defines by name, the drawing of check boxes, the size metrics of rows and the
// control maker. The graphics layer's scheme takes this name over.

#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"

#include <map>
#include <string>

class UDrawPort;
class UValue;
class UView;

class UScheme
{
public:
    static constexpr int32 kFontCount = 16;
    static constexpr int32 kColorCount = 64;
    // The colour of links.
    static constexpr int32 kLinkColor = 35;
    // Size metric numbers.
    static constexpr int32 kLineSpacing = 0;
    static constexpr int32 kCheckBoxHeight = 1;
    static constexpr int32 kTextFieldHeight = 3;
    static constexpr int32 kScrollBarWidth = 6;
    // The height of a list row, also the width of an icon in it.
    static constexpr int32 kRowHeight = 7;

    UScheme();
    virtual ~UScheme() = default;

    // The current scheme, or the default one when none is current.
    static UScheme* current();
    // Not owned; null returns to the default scheme.
    static void setCurrent(UScheme* scheme);
    static UScheme& getDefault();

    // Out-of-range indices give the first font or colour.
    virtual const UFont& getFont(int32 index) const;
    virtual UColor getColor(int32 index) const;
    // A colour defined by name; false, `out` unchanged, when none is defined.
    virtual bool getColor(const char* name, UColor& out) const;
    // Defines (or with null removes) a named colour, as a skin does.
    void setNamedColor(const char* name, const UColor* color);
    virtual void drawCheckBoxFrame(UDrawPort& port, const URect& rect) const;
    virtual void drawCheckMark(UDrawPort& port, const URect& rect) const;
    // A size metric by number; 0 for numbers without one.
    virtual int32 getMetric(int32 number) const;
    // A new control of the kind (2: a check box) in `rect`, bound to `value`
    // and titled; the caller takes over its reference. Null for other kinds.
    virtual UView* makeControl(int32 kind, const URect& rect, UValue* value, const char16* title) const;

private:
    UFont fonts[kFontCount];
    UColor colors[kColorCount];
    std::map<std::string, UColor> namedColors;
};
