#pragma once
// PMediaDescriptor: one media item of a project's pool, a list node (its
// events are the item's markers and hit points) that is also the item's
// medium. It keeps the path of the item's file, a history number, the origin
// time in seconds, the pool that owns it, the events that use it and a word
// of media flags. The media database grows it into the full item.

#include "audio/files/audiofile.h"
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
        // An accessor is open on the item.
        kMediaAccessorOpen = 0x2,
        // The look-up of an existing waveform image is skipped.
        kMediaSkipImageLookup = 0x4,
        // Tested by the musical-mode check.
        kMediaMusicalChecked = 0x8,
        // A recording into the item has not ended.
        kMediaRecordPending = 0x10,
    };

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

    // "Path", "History Number" (> 0), "Origin Time" (not 0.0), "AssetOID" and
    // the archived named attributes under "Additional Attributes".
    virtual bool writeAttributes(FAttributes& list);
    // Resets history number, media flags and origin time, then reads them back.
    virtual bool readAttributes(FAttributes& list);

    // IMedium: the attributes of the item's audio file.
    WzMedia::IAttributes* getInfo() override;
    bool saveInfo() override;
    bool setChunkEnabled(const char* id, bool on) override;
    bool canWrite() override;
    // The item's file exists at its path.
    bool isAvailable() override;

    // The audio file behind the item, if any; no reference added.
    virtual AudioFile* getMediaFile() const { return nullptr; }
    // The medium's audio file is there (checked against the file system).
    virtual bool isMediaPresent() const;
    bool isAvailable() const { return isMediaPresent(); }
    // For drawing (GUI thread): the answer of isMediaPresent, asked again
    // once kDisplayCheckNs have passed or the file object changed, so that
    // redrawing and scrolling a clip's events do not open its file each time;
    // a file that goes away shows as offline within that time.
    bool isAvailableForDisplay() const;
    static constexpr int64 kDisplayCheckNs = 2000000000;

    // The length of the medium's file: "%.3lf s" below a minute, else a
    // time text (minutes, seconds and milliseconds, hours when needed).
    void getLengthText(Veltraxon::String& text) const;
    // The file's modification date and time from the file system; false when
    // the file system does not know it.
    bool getDateText(Veltraxon::String& text) const;

    FPath* getPath() const { return path; }
    // Holds a reference to the new path; null clears it.
    void setPath(FPath* newPath, int32 flag = 0);
    int32 getHistoryNumber() const { return historyNumber; }
    // A new number shows in the name.
    void setHistoryNumber(int32 number);
    // The name follows the path: its leaf name without the extension, then
    // " (n)" with the history number + 1 when that is above 0; empty without a
    // path. With `notify` the node announces the new name.
    void updateName(bool notify);
    virtual double getOriginTime() const { return originTime; }
    virtual void setOriginTime(double seconds) { originTime = seconds; }
    const FString& getAssetOID() const { return assetOID; }
    void setAssetOID(const char16* id) { assetOID.assign(id ? id : u""); }

    PPool* getPool() const override { return pool; }
    FPath* getMemberPath() const override { return path; }
    // The pool is not counted: it owns the item.
    void setPool(PPool* newPool) override { pool = newPool; }

    uint32 getMediaFlags() const { return mediaFlags.load(std::memory_order_relaxed); }
    void setMediaFlags(uint32 bits) { mediaFlags.fetch_or(bits, std::memory_order_relaxed); }
    void clearMediaFlags(uint32 bits) { mediaFlags.fetch_and(~bits, std::memory_order_relaxed); }

    // The events that play the item; not counted.
    void addUser(CmObject* user);
    bool removeUser(CmObject* user);
    const CmLinkedList& getUsers() const { return users; }

private:
    mutable int64 displayCheckedNs = 0;
    mutable const void* displayCheckedFor = nullptr;
    mutable bool displayPresent = false;

    FPath* path = nullptr;
    int32 historyNumber = 0;
    double originTime = 0.0;
    FString assetOID;
    PPool* pool = nullptr;
    std::atomic<uint32> mediaFlags{0};
    CmLinkedList users;
};
