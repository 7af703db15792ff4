#pragma once
// Media that are nothing but an attribute set, and the icons the media list
// shows in front of a medium's name.
//
// `PMedium` wraps a set someone else filled (a file no medium factory knows,
// the "empty" track preset entry); `StdMedium` makes its set on first request
// and lets a derived medium fill it. Both share their set with their clones,
// so the set lives as long as the last of them.
//
// A medium's icon is chosen once from its "MediaType" and kept in the set
// under "MediaIcon" (hidden, derived from the file), so drawing a list asks
// the skin and the icon dictionary only for media not drawn before. The skin
// bitmaps follow skin changes by themselves, so a kept icon shows the current
// skin.

#include "audio/files/audiofile.h"
#include "base/object/cmobject.h"

#include <string>

class FPath;
class USkinBitmap;

namespace WzMedia
{

class IAttributes;

class PMedium : public IMedium, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::PMedium, CmObject)

public:
    // Holds the source's attribute set (null when it has none).
    explicit PMedium(Veltraxon::FUnknown* source);
    // The clone shares the set.
    PMedium(const PMedium& other);
    PMedium& operator=(const PMedium&) = delete;
    ~PMedium() override;
    CmObject* clone() const override { return new PMedium(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Exactly the set handed in; no reference added.
    IAttributes* getInfo() override { return attributes; }
    // Nothing of the set is written anywhere: saving always succeeds.
    bool saveInfo() override { return true; }
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

private:
    IAttributes* attributes = nullptr;
};

class StdMedium : public IMedium, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::StdMedium, CmObject)

public:
    StdMedium() = default;
    // The clone shares the set (made or not yet made).
    StdMedium(const StdMedium& other);
    StdMedium& operator=(const StdMedium&) = delete;
    ~StdMedium() override;
    CmObject* clone() const override { return new StdMedium(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Makes an empty set on the first call and lets fillAttributes fill it
    // once.
    IAttributes* getInfo() override;
    bool saveInfo() override { return true; }
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

protected:
    // The hook of derived media: the set is new and empty.
    virtual void fillAttributes(IAttributes& /*attributes*/) {}

private:
    IAttributes* attributes = nullptr;
};

// Scan states of folders, as the media database records them.
enum ScanState : int32
{
    kScanNone = 0,
    kScanRunning = 1,
    kScanComplete = 2,
    kScanPartial = 3,
    kScanExcluded = 4,
};

// One icon: a skin bitmap, another skin bitmap when the skin lacks the
// first, else the icon dictionary's icon of a name (its default icon for
// an empty name).
class StateIcon
{
public:
    StateIcon(const std::string& bitmapName, const std::string& fallbackName, const std::string& dictionaryName);
    StateIcon(const StateIcon&) = delete;
    StateIcon& operator=(const StateIcon&) = delete;
    ~StateIcon();
    // Borrowed; null when neither the skin nor the dictionary has one.
    CmObject* getIcon() const;

private:
    USkinBitmap* bitmap;
    USkinBitmap* fallback;
    std::string dictionaryName;
};

// The icons of one kind of folder or volume: plain and one per scan state,
// each state's bitmap named by the base name and the state ("bmFolderComplete"),
// falling back to the base bitmap.
class StateIconSet
{
public:
    StateIconSet(const std::string& baseName, const std::string& dictionaryName);
    CmObject* select(int32 scanState) const;

private:
    StateIcon plain;
    StateIcon complete;
    StateIcon partial;
    StateIcon scanning;
    StateIcon excluded;
};

// The icon of a medium, kept in its set under "MediaIcon" and borrowed from
// it. Null only for a null set or when not even a blank bitmap can be made.
CmObject* getMediaIcon(IAttributes* attributes);
// The icon of a volume root by the volume's kind, in the scan state.
CmObject* getVolumeIcon(FPath* path, int32 scanState);
CmObject* getFolderIcon(int32 scanState);

// The object kept under the key when it is a `CmObject`; borrowed.
CmObject* getObjectAttribute(IAttributes* attributes, const char* key);
// The `FPath` under "FilePath"; borrowed, null for anything else.
FPath* getMediumFilePath(IMedium* medium);
// Stores the path under "FilePath" (the set takes a reference of its own);
// false without a medium, a path or a set.
bool setMediumFilePath(IMedium* medium, Veltraxon::FUnknown* path);

// The medium that stands for the file itself, for previews, drops and edits
// that need the real file; borrowed. Every medium is its own file's medium
// today: a medium only known by its stored record answers its file's
// medium here once the media database keeps such records.
IMedium* resolveMedium(IMedium* medium);

// The start-up's and the terminator's halves (also for tests): the skin
// bitmaps and icon sets are made once, before the first list draws.
void createMediaIcons();
void releaseMediaIcons();

} // namespace WzMedia
