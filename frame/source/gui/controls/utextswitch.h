#pragma once
// Switches that show text. UTextSwitch draws its title over a film strip or
// over a frame of the scheme (or the lit rollover look), keeps the title in a
// text value and, with 0x2000, renames itself through an in-place editor on
// a double click. UStateTextSwitch writes one of two texts, each in its own
// font, into a text rectangle over its film strip, following the switch's
// state. Both keep the whole mode, style and value behaviour of USwitch.

#include "gui/controls/uswitch.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/urect.h"

class UTextEdit;

class UTextSwitch : public USwitch
{
    CM_DECLARE_CLASS(UTextSwitch, USwitch)

    // Style bits of their own (with those of the switch).
    static constexpr int32 kNoTitleDisabled = 0x200;
    static constexpr int32 kEdit = 0x2000;

    // The title comes from `textValue` (a reference is kept).
    UTextSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, int32 style, UValue* value, UValue* textValue);
    // Over a new text value holding `title`.
    UTextSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, const char16* title, int32 style,
                UValue* value);
    // On a plain value; the toggling modes take the scheme's colour 20.
    UTextSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, const char16* title, int32 style);
    UTextSwitch();
    // Its own reference on the text value; no edit open in the copy.
    UTextSwitch(const UTextSwitch& other);
    UTextSwitch& operator=(const UTextSwitch&) = delete;
    ~UTextSwitch() override;

    // A message from the open editor asks for its removal later.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Remove EditControl" closes the edit.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // An equal text (exact comparison) changes nothing.
    void setTitle(const char16* text) override;
    // Title width + 25, grown by the attachment; only without a bitmap.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;

    const UFont& getTextFont() const { return textFont; }
    void setTextFont(const UFont& font) { textFont = font; }
    const Veltraxon::Point& getTextOffset() const { return textOffset; }
    void setTextOffset(const Veltraxon::Point& offset) { textOffset = offset; }
    int32 getTextFlags() const { return textFlags; }
    void setTextFlags(int32 flags) { textFlags = flags; }
    UValue* getTextValue() const { return textValue; }
    UTextEdit* getEditControl() const { return editControl; }

    // The look of the toggling modes: on while (at the maximum) XOR pressed.
    bool isOn();

protected:
    void openEditor();
    void closeEditor();
    // The new width from the left edge (attached left), from the right edge
    // (attached right) or around the centre, through the parent.
    void setWidthByAttachment(int32 width);

    UFont textFont;
    Veltraxon::Point textOffset;
    UValue* textValue = nullptr;
    UTextEdit* editControl = nullptr;
    int32 textFlags = 0;

private:
    void initText();
};

class UStateTextSwitch : public USwitch
{
    CM_DECLARE_CLASS(UStateTextSwitch, USwitch)

    UStateTextSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, const char16* inactiveText,
                     const char16* activeText, UValue* value, int32 style);
    UStateTextSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, const char16* inactiveText,
                     const char16* activeText, int32 style);
    UStateTextSwitch();
    UStateTextSwitch(const UStateTextSwitch& other) = default;

    bool draw(const Veltraxon::Rect& update) override;

    void setTextRect(const URect& rect) { textRect = rect; }
    const URect& getTextRect() const { return textRect; }
    UFont& getActiveFont() { return activeFont; }
    UFont& getInactiveFont() { return inactiveFont; }
    const Veltraxon::String& getActiveText() const { return activeText; }
    const Veltraxon::String& getInactiveText() const { return inactiveText; }
    // Which text the switch shows now: 1 active, 0 inactive, -1 none.
    int32 getShownText();

private:
    void initTexts(const Veltraxon::Rect& frame, const char16* inactive, const char16* active);

    UFont activeFont;
    UFont inactiveFont;
    Veltraxon::String activeText;
    Veltraxon::String inactiveText;
    URect textRect;
};
