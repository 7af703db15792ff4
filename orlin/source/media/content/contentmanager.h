#pragma once
// The content manager: where the user's sound content lives. The program's
// content folders (the factory presets, the installed content beside the
// program and in the user's data folder, and the folders in the library
// folders), the content libraries, the user's own content folders with the
// one chosen on the settings page, the plug-in preset folders, and the
// content sets the media browser offers. The start-up fills it; the layers
// below the media layer read its folders through IContentLocations, which
// it registers with the host classes.

#include "audio/media/icontentlocations.h"
#include "base/object/cmobject.h"

#include <string>
#include <vector>

class FAttributes;

namespace WzMedia
{

class Content;
class MediaBase;
class ScanStates;

class ContentManager : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::ContentManager, CmObject)

public:
    // A manager of its own (by class name, or a clone) starts nothing; the
    // program's is instance().
    ContentManager();
    // The lists with each library shared, the folders copied.
    ContentManager(const ContentManager& other);
    ContentManager& operator=(const ContentManager&) = delete;
    ~ContentManager() override;

    struct ContentSet
    {
        std::string name;
        std::u16string displayName;
    };
    // The one manager, made on the first call.
    static ContentManager& instance();

    // The factory sets the program ships and any further sets installed
    // beside them (their name and their display name); empty unless a
    // caller sets them.
    std::vector<std::string> factorySets;
    std::vector<ContentSet> contentSets;
    // The folders whose media the browser lists (searched below, in order);
    // a folder is kept once.
    void addContentFolder(const std::string& folder);
    std::vector<std::string> contentFolders;
    // The content folders added that way (the program's own), in order.
    const std::vector<std::string>& getOwnFolders() const { return ownFolders; }
    // The user content folder (a native path; empty: none chosen yet), where
    // new user content goes. A folder set here joins the user content, is
    // accepted for hidden items, watched while the user content is, and
    // included in the scan states with a forced scan.
    // Dependents hear kUserContentChanged on the next idle pass.
    const std::string& getUserContentFolder() const { return userContentFolder; }
    void setUserContentFolder(const std::string& folder);
    static constexpr int32 kUserContentChanged = 1;
    std::string userContentFolder;
    // The folders of the user's own content, each once.
    std::vector<std::string> userContent;
    // The installed content folders of that name: below the program's folder
    // and the user's data folder, those that exist.
    std::vector<std::string> findContentFolders(const std::string& name) const;
    // The folders the media scanning walks: the content folders, then the
    // user content folder.
    std::vector<std::string> getScanRoots() const;
    // The libraries in the folders (native paths, the user's before the
    // machine's), each file that reads as one: of two with one identifier in
    // one folder the higher edition stays (the first listed when equal), and
    // one found in an earlier folder wins over the same in a later one. The
    // list found replaces the manager's libraries; false when a folder
    // cannot be listed (the folders before it are kept).
    bool findLibraries(const std::vector<std::string>& folders);
    const std::vector<Content*>& getLibraries() const { return libraries; }
    // Opens the libraries and registers each with the archive manager under
    // its kind and identifier, from the last to the first; a library that
    // does not open or register stays unmounted. How many were mounted.
    int32 mountLibraries();
    // Every library unregistered and its archive closed; the list emptied.
    void unmountLibraries();
    // The library folders in search order: "Veltraxon/Content/QEB Sound" in
    // the user's data folder (made when missing) and in the machine's (only
    // when it is there: a run of the program never makes folders outside
    // the user's), then "Veltraxon/Tonvale" in both where it is there.
    static std::vector<std::string> libraryFolders();
    // "Veltraxon/Content/QEB Sound" in the user's data folder (not made);
    // empty without a data folder.
    static std::string userLibraryFolder();
    // The start-up's libraries: found in the library folders, the missing
    // ones asked about, mounted, and with a database their media brought
    // into it (their script, else a scan of the library); how many were
    // mounted.
    int32 startLibraries(MediaBase* base, ScanStates* states);

    // The stored libraries that no library found at this start equals, in
    // stored order.
    std::vector<Content*> getMissingLibraries() const;
    // Asks about each missing library, "QEB Sound Library not found" with
    // "Remove" (its media leave the database through `states`, when given),
    // "Ignore" and "Locate" (the user chooses its file, which is linked into
    // the user's library folder; asked again until that is the library).
    // Removed and ignored libraries are not written back; one the question
    // ended without an answer for is, so that it is asked about next time.
    void askAboutMissingLibraries(ScanStates* states);
    enum class Located
    {
        kLinked,
        // Not a library, or another one.
        kOtherFile,
        kNoLink
    };
    // The chosen file as the missing library: links in the user's library
    // folder to its old file (or broken ones of its file's name) removed, a
    // link to the chosen file made there, and the library listed under the
    // chosen file.
    Located locateLibrary(const Content& missing, const std::string& chosen);

    // The stored state, "ContentManager.xml" in the user's settings folder.
    static constexpr const char16* kSettingsFileName = u"ContentManager.xml";
    static constexpr const char8* kSettingsRoot = "ContentManager";
    // Writes "QEB Sound Libraries" (the libraries found at this start), "QEB
    // Sound User Content", "QEB Sound Content Folders" and, when set, "Active
    // User Content" last.
    bool storeAttributes(FAttributes& attributes) override;
    // Empties the stored libraries and the user content, then reads the
    // three lists and those of an older program ("Tonvale ..."), which are
    // never written back, and the active folder. Folders no longer on disk
    // are left out; an active folder that is not among the user content is
    // dropped.
    bool restoreAttributes(FAttributes& attributes) override;
    // The settings file read (missing or unreadable: the lists stay empty);
    // from then on the manager writes it at quit.
    bool readSettings();
    // Written under a new name, synced and put in place of the old file.
    bool writeSettings();
    bool settingsRead = false;
    // The libraries the settings file lists, as read.
    const std::vector<Content*>& getStoredLibraries() const { return storedLibraries; }
    // Lets go of the stored libraries (at quit, once the file is written).
    void forgetStoredLibraries();

    // The content folders of the library folders: each folder in them, and
    // each link to a folder, but "User Content". New ones join the content
    // folders (accepted for hidden items and included in the scan states);
    // content folders gone from disk or from the library folders leave with
    // their media, except those the program adds itself (addContentFolder).
    // False when a library folder cannot be listed.
    bool updateContentFolders(const std::vector<std::string>& libraryFolders);
    // User content folders gone from disk leave the list with their media;
    // when the active folder was among them (or is not listed), "User
    // Content" in the user's library folder is made and becomes active.
    // While the user has chosen no folder, none is chosen here. False
    // without a user library folder, or when "User Content" cannot be made.
    bool validateUserContent();
    // The user content folder after validation (empty: none).
    const std::string& getActiveUserContent();
    // While on, the user content folders are watched for changes made by
    // other programs.
    void setObserveUserContent(bool on);
    bool isObservingUserContent() const { return observeUserContent; }
    // A plug-in preset folder, accepted for hidden items. Scanned whole when
    // the scan states start without stored states; otherwise, for "QEB3
    // Presets", only the folders "<vendor>/<class>" of the audio plug-in
    // classes recorded at this start that exist, each with a forced scan.
    void addPresetFolder(const std::string& folder);
    std::vector<std::string> presetFolders;
    // Every user content folder, content folder and preset folder accepted
    // for hidden items.
    void registerLocations();
    // The mounted libraries' roots ("<kind>://<identifier>"), in list order;
    // only those of that family unless `family` is null.
    void collectLibraryRoots(std::vector<std::string>& list, const std::u16string* family) const;
    // Each library's family once; unless `all`, not those whose root is a
    // preset folder.
    void collectFamilies(std::vector<std::u16string>& list, bool all) const;
    // The scan states the start-up gave (null before, and in tests that give
    // none): the resets, inclusions and hidden items go there.
    ScanStates* scanStates = nullptr;

    // Start-up has handed in its folders (the value start-up gives).
    void startupLoadingComplete(int32 value) { startupCompletion = value; }
    int32 startupCompletion = 0;

private:
    // What the lower layers ask of the manager.
    class Locations : public IContentLocations
    {
    public:
        explicit Locations(ContentManager& manager) : manager(manager) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        // Not counted: the manager lives as long as the process.
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        std::vector<std::string> getContentFolders() override { return manager.contentFolders; }
        std::string getUserContentFolder() override { return manager.userContentFolder; }

    private:
        ContentManager& manager;
    };

    static Veltraxon::FUnknown* locationsFace();
    friend void registerContentLocations();

    Locations locations{*this};
    // Each held by one reference.
    std::vector<Content*> libraries;
    std::vector<Content*> storedLibraries;
    // Missing libraries the question got no answer for, written back.
    std::vector<Content*> unanswered;
    // The content folders the program adds itself, kept by the update.
    std::vector<std::string> ownFolders;
    bool observeUserContent = false;
    void resetFolder(const std::string& folder);
    void importLibraries(MediaBase* base, ScanStates* states);
    void forgetUnanswered();
};

// Registers the manager's locations with the host classes, once.
void registerContentLocations();

} // namespace WzMedia
