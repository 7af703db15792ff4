#pragma once
// The media browser's controller, as far as the add-track dialog and the
// project window use it: it lists the track presets found below the content
// folders (IContentLocations) and the pseudo entry " empty", keeps those its
// configuration's user filters keep, and offers the browser's
// sub-controllers: "mediaList" (the list controller; choosing one medium
// signals 104), "inspector" (it shows the selected row's medium when the
// browser's user asks for it with showSelection) and "mediaPreview" (the
// preview pane).

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "gui/values/fcontroller.h"

#include <string>
#include <vector>

class FMessage;
class FStream;

namespace WzMedia
{

class IMedium;

// The controller of a media browser: it keeps the configuration it is made
// for (a copy) and records the messages it is handed ("Reset State"),
// handling none of them (the answer is false). It
// lists the media of the content manager's folders that its configuration
// shows: the files of the track preset type ("TrackPreset|..." as each
// file's metadata names it) and the pseudo entry " empty", sorted by name,
// kept when the configuration's user filters keep them. Its sub-controllers
// "inspector", "mediaList" and "mediaPreview" are made on first request.
class MediaBrowserController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(MediaBrowserController, FController)

public:
    // The inspector of the media layer (above this one): `make` gives a new
    // one for the browser (one reference), `show` hands it a medium to show
    // (null: none).
    struct InspectorSeam
    {
        FController* (*make)(MediaBrowserController& browser) = nullptr;
        void (*show)(FController& inspector, IMedium* medium) = nullptr;
    };
    static void setInspectorSeam(const InspectorSeam& seam);
    // The list controller of the media layer: `make` gives a new one for the
    // browser (one reference), `fill` shows the browser's media in it,
    // `selectedRow` answers the first selected row (-1 none).
    struct MediaListSeam
    {
        FController* (*make)(MediaBrowserController& browser) = nullptr;
        void (*fill)(FController& list, MediaBrowserController& browser) = nullptr;
        int32 (*selectedRow)(FController& list) = nullptr;
    };
    static void setMediaListSeam(const MediaListSeam& seam);
    // The list's announcement of a medium chosen in a select dialog.
    static constexpr int32 kMediumOpened = 104;

    // The pseudo entry that stands for an empty audio track.
    static constexpr const char8* kEmptyEntry = " empty";
    static constexpr const char8* kTrackPresetExtension = ".trackpreset";

    explicit MediaBrowserController(const MediaBrowserConfiguration& configuration)
        : configuration(configuration)
    {
    }
    MediaBrowserController(const MediaBrowserController&) = delete;
    MediaBrowserController& operator=(const MediaBrowserController&) = delete;
    ~MediaBrowserController() override;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;
    using CmObject::notify;
    const MediaBrowserConfiguration& getConfiguration() const { return configuration; }
    void setConfiguration(const MediaBrowserConfiguration& given);
    const std::vector<std::string>& getMessages() const { return messages; }

    // "inspector", "mediaList", "mediaPreview"; null for other names. No
    // reference added, by queryValue (the skin's "controller") either.
    FController* findSubController(const char8* name);
    CmObject* queryValue(const char8* name) override;
    // Null while the media layer has installed no maker.
    FController* getInspector();
    // The inspector shows the medium of the selected row ("FilePath",
    // "FileName" and "MediaType"), or none.
    void showSelection();
    // Null while the media layer has installed no maker.
    FController* getMediaList();
    // The preview pane of the media layer; null while its maker is not
    // installed (a program without the media layer's start-up).
    PreviewPane* getMediaPreview();

    // The media listed, searched on first use and by rescan.
    const std::vector<Medium>& getMedia();
    void rescan();
    // The media type a track preset file's metadata names; empty when the
    // file does not read.
    static std::string readTrackPresetMediaType(const std::string& path);
    static std::string readTrackPresetMediaType(FStream& stream);

    // The selected row of the media list, -1 while nothing is listed.
    int32 selectedRow = -1;
    // The row the media list chooses now, else selectedRow.
    int32 getSelectedRow() const;

private:
    MediaBrowserConfiguration configuration;
    std::vector<std::string> messages;
    std::vector<Medium> media;
    bool scanned = false;
    FController* inspector = nullptr;
    FController* mediaList = nullptr;
    PreviewPane* mediaPreview = nullptr;
};

} // namespace WzMedia
