#pragma once
// MFolderTrack, a track that holds other tracks: its child node is a track
// list with the tracks inside (folders among them). The folder is open (its
// tracks shown) or closed; while a view shows it closed, a summary track
// (MFolderDataTrack) stands for its contents and is kept under 'Data'.
//
// The folder is a solo handler of its own: soloing or muting it acts on the
// tracks inside. Its state word is stored without the soloed bit, which the
// solo manager works out anew.

#include "model/devices/channels/psolohandler.h"
#include "model/tracks/mtrackevent.h"

class MFolderDataTrack;

class MFolderTrack : public MTrackEvent, public PSoloHandler
{
    CM_DECLARE_CLASS(MFolderTrack, MTrackEvent)

    // The track kind flag: the folder is open.
    static constexpr uint32 kFolderExpanded = kTrackKindFlag;

    // Extra values: the summary track while one exists (never stored, never
    // copied), and the binary form's open state and solo word.
    static constexpr uint32 kDataTrackId = fourCharId("Data");
    static constexpr uint32 kExpandedId = fourCharId("Expd");
    static constexpr uint32 kSoloId = fourCharId("Solo");

    // The name of new folders, translated.
    static constexpr const char8* kFolderText = "Folder";

    // Open, without track data object or track list.
    MFolderTrack();
    // A new track data object for the root and a new track list with the name;
    // open.
    MFolderTrack(MRoot* root, const char16* name);
    // Shares what the track event shares and copies the solo state.
    MFolderTrack(const MFolderTrack& other);
    ~MFolderTrack() override;

    // Changes of the tempo track go to the summary only; changes of the track
    // list go to the summary and then as tracks take them.
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // "UpdateState", "Select None" and "Find Objects" go to the tracks inside.
    bool notify(FMessage& message) override;

    // Level 0: a copy with copies of the tracks inside; level 1: an unnamed
    // empty folder; level 2: null.
    MEvent* duplicate(int32 level) override;
    // Attaching and detaching also register and unregister the solo handler.
    bool refreshContent() override;
    bool invalidateContexts() override;
    // The summary first, then the folder.
    void setSelected(bool state) override;
    // A folder is neither muted nor flagged itself.
    void setMuted(bool /*state*/) override {}
    // The event's mute; the solo handler's is asked through PSoloHandler.
    using MTrackEvent::isMuted;
    void setUserFlag(bool /*state*/) override {}
    // Every track inside takes the domain too.
    void setDomain(const TTimeDomain& domain) override;
    bool changeDomain(MContext* /*context*/, MMacroCommand* /*macro*/, const TTimeDomain& /*domain*/,
                      CmContainer& /*visited*/) override
    {
        return true;
    }
    MEditMethods* getEditMethods() const override;
    // "folder" in any case, else as events answer.
    bool isKindOf(const char8* kind) const override;

    bool isFolder() const override { return true; }
    // Only when every track inside can go too.
    bool isTrackRemovable() override;
    bool isDuplicable() override;
    PSoloHandler* getSoloHandler() const override;

    // What the solo handling tells the folder: each announces a deferred
    // change and answers its argument.
    bool soloStateChanged(bool state) override;
    bool muteStateChanged(bool state) override;

    bool isExpanded() const { return (getTrackFlags() & kFolderExpanded) != 0; }
    // Opens or closes the folder; quiet only sets the flag. Closing deselects
    // every selected track inside, at any depth.
    void setExpanded(bool state, bool quiet);

    // The track list inside; null without one.
    MTrackList* getTrackList() const;
    // The summary track while one exists; not held.
    MFolderDataTrack* getDataTrack() const;

    // The indentation of a track in the track list: one per enclosing folder
    // and per automation node on the way up to the project.
    static int32 getNestingDepth(MEvent* track);
};

// Builds a folder track for a pasted folder range (a folder data event).
class MFolderTrackConstructor : public MTrackEventConstructor
{
public:
    // A new folder in the root named "Folder".
    MTrackEvent* create(CmObject* event, MRoot* root) override;
    // Only folder data events.
    bool accepts(CmObject* event, MRoot* root) override;
};
