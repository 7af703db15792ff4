#pragma once
// An option popup that shows the colour its value picks from a colour set
// (-1: the default colour) and opens the set's swatch strip when clicked.
// The event and track colour fields derive from it.

#include "gui/controls/uoptionpopup.h"
#include "gui/graphics/ucolor.h"

class UColorSet;

class UColorSetPopup : public UOptionPopup
{
    CM_DECLARE_CLASS_IDENTITY(UColorSetPopup, UOptionPopup)

    // Style bits of its own (the constructor adds 0x8200).
    static constexpr int32 kNothingForDefault = 0x400000;
    static constexpr int32 kNothingWhenDisabled = 0x800000;
    static constexpr int32 kNeverOpens = 0x1000000;
    static constexpr int32 kArrow = 0x2000000;
    static constexpr int32 kNoWheel = 0x8000000;

    // Retains the set.
    UColorSetPopup(UColorSet* set, const Veltraxon::Rect& frame, int32 style, UValue* value);
    UColorSetPopup(const UColorSetPopup& other);
    UColorSetPopup& operator=(const UColorSetPopup&) = delete;
    ~UColorSetPopup() override;
    CmObject* clone() const override { return new UColorSetPopup(*this); }

    void setDefaultIndex(int32 index);
    void setDefaultColor(const UColor& color);
    // The set's colour of the default index, or the default colour.
    UColor getDefaultColor() const;
    int32 getDefaultIndex() const { return defaultIndex; }
    UColorSet* getColorSet() const { return set; }
    int32 getPopupStyle() const { return popupStyle; }

    bool openPopup() override;
    bool draw(const Veltraxon::Rect& update) override;
    bool notify(FMessage& message) override;

    // The colour the popup shows itself in; false when it draws nothing.
    bool getShownColor(UColor& out) const;
    // Whether the arrow on a colour is white (lightness below 110).
    static bool arrowIsWhite(const UColor& color);

private:
    UColorSet* set;
    int32 defaultIndex = -1;
    UColor defaultColor;
    int32 popupStyle;
};
