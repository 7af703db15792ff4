#pragma once
// MKeyEditController, the key editor: the MIDI editor with a piano key column
// beside the key edit viewer's note grid and a window title naming the edited
// parts. All key editors share one display-transpose switch, which shows
// every note with the transposition at its time applied.
//
// GUI thread only.

#include "editors/midi/mmidieditcontroller.h"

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
    int32 getInsetLeft() override { return kKeyColumnWidth; }
    // The default layout: the key column in the inset left of the note grid,
    // both scrolled by the grid's vertical value.
    UView* createWorkView(const Veltraxon::Rect& rect, int32 insetLeft, int32 rightX) override;

    PMidiScaleView* getKeyColumn() const { return keyColumn; }
    UScrollView* getGridScrollView() const { return gridScroll; }

    // The switch all key editors share ("displayTranspose").
    static UValue* getDisplayTransposeValue();
    // Writes the switch to the defaults.
    static void saveDisplayTranspose();
    // The start-up function "MKeyEditController": the switch from the
    // defaults (0 when absent).
    static void startUp();

private:
    void applyDisplayTranspose();

    PMidiScaleView* keyColumn = nullptr;
    UScrollView* gridScroll = nullptr;
};
