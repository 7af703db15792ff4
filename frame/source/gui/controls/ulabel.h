#pragma once
// Static text: a label draws its title in one font, aligned in its frame, and
// can fit its frame to the text. It has no value and takes no input. The blink
// label hides during the first half of every period and shows during the
// second, driven by the controller's idle messages while it blinks.

#include "base/strings/vstring.h"
#include "gui/graphics/ufont.h"
#include "gui/views/uview.h"

class ULabel : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(ULabel, UView)

    // Alignment: the draw port's string flags.
    static constexpr int32 kAlignCenter = 0;
    static constexpr int32 kAlignLeft = 0x1;
    static constexpr int32 kAlignRight = 0x2;
    static constexpr int32 kAlignTop = 0x10;
    static constexpr int32 kAlignBottom = 0x20;
    // Fit flags: the frame's width, height follow the text.
    static constexpr int32 kFitWidth = 0x1;
    static constexpr int32 kFitHeight = 0x2;

    // Null is the empty title. With fit flags the frame is fitted at once.
    ULabel(const URect& frame, const char16* title, int32 alignment = kAlignLeft, int32 fitFlags = 0);
    // Only the view and the default font; left-aligned, no fitting.
    ULabel();
    ULabel(const ULabel& other) = default;
    ULabel& operator=(const ULabel&) = delete;

    virtual void setFont(const UFont& font);

    bool draw(const Veltraxon::Rect& update) override;
    // An equal title changes nothing; otherwise fits and invalidates.
    void setTitle(const char16* text) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // The margins are not used.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;

    // The text is the title.
    const Veltraxon::String& getText() const { return getTitle(); }
    const UFont& getFont() const { return labelFont; }
    int32 getAlignment() const { return alignment; }
    int32 getFitFlags() const { return fitFlags; }

private:
    UFont labelFont;
    int32 alignment = kAlignLeft;
    int32 fitFlags = 0;
};

class UBlinkLabel : public ULabel
{
public:
    // Answers as a label, and copies as one: what blinks is the running
    // label's registration, which a copy does not take.
    const char* className() const override { return "ULabel"; }
    bool isTypeOf(const char* name) const override { return ULabel::isTypeOf(name); }
    CmObject* clone() const override { return new ULabel(*this); }

    static constexpr int32 kDefaultPeriod = 500;

    UBlinkLabel(const URect& frame, const char16* title, int32 alignment = kAlignLeft, int32 fitFlags = 0);
    UBlinkLabel(const UBlinkLabel&) = delete;
    UBlinkLabel& operator=(const UBlinkLabel&) = delete;
    ~UBlinkLabel() override;

    // False when the state does not change. Off always leaves the label shown.
    bool setBlinking(bool state);
    bool isBlinking() const { return blinking; }
    int32 getBlinkPeriod() const { return blinkPeriod; }

    // "Idle": hides or shows by the controller's time; nothing else is handled.
    bool notify(FMessage& message) override;

private:
    bool blinking = false;
    int32 blinkPeriod = kDefaultPeriod;
};
