#pragma once
// The Devices panel: a small floating panel with one button for each device
// window the studio lists, in the studio's order (by name), each showing the
// name translated. A click asks the studio to open that device window, or to
// close it when it is shown and in front. The studio makes the panel through
// PPanelMaker's panels-window maker, which the start-up record "PPanelStrip"
// installs, and makes it anew whenever a device window is added, so the
// buttons never need to follow the list.
//
// The panel sits with its right edge on the right edge of the main display's
// work area, 100 pixels below the work area's top.

#include "gui/windows/upanel.h"

class PStudio;
class URowColumn;

class PPanelStrip : public UPanel
{
    CM_DECLARE_CLASS_IDENTITY(PPanelStrip, UPanel)

    static constexpr int32 kWindowStyle = 8402;
    // A button's value carries this plus the device window's index.
    static constexpr int32 kFirstButtonTag = 1000;
    static constexpr int32 kButtonSpacing = 2;
    static constexpr int32 kTopOffset = 100;

    explicit PPanelStrip(PStudio* studio);
    PPanelStrip(const PPanelStrip&) = delete;
    PPanelStrip& operator=(const PPanelStrip&) = delete;
    ~PPanelStrip() override;
    CmObject* clone() const override { return nullptr; }

    // A pressed button's value (tag 1000 and above) toggles its device window.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    URowColumn* getColumn() const { return column; }

    // The studio's maker of the panel: a new panel of the global studio;
    // null without one.
    static UWindow* make();
    // What the start-up record runs: installs the maker.
    static void startUp();

private:
    PPanelStrip(PStudio* studio, URowColumn* buttons);
    // One button per device window of the studio, stacked and equal in width.
    static URowColumn* buildColumn(PStudio* studio);
    static URect placeFor(const URowColumn* column);

    PStudio* studio;
    URowColumn* column = nullptr;
};
