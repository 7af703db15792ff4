#pragma once
// PPool, the project's media pool: a folder tree "Media" holding the
// project's media descriptors ("Audio" for audio clips, "Trash" for media on
// their way out, further folders of the user's), the working directory and
// document path, the folder recordings go to, a 32-bit pool ID and the user
// attributes of the media. Every project root owns one; plug-ins reach it
// through Veltraxon::IMediaPool2, which names folders by their entry IDs.
// The static insertIntoProject hands media to the project window to be placed.

#include "audio/pool/imediapool.h"
#include "base/actions/gaction.h"
#include "model/project/mprojectpool.h"

#include <string>
#include <vector>

class AudioFile;
class CmContainer;
class CmLinkedList;
class FFileType;
class FMessage;
class FNPath;
class FNPathMapper;
class FPath;
class FStream;
class GAction;
class GActionProcessor;
class GActionProcessorBase;
class GTree;
class GTreeEntry;
class MEvent;
class MRoot;
class MTransferMatrix;
class PAudioClip;
class PMediaDescriptor;
class PUserAttributes;
class UDialogHook;
class UView;
class UWindow;
class PPool;


// An item that knows the pool holding it (the clips of the audio layer): the
// pool tells it when it takes the item in and when it lets it go.
class IPoolMember
{
public:
    // Not counted: the pool owns its items.
    virtual void setPool(PPool* pool) = 0;
    virtual PPool* getPool() const = 0;
    // The item's file, null for none; no reference added.
    virtual FPath* getMemberPath() const { return nullptr; }

protected:
    ~IPoolMember() = default;
};

// Accepts the actions that change a pool's tree and move or change its
// media or the events inside them.
class PPoolActionIdentifier : public GActionIdentifier
{
public:
    explicit PPoolActionIdentifier(PPool* pool);
    bool matches(GAction* action) override;

private:
    PPool* pool;
};

// Accepts the actions that refer to media about to leave the pool; a macro
// that also does other work only loses the sub-commands on those media (they
// stay alive here until the identifier goes, since the history may still
// point at them while it purges).
class PMediaRemoveIdentifier : public GActionIdentifier
{
public:
    explicit PMediaRemoveIdentifier(const CmContainer* media);
    ~PMediaRemoveIdentifier() override;
    bool matches(GAction* action) override;

private:
    bool isRemoved(const CmObject* object) const;
    bool playsRemoved(const MEvent* event) const;

    const CmContainer* media;
    CmLinkedList* extracted;
};

class PPool : public MProjectPool
{
    CM_DECLARE_CLASS(PPool, MProjectPool)

    // The media tree's bit of a pool changed since the last save.
    static constexpr uint32 kPoolModified = 0x100;
    // Entry flags of the pool's folders: expanded, movable (cleared on
    // "Audio" and "Trash"), folder.
    static constexpr uint16 kEntryExpanded = 0x10;
    static constexpr uint16 kEntryMovable = 0x20;
    static constexpr uint16 kEntryFolder = 0x200;

    // A pool for a project root (or one that stands alone, without) with its
    // folder tree "Media", "Audio" (child 0) and "Trash" (child 1); a pool for
    // a root starts with a copy of the preferences' user attributes
    // ("MediaUserAttr", "Attributes"). Archives restore or load the tree over
    // it.
    explicit PPool(MRoot* root = nullptr);
    // Without a root, working in the folder (a reference held).
    explicit PPool(FPath* workingDirectory);
    // Shares the media (a tree of its own over the same descriptors), copies
    // the user attributes and keeps the pool ID.
    PPool(const PPool& other);
    PPool& operator=(const PPool&) = delete;
    ~PPool() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    void didChange(int32 code) override;
    void update(CmObject* sender, int32 code) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // The pool of the root, or null (none, or not of this class).
    static PPool* of(const MRoot* root);

    // The root takes the pool: so do its media (setRootOfMedia).
    void setRoot(MRoot* newRoot) override { setRootOfMedia(newRoot); }
    // Keeps the root and gives it to every medium of the tree (null: none).
    void setRootOfMedia(MRoot* newRoot);
    MRoot* getRoot() const override { return root; }
    // The pool ID (never 0 once asked).
    int64 getId() override { return getPoolID(); }
    // Made from the clock on first use and kept.
    uint32 getPoolID();
    Veltraxon::IMediaPool2* getMediaPool() override { return &face; }
    bool containsItem(const CmObject* item) const override { return containsMedium(item); }
    // The clips that follow the tempo.
    bool collectMusicalMedia(CmContainer& container) const override;

