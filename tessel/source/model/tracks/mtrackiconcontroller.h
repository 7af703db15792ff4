#pragma once
// MTrackIconController, the controller behind a track's picture: the picture
// in the track header and the picture editor with its browser. The track
// makes it (with its colour controller and that controller's "color" value)
// and keeps it. It publishes the values the editor's controls are bound to,
// keeps them in step with the track's PTrackIconData, renders the section and
// the tinted track picture, adds dropped pictures to the library, deletes
// pictures and builds the picture views by name. Before the project is
// written it copies the shown picture beside the project.

#include "gui/values/fcontroller.h"
#include "model/root/iproject.h"

#include <string>
#include <vector>

class FMessage;
class MRoot;
class MTrackEvent;
class PTrackIconData;
class PTrackIconXMLRectStore;
class UBitmapValue;
class UDIBitmap;
class UStringListValue;
class UStringValue;
class UValue;
class UValueContainer;

class MTrackIconController : public FController, public Veltraxon::IProjectStorageNotification
{
    CM_DECLARE_CLASS_IDENTITY(MTrackIconController, FController)

    enum Tag : int32
    {
        kDropPathTag = 1001,
        kImageNameTag = 1002,
        kImagePathTag = 1003,
        kTintTag = 1004,
        kMagnifyTag = 1005,
        kMagnifyResetTag = 1006,
        kCentreXTag = 1007,
        kCentreYTag = 1008,
        kRotationTag = 1009,
        kThumbnailsTag = 1010,
        kSourceTag = 1011,
        kSelectedTag = 1012,
        kDeleteTag = 1013,
        kBypassTag = 1014,
        kSectionTag = 1015,
        kPictureTag = 1016,
        kScrollTag = 1018,
        kDeselectTag = 1019,
    };

    // Holds a reference to the colour controller and the value (and hears
    // the value); the track owns this controller and is not held.
    MTrackIconController(MTrackEvent* track, CmObject* colorController, UValue* colorValue);
    MTrackIconController(const MTrackIconController&) = delete;
    MTrackIconController& operator=(const MTrackIconController&) = delete;
    ~MTrackIconController() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    UValue* findValue(const char8* name) override;
    UValue* findValueByTag(int32 tag) const;
    UView* createView(const char8* name, FViewNode* node) override;
    void update(CmObject* changed, int32 message) override;
    using CmObject::update;
    // Before the project root writes itself.
    void projectWillSave(Veltraxon::IProject2* project) override;

    void renderTrackPicture();
    void refreshThumbnails();
    void deleteSelectedPictures();
    // Names the project's different pictures apart at once; the question
    // whether to add them to the library is posted (see notify).
    void checkProjectPictures();
    // The posted question, asked once no project is being opened or closed.
    static constexpr const char8* kOfferPicturesMessage = "OfferProjectPictures";
    bool notify(FMessage& message) override;
    using CmObject::notify;

    MTrackEvent* getTrack() const { return track; }
    PTrackIconData* getData() const { return data; }
    CmObject* getColorController() const { return colorController; }
    UValue* getColorValue() const { return colorValue; }
    bool isEditorOpen() const { return editorOpen; }
    UValueContainer* getValues() const { return values; }

    // Where the track pictures keep their thumbnails (a native path; empty:
    // the user data folder's). Start-up sets it.
    static void setThumbnailFolder(const std::string& folder) { thumbnailFolder() = folder; }
    static const std::string& getThumbnailFolder() { return thumbnailFolder(); }
    // The browser source last chosen in this run (1: the user's pictures).
    static int32 getLastSource();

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
    // Takes a native path, a "file" URL or a factory ("qkz") URL text.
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
    // The factory thumbnails' folder in the mounted factory file, as a URL
    // text; empty without the file.
    static std::string getFactoryThumbnailFolder();

    // Start-up: mounts "Track Pictures/FactoryTrackPictures.qkz" of the
    // program's folder under "qkz" and reads the placement into the
    // rectangle store; always true.
    static bool loadFactoryLibrary();
    // Drops thumbnails whose picture left every content folder and makes
    // those of pictures as new as their thumbnail or newer (to the
    // nanosecond); looks only in existing "Track Pictures" folders.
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
    // The picture of a name: factory, content folders, project; empty: none.
    std::string locatePicture(const std::string& name, bool& factory) const;
    void choosePicture();
    void clearBypass();
    // A temporary section editor renders the section (and so the picture).
    void renderSection();
    void setName(const std::u16string& name);
    void offerProjectPictures();
    std::u16string nameText() const;

    UValueContainer* values = nullptr;
    UValue* colorValue;
    PTrackIconData* data = nullptr;
    PTrackIconXMLRectStore* rects = nullptr;
    std::u16string rememberedName;
    // The project picture folder whose new pictures are still to be offered.
    std::string offeredFolder;
    CmObject* colorController;
    bool editorOpen = false;
    bool applyDefaultPlacement = false;
    bool clearingBypass = false;
    bool askingDelete = false;
    MTrackEvent* track;
    MRoot* root = nullptr;
    // The root this controller is registered with for saves, or none.
    MRoot* storageRoot = nullptr;
};
