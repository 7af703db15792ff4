#pragma once
// PAddTrackController, the controller of the add-track dialog: a small media
// browser (the skin's "AddTrackKarnboxDialog") that lists the track presets
// of audio, MIDI and instrument tracks the media database finds below "Qeb
// Sound" and the pseudo entry " empty" (an extra medium of the browser's
// configuration), which stands for an empty audio track. It lives for one run of the dialog.
//
// When the dialog closes ("Before Close") the controller reads what the
// browser's inspector shows: the selected medium's "FilePath" becomes the
// chosen preset, or a "FileName" of " empty" sets the empty-track flag.
// Opening one medium in the list (the browser's "mediaList" signals 104)
// closes the dialog as OK does. Every other message goes to the browser.

#include "gui/values/fcontroller.h"

class FPath;

namespace WzMedia
{
class IMedium;
class MediaBrowserConfiguration;
class MediaBrowserController;
} // namespace WzMedia

class PAddTrackController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PAddTrackController, FController)

    static constexpr const char8* kConfigurationName = "AddTrackDialog";
    static constexpr const char8* kTemplateName = "AddTrackKarnboxDialog";
    static constexpr const char8* kDisplayType = "MediaNameOnly";

    PAddTrackController();
    PAddTrackController(const PAddTrackController&) = delete;
    PAddTrackController& operator=(const PAddTrackController&) = delete;
    ~PAddTrackController() override;
    CmObject* clone() const override { return nullptr; }

    // "mediaBrowser" for the skin's "controller" element (no reference added).
    CmObject* queryValue(const char8* name) override;
    // The first view built for the controller tells it its window.
    UView* verifyView(UView* view, FViewNode* node) override;
    bool notify(FMessage& message) override;
    using CmObject::notify;
    // The media list's 104.
    void update(CmObject* subject, int32 code) override;
    using CmObject::update;

    // Made on first request and given the configuration; the controller
    // then depends on its "mediaList".
    WzMedia::MediaBrowserController* getMediaBrowser();
    const WzMedia::MediaBrowserConfiguration& getConfiguration() const { return *configuration; }
    // Null when none was chosen; no reference added.
    FPath* getChosenPreset() const { return chosenPreset; }
    bool isEmptyTrackChosen() const { return emptyTrack != 0; }

    // Runs the dialog titled "Add Track". OK answers true with the chosen
    // preset (one reference for the caller, or null) and the empty-track
    // flag; cancelled, it answers false and leaves both as they were.
    static bool runAddTrackDialog(FPath*& preset, bool& emptyTrack);
    // The display type "MediaNameOnly" (the start-up registers it once).
    static void registerDisplayType();

private:
    // The inspector's selection at "Before Close".
    void takeSelection();

    // Members, in order.
    WzMedia::MediaBrowserController* mediaBrowser = nullptr;     // held
    WzMedia::MediaBrowserConfiguration* configuration = nullptr; // owned
    WzMedia::IMedium* emptyEntry = nullptr;                      // owned
    FPath* chosenPreset = nullptr;                               // held
    uint8 emptyTrack = 0;

    UView* firstView = nullptr; // not held: the dialog owns it
    bool dependsOnList = false;
};