    // ----- The folder tree -----
    // Null only for a pool whose restore or load failed.
    GTree* getMediaTree() const { return mediaTree; }
    GTreeEntry* getAudioFolderEntry() const { return audioFolder; }
    GTreeEntry* getTrashFolder() const { return trashFolder; }
    // Never set: video clips go to the root.
    GTreeEntry* getVideoFolder() const { return videoFolder; }
    // Null: recordings go to the audio folder.
    GTreeEntry* getRecordFolder() const { return recordFolder; }
    // The tree holds an entry for the object.
    bool containsMedium(const CmObject* object) const;
    // How many media of the class (any descriptor with null) the tree holds.
    int32 countMedia(const char* className = nullptr) const;
    // The media of the tree (of the class, or all), depth first; no
    // references added.
    std::vector<PMediaDescriptor*> getMedia(const char* className = nullptr) const;
    // Takes the medium in (one reference of its own) as the last child of the
    // folder, or, without one, of its class's folder: recorded media to the
    // record folder (else "Audio"), audio clips to "Audio", video clips to the
    // video folder, the rest (or a folder that is missing) to the root. A
    // medium held already only gets this pool. The medium, or null. An index
    // within the folder (clamped) keeps a place, as for a clip that replaces
    // another.
    PMediaDescriptor* insertMedium(PMediaDescriptor* medium, GTreeEntry* folder = nullptr, int32 index = -1);
    // The place of the medium's entry among its folder's children, or -1.
    int32 getPlaceInFolder(const PMediaDescriptor* medium) const;
    // Gives the medium the pool's root and the pool and a history number of
    // its file; the medium.
    PMediaDescriptor* attachMedium(PMediaDescriptor* medium);
    // The medium's entry out of its folder and back into the folder of its
    // class (a recorded clip into the record folder when one is set); false
    // for media of other classes, which go to the root.
    bool putMediumBack(PMediaDescriptor* medium);
    // Moves the medium's entry into the trash; true when it is there.
    bool moveEntryToTrash(PMediaDescriptor* medium);
    // The folder entry holding the medium, or null.
    GTreeEntry* getMediumFolder(const PMediaDescriptor* medium) const;
    // Its entry out of the tree; the medium forgets pool and root when it
    // had one. True.
    bool removeFromTree(PMediaDescriptor* medium);
    // Takes every action that refers to the media out of the history (when
    // one is given) and the events that play them out of their nodes.
    void removeMedia(const CmContainer& media, GActionProcessorBase* history);
    // Removes the media from the pool. With `deleteFiles` a medium whose file
    // another medium uses, or whose file could not be deleted, stays (and is
    // reported with `reportErrors`). True.
    bool discardMedia(GActionProcessorBase* history, const CmContainer& media, bool deleteFiles, bool reportErrors);
    // Discards every medium below the trash; once that is done, whatever is
    // left there (folders, media whose files stayed) leaves the tree, and a
    // combined history drops the actions of its main processor, which may
    // refer to those entries.
    bool emptyTrash(GActionProcessorBase* history, bool deleteFiles, bool reportErrors);
    // The media no event plays. With a history and `toTrash` they move into
    // the trash as one undoable step ("Trash Unused Media"); otherwise they
    // leave the pool (or, with `toTrash`, move there without undo). Media in
    // the trash are left alone unless `includeTrash` and not `toTrash`. True.
    bool removeUnusedMedia(GActionProcessorBase* history, bool toTrash, bool includeTrash);
    // The files recorded or created for the pool since the project was last
    // saved or opened, which no other open project uses, are deleted: with
    // `askUser` only the kinds the user agrees to ("Delete"), without it all
    // of them. Run by the project's close, never by the pool's destructor: a
    // question asked while the pool goes would answer out of context. The
    // media stay in the tree, which goes with the pool.
    void deleteNewFiles(bool askUser);
    // The media whose files were missing at the last check and still are
    // leave the pool and the history; false when there are none.
    bool forgetMissingMedia(GActionProcessorBase* history);
    // Every medium checks its files anew; one without a pool gets this one.
    // True.
    bool checkAllMedia();
    // Hands the message to every medium of the tree.
    void notifyMedia(FMessage& message);
    // An entry below the trash holds the medium.
    bool isMediumInTrash(const PMediaDescriptor* medium) const;
    // Gives a held medium (a data node) the name; an empty name or a medium
    // the pool does not hold is refused.
    bool renameClip(CmObject* clip, const char16* name);
    // 2 unknown, 1 neither the audio folder nor below it, else 0 (the audio
    // folder itself stores none).
    tresult setRecordFolder(uint32 folderID);

