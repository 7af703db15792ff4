#pragma once
// What the plug-in presets use of the media browser, standing in until the
// media browser exists. The select dialog hands the user's choices to a
// replaceable runner, so that tests play the user. The program's runner is the open-file dialog over the
// configuration's folder and file type; with none every browse is cancelled.
//
// The add-track dialog's browser (MediaBrowserController) lists the track
// presets found below the content folders (IContentLocations) and the pseudo entry
// " empty", keeps those its configuration's user filters keep, and offers the
// browser's sub-controllers: "mediaList" (the media layer's list controller,
// made through the maker that layer installs; choosing one medium signals
// 104), "inspector" (the media layer's
// inspector, made through the maker that layer installs; it shows the
// selected row's medium when the browser's user asks for it with
// showSelection) and "mediaPreview" (the preview pane).

#include "audio/media/filterdefaults.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "base/object/cmref.h"
#include "base/object/fuid.h"
#include "base/values/ustringlistvalue.h"
#include "gui/values/fcontroller.h"

#include <string>
#include <utility>
#include <vector>

class FAttributes;
class FMessage;
class FFileType;
class FPath;
class FStream;
class IPreviewController;
class UValueContainer;
class UView;
class FViewNode;

namespace WzMedia
{

class IMedium;

// Told of every medium the user selects while the select dialog runs.
class ISelectMediaClient
{
public:
    virtual void select(const std::string& path) = 0;
    // The dialog was cancelled after selections: undo what they did.
    virtual void revert() {}

protected:
    ~ISelectMediaClient() = default;
};

// The modal select dialog.
class SelectMediaDialog
{
public:
    // A screen position; none for the browser's own.
    struct Position
    {
        int32 x = 0;
        int32 y = 0;
    };
    // Plays the user: calls `client.select` for each preset browsed, then
    // answers true with the chosen path, or false for a cancelled browse.
    using Runner = bool (*)(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                            const Position* position, std::string& chosen);

    static bool run(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                    const Position* position, std::string& chosen);
    // Answers the runner installed before.
    static Runner setRunner(Runner runner);
};

// The modal create-media dialog: the user names a new medium in the
// configuration's folder and edits its attributes; the runner plays the user
// and answers the chosen native path, false for a cancelled dialog. The
// program's runner is the save-file dialog over the folder and file type.
class CreateMediaDialog
{
public:
    using Runner = bool (*)(MediaBrowserConfiguration& configuration, std::string& chosen);
    static bool run(MediaBrowserConfiguration& configuration, std::string& chosen);
    // Answers the runner installed before.
    static Runner setRunner(Runner runner);
};

class MediaBrowserController;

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

// The class identifier a preset file names; false when the file is missing or
// its header and chunk directory do not read.
bool readPresetClassId(const std::string& path, Veltraxon::FUID& classId);

} // namespace WzMedia
