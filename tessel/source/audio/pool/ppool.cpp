#include "audio/pool/ppool.h"

#include "audio/events/pmediadescriptor.h"
#include "audio/pool/puserattributes.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/streams/fstream.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>

#include <atomic>

QUIVRA_DEFINE_IID(Veltraxon::IMediaPool2, "7A1C3E5F9B2D4F6A8C0E2A4C6E8A0C99");

CM_IMPLEMENT_CLASS(PPool, MProjectPool, 1);

namespace
{
std::atomic<int64> gNextPoolId{1};

MProjectPool* makePool(MRoot* root)
{
    return new PPool(root);
}

// Installed as the class registers, so that every program holding the pool
// (the tests' too, which never run the start-up) makes pools for new roots;
// the start-up's "PPool" initializer only confirms it.
const bool gMakerInstalled = (MProjectPool::setMaker(&makePool), true);

bool poolStart()
{
    if (!gMakerInstalled || !MProjectPool::getMaker()) MProjectPool::setMaker(&makePool);
    return true;
}

FInitializer gPoolStart(&poolStart, "PPool");
} // namespace

PPool* PPool::of(const MRoot* root)
{
    return root ? dynamic_cast<PPool*>(root->getPool()) : nullptr;
}

PPool::PPool(MRoot* root) : root(root)
{
    if (!root) return;
    FDefaultPool* defaults = FDefaultPool::instance();
    CmObject* stored =
        defaults ? defaults->getObject(kUserAttributesGroup, kUserAttributesKey, "PUserAttributes") : nullptr;
    if (stored && stored->isA("PUserAttributes")) userAttributes = static_cast<PUserAttributes*>(stored->clone());
}

PPool::PPool(const PPool& other) : MProjectPool(other), root(other.root), state(other.state), items(other.items)
{
    if (other.userAttributes) userAttributes = static_cast<PUserAttributes*>(other.userAttributes->clone());
    for (Item& item : items)
        item.object->retain();
    setFolder(other.folder);
    setProjectPath(other.projectPath);
}

PPool::~PPool()
{
    for (Item& item : items)
        letGo(item.object);
    if (folder) folder->releaseRef();
    if (projectPath) projectPath->releaseRef();
    if (userAttributes) userAttributes->releaseRef();
    for (FPath* path : missing)
        path->releaseRef();
    for (FPath* path : relinked)
        path->releaseRef();
    for (RateConversion& conversion : conversions)
        for (CmObject* clip : conversion.clips)
            clip->releaseRef();
}

void PPool::setProjectPath(FPath* path)
{
    if (path == projectPath) return;
    if (path) path->retain();
    if (projectPath) projectPath->releaseRef();
    projectPath = path;
}

void PPool::convertSampleRate(const CmContainer& clips, double rate)
{
    RateConversion conversion;
    conversion.rate = rate;
    for (int32 i = 0; i < clips.count(); ++i)
        if (CmObject* clip = clips.at(i))
        {
            clip->retain();
            conversion.clips.push_back(clip);
        }
    conversions.push_back(std::move(conversion));
}

void PPool::letGo(CmObject* item)
{
    // A clip that outlives the pool (held by an undo step) must not point at it.
    if (auto* member = dynamic_cast<IPoolMember*>(item); member && member->getPool() == this)
        member->setPool(nullptr);
    item->releaseRef();
}

tresult PPool::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IMediaPool2::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMediaPool2*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

int64 PPool::getId()
{
    if (id == 0) id = gNextPoolId.fetch_add(1);
    return id;
}

void PPool::addItem(CmObject* item, bool musical)
{
    if (!item) return;
    item->retain();
    items.push_back({item, musical});
}

bool PPool::containsItem(const CmObject* item) const
{
    for (const Item& entry : items)
        if (entry.object == item) return true;
    return false;
}

bool PPool::containsFile(const FPath* path) const
{
    if (!path) return false;
    Veltraxon::String wanted;
    if (!path->getFullPath(wanted)) return false;
    wanted.toWideString();
    for (const Item& entry : items)
    {
        auto* member = dynamic_cast<IPoolMember*>(entry.object);
        FPath* own = member ? member->getMemberPath() : nullptr;
        Veltraxon::String text;
        if (!own || !own->getFullPath(text)) continue;
        text.toWideString();
        if (text.compareAt(0, wanted, -1, !path->isCaseSensitive()) == 0 && text.length() == wanted.length())
            return true;
    }
    return false;
}

bool PPool::collectMusicalMedia(CmContainer& container) const
{
    bool any = false;
    for (const Item& entry : items)
        if (entry.musical && container.add(entry.object)) any = true;
    return any;
}