    // A history of its own for a pool without root; with a root, a history
    // that joins a new one with the root's pool actions. One reference for
    // the caller.
    GActionProcessorBase* createActionProcessor();
    // What lets the root's actions on this pool's media through (the
    // caller's).
    GActionIdentifier* createPoolActionIdentifier();
    // The studio's audio device: suspended (counted) and resumed around file
    // work. With `stopTransport` the outermost suspend stops a running
    // transport, which its resume starts again; nested calls only count.
    static void suspendAudio(bool stopTransport);
    static void resumeAudio();

    // Takes over the media that a transfer matrix about to be pasted refers
    // to (adoptTransferredMedia); false refuses the paste.
    bool importTransfer(MTransferMatrix* matrix) override;

    // The entry of the item is to be shown anew; the media library draws the
    // pool, so only the requests are kept for now.
    void refreshEntry(CmObject* item, int32 mode);
    void refresh() { ++refreshCount; }
    int32 getRefreshCount() const { return refreshCount; }

    // The folder of the pool (one reference held); null clears it.
    void setFolder(FPath* folder);
    // The pool's working directory: its own folder, else its root's working
    // directory, so that a project opened or saved works in its own folder
    // ("Audio", "Edits") without being told again. No reference added.
    FPath* getFolder() const;
    FPath* getWorkingDirectory() const { return getFolder(); }
    // With a root its working directory, and the pool's own folder, so that
    // both name the folder the pool works in.
    void setWorkingDirectory(FPath* path);
    // The folder "Audio" of the working directory, created when missing; a
    // new path with one reference for the caller, or null without a working
    // directory or when it cannot be made ("Could not create audio
    // directory!").
    FPath* getAudioFolderPath() const;
    // An item of the pool has this file (paths compared as the file system
    // compares them).
    bool containsFile(const FPath* path) const;
    // Gives the medium's file the leaf name (its extension kept) and points
    // every medium of the open projects on that file to it. Refused in the
    // trash, while the transport records and without a path; a missing file
    // offers the search ("Find", with `interactive`), a name taken by another
    // file stops. False when the file was not renamed.
    bool renameMediumFile(PMediaDescriptor* medium, const char16* newName, bool interactive);

    // ----- Conforming and archiving -----
    // Rewrites the audio clips (of `media`, or of the whole pool) whose rate
    // differs from the project's, or, with `convertSampleSize`, whose sample
    // size is below it, into new files in the "Audio" folder, which the
    // clips take; a larger size is never reduced. `silent` asks nothing and
    // replaces unique sources inside the Audio folder; otherwise the user
    // chooses whether to keep them. False without a root, when the user
    // cancels or when the disk is too small.
    bool conformFiles(const CmContainer* media, bool convertSampleSize, bool silent);
    // Makes the working directory self-contained: media outside it are
    // copied in (video clips only when the user agrees), clips with process
    // histories are written into new files when the user makes their edits
    // permanent; the trash is left alone. False without a working
    // directory, when the user cancels or when the disk is too small.
    bool prepareArchive();
    // Rewrites the audio clips (of `media`, or of the whole pool) into the
    // format the user picks in "Convert Options": new clips beside the old
    // ones, or the clips taking the new files (their unique sources replaced,
    // or kept on disk). Clips that have the chosen attributes already are
    // left alone. False without a root, when the user cancels or when the
    // disk is too small.
    bool convertFiles(const CmContainer* media);
    // What the conversion asks the user for its choices: the options dialog
    // unless tests put their own in (null puts it back); answers the one
    // before. False: cancelled.
    struct ConvertChoices
    {
        // -1 (or null) leaves the property as it is.
        int32 channels = -1;
        double sampleRate = -1.0;
        int32 sampleWidth = -1;
        // 2 floating point, 1 integer.
        int32 sampleFormat = 1;
        // A registered type (not held).
        FFileType* fileType = nullptr;
        // 0 "New Files", 1 "Replace Files", 2 "New + Replace in Pool".
        int32 replaceOption = 0;
    };
    using ConvertOptionsAsker = bool (*)(ConvertChoices& choices);
    static ConvertOptionsAsker setConvertOptionsAsker(ConvertOptionsAsker asker);

