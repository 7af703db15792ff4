#pragma once
// PColorMenuController, the controller behind an editor's colour menu
// ("colorMenu") and its current colour ("currentcolor"). The menu offers
// "Default Color", one swatch entry per colour of the palette and "Select
// Colors..."; choosing a colour performs the action "Color"/"Apply" with the
// palette and the colour's index (-1 for the default), which whoever colours
// the selection interprets. "Select Colors..." runs the colour setup dialog
// on the palette. The menu is built again whenever the palette changes.

#include "gui/graphics/ucolor.h"
#include "gui/values/fcontroller.h"

class GAction;
class UColorSet;
class UColorValue;
class UMenu;
class UMenuValue;

class PColorMenuController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PColorMenuController, FController)

    static constexpr int32 kSelectColorsTag = 2088;
    static constexpr int32 kDefaultColorTag = 2089;
    static constexpr int32 kFirstColorTag = 2090;
    static constexpr int32 kSwatchSize = 15;
    static constexpr int32 kPopupCellWidth = 21;
    static constexpr int32 kPopupCellHeight = 20;
    static constexpr const char8* kActionCategory = "Color";

    // Holds the palette and hears its changes.
    explicit PColorMenuController(UColorSet* palette);
    // The same palette, current colour and menu, each with a reference of
    // its own.
    PColorMenuController(const PColorMenuController& other);
    PColorMenuController& operator=(const PColorMenuController&) = delete;
    ~PColorMenuController() override;
    CmObject* clone() const override { return new PColorMenuController(*this); }

    // "colorMenu" and "currentcolor", made on first request; none else.
    UValue* findValue(const char8* name) override;
    // "MenuSelect" with the entries' tags, "ColorCell Selected".
    bool notify(FMessage& message) override;
    // The palette changed: the menu is built again.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    UColorSet* getColorSet() const { return palette; }
    // Another palette (a project's): the menu follows it.
    void setColorSet(UColorSet* newPalette);
    UMenuValue* getMenuValue();
    UColorValue* getCurrentColorValue();
    // Palette colour `index`, or the scheme's "eventBack" for -1 (and for an
    // index the palette lacks).
    void setCurrentColor(int32 index);
    // The palette index of the current colour, -1 when it is not in it.
    int32 getCurrentIndex();

    // The colour of the default entry: the scheme's "eventBack".
    static UColor getDefaultColor();

protected:
    // Hands the action to the command manager; the answer it gave.
    virtual int32 perform(GAction* action);
    // The setup dialog on the palette, cell `index` selected; true when it
    // ended with OK.
    virtual bool runSetupDialog(int32 index);

private:
    void buildMenu(UMenu& menu);
    void rebuildMenu();
    void applyColor(int32 index);
    void selectColors(int32 index);

    UColorValue* currentColor = nullptr;
    UColorSet* palette = nullptr;
    UMenuValue* menuValue = nullptr;
};