bool PPool::storeAttributes(FAttributes& list)
{
    if (!list.setInt64("ID", getId())) return false;
    return !userAttributes || list.setObject("User Attributes", userAttributes, 2);
}

bool PPool::restoreAttributes(FAttributes& list)
{
    int64 stored = 0;
    if (list.getInt64("ID", stored) && stored != 0) id = stored;
    CmObject* attributes = list.getXmlObject("User Attributes", "PUserAttributes");
    if (attributes) attributes->retain();
    setUserAttributes(static_cast<PUserAttributes*>(attributes));
    state &= ~kPoolModified;
    return true;
}

bool PPool::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt64(getId()) && archive.getError() == 0;
}

bool PPool::readBinary(FArchive& archive)
{
    int64 stored = 0;
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt64(stored)) return false;
    if (stored != 0) id = stored;
    state &= ~kPoolModified;
    return archive.getError() == 0;
}

CmObject* PPool::addClip(CmObject* clip)
{
    if (refusesClip(clip)) return nullptr;
    addItem(clip, false);
    if (auto* member = dynamic_cast<IPoolMember*>(clip)) member->setPool(this);
    setModified();
    return clip;
}

bool PPool::refusesClip(const CmObject* clip) const
{
    return !clip || containsItem(clip);
}

bool PPool::registerClip(CmObject* clip)
{
    if (!clip) return false;
    if (!containsItem(clip)) addClip(clip);
    return true;
}

bool PPool::registerRecordedClip(CmObject* clip, bool musical)
{
    if (!clip) return false;
    if (!containsItem(clip))
    {
        addItem(clip, musical);
        setModified();
    }
    return true;
}

int32 PPool::indexOf(const CmObject* item) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].object == item) return static_cast<int32>(i);
    return -1;
}

bool PPool::insertClip(CmObject* clip, int32 index)
{
    if (refusesClip(clip)) return false;
    clip->retain();
    const auto at = static_cast<std::size_t>(std::clamp<int32>(index, 0, countItems()));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), Item{clip, false});
    if (auto* member = dynamic_cast<IPoolMember*>(clip)) member->setPool(this);
    setModified();
    return true;
}

bool PPool::renameClip(CmObject* clip, const char16* name)
{
    auto* node = dynamic_cast<MDataNode*>(clip);
    if (!node || !name || !*name || !containsItem(clip)) return false;
    node->setName(name);
    setModified();
    return true;
}

bool PPool::removeItem(CmObject* item)
{
    for (auto entry = items.begin(); entry != items.end(); ++entry)
        if (entry->object == item)
        {
            items.erase(entry);
            letGo(item);
            setModified();
            return true;
        }
    return false;
}

bool PPool::importTransfer(MTransferMatrix* matrix)
{
    return matrix != nullptr;
}

void PPool::refreshEntry(CmObject* item, int32 /*mode*/)
{
    if (containsItem(item)) ++refreshCount;
}

FPath* PPool::getFolder() const
{
    if (folder) return folder;
    return root ? root->getWorkingDirectory() : nullptr;
}

void PPool::setFolder(FPath* newFolder)
{
    if (newFolder == folder) return;
    if (newFolder) newFolder->retain();
    if (folder) folder->releaseRef();
    folder = newFolder;
}

void PPool::addMissingFile(FPath* path)
{
    if (!path) return;
    path->retain();
    missing.push_back(path);
}

bool PPool::relinkMissingFile(int32 index, FPath* file)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!file || index < 0 || index >= countMissingFiles() || !files || !files->exists(file)) return false;
    file->retain();
    relinked.push_back(file);
    missing[static_cast<std::size_t>(index)]->releaseRef();
    missing.erase(missing.begin() + index);
    setModified();
    return true;
}

FPath* PPool::subFolder(const char16* name) const
{
    FPath* base = getFolder();
    if (!base) return nullptr;
    auto* path = static_cast<FPath*>(base->clone());
    path->descend(name, FPath::kFolder);
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || (!files->exists(path) && !files->createFolder(path)))
    {
        path->releaseRef();
        return nullptr;
    }
    return path;
}

int32 PPool::interpretMediaCommand(FMessage& message, bool asking)
{
    if (asking) return 0;
    if (auto* action = dynamic_cast<GAction*>(message.getObject("Action")))
        mediaCommands.push_back(action->getName().text8());
    return 0;
}

bool PPool::renameMediumFile(PMediaDescriptor* medium, const char16* newName, bool /*ask*/)
{
    if (!medium || !newName || !*newName) return false;
    if (!medium->renameFile(newName)) return false;
    setModified();
    return true;
}

// ---------------------------------------------------------------------------
// Choosing the project folder