    // ----- Pool files -----
    // "Pool File", ".kpl": a container file whose root "Pool1" holds the pool
    // and whose creator tag is 'TORV'.
    static const FFileType& getPoolFileType();
    static constexpr int32 kPoolFileCreator = 0x544F5256; // 'TORV'
    static constexpr const char8* kPoolFileRoot = "Pool1";
    // The pool into the file at the path (written beside it and renamed over
    // an old one once complete), with its image cache beside it; the document
    // path names the file while the pool is written. False when the file
    // could not be written.
    bool writePoolFile(const FNPath& path);
    // The pool of a pool file's bytes (one reference for the caller), or null
    // when they are no pool file.
    static PPool* readPoolFile(FStream& stream);
    // "Export Pool": asks where, after a question when files are missing.
    // False when cancelled or not written.
    bool exportPool();
    // Into the pool's own pool file, asking for one ("Save As") when the
    // document path names none. False when cancelled or not written.
    bool savePool();
    // "Import into Pool": the media of a chosen pool file join this pool;
    // media it has already come in only as further history versions of
    // clips with process histories, missing ones only when the user keeps
    // their descriptions. False when cancelled or unreadable.
    bool importPool();
    // importPool's reading of the chosen file: true also for a file of
    // another type or without a pool, which import nothing.
    bool importPoolFile(const FNPath& path);
    // Takes over the media of a pool read from a pool file (see importPool),
    // the folders they lie in mirrored below this pool's; true.
    bool importPoolMedia(PPool& source);

    // ----- The working directory on open and save -----
    // The project file was opened at `projectFile`: when it was saved
    // elsewhere, a mapper from the old to the new place joins the pool's
    // mappers and the working directory follows the move (asking, with
    // `interactive`, which folder to work in when the old one is still
    // there, or for another one when the new place is missing or read only);
    // then every medium checks its files and is pointed to the ones the
    // mappers find (in a copied folder also files still present in the old
    // place). With `adoptMedia` a medium without a pool takes this one.
    // A project saved without a working directory takes the folder of its
    // file. False without a project file or when the user cancels.
    bool connectWorkingDirectory(FPath* projectFile, bool interactive, bool adoptMedia);
    // How the last connect found the project: 0 where it was saved, 1 moved
    // (the old file gone), 2 copied (the old file still there).
    int32 getMoveState() const { return moveState; }
    // Whether the working directory a move maps to can be written; tests put
    // their own in (null puts the file system's back, which answers true to
    // the superuser everywhere); answers the one before.
    using WritableQuery = bool (*)(FPath* folder);
    static WritableQuery setWritableQuery(WritableQuery query);
    // The working directory `oldFolder` takes the name `newName` (a sibling
    // folder): every media path inside it is rebased into the renamed folder,
    // and so are the audio device's record paths. True.
    bool moveWorkingDirectory(FPath* oldFolder, const char16* newName);
    FPath* getImagesFolder() const { return subFolder(u"Images"); }

    // ----- Looking media up (in the pool's order, descriptors only) -----
    // The index-th medium of the class (any with null), or null.
    PMediaDescriptor* getMediumAt(int32 index, const char* className = nullptr) const;
    // The first medium whose first path is the native path, or null.
    PMediaDescriptor* findMediumByPath(const CmObject* path) const;
    // Its place among the pool's media, or -1.
    int32 indexOfMedium(const PMediaDescriptor* medium) const;
    // Adds every medium whose file is the path; how many were added.
    int32 collectMediaWithFile(const FPath* path, CmContainer& container) const;
    // No other medium of the pool uses its file (true without a file).
    bool isFileUnique(const PMediaDescriptor* medium) const;
    PMediaDescriptor* findMediumByAssetID(const char16* id) const;
    // The audio file with that "AudioMUID" among the files of clips made of
    // several; null once a medium of the pool carries the identifier itself.
    AudioFile* findClusterFileByAssetID(const char16* id) const;

