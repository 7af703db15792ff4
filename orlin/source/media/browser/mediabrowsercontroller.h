#pragma once
// The media browser's controller, grown so far as the add-track dialog and
// the project window use it.

#include "audio/media/ikarnbox.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "gui/editing/geditcontroller.h"

#include <string>
#include <vector>

class FMessage;
class FStream;

namespace WzMedia
{

class IMediaLocationObserver;
class InspectorController;
class MediaListController;
class PPreviewContainer;

// The controller of a media browser. It is an edit controller with the
// browser face IKarnbox in front, so that the layers below reach a browser
// through the host classes; every face counts on the one reference count.
// It keeps the configuration it is made for (a copy) and records the
// messages it is handed ("Reset State"), handling none of them (the answer
// is false). It lists the media of the content manager's folders that its
// configuration shows: the files of the track preset type
// ("TrackPreset|..." as each file's metadata names it) and the pseudo entry
// " empty", sorted by name, kept when the configuration's user filters keep
// them.
//
// Its constructor makes the five sub-controllers "mediaTree", "inspector",
// "mediaList", "filter" and "mediaPreview" into its controller list, which
// holds the one reference of each. The tree and the filter controllers are
// made by class name, so a program without them has a shorter list.
class MediaBrowserController : public IKarnbox, public GEditController
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaBrowserController, GEditController)

public:
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    // The list's announcement of a medium chosen in a select dialog.
    static constexpr int32 kMediumOpened = 104;

    // The pseudo entry that stands for an empty audio track.
    static constexpr const char8* kEmptyEntry = " empty";
    static constexpr const char8* kTrackPresetExtension = ".trackpreset";

    MediaBrowserController() : MediaBrowserController(MediaBrowserConfiguration()) {}
    explicit MediaBrowserController(const MediaBrowserConfiguration& configuration);
    MediaBrowserController& operator=(const MediaBrowserController&) = delete;
    ~MediaBrowserController() override;
    // A browser on a copy of the configuration and of what it listed, with
    // sub-controllers of its own: the list's controllers belong to one
    // browser each.
    CmObject* clone() const override { return new MediaBrowserController(*this); }

    // Answers IKarnbox; the rest as the edit controller does.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IKarnbox
    void setConfiguration(Veltraxon::FUnknown* given) override;

    bool notify(FMessage& message) override;
    using CmObject::notify;
    const MediaBrowserConfiguration& getConfiguration() const { return configuration; }
    void setConfiguration(const MediaBrowserConfiguration& given);
    const std::vector<std::string>& getMessages() const { return messages; }

    // The object's location observer face with a reference for the caller;
    // null for null and for objects without one.
    static IMediaLocationObserver* toLocationObserver(Veltraxon::FUnknown* unknown);

    // A sub-controller of the list by name; null for other names. No
    // reference added, by queryValue (the skin's "controller") either.
    FController* findSubController(const char8* name) override;
    int32 countSubControllers() const;
    InspectorController* getInspector() const { return inspector; }
    // The inspector shows the medium of the selected row ("FilePath",
    // "FileName" and "MediaType"), or none.
    void showSelection();
    // Filled with the browser's media on the first request.
    MediaListController* getMediaList();
    PreviewPane* getMediaPreview() const;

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

protected:
    MediaBrowserController(const MediaBrowserController& other);

private:
    // Takes over the creation reference; a null controller is left out.
    void addController(FController* controller, const char8* name);
    static FController* createByClassName(const char* name);

    MediaBrowserConfiguration configuration;
    std::vector<std::string> messages;
    std::vector<Medium> media;
    bool scanned = false;
    bool listFilled = false;
    FSubControllerContainer* controllers;
    InspectorController* inspector = nullptr;   // in the list
    MediaListController* mediaList = nullptr;   // in the list
    PPreviewContainer* mediaPreview = nullptr;  // in the list
};

} // namespace WzMedia
