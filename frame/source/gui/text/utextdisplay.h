#pragma once
// The control that shows its value as one line of text in a value field,
// optionally framed, with an optional title beside the field. It is the base
// of every text-showing control; subclasses replace how the text is got,
// drawn or entered through the operations it adds to the control base.
//
// The value field is the view's size rectangle; the frame and the title lie
// outside it, within the frame rectangle. The look comes from the scheme at
// construction; setFont, setBackgroundBrush and setStyle override it later.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"

class UDrawPort;

class UTextDisplay : public UControl
{
    CM_DECLARE_CLASS(UTextDisplay, UControl)

    // Style bits.
    static constexpr int32 kFramed = 0x1;
    static constexpr int32 kFixedFieldWidth = 0x2;
    static constexpr int32 kTitleLeft = 0x4;
    static constexpr int32 kHideDisabled = 0x8;
    static constexpr int32 kTitleFieldWidth = 0x10;
    static constexpr int32 kLed = 0x20;
    static constexpr int32 kSchemeColorFont = 0x40;
    static constexpr int32 kTruncate = 0x80;
    static constexpr int32 kTransparent = 0x200;
    static constexpr int32 kDefaultColor = 0x400;
    static constexpr int32 kTextToolTip = 0x1000;
    static constexpr int32 kNoField = 0x2000;
    static constexpr int32 kAcceptsDrop = 0x4000;

    // Without a value the display makes an empty string value of its own.
    UTextDisplay(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                 int32 fieldWidth);
    UTextDisplay();
    UTextDisplay(const UTextDisplay& other);
    ~UTextDisplay() override;

    // Control and view operations.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    UBrush* getBackgroundBrush() override { return &fillBrush; }
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool setEnabled(bool enable) override;
    void drawFocus(bool) override {}
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragLeave(const Veltraxon::Point& where, UDragPack* pack) override;
    virtual bool acceptsDrop() { return (style & kAcceptsDrop) != 0; }
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    void setTitle(const char16* text) override;
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    URect& updateSizeRect(URect& out) override;
    virtual bool isValueEditable() { return false; }

    // Operations new here, in slot order.
    virtual void setFont(const UFont& font);
    virtual void setAlignment(uint8 flags) { alignment = flags; }
    virtual void setBackgroundBrush(const UBrush& brush);
    virtual void setStyle(int32 newStyle) { style = newStyle; }
    virtual int32 getStyle() const { return style; }
    virtual void setFieldWidth(int32 width);
    virtual void getText(Veltraxon::String& out);
    virtual void setText(const Veltraxon::String& text);
    virtual void setUnitText(const Veltraxon::String& text) { unitText = text; }
    // The font to draw the value text with: one font object shared by every
    // display, rewritten by each call; use it before the next call.
    virtual UFont& getTextFont();
    virtual void drawText(UDrawPort& port, const URect& rect);

    UBrush getFillBrush() const;
    void applyFillBrush(UDrawPort& port);
    void applyTextFont(UDrawPort& port);
    // The skin colours "datafielddefault" and "datafieldledgadget", looked
    // up once; standard colour 1 when the skin has none.
    static const UColor& getDefaultValueColor();
    static const UColor& getLedGadgetColor();

    uint8 getAlignment() const { return alignment; }
    int32 getFieldWidth() const { return fieldWidth; }
    const Veltraxon::String& getUnitText() const { return unitText; }

protected:
    void initLook();
    // The value's text as drawn: followed by the unit text unless the
    // display hides its value while disabled.
    void getShownText(Veltraxon::String& out);
    void drawTitle(UDrawPort& port, const URect& field);
    // The width of the title in the title font.
    int32 getTitleWidth();
    // Frame inset used by the automatic widths: 0 unframed, 1 LED, 2 x metric 5.
    int32 getBorder() const;
    static int32 metric(int32 index);

    UFont textFont;
    UBrush fillBrush;
    uint8 alignment = 0;
    uint8 ownLook = 0;
    int32 style = 0;
    int32 fieldWidth = -1;
    Veltraxon::String unitText;
};