    // ----- Importing media -----
    // The outcome of the last preparation: 0 nothing went wrong (or the
    // medium was refused without a message), 1 not enough disk space, 2 the
    // copy failed or was cancelled, 3 the medium's file is not available.
    // Callers that import many media read it to decide whether to go on.
    static int32 lastImportError;
    // The volume a location lies on and the bytes free there; false when
    // unknown. Tests put their own in (null puts the file system's back);
    // answers the one before.
    using DiskSpaceQuery = bool (*)(FPath* location, uint64& volume, uint64& freeBytes);
    static DiskSpaceQuery setDiskSpaceQuery(DiskSpaceQuery query);
    // The audio import dialog's preview pane, made by the media layer with
    // option bits: the answer keeps `view` (the dialog's accessory) alive and
    // is released after the dialog. Answers the maker installed before.
    using ImportPreviewMaker = CmObject* (*)(int32 flags, UView*& view);
    static ImportPreviewMaker setImportPreviewMaker(ImportPreviewMaker maker);
    // The installed query's answer (choosing a project folder asks it too).
    static bool queryDiskSpace(FPath* location, uint64& volume, uint64& freeBytes);
    // Whether the media fit at the target rate and sample size (either 0:
    // the medium's own), charged to the Audio folder's volume or, with
    // `perFileVolume`, to the volume of each medium's file; 1,000 bytes must
    // stay free on each.
    bool hasDiskSpaceFor(const CmContainer& media, double sampleRate, int32 sampleSize, bool perFileVolume);
    // The medium the pool should hold for `medium`, or null (see
    // lastImportError): an equal medium of the pool or the copy an earlier
    // import made of the same file is reused; an audio clip whose file lies
    // outside the Audio folder is copied there under a unique name. What it
    // produced is appended to `results` (not owned).
    PMediaDescriptor* prepareMedium(PMediaDescriptor* medium, bool allowExisting, CmLinkedList& results);
    // Prepares the medium and takes what that produced into the pool (the
    // folder entry is the pool's choice for now); false when nothing came.
    bool importMediumIntoFolder(PMediaDescriptor* medium, CmObject* folderEntry, CmLinkedList& results);
    // The pool's medium for `medium`: itself when held, else what the import
    // produced first; null when nothing.
    PMediaDescriptor* addMedium(PMediaDescriptor* medium, CmObject* folderEntry = nullptr);
    // Every object of the list as a medium of `className` (descriptors as
    // they are, others through the converter); media the program made for
    // the pool (flag 0x4, or all with `markCreated`) go in as they are. Stops
    // at the first that fails for want of space or a failed copy; true when
    // anything was imported. `results` holds the media without owning them.
    bool importMedia(const CmContainer& objects, bool markCreated, CmLinkedList& results,
                     const char* className = "PMediaDescriptor");
    // "Import Audio": the open dialog for audio files, starting in the folder
    // last chosen ("Media Path"); false when it was cancelled.
    bool importAudioWithDialog(CmLinkedList& results);
    // "Import Medium": the same dialog for media of any kind, offering the
    // file type chosen last first and keeping the one chosen now.
    bool importMediumWithDialog(CmLinkedList& results);
    // Media of other pools in the rows of a drag or insert are imported, the
    // rows then holding this pool's media (further media a row produced in
    // rows of its own right after it, at its time). A shortage of space stops
    // the walk and drops the media rows from there on (unless it stopped at
    // the first row); false only when a copy or conversion failed or was
    // cancelled. True for a transfer without media of other pools.
    bool adoptTransferredMedia(MTransferMatrix* transfer);
    // Several media on one file are told apart by their history numbers: the
    // medium gets one above every other of this pool on its file. A medium of
    // another pool is left alone. Both answer true.
    bool assignHistoryNumber(PMediaDescriptor* medium);
    // Every number above 0 again, in the pool's order.
    bool resetHistoryNumbers();

    // ----- Inserting media into the project -----
    // Asks the project window of the pool's root (without a pool or root, of
    // the open project) to insert the media: one "Edit"/"Insert" action whose
    // transfer holds a row per medium. The command name decides where: "Insert
    // into Project at Origin" puts each row at its medium's origin time less
    // the project start (a day or more folded back by one day), "Insert into
    // Project at Left Locator" and "Insert on new track into Project at Left
    // Locator" at the left locator, the latter on new tracks; every other name
    // (compared exactly) on the selected track. False, showing nothing, without
    // a root, media or project window; with `checkOnly` only whether it could
    // run. The category is carried but not examined.
    static bool insertIntoProject(PPool* pool, const char* category, const char* name, const CmContainer& media,
                                  bool checkOnly);
    // The same with the category and name of the action.
    static bool executeInsertCommand(PPool* pool, GAction* action, const CmContainer& media, bool checkOnly);
    // Seconds: the stored origin of a descriptor, an audio file's own, a
    // region clip's region; 0 for anything else.
    static double getOriginTime(CmObject* medium);

