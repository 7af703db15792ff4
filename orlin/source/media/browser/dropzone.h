#pragma once
// WzMedia::DropZone: the media browser's view that turns what the user drops
// on it into media of the user content. Audio files, clips and folders are
// copied into "Audio Files" of the user content folder with attributes typed
// in once for all of them; audio events of the project become new loop files
// there with the project's tempo, signature, key and beats; MIDI parts become
// MIDI loops and tracks track presets. Then the browser switches to the
// "ImportSearch" that the import observer applies once the media database has
// the new files. It takes only drags that hold such items. Without a user
// content folder a drop saves nothing and tells the user so in an alert.
//
// Copies never overwrite: a file already in its place is kept (its
// attributes written), another file of the target's name makes the name
// unique. The walk over a dropped folder does not follow symbolic links to
// folders, which could lead back to a parent and never end.

#include "gui/views/uview.h"

#include <functional>
#include <string>

class CmObject;
class FFileType;
class FPath;
class FNPath;
class FViewNode;
class GEditController;
class IController;
class MAudioEvent;
class MContext;
class MEvent;

namespace WzMedia
{

class FileSystemCache;
class IMedium;
class ListMedium;
class MediaBase;
class MediaBrowserConfiguration;
class MediaBrowserController;
class ScanFileSysArgs;

class DropZone : public UView
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::DropZone, UView)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr const char8* kViewClass = "MediaBrowserDropZone";
    static constexpr const char8* kAudioFilesFolder = "Audio Files";
    static constexpr const char8* kImportSearch = "ImportSearch";
    static constexpr const char8* kCreateAudioLoop = "CreateAudioLoop";
    static constexpr const char8* kImportAudioFile = "ImportAudioFile";

    // Not held; null when the creating controller is not an edit controller.
    DropZone(const Veltraxon::Rect& frame, const char16* name, GEditController* controller);
    static UView* create(FViewNode* node, IController* controller);

    bool draw(const Veltraxon::Rect& update) override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    // 2 when something was made or imported, else 0.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

    GEditController* getController() const { return controller; }
    // The controller's browser: itself when it is one, else its
    // "mediaBrowser" sub-controller.
    MediaBrowserController* findBrowser() const;

    // What the drop reaches besides the browser: the database the import
    // observer waits on and the cache that scans the new files. Null: the
    // process's own. Tests hand in theirs (not held).
    struct Services
    {
        MediaBase* base = nullptr;
        FileSystemCache* cache = nullptr;
    };
    static Services setServices(const Services& services);

    // The start-up function "DropZone": the view class, and the stored
    // configuration "CreateAudioLoop" made once.
    static bool registerDropZone();

    // The audio media at or below the path, in the file system's order;
    // false when a walk stopped.
    static bool collectAudioMedia(FPath* path, ListMedium& list);
    // Copies the media into "Audio Files" of the user content folder after
    // the create dialog; the dropped folder's inner folders are kept below
    // the chosen folder, which `usedFolder` receives. Each medium's
    // "FilePath" becomes its copy. False when nothing was copied.
    static bool importAudioFiles(FNPath* droppedFolder, ListMedium& list, const std::string& userContent,
                                 std::string* usedFolder = nullptr);
    // The import search for the dropped media, its defaults loaded from the
    // browser configuration's defaults id (one reference for the caller).
    static MediaBrowserConfiguration* makeImportSearch(const MediaBrowserConfiguration& browserConfiguration,
                                                       ListMedium& list);
    // The scans that bring the new files into the database: the dropped
    // folder's copy as one, else one per medium.
    static void scanImported(const std::string& copiedFolder, ListMedium& list);

    // The project's signature, root key, tempo and beats at the event's start
    // into the medium's set; the tempo and beats only with a tempo track.
    static void setMusicalAttributes(IMedium* medium, MContext* context, MEvent* event);
    // Truncated, or rounded half up with `rounding`.
    static int64 secondsToFrames(double seconds, double rate, bool rounding);
    // frames x tempo / (rate x 60), rounded half up.
    static int64 beatsOf(int64 frames, double tempo, double rate);
    // Asks where to save the event as a loop ("CreateAudioLoop") and writes
    // it; the new file's medium joins the list. False when nothing was made.
    static bool createAudioLoop(MAudioEvent* event, MContext* context, ListMedium& list);
    // The event's audio from its first segment with frames into a new file
    // at the path, written at a temporary name and renamed into place when
    // complete. Shows the disk-space and file-error alerts (not on cancel).
    static bool writeAudioLoop(MAudioEvent* event, MContext* context, FPath* path);
    // Test seam: the file type the loop is written as, instead of the
    // studio's record file type.
    struct LoopHooks
    {
        const FFileType* (*fileType)() = nullptr;
    };
    static LoopHooks setLoopHooks(const LoopHooks& hooks);

    // A drag item of the project the zone turns into media: a selection of
    // audio events or MIDI parts, a track, or such an event dragged out of
    // a time view (the drag's source).
    static bool isProjectItem(CmObject* item, UView* source);
    // Makes the media of one such item; true when any was made.
    static bool dropProjectItem(CmObject* item, UView* source, ListMedium& list);

private:
    static std::string audioFilesFolder(const std::string& userContent);
    static MediaBrowserConfiguration* loadCreateConfiguration(const char8* id, const std::string& folder);

    GEditController* controller;
};

} // namespace WzMedia
