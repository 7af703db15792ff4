#pragma once
// PMediaDescriptor: one medium of a project's pool, a list node (its events
// are the medium's markers and hit points) that is also the medium. It keeps
// the path of the medium's file, a history number (the version of a medium
// on a file another medium of the pool has too), the origin time in seconds,
// an asset identifier, the pool that owns it, the events that use it and a
// word of media flags. Its name is never stored: it follows the path and
// the history number. Whether the file is there is checked by opening it,
// and the answer is kept in the flags until the path changes or the next
// check.
//
// Plug-ins reach a medium through Veltraxon::IMedium, answered by a part of
// the descriptor (its names clash with the node's and the pool member's own)
// whose references are the descriptor's.

#include "audio/events/imedium.h"
#include "audio/files/audiofile.h"
#include "audio/media/pmediaregistry.h"
#include "base/strings/fstring.h"
#include "model/nodes/mlistnode.h"
#include "audio/pool/ppool.h"

#include <atomic>

class FPath;

class PMediaDescriptor : public MListNode, public WzMedia::IMedium, public IPoolMember
{
    CM_DECLARE_CLASS(PMediaDescriptor, MListNode)

    enum MediaFlags : uint32
    {
        // Recorded: the pool keeps it in its record folder and moves it to
        // the trash while no event plays it.
        kMediaRecorded = 0x1,
        // An accessor is open on the item.
        kMediaAccessorOpen = 0x2,
        // Marked through the plug-in face; read by the pool's operations. A
        // clip the program made skips the look-up of an existing waveform
        // image with it.
        kMediaMarked = 0x4,
        kMediaSkipImageLookup = 0x4,
        // Loaded, restored, saved or stored: the medium belongs to a project
        // file, so it is never one of the new files a close may delete; the
        // musical-mode check tests it too.
        kMediaMusicalChecked = 0x8,
        kMediaStored = 0x8,
        // The availability was checked (kMediaAvailable holds the answer). A
        // recording sets it without kMediaAvailable: the file is not there
        // for others until the recording ends and clears it.
        kMediaAvailabilityChecked = 0x10,
        kMediaRecordPending = 0x10,
        kMediaAvailable = 0x20,
    };
    // Pending change bits of a medium whose file came back, and of a new
    // origin time.
    static constexpr uint32 kChangeCameBack = 0x401;
    static constexpr uint32 kChangeOriginTime = 0x800;

    explicit PMediaDescriptor(const char16* name = nullptr);
    // Path, history number, origin time, asset identifier and the copyable
    // named attributes; no pool, no users, no media flags.
    PMediaDescriptor(const PMediaDescriptor& other);
    PMediaDescriptor& operator=(const PMediaDescriptor&) = delete;
    ~PMediaDescriptor() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The attribute form is the one of writeAttributes/readAttributes.
    bool storeAttributes(FAttributes& list) override { return writeAttributes(list); }
    bool restoreAttributes(FAttributes& list) override { return readAttributes(list); }
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // Other descriptors of the same length whose paths are equal where both
    // have one.
    bool isEqual(const CmObject* other) const override;

    // "Path", "History Number" (> 0), "Origin Time" (not 0.0), "AssetOID" and
    // the archived named attributes.
    virtual bool writeAttributes(FAttributes& list);
    // Resets history number, media flags and origin time, then reads them back.
    virtual bool readAttributes(FAttributes& list);

    // WzMedia::IMedium: the attributes of the item's audio file.
    WzMedia::IAttributes* getInfo() override;
    bool saveInfo() override;
    bool setChunkEnabled(const char* id, bool on) override;
    bool canWrite() override;
    // Checks the files anew (checkAvailability): players and editors need
    // today's answer.
    bool isAvailable() override { return checkAvailability(); }

    // The audio file behind the item, if any; no reference added.
    virtual AudioFile* getMediaFile() const { return nullptr; }
    // The file of path `index` is a native file that opens for reading
    // (for index 0 the medium's audio file's path comes first).
    virtual bool isFileAvailable(int32 index = 0) const;
    // The file of path `index` lies inside a mounted data package (an
    // archive the program reads files from); false without that path.
    bool isInDataPackage(int32 index = 0) const;
    // Whether every file opens; keeps the answer in the media flags, and a
    // medium found missing before whose files are back announces it once.
    bool checkAvailability();
    // The answer kept by the last check, checking first when none ran.
    bool isAvailableCached();
    bool isAvailable() const { return isFileAvailable(0); }
    // For drawing (GUI thread): the answer of isFileAvailable, kept until the
    // file monitor tells of a change at the file or at its folder (watched,
    // with what lies below it, from the first check on), or the file object
    // changes, so that redrawing and scrolling a clip's events open no file.
    // A folder further up that moves is not heard of: drawing shows the file
    // as there until the next notice, while playback checks afresh.
    // Without a monitor (after the program's end began), or while the file's
    // folder is not there to be watched, the answer is asked again once
    // kDisplayCheckNs have passed.
    bool isAvailableForDisplay() const;
    static constexpr int64 kDisplayCheckNs = 2000000000;

    // The program's one list of medium dependents (the media registry's),
    // told of every complete change of a medium in list order. Adding one
    // listed already or null does nothing; removing takes out its entry and
    // keeps the order of the rest; an absent one or null changes nothing.
    static void addMediumDependend(WzMedia::IMediumDependend* dependend);
    static void removeMediumDependend(WzMedia::IMediumDependend* dependend);

