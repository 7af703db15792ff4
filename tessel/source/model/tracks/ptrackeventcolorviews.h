#pragma once
// The small colour controls of a track header, made by the track's colour
// controller from the GUI description: colour popups and fields over the
// project's colour set, and texts (track name, mixer name and index) drawn on
// the track colour in a light or dark text colour that follows it.

#include "gui/colorsets/ucolorsetpopup.h"
#include "gui/graphics/ucolor.h"
#include "gui/text/utextdisplay.h"
#include "gui/text/utextedit.h"

class MTrackEventColorController;

class PTrackEventColorField : public UColorSetPopup
{
    CM_DECLARE_CLASS_IDENTITY(PTrackEventColorField, UColorSetPopup)

    // Draws no colour field (only what the base draws around it).
    static constexpr int32 kNoField = 0x4000000;
    // Lines in "trackListLine" along the top and the bottom edge.
    static constexpr int32 kDividerLines = 0x10000000;
    // Added to every style given.
    static constexpr int32 kAddedStyle = 0x200;

    // Retains the controller and binds its "color" value.
    PTrackEventColorField(MTrackEventColorController* controller, const Veltraxon::Rect& frame, int32 style);
    PTrackEventColorField(const PTrackEventColorField& other);
    PTrackEventColorField& operator=(const PTrackEventColorField&) = delete;
    ~PTrackEventColorField() override;
    CmObject* clone() const override { return new PTrackEventColorField(*this); }

    bool draw(const Veltraxon::Rect& update) override;

    MTrackEventColorController* getController() const { return controller; }
    const UColor& getLineColor() const { return lineColor; }

private:
    MTrackEventColorController* controller;
    UColor lineColor;
};

// The text colour both text views share: light on a dark track colour.
class PTrackEventColorTextLink
{
public:
    PTrackEventColorTextLink(MTrackEventColorController* controller, const UColor& textColor);
    PTrackEventColorTextLink(const PTrackEventColorTextLink& other);
    PTrackEventColorTextLink& operator=(const PTrackEventColorTextLink&) = delete;
    ~PTrackEventColorTextLink();

    MTrackEventColorController* getController() const { return controller; }
    UValue* getColorValue() const;
    const UColor& getStoredTextColor() const { return storedTextColor; }
    // The text colour for the controller's current colour; `inverse` gets the
    // other of the two standard colours when the colour is shown.
    bool textColorFor(UColor& text, UColor& other) const;

private:
    MTrackEventColorController* controller;
    UColor storedTextColor;
};

class PTrackEventColorTextDisp : public UTextDisplay, public PTrackEventColorTextLink
{
    CM_DECLARE_CLASS_IDENTITY(PTrackEventColorTextDisp, UTextDisplay)

    PTrackEventColorTextDisp(MTrackEventColorController* controller, const Veltraxon::Rect& frame, UValue* shown,
                             const UColor& textColor);
    PTrackEventColorTextDisp(const PTrackEventColorTextDisp& other);
    PTrackEventColorTextDisp& operator=(const PTrackEventColorTextDisp&) = delete;
    ~PTrackEventColorTextDisp() override;
    CmObject* clone() const override { return new PTrackEventColorTextDisp(*this); }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // Binds the value and keeps a dependency on it; the old one is dropped.
    void setShownValue(UValue* value);
    UValue* getShownValue() const { return shown; }
    const UColor& getTextColor() const { return textFont.getColor(); }

private:
    void applyColor();
    UValue* shown = nullptr;
};

class PTrackEventColorTextEdit : public UTextEdit, public PTrackEventColorTextLink
{
    CM_DECLARE_CLASS_IDENTITY(PTrackEventColorTextEdit, UTextEdit)

    PTrackEventColorTextEdit(MTrackEventColorController* controller, const Veltraxon::Rect& frame, UValue* shown,
                             const UColor& textColor);
    PTrackEventColorTextEdit(const PTrackEventColorTextEdit& other);
    PTrackEventColorTextEdit& operator=(const PTrackEventColorTextEdit&) = delete;
    ~PTrackEventColorTextEdit() override;
    CmObject* clone() const override { return new PTrackEventColorTextEdit(*this); }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    void setShownValue(UValue* value);
    UValue* getShownValue() const { return shown; }
    const UColor& getTextColor() const { return textFont.getColor(); }

private:
    void applyColor();
    UValue* shown = nullptr;
};
