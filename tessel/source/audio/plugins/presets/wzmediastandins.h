#pragma once
// What the plug-in presets use of the media browser, standing in until the
// media database and its browser exist. The media tree of presets is the
// class's preset folder on disk: the preset menu value lists the preset
// files of one class found there (by the class identifier in each file's
// header, as the database's "QEB3UniqueID" filter would), and the select
// dialog hands the user's choices to a replaceable runner, so that tests
// play the user. The program's runner is the open-file dialog over the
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

// The preset menu over the preset files of one class in a folder, sorted by
// name; the index chooses one.
class PresetMenuValue : public UStringListValue
{
    CM_DECLARE_CLASS_IDENTITY(PresetMenuValue, UStringListValue)
    CmObject* clone() const override { return new PresetMenuValue(*this); }

public:
    PresetMenuValue() = default;
    PresetMenuValue(const PresetMenuValue&) = default;

    // Lists the files with the preset extension whose header names `classId`;
    // the entry chosen before stays chosen, else the first (no notice).
    void fill(const std::string& folder, const Veltraxon::FUID& classId);
    int32 countPaths() const { return static_cast<int32>(paths.size()); }
    // Empty outside the list.
    std::string pathAt(int32 index) const;
    std::string chosenPath() const { return pathAt(getValue()); }
    // Chooses the entry of `path` without a notice; false when it is not listed.
    bool selectPath(const std::string& path);
    // The next (1) or previous (-1) entry, told to the dependents; false at
    // either end or for an empty list.
    bool step(int32 direction);
    const std::string& getFolder() const { return folder; }

private:
    std::string folder;
    std::vector<std::string> paths;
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
