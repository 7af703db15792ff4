#pragma once
// The generic control element and the button family: "control", "button",
// "helpbutton", "switch", "checkbox", "radiobutton", "bitmapradiobutton" and
// "radiogroup". A node only holds what its element said; the view builder
// makes the control. Option words are read from word tables (all words ORed,
// or the first row found) and written back in table order joined by "|".
//
// The helpers below are shared by every control and display node family.

#include "gui/description/fattributesyntax.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"

#include <string>

class CmArray;
class UColor;

namespace ControlNodes
{

// "just": exactly "center" gives 0, otherwise the alignment words; `fallback`
// when the attribute is absent or no word is found.
int32 readJustification(const CmArray& attributes, int32 fallback);
// The words of an alignment; "center" for 0.
std::string justificationText(int32 justification);
// Appends the words of `flags` to the "style" already written.
void appendStyleWords(CmArray& attributes, int32 flags, const UWordEntry* table);
void setStyleWords(CmArray& attributes, int32 flags, const UWordEntry* table);
// "%d,%d" into `point` only when both numbers are read.
void readOffset(const CmArray& attributes, const char* name, UPoint& point);
// A decimal integer at the start of the text; the field keeps its value when
// the attribute is absent or holds no number.
void readDecimal(const CmArray& attributes, const char* name, int32& field);

// Record forms: three 16-bit words red, green, blue; 16-bit texts as marked UTF-8.
bool writeColor(Veltraxon::FStreamer& stream, const UColor& color);
bool readColor(Veltraxon::FStreamer& stream, UColor& color);
bool writeText16(Veltraxon::FStreamer& stream, const Veltraxon::String& text);

} // namespace ControlNodes

// The "control" element keeps a copy of its whole attribute list (the view
// node's kept attributes): the view factory registered under its "class"
// configures itself from it.
class FControlNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FControlNode, FViewNode, 47)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // A control without "class" names no factory: the parser drops it.
    bool isValid() const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    bool getStringAttribute(const char* key, std::string& out) const;
    bool getClass(std::string& out) const { return getStringAttribute("class", out); }
    bool getIntAttribute(const char* key, int32& value) const;
    bool getStyle(int32& value) const;
    bool getStyleAndNotify(int32& value) const;
    bool getButtonStyle(int32& value) const;
    bool getJustification(int32& value) const;
    using FViewNode::getStyle;
};

class FButtonNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FButtonNode, FViewNode, 50)
};

class FRadioButtonNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FRadioButtonNode, FViewNode, 54)
};

class FBitmapRadioButtonNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FBitmapRadioButtonNode, FViewNode, 79)
};

class FHelpButtonNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FHelpButtonNode, FViewNode, 51)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getLocator() const { return locator; }

private:
    std::string locator;
};

// The low byte of the style is the switch mode, the bits from 0x100 up its flags.
class FSwitchNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FSwitchNode, FViewNode, 52)
public:
    static constexpr int32 kModeMask = 0xFF;
    static constexpr int32 kSchemeFlag = 0x8000;
    enum Event
    {
        kMouseOver,
        kMouseOut,
        kMouseDown,
        kMouseUp,
        kSwitchOn,
        kSwitchOff,
        kEventCount
    };
    // The attribute names of the events, in record order.
    static const char* const kEventNames[kEventCount];

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getSwitchStyle() const { return switchStyle; }
    int32 getJustification() const { return justification; }
    const std::string& getBitmapName() const { return bitmapName; }
    const std::string& getIconName() const { return iconName; }
    const std::string& getBlinkName() const { return blinkName; }
    const UPoint& getOffset() const { return offset; }
    const std::string& getEventScript(int32 event) const;
    bool hasEventScripts() const;

private:
    int32 switchStyle = 1;
    int32 justification = 0;
    std::string bitmapName;
    std::string iconName;
    std::string blinkName;
    UPoint offset;
    std::string eventScripts[kEventCount];
};

// Bit 0 is the cross mode; "radio" 2, "usefont" 4, "push" 8.
class FCheckBoxNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FCheckBoxNode, FViewNode, 53)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getCheckBoxStyle() const { return checkStyle; }
    const std::string& getBitmapName() const { return bitmapName; }

private:
    int32 checkStyle = 0;
    std::string bitmapName;
};

class FRadioGroupNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FRadioGroupNode, FViewNode, 55)
public:
    enum Orientation
    {
        kKeepPositions = 0,
        kVertical = 1,
        kHorizontal = 2,
        kBySubView = 3
    };

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getOrientation() const { return orientation; }
    int32 getGroupStyle() const { return groupStyle; }
    int32 getSpacing() const { return spacing; }
    const std::string& getBitmapsName() const { return bitmapsName; }

private:
    int32 orientation = kKeepPositions;
    int32 groupStyle = 0;
    int32 spacing = 0;
    std::string bitmapsName;
};
