#pragma once
// MKeyEditController, the key editor: the MIDI editor with a piano key column
// beside the key edit viewer's note grid and a window title naming the edited
// parts. All key editors share one display-transpose switch, which shows
// every note with the transposition at its time applied.
//
// GUI thread only.

#include "editors/controllers/meditorconstructor.h"
#include "editors/midi/mmidieditcontroller.h"
#include "midi/functions/mmidieditorlist.h"

#include <vector>

class PKeyEditViewer;
class PMidiScaleView;
class UScrollView;

class MKeyEditController : public MMidiEditController
{
    CM_DECLARE_CLASS_IDENTITY(MKeyEditController, MMidiEditController)

    // The key column's width left of the note area.
    static constexpr int32 kKeyColumnWidth = 50;
    static constexpr const char8* kTransposeGroup = "DisplayTranspose";
    static constexpr const char8* kTransposeKey = "Display Transpose Active";

    MKeyEditController();
    explicit MKeyEditController(const CmContainer& contexts);
    MKeyEditController(const MKeyEditController&) = delete;
    MKeyEditController& operator=(const MKeyEditController&) = delete;
    ~MKeyEditController() override;

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    using MMidiEditController::notify;
    UValue* findValue(const char8* name) override;
    bool getTitle(Veltraxon::String& title) override;
    bool getWindowTag(Veltraxon::String& tag) override;
    int32 getPreferredExtent() override { return 280; }
    // The window's smallest size, 293 high and 300 wide: without it the
    // editor's window could not be made smaller than the screen less 150.
    bool getSizeLimits(int32& height, int32& width) override
    {
        height = 293;
        width = 300;
        return true;
    }
    int32 getInsetLeft() override { return kKeyColumnWidth; }
    // The default layout: the key column in the inset left of the note grid,
    // both scrolled by the grid's vertical value.
    UView* createWorkView(const Veltraxon::Rect& rect, int32 insetLeft, int32 rightX) override;
    // A description's "MidiViewer" (the note grid without lanes of its own)
    // and "KeyboardView" (the key column beside it).
    UView* createViewFromNode(FViewNode* node) override;
    // "KeyEditToolBar", built for the time editor.
    UView* createToolbar(CmObject* context) override;

    PMidiScaleView* getKeyColumn() const { return keyColumn; }
    UScrollView* getGridScrollView() const { return gridScroll; }

    // The switch all key editors share ("displayTranspose").
    static UValue* getDisplayTransposeValue();
    // Writes the switch to the defaults.
    static void saveDisplayTranspose();
    // The start-up function "MKeyEditController": the switch from the
    // defaults (0 when absent).
    static void startUp();

protected:
    // The in-track editor's column comes from its header row's description.
    void setKeyColumn(PMidiScaleView* column) { keyColumn = column; }

private:
    void construct();
    void applyDisplayTranspose();
    // The note grid over the value scale of the defaults' zoom; the viewer.
    PKeyEditViewer* makeGrid(int32 width);
    UView* makeDescribedGrid(FViewNode& node);
    UView* makeDescribedKeyColumn(FViewNode& node);

    PMidiScaleView* keyColumn = nullptr;
    UScrollView* gridScroll = nullptr;
};

// Opens key editors for MIDI parts: the program's editor for "MMidiPartEvent"
// in the category "midi".
class MKeyEditorConstructor : public MTimeEditorConstructor
{
    CM_DECLARE_CLASS_IDENTITY(MKeyEditorConstructor, MTimeEditorConstructor)

    MKeyEditorConstructor();
    MKeyEditorConstructor(const MKeyEditorConstructor& other) = default;
    CmObject* clone() const override { return new MKeyEditorConstructor(*this); }
    bool canEdit(CmObject* object) override;

    // One key editor over every MIDI part context of the list.
    static bool createKeyEditors(const CmContainer& contexts, CmContainer& out);
    // The registered constructor; null before start-up.
    static MKeyEditorConstructor* getRegistered();
};

// What the MIDI functions open editors through ("Open Key Editor"): plain
// contexts of MIDI parts become edit contexts of a key editor window.
class MKeyEditorOpener : public MMidiEventEditorOpener
{
    CM_DECLARE_CLASS_NO_RECORD(MKeyEditorOpener, MMidiEventEditorOpener)

    static constexpr const char8* kMenuTitle = "Open Key Editor";

    MKeyEditorOpener() = default;
    MKeyEditorOpener(const MKeyEditorOpener& other) = default;
    // The number of windows opened.
    int32 openEditors(const std::vector<CmObject*>& contexts, int32 flags) override;
};