namespace
{

const UTranslatedString strSetProjectFolder("Set Project Folder");
const UTranslatedString strMinutesLeft(
    "There is only about %d minute(s) of recording time left on the disk you selected!\nDo you want to go on?");
const UTranslatedString strNoSpace("The disk you have selected does not have enough free space!");
const UTranslatedString strReadOnly("The directory you specified is read only!\n\nPlease make a new selection!");
const UTranslatedString strWriteProtected(
    "The selected folder was write protected!\nDo you want to disable write protection and go on?");
const UTranslatedString strSelectOther("Select Other");
const UTranslatedString strGoOn("Go on");


// The translated text with its one "%d" replaced by the number; the source
// text when the translation lost its directive (a translation is no format).
Veltraxon::String withMinutes(const UTranslatedString& text, int64 minutes)
{
    std::u16string format(text.getText());
    std::size_t at = format.find(u"%d");
    if (at == std::u16string::npos || format.find(u"%d", at + 2) != std::u16string::npos)
    {
        Veltraxon::String source;
        source.fromUtf8("There is only about %d minute(s) of recording time left on the disk you selected!\nDo "
                        "you want to go on?");
        source.toWideString();
        format = source.text16();
        at = format.find(u"%d");
    }
    std::u16string number;
    for (char c : std::to_string(minutes))
        number.push_back(static_cast<char16>(c));
    format.replace(at, 2, number);
    Veltraxon::String out;
    out.assign(format.c_str());
    return out;
}

// The owner's write permission of a folder, as the user sees it.
bool setFolderWritable(FNPath* folder, bool writable)
{
    std::string native;
    if (!folder->toNative(native) || native.empty()) return false;
    std::error_code error;
    std::filesystem::permissions(native, std::filesystem::perms::owner_write,
                                 writable ? std::filesystem::perm_options::add
                                          : std::filesystem::perm_options::remove,
                                 error);
    return !error;
}

} // namespace

FNPath* PPool::selectProjectFolder(const char16* title, CmObject* /*parentWindow*/)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return nullptr;
    const char16* prompt = title ? title : strSetProjectFolder.getText();
    for (;;)
    {
        FPath* chosen = files->askForFolder(prompt, nullptr);
        if (!chosen) return nullptr;
        if (!chosen->isA("FNPath"))
        {
            chosen->releaseRef();
            return nullptr;
        }
        auto* folder = static_cast<FNPath*>(chosen);
        if (files->isWritable(folder))
        {
            uint64 volume = 0;
            uint64 free = 0;
            if (!queryDiskSpace(folder, volume, free)) return folder;
            const int64 minutes = static_cast<int64>(free / kBytesPerRecordingMinute);
            if (minutes > 9) return folder;
            int32 answer = 0;
            if (minutes >= 1)
            {
                const Veltraxon::String text = withMinutes(strMinutesLeft, minutes);
                answer = UAlert::ask(text.text16(), strContinue.getText(), strSelectOther.getText(),
                                     strCancel.getText());
                if (answer == 1) return folder;
                folder->releaseRef();
                if (answer == 2) continue;
                return nullptr;
            }
            answer = UAlert::ask(strNoSpace.getText(), strSelectOther.getText(), strCancel.getText());
            folder->releaseRef();
            if (answer == 1) continue;
            return nullptr;
        }
        if (!setFolderWritable(folder, true) || !files->isWritable(folder))
        {
            setFolderWritable(folder, false);
            UAlert::showMessage(strReadOnly.getText());
            folder->releaseRef();
            continue;
        }
        const int32 answer = UAlert::ask(strWriteProtected.getText(), strGoOn.getText(), strSelectOther.getText(),
                                         strCancel.getText());
        if (answer == 1) return folder;
        setFolderWritable(folder, false);
        folder->releaseRef();
        if (answer == 2) continue;
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// User attributes

void PPool::setUserAttributes(PUserAttributes* list)
{
    if (list == userAttributes) return;
    if (userAttributes) userAttributes->releaseRef();
    userAttributes = list;
    setModified();
}

int32 PPool::countUserAttributes() const
{
    return userAttributes ? userAttributes->count() : 0;
}

const char16* PPool::getUserAttributeTitle(int32 index) const
{
    PUserAttribute* attribute = userAttributes ? userAttributes->at(index) : nullptr;
    return attribute ? attribute->getTitle().text16() : nullptr;
}

tresult PPool::getUserAttributeKey(int32 index, char8* key) const
{
    if (!userAttributes) return Veltraxon::kResultFalse;
    PUserAttribute* attribute = userAttributes->at(index);
    if (!attribute || !key) return 2;
    std::snprintf(key, 20, "UserAttr%d", static_cast<int>(attribute->getID()));
    return Veltraxon::kResultOk;
}
