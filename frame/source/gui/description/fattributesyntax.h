#pragma once
// The attribute lists an element hands its node, and the value forms every
// node class reads and writes: integers with a "#" hexadecimal form, points,
// rectangles and sizes ("*" for unbounded), colours, option words and
// translated titles. Numbers are read in the C locale whatever the process's
// locale, since skins are written once for every user.
//
// An attribute list is a CmArray of FXmlAttribute, the form the XML parser
// hands its hooks; the first entry of a name wins for reading.

#include "base/object/ftypes.h"

#include <string>

class CmArray;
class UColor;
class UPoint;
class URect;
namespace Veltraxon
{
class FStreamer;
class String;
} // namespace Veltraxon

// Lists.
CmArray* newAttributeList();
CmArray* copyAttributeList(const CmArray& list);
CmArray* cloneAttributeList(const CmArray& list);

// Reading; a text is none (null) when the attribute is absent. Narrow text
// is in the system code page; a value the parser made 16-bit is narrowed to
// it in place, or, holding characters the code page lacks, to UTF-8, the
// bytes the document held (names still compare, as they always did).
const char* getAttributeText(const CmArray& list, const char* name);
// The same as a string, empty when the attribute is absent.
std::string getAttributeString(const CmArray& list, const char* name);
bool getAttributeText16(const CmArray& list, const char* name, Veltraxon::String& out);
const char* getAttributeNameAt(const CmArray& list, int32 index);
const char* getAttributeTextAt(const CmArray& list, int32 index);
int32 getAttributeInt(const CmArray& list, const char* name, int32 defaultValue);
bool readAttributeInt(const CmArray& list, const char* name, int32& value);
bool getAttributePoint(const CmArray& list, const char* name, UPoint& point);
bool getAttributeRect(const CmArray& list, const char* name, URect& rect);
bool getAttributeSize(const CmArray& list, const char* name, UPoint& position, int32& width, int32& height);
bool getAttributeColor(const CmArray& list, const char* name, UColor& color);

// Skin numbers summed or subtracted in 64 bits and saturated to 32: "*" stands
// for the largest width, so x + width need not fit, nor a record's right - left.
int32 saturate(int64 value);
// The size form (x, y, width, height) as a rectangle, right and bottom saturated.
URect rectFromSize(const UPoint& position, int32 width, int32 height);

// Writing: an entry of the name takes the text, otherwise one is appended.
bool setAttribute(CmArray& list, const char* name, const char* text);
bool setAttribute16(CmArray& list, const char* name, const Veltraxon::String& text);
void setAttributeInt(CmArray& list, const char* name, int32 value, bool hex = false);
void setAttributePoint(CmArray& list, const char* name, const UPoint& point);
void setAttributeRect(CmArray& list, const char* name, const URect& rect);
void setAttributeSize(CmArray& list, const char* name, const UPoint& position, int32 width, int32 height);
// A rectangle in the size form, its width and height saturated differences.
void setAttributeSizeOfRect(CmArray& list, const char* name, const URect& rect);
void setAttributeColor(CmArray& list, const char* name, const UColor& color);
void appendAttribute(CmArray& list, const char* name, const char* text, char separator);
void copyAttributes(CmArray& target, const CmArray& source);

// Records: a 32-bit count, then names and values.
bool saveAttributes(const CmArray& list, Veltraxon::FStreamer& stream);
bool loadAttributes(CmArray& list, Veltraxon::FStreamer& stream);

// Number texts shared by the node classes: a decimal integer at the start
// (after blanks), and that or hexadecimal digits after a "#".
bool scanLeadingInt(const char* text, int32& value);
bool scanIntOrHex(const char* text, int32& value);
// "%d,%d": false unless both numbers are read.
bool scanIntPair(const char* text, int32& first, int32& second);

// Option words: rows ending with a row whose word is null.
struct UWordEntry
{
    const char* word;
    int32 value;
    int32 isDefault;
};

int32 parseWords(const char* text, const UWordEntry* table);
int32 parseFirstWord(const char* text, const UWordEntry* table);
void writeWords(std::string& out, int32 flags, const UWordEntry* table);
// The row whose value equals `value`; null when none.
const char* wordForValue(int32 value, const UWordEntry* table);

extern const UWordEntry kControlStyleWords[];
extern const UWordEntry kValueBoxStyleWords[];
extern const UWordEntry kNotificationWords[];
extern const UWordEntry kButtonModeWords[];
extern const UWordEntry kButtonFlagWords[];
extern const UWordEntry kAlignmentWords[];
extern const UWordEntry kAnimationModeWords[];

int32 parseValueBoxStyle(const char* text);
int16 parseAnimationMode(const char* text);

// A title attribute as 16-bit text (empty when absent), through the
// translator with option 0x10.
void translateTitle(const CmArray& list, const char* name, Veltraxon::String& out);
