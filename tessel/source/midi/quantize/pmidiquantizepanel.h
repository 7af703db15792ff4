#pragma once
// PMidiQuantizePanel: the "Quantize Setup" window, in which one quantize is
// edited: the MIDI setup's current one, or the quantize of a preset menu
// that offered "Setup...". A grid quantize shows the grid page, a pattern
// the groove page; "Apply Quantize" and "Auto" exist only for the current
// quantize. Each value reports its edits with its tag; the panel writes the
// quantize (then announces the change on it) or the MIDI setup's options.

#include "gui/presets/fpresetpointer.h"
#include "gui/windows/upanel.h"
#include "gui/windows/uwindowfactory.h"
#include "model/quantize/mgridquantize.h"

#include <vector>

class MQuantDlgPresetValue;
class PQuantizeDisplay;
class UFrame;
class UValue;
class UStringValue;
class UView;

class PMidiQuantizePanel : public UPanel
{
    CM_DECLARE_CLASS_IDENTITY(PMidiQuantizePanel, UPanel)

    enum Tag : int32
    {
        kGrid = 30000,
        kType = 30001,
        kSwing = 30002,
        kMagnetic = 30003,
        kTuplet = 30004,
        kApply = 30005,
        kAuto = 30006,
        kNonQuantize = 30007,
        kRandomQuantize = 30008,
        kIterativeStrength = 30009,
        kPosition = 30010,
        kLength = 30011,
        kVelocity = 30012,
        kPreQuantize = 30013,
        kOrigPosition = 30014,
        kMaxMove = 30015,
        kMoveController = 30016,
        kText = 30018,
    };
    static constexpr int32 kWidth = 350;
    static constexpr int32 kHeight = 335;

    // Null edits the MIDI setup's current quantize.
    explicit PMidiQuantizePanel(MMidiQuantize* quantize);
    PMidiQuantizePanel(const PMidiQuantizePanel&) = delete;
    PMidiQuantizePanel& operator=(const PMidiQuantizePanel&) = delete;
    ~PMidiQuantizePanel() override;
    // A new panel of the same quantize where this one stands.
    CmObject* clone() const override;

    // The open panel of that quantize (null: the current one) to the front,
    // else a new one on the desktop; false without a quantize.
    static bool open(CmObject* quantize);
    // The open panel that edits the quantize; null when none does.
    static PMidiQuantizePanel* findOpen(const MMidiQuantize* quantize);
    // The foremost open panel; null when none is open.
    static PMidiQuantizePanel* anyOpen();

    MMidiQuantize* getQuantize() const { return quantize.get(); }
    bool editsCurrent() const { return current; }
    // The value of a tag; null for a tag the panel lacks ("Apply Quantize"
    // and "Auto" on a panel of another quantize).
    UValue* getValue(int32 tag) const;
    bool isGroovePage() const { return groovePage; }
    PQuantizeDisplay* getDisplay() const { return display; }
    // The preset menu's value over the edited quantize.
    MQuantDlgPresetValue* getPresetValue() const { return presetValue; }
    // "Grid Quantize" and "Groove Quantize", in one place; one is shown.
    UFrame* getGridFrame() const { return gridFrame; }
    UFrame* getGrooveFrame() const { return grooveFrame; }

    void update(CmObject* sender, int32 message) override;
    using UPanel::update;

private:
    UValue* add(UValue* value, int32 tag);
    // The controls of both pages, each bound to its value.
    void layOut();
    // Sets the values from the edited quantize and the setup's options.
    void showQuantize();
    void takeEdit(UValue* value);
    // The quantize changed: the controls follow, and "Auto" quantizes again.
    void quantizeChanged();

    FPresetPtr<MMidiQuantize> quantize;
    bool current = false;
    bool groovePage = false;
    bool showing = false;
    std::vector<UValue*> values;
    PQuantizeDisplay* display = nullptr;
    MQuantDlgPresetValue* presetValue = nullptr;
    UFrame* gridFrame = nullptr;
    UFrame* grooveFrame = nullptr;
    std::vector<UView*> gridPage;
    std::vector<UView*> groovePageViews;
};

// Answers the open quantize panel, else a new one for the current quantize
// on the desktop; registered under "PMidiQuantizePanel" at start-up and
// released at exit.
class PMidiQuantizePanelFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PMidiQuantizePanelFactory, UWindowFactory)

    static constexpr const char8* kID = "PMidiQuantizePanel";

    // The program's one factory; null after exit released it.
    static PMidiQuantizePanelFactory* instance();
    // Makes the factory and installs the panel's opener in the MIDI setup.
    static void startUp();
    // Takes the opener off and the factory out of the window manager.
    static void shutDown();

    const char8* getID() override { return kID; }
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    UWindow* createWindow(CmObject* context) override;
};