    // Asks for a folder to record into until one is accepted: a folder with
    // room for more than 9 minutes of 44.1 kHz 16-bit stereo is taken at
    // once, 1 to 9 minutes ask whether to go on, none asks for another; a
    // write-protected folder is offered to be made writable. The folder with
    // one reference for the caller, or null when the user cancels. `title`
    // defaults to "Set Project Folder".
    FNPath* selectProjectFolder(const char16* title = nullptr, CmObject* parentWindow = nullptr);
    // One minute of 44.1 kHz 16-bit stereo.
    static constexpr uint64 kBytesPerRecordingMinute = 10584000;

    // The user attributes of the project's media, or null; no reference added.
    PUserAttributes* getUserAttributes() const { return userAttributes; }
    // Takes over the caller's reference; null removes the list.
    void setUserAttributes(PUserAttributes* list);
    // 0 without a list.
    int32 countUserAttributes() const;
    // Null outside the range or without a list.
    const char16* getUserAttributeTitle(int32 index) const;
    // Writes "UserAttr<ID>" (at most 20 bytes with the terminator), the key
    // under which the media keep the attribute's value: 0; 1 without a list,
    // 2 outside the range.
    tresult getUserAttributeKey(int32 index, char8* key) const;
    static constexpr const char8* kUserAttributesGroup = "MediaUserAttr";
    static constexpr const char8* kUserAttributesKey = "Attributes";

    // The project file the pool belongs to (one reference held); null clears it.
    void setDocumentPath(FPath* path);
    FPath* getDocumentPath() const { return projectPath; }
    void setProjectPath(FPath* path) { setDocumentPath(path); }
    FPath* getProjectPath() const { return projectPath; }

    // Adds the path of every file of a medium not known to be present that
    // a fresh check finds missing, each path once (isEqual); true when the
    // list then holds a path. Without a list: true at the first medium not
    // known to be present. More than kQuietCollectCount media show a
    // progress dialog once a missing medium is met.
    bool collectMissingFiles(CmContainer* paths);
    bool collectMissingFiles(CmContainer& paths) { return collectMissingFiles(&paths); }
    static constexpr int32 kQuietCollectCount = 40;
    // Points every file of a medium on `oldPath` to `newPath`: 0 when done
    // and the files are present, 1 when no medium uses `oldPath`, 2 when a
    // medium refused the path or its file is still missing (the medium keeps
    // the new path then). Marks the pool modified on every change.
    int32 relinkFile(FPath* oldPath, FPath* newPath);
    // Finds the missing files again: through the path mappers with
    // `autoSearch`, then through the missing files panel for what is left;
    // with `interactive` nothing missing says so. True when afterwards no
    // medium is known to miss its files.
    bool checkFiles(bool interactive, bool autoSearch);
    // Above this many missing paths the mappers' search shows its progress.
    static constexpr int32 kQuietSearchCount = 100;
    // The folder moves and search folders the pool knows of, asked in order
    // for missing files; the pool takes over the caller's reference.
    void addPathMapper(FNPathMapper* mapper);
    int32 countPathMappers() const { return static_cast<int32>(pathMappers.size()); }
    // The project setup's answer to a new rate: the clips are conformed to
    // the project's format without a question (conformFiles, silent). Each
    // request is also kept, with a reference of each clip.
    struct RateConversion
    {
        std::vector<CmObject*> clips;
        double rate = 0.0;
    };
    void convertSampleRate(const CmContainer& clips, double rate);
    const std::vector<RateConversion>& getRateConversions() const { return conversions; }

    // Media whose files are gone: the media library lists them when it checks
    // the pool; relinking gives an entry the file found in its place and
    // drops it from the list. The paths are the pool's (one reference each).
    void addMissingFile(FPath* path);
    int32 countMissingFiles() const { return static_cast<int32>(missing.size()); }
    FPath* getMissingFile(int32 index) const
    {
        return index >= 0 && index < countMissingFiles() ? missing[static_cast<std::size_t>(index)] : nullptr;
    }
    // False (nothing changed) outside the list or for a file that is not there.
    bool relinkMissingFile(int32 index, FPath* file);
    // The files the entries were relinked to, in order (one reference each).
    const std::vector<FPath*>& getRelinkedFiles() const { return relinked; }