    // The seconds of the medium: frames at its sample rate; 0 for a rate
    // that is not above 0.
    double getDuration() const;
    virtual int64 getFrameCount() const { return 0; }
    virtual float getSampleRate() const { return 0.0f; }
    // The duration: "%.3lf s" below a minute, else the seconds' time text
    // without its milliseconds with " m", from an hour on with " h".
    void getLengthText(Veltraxon::String& text) const;
    // "%.3f kHz   %lld Frames   " and the duration.
    virtual void getInfoText(Veltraxon::String& text) const;
    // The file's modification date and time from the file system; false when
    // the file system does not know it.
    bool getDateText(Veltraxon::String& text) const;

    // Index 0: the medium's file; no reference added.
    virtual FPath* getPath(int32 index = 0) const { return index == 0 ? path : nullptr; }
    virtual int32 countPaths() const { return 1; }
    // Holds a reference to the new path; null clears it. Clears the kept
    // availability and, with a path, derives the name anew. False for an
    // index other than 0.
    virtual bool setPath(FPath* newPath, int32 index = 0);
    // The pool treats a recorded medium as one with kMediaRecorded.
    virtual bool isRecorded() const { return false; }
    // True when there is nothing to delete (the file does not open).
    virtual bool deleteFile();
    // A new leaf name for the file; the medium's name follows.
    virtual bool renameFile(const char16* newName);
    // The pool's image cache: the medium writes its image into the archive
    // (false: it has none) and reads it back from its own entry (false: it
    // builds the image as without a cache).
    virtual bool updateImage(FArchive& /*archive*/) { return false; }
    virtual bool rebuildImage(FArchive& /*archive*/) { return false; }

    int32 getHistoryNumber() const { return historyNumber; }
    // A new number shows in the name.
    void setHistoryNumber(int32 number);
    // The name follows the path: its leaf name without the extension, then
    // " (n)" with the history number + 1 when that is above 0; empty without a
    // path. With `notify` the node announces the new name.
    void updateName(bool notify);
    virtual double getOriginTime() const { return originTime; }
    // Announces the change.
    virtual void setOriginTime(double seconds);
    const FString& getAssetOID() const { return assetOID; }
    void setAssetOID(const char16* id) { assetOID.assign(id ? id : u""); }

    PPool* getPool() const override { return pool; }
    FPath* getMemberPath() const override { return path; }
    // The pool is not counted: it owns the item.
    void setPool(PPool* newPool) override { pool = newPool; }

    uint32 getMediaFlags() const { return mediaFlags.load(std::memory_order_relaxed); }
    void setMediaFlags(uint32 bits) { mediaFlags.fetch_or(bits, std::memory_order_relaxed); }
    void clearMediaFlags(uint32 bits) { mediaFlags.fetch_and(~bits, std::memory_order_relaxed); }

    // After a change with a project root that is not being activated: a
    // medium played by an event on a track joins its root's pool (with a
    // history number of its file) when it has none, a recorded one comes out
    // of the trash; a recorded medium no placed event plays goes into the
    // trash. An event held only by an undo step counts for nothing here, so
    // a clip an undone command took out stays out. Then the pool hears of it.
    void didChange(int32 code) override;
    // The users that lie on a track (or in another node).
    int32 countPlacedUsers() const;

    // The events that play the item; not counted.
    void addUser(CmObject* user);
    bool removeUser(CmObject* user);
    const CmLinkedList& getUsers() const { return users; }

    // The plug-in face; no reference added.
    Veltraxon::IMedium* getMedium() { return &face; }

private:
    // kMediaStored after a write, unless the write is no save of the project.
    void markStoredByWrite();
    // Veltraxon::IMedium on behalf of the descriptor.
    class Face final : public Veltraxon::IMedium
    {
    public:
        explicit Face(PMediaDescriptor& owner) : owner(owner) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return owner.queryInterface(iid, obj);
        }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }

        Veltraxon::IPath2* getFilePath() override;
        tresult setFilePath(Veltraxon::IPath2* path) override;
        const char16* getName() override;
        tresult setAttribute(const char8* key, const ::Variant& value, bool persistent) override;
        tresult getAttribute(const char8* key, ::Variant& value) override;
        tresult hasAttribute(const char8* key) override;
        tresult removeAttribute(const char8* key) override;
        tresult rename(const char16* newName, bool ask) override;
        void markRecorded() override;
        void mark() override;
        Veltraxon::IMediaPool2* getPool() override;
        double getOriginTime() override { return owner.getOriginTime(); }
        void setOriginTime(double seconds) override { owner.setOriginTime(seconds); }

    private:
        PMediaDescriptor& owner;
    };

    mutable int64 displayCheckedNs = 0;
    mutable const void* displayCheckedFor = nullptr;
    mutable bool displayPresent = false;
    // The count of changes the monitor told of the file, and its value at the
    // check; null without a monitor.
    mutable const std::atomic<uint64>* displayChanges = nullptr;
    mutable uint64 displayChangesSeen = 0;

    Face face{*this};
    FPath* path = nullptr;
    int32 historyNumber = 0;
    double originTime = 0.0;
    FString assetOID;
    PPool* pool = nullptr;
    std::atomic<uint32> mediaFlags{0};
    CmLinkedList users;
};
