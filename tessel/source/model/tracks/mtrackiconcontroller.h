#pragma once
// MTrackIconController, the controller of a track's icon in the track list,
// as the track event makes it: with the track, its colour controller and the
// colour controller's "color" value. The track views replace it.

#include "base/object/cmobject.h"

#include <string>
#include <vector>

class MTrackEvent;
class UDIBitmap;
class UValue;

class MTrackIconController : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MTrackIconController, CmObject)

    // Holds a reference to the colour controller and the value; the track
    // owns this controller and is not held.
    MTrackIconController(MTrackEvent* track, CmObject* colorController, UValue* colorValue);
    MTrackIconController(const MTrackIconController& other);
    MTrackIconController& operator=(const MTrackIconController&) = delete;
    ~MTrackIconController() override;

    MTrackEvent* getTrack() const { return track; }

    // Where the track pictures keep their thumbnails (a native path; empty:
    // none). Start-up sets it.
    static void setThumbnailFolder(const std::string& folder) { thumbnailFolder() = folder; }
    static const std::string& getThumbnailFolder() { return thumbnailFolder(); }
    CmObject* getColorController() const { return colorController; }
    UValue* getColorValue() const { return colorValue; }

    // ----- The picture library (mtrackiconlibrary.cpp). Paths are native
    // UTF-8 texts, empty for none; names are plain leaf names (a name with a
    // folder part or "." / ".." finds and writes nothing). -----
    static constexpr const char* kPictureFolderName = "Track Pictures";
    static constexpr const char* kThumbnailFolderName = "Track Picture Thumbnails";
    static constexpr int32 kThumbnailSize = 133;

    static bool isPlainLeafName(const std::string& name);
    // A file the bitmap layer reads by its type.
    static bool isPictureFile(const std::string& path);
    // A 32-bit picture with pixels, or null; one reference for the caller.
    static UDIBitmap* loadPicture(const std::string& path);

    // The cache folder (made when missing), else the user data folder's
    // "Veltraxon/Cache/Track Picture Thumbnails"; empty without either.
    static std::string getUserThumbnailFolder();
    static std::string findUserThumbnail(const std::string& name);
    static std::string findFactoryPicture(const std::string& name);
    static std::string findFactoryThumbnail(const std::string& name);
    // The project picture folder is made when missing; empty without a
    // project folder.
    static std::string findProjectPicture(const std::string& name);
    // The first content folder's "Track Pictures" holding the name.
    static std::string findLibraryPicture(const std::string& name);
    // The user content folder's "Track Pictures", made when missing.
    static std::string getUserLibraryFolder();
    // The content folders (all of them, and the user's own, where new
    // pictures go), as the content manager knows them; start-up installs
    // the source. None installed: no content folders.
    struct ContentFolders
    {
        std::vector<std::string> all;
        std::string user;
    };
    using ContentFolderSource = ContentFolders (*)();
    static void setContentFolderSource(ContentFolderSource source);
    static ContentFolders getContentFolders();
    // The folder of the current project's file (empty: none).
    static void setProjectFolder(const std::string& folder);
    static std::string getProjectFolder();
    // Where the factory pictures and their thumbnails lie (a folder; empty:
    // none) and their placement.
    static void setFactoryFolder(const std::string& folder);
    static std::string getFactoryFolder();

    // Start-up: the placement file into the rectangle store; always true.
    static bool loadFactoryLibrary();
    static void updateThumbnailCache(const std::vector<std::string>& contentFolders,
                                     const std::string& cacheFolder);
    // A new 133 x 133 thumbnail (or, without the skin's frame bitmaps, a copy
    // of the picture); null without pixels.
    static UDIBitmap* makeThumbnail(UDIBitmap* picture);
    static bool mapName(const std::string& name, std::string& libraryName);
    static bool nextLibraryName(const std::string& name);
    static void clearNameMap();
    // Same size (at least 1 x 1) and every pixel equal.
    static bool picturesAlike(UDIBitmap* first, UDIBitmap* second);
    static bool importPicture(UDIBitmap* picture, const std::string& name);
    static bool addToLibrary(UDIBitmap* picture, const std::string& libraryName);
    static void importFolder(const std::string& folder);
    // Copies the file at `source` into the project picture folder unless the
    // name is there already; true when a copy was made.
    static bool copyToProject(const std::string& source, const std::string& name);
    static void releaseStatics();

private:
    static std::string& thumbnailFolder()
    {
        static std::string folder;
        return folder;
    }

    MTrackEvent* track;
    CmObject* colorController;
    UValue* colorValue;
};