    // What a project save asks of the pool. The media library keeps its own
    // state with the project; until then the pool only counts the saves it
    // is told about and keeps the name its folder is to take at a first
    // save. What it keeps beside the project file is its image cache.
    void beginSave() { ++saves; }
    void endSave() {}
    int32 countSaves() const { return saves; }
    void folderWillBeRenamed(const char16* name) { pendingFolderName = name ? name : u""; }
    const std::u16string& getPendingFolderName() const { return pendingFolderName; }
    // The waveform images of the media in the cache file at the path with
    // the cache type, beside the project file; written beside and renamed
    // over the old one, which goes when no medium has an image. True.
    bool writeImageCache(const FNPath& path, const FFileType& cacheType);
    // The images back from that file (none there: true, the media build
    // them); false for a damaged file, whose entries from the damage on are
    // not read.
    bool readImageCache(const FNPath& path, const FFileType& cacheType);
    // The same from a stream standing at the cache's start.
    bool readImageCache(FStream& stream);
    // "Pool Cache File", ".pch".
    static const FFileType& getCacheFileType();
    bool isModified() const override;
    void setModified() override;
    void clearModified() override;

    // The "Media" commands the project window hands on: 1 handled or
    // enabled, -1 disabled or refused; a name it does not know answers 0 and
    // is recorded. Besides the pool's actions the menu reaches "Convert
    // Files", "Export Pool", "Import into Pool" and "Save Pool" through it. Stopping the
    // previews is counted.
    int32 interpretMediaCommand(FMessage& message, bool asking);
    // The pool's window: while its tree has an informer, the open window
    // whose model the pool is; else null.
    UWindow* findPoolWindow() const;
    void stopPreviews() { ++previewStops; }
    int32 countPreviewStops() const { return previewStops; }
    const std::vector<std::string>& getMediaCommands() const { return mediaCommands; }

private:
    // The pools of the open projects hold it.
    static bool isOpenPool(PPool* pool);
    // The first medium of history 0 equal to `medium` or copied from its file.
    PMediaDescriptor* findReusable(PMediaDescriptor* medium) const;
    // Attached and put first in `results` (a medium of another pool as a copy).
    PMediaDescriptor* takeWithoutCopying(PMediaDescriptor* medium, bool foreign, CmLinkedList& results);
    // A new clip on a copy of the clip's file in the folder; null on failure.
    PAudioClip* copyIntoFolder(PAudioClip* clip, FNPath* folder);
    // A new clip on one new file in the folder holding the clip's frames as
    // the engine plays them; null when that failed (the file deleted) or was
    // cancelled (lastImportError 2).
    PAudioClip* convertIntoFolder(PAudioClip* clip, FNPath* folder, bool readable, double sampleRate,
                                  int32 sampleSize);
    static FFileType* conversionFileType();
    // A new file at `target` with the clip's frames as the engine plays them,
    // at the rate, sample size and channel count given (0: the cluster's
    // own), reporting to the progress; null (nothing left on disk) on failure
    // or cancel. With `keepOrigin` an origin time the source file carries is
    // kept, on whole frames of the new rate.
    static AudioFile* renderClip(PAudioClip* clip, FNPath* target, double sampleRate, int32 sampleSize,
                                 UDialogHook* progress, bool& cancelled, int32 channels = 0,
                                 bool keepOrigin = false);
    // Whether a file can be written in the folder (the writable query's).
    static bool canWriteIn(FPath* folder);
    CmObject* insertIntoFolder(PMediaDescriptor* medium, CmObject* folderEntry);
    // The entries selected in the pool's viewers (the pool window), in order.
    void collectSelectedEntries(CmContainer& entries) const;
    // A folder of the tree other than the trash that accepts the medium.
    bool takesMediumIn(GTreeEntry* entry, PMediaDescriptor* medium) const;
    // The first selected entry, or the nearest folder above it, that takes
    // the medium in; null (the pool's choice) without one.
    GTreeEntry* selectedFolderFor(const CmContainer& selected, PMediaDescriptor* medium) const;
    // The open dialog of both imports: the chosen files as media of the
    // class, the folder kept for the next time; the dialog's type at its end
    // in `chosenType` when asked.
    bool importWithDialog(const char16* title, int32 typeIndex, const char* className, CmLinkedList& results,
                          int32* chosenType);
    void attachImported(PMediaDescriptor* medium);

