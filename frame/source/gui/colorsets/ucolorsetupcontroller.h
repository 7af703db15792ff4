#pragma once
// The controller of the modal dialog in which the user edits a colour set
// beside a palette of basic colours. The dialog's look is a skin template
// whose named views (the two grids, the set names, the chosen colour cell,
// the wheel and the luminance strip) and values (red, green, blue, hue, sat,
// lum and the eight buttons) this controller makes on demand.
//
// The dialog edits a copy of the custom set; only confirming writes the copy
// back, as one notice. Every value is set here with the plain setter, which
// reaches the controls but not this controller, so following one edit with
// the other editors never re-enters `update`.

#include "gui/dialogs/udialogcontroller.h"
#include "gui/graphics/ucolor.h"

class UColorCell;
class UColorSet;
class UColorSetController;
class UHueSatSelectorView;
class ULumSelectorView;

class UColorSetupController : public UDialogController
{
    CM_DECLARE_CLASS_IDENTITY(UColorSetupController, UDialogController)

    static constexpr int32 kApplyTag = 14514;
    static constexpr int32 kResetTag = 14515;
    static constexpr int32 kInsertTag = 14516;
    static constexpr int32 kRemoveTag = 14517;
    static constexpr int32 kIncSatTag = 14518;
    static constexpr int32 kDecSatTag = 14519;
    static constexpr int32 kIncLumTag = 14520;
    static constexpr int32 kDecLumTag = 14521;
    static constexpr int32 kRgbTag = 14522;
    static constexpr int32 kHlsTag = 14523;
    static constexpr int32 kStandardBasicCount = 30;
    static constexpr int32 kAdjustAmount = 20;

    // Without a basic set the basic colours are the first 30 standard
    // colours ("Standard Colors"). Takes a reference to the custom set and
    // edits a copy of it.
    UColorSetupController(UColorSet* basicSet, UColorSet* customSet, const char8* templateName);
    UColorSetupController(const UColorSetupController&) = delete;
    UColorSetupController& operator=(const UColorSetupController&) = delete;
    ~UColorSetupController() override;
    CmObject* clone() const override { return nullptr; }

    void setInitialSelection(int32 index) { initialSelection = index; }
    int32 getInitialSelection() const { return initialSelection; }
    // The translated name of the working set, else the translated "Color
    // Setup".
    void getTitle(Veltraxon::String& out) const;
    bool wasConfirmed() const { return confirmed; }

    UValue* findValue(const char8* name) override;
    UView* createView(const char8* name, FViewNode* node) override;
    using UDialogController::createView;
    // Once the custom grid is built the initial selection is posted to it.
    UView* verifyView(UView* view, FViewNode* node) override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;

    // Every editor shows the colour.
    void showColor(const UColor& color);

    UColorSet* getBasicSet() const { return basicSet; }
    UColorSet* getCustomSet() const { return customSet; }
    UColorSet* getWorkingSet() const { return workingSet; }
    UColorSetController* getBasicGrid() const { return basicGrid; }
    UColorSetController* getCustomGrid() const { return customGrid; }
    UColorCell* getChosenCell() const { return chosenCell; }
    UHueSatSelectorView* getWheel() const { return wheel; }
    ULumSelectorView* getStrip() const { return strip; }

private:
    enum Component
    {
        kRed,
        kGreen,
        kBlue,
        kHue,
        kSat,
        kLum,
        kComponentCount
    };
    enum Button
    {
        kApply,
        kReset,
        kInsert,
        kRemove,
        kIncSat,
        kDecSat,
        kIncLum,
        kDecLum,
        kButtonCount
    };

    int32 componentOf(Component which) const;
    void setComponent(Component which, int32 number);
    void showRgb(const UColor& color);
    // The chosen cell, the HLS fields, the strip and the wheel follow the colour.
    void showHls(const UColor& color);
    // Steps 3 and 4 of showing a colour.
    void followStrip(int32 hue, int32 luminance, int32 saturation);
    void followWheel(int32 hue, int32 saturation);
    void selectAfterEdit(int32 index);
    int32 selectedCustomIndex() const;
    void confirm();
    void buttonPressed(int32 tag);

    UColorCell* chosenCell = nullptr;
    ULumSelectorView* strip = nullptr;
    UHueSatSelectorView* wheel = nullptr;
    UColorSet* basicSet = nullptr;
    UColorSetController* basicGrid = nullptr;
    UColorSet* customSet = nullptr;
    UColorSet* workingSet = nullptr;
    UColorSetController* customGrid = nullptr;
    bool confirmed = false;
    UValue* components[kComponentCount] = {};
    UValue* buttons[kButtonCount] = {};
    int32 initialSelection = -1;
};