    // Veltraxon::IMediaPool2 on behalf of the pool (its names clash with the
    // pool's own), whose references are the pool's.
    class Face final : public Veltraxon::IMediaPool2
    {
    public:
        explicit Face(PPool& owner) : owner(owner) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return owner.queryInterface(iid, obj);
        }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }

        int32 countMedia(const char8* typeName) override;
        Veltraxon::IMedium* getMedium(int32 index, const char8* typeName) override;
        Veltraxon::IMedium* findMediumByPath(Veltraxon::FUnknown* path) override;
        tresult moveMediumToTrash(Veltraxon::IMedium* medium) override;
        tresult insertMediumIntoFolder(Veltraxon::IMedium* medium, uint32 folderID) override;
        tresult isMediumSelected(Veltraxon::IMedium* medium) override;
        tresult selectInPoolWindow(Veltraxon::IMedium* medium) override;
        tresult getFolderID(const char8* name, uint32& folderID) override;
        tresult findFolder(uint32 parentID, const char16* name, uint32& folderID) override;
        tresult getFolderAt(uint32 parentID, int32 index, uint32& folderID) override;
        tresult checkFolderID(uint32 folderID) override;
        const char16* getFolderName(uint32 folderID) override;
        tresult setFolderName(uint32 folderID, const char16* name) override;
        tresult createFolder(uint32 parentID, const char16* name, uint32* folderID) override;
        tresult setRecordFolder(uint32 folderID) override { return owner.setRecordFolder(folderID); }
        tresult setFolderExpanded(uint32 folderID, bool expanded) override;
        tresult reserved() override { return Veltraxon::kResultOk; }
        tresult copyAudioFolderPath(Veltraxon::IPath2* path) override;
        int32 countUserAttributes() override { return owner.countUserAttributes(); }
        const char16* getUserAttributeTitle(int32 index) override { return owner.getUserAttributeTitle(index); }
        tresult getUserAttributeKey(int32 index, char8* key) override
        {
            return owner.getUserAttributeKey(index, key);
        }
        tresult setAudioSuspended(bool suspended) override;
        tresult isInTrash(Veltraxon::IMedium* medium) override;
        tresult removeMedium(Veltraxon::IMedium* medium) override;
        tresult getMediumFolderID(Veltraxon::IMedium* medium, uint32* folderID) override;
        tresult moveMediumToFolder(Veltraxon::IMedium* medium, uint32 folderID) override;

    private:
        // The entry of a known ID (IDs start at 1), or null.
        GTreeEntry* entryOf(uint32 id) const;
        PPool& owner;
    };

    FPath* subFolder(const char16* name) const;
    // "Media" with "Audio" and "Trash", unmodified.
    void buildTree();
    // The tree read or restored: names and folders as a pool's; false
    // without a tree.
    bool adoptTree(GTree* tree);
    void releaseTree();
    GTreeEntry* findMediumEntry(const CmObject* medium) const;
    GTreeEntry* defaultFolderFor(PMediaDescriptor* medium) const;
    // A record folder read from the project that is no folder of this tree
    // is none.
    void takeRecordFolder(CmObject* entry);
    // A member that names this pool forgets it (it goes, or the pool does).
    void letGo(CmObject* item);

    Face face{*this};
    GTree* mediaTree = nullptr;
    GTreeEntry* audioFolder = nullptr;
    GTreeEntry* videoFolder = nullptr;
    GTreeEntry* recordFolder = nullptr;
    GTreeEntry* trashFolder = nullptr;
    GActionProcessor* actionProcessor = nullptr;
    MRoot* root;
    FPath* folder = nullptr;
    FPath* projectPath = nullptr;
    uint32 changeFlags = 0;
    uint32 poolID = 0;
    std::vector<RateConversion> conversions;
    int32 refreshCount = 0;
    std::vector<FPath*> missing;
    std::vector<FPath*> relinked;
    std::vector<FNPathMapper*> pathMappers;
    int32 moveState = 0;
    int32 saves = 0;
    std::u16string pendingFolderName;
    int32 previewStops = 0;
    std::vector<std::string> mediaCommands;
    PUserAttributes* userAttributes = nullptr;
};
