/*
 * Numbers presets across a tree of banks and keeps the host's own presets in lists of the preset
 * pool. Global indices are not stored here: offset, globalIndex and locate compute them from the
 * current counts, so a result holds only until presets come or go. A stored preset travels to a
 * device node through applyPresetObject, and a node's state travels into the list through
 * storePreset and createPresetObject. Lookup by object compares archived content, not pointers.
 * Storing and removing announce themselves at the root once the list has its new state.
 */
#include "model/devices/presets/ppresetbank.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmcontainer.h"
#include "base/streams/fmemorystream.h"
#include "gui/presets/fpresetpool.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <cstring>

CM_IMPLEMENT_ABSTRACT_CLASS(PPresetBank, FNode, 1);
CM_IMPLEMENT_CLASS(FAttribPreset, FAttributes, 1);
CM_IMPLEMENT_CLASS(PHostPresets, PPresetBank, 1);

namespace
{

// The object's archived bytes, for comparing two objects by content; false
// when it cannot be written.
bool archiveBytes(CmObject* object, FMemoryStream& stream)
{
    FNewArchive archive(&stream, true);
    return archive.writeObject(object) && archive.getError() == 0;
}

// Sizes are compared first, so memcmp never reads past the shorter stream. Two empty streams are
// equal, and their data pointers are not touched.
bool sameBytes(FMemoryStream& a, FMemoryStream& b)
{
    return a.getSize() == b.getSize() &&
           (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), static_cast<size_t>(a.getSize())) == 0);
}

} // namespace

// ---------------------------------------------------------------------------
// PPresetBank

PPresetBank::PPresetBank(const char16* titleText, FNode* parent) : FNode(nullptr, parent)
{
    setTitle(titleText);
}

// The pending pair is not copied: it belongs to a notice in progress at the original, and the copy
// starts with 0 and 0.
PPresetBank::PPresetBank(const PPresetBank& other) : FNode(other), title(other.title) {}

// The derived part is already gone when the dependents hear this notice. They must drop the bank
// and not ask it for presets, since countPresets has no implementation at this level.
PPresetBank::~PPresetBank()
{
    changed(2);
}

PPresetBank* PPresetBank::cast(CmObject* object)
{
    return object && object->isA("PPresetBank") ? static_cast<PPresetBank*>(object) : nullptr;
}

bool PPresetBank::rename(const char16* text)
{
    if (isRenamable()) setTitle(text);
    return true;
}

void PPresetBank::setTitle(const char16* text)
{
    title.assign(text ? text : u"");
    title.toWideString();
}

// Only records the choice and applies nothing. A bank with stored content applies it first and
// then calls this, as PHostPresets does.
bool PPresetBank::selectPreset(int32 index, PDeviceNode* node)
{
    if (index >= 0 && node)
        if (PPresetChoiceValue* choice = node->getPresetChoice()) choice->setFromBank(globalIndex(index));
    return true;
}

bool PPresetBank::beforeApply(int32 index, PDeviceNode* node, CmObject* object)
{
    return node && node->willApplyPreset(index, object, this);
}

bool PPresetBank::afterApply(int32 index, PDeviceNode* node, CmObject* object)
{
    return node && node->didApplyPreset(index, object, this);
}

// Each match is searched for just before its removal, because every removal shifts the indices
// behind it. Elements that are no attribute lists, or match no preset, are skipped and do not
// spoil the result; an empty container gives false.
bool PPresetBank::removeMatchingPresets(CmContainer& container)
{
    if (container.isEmpty()) return false;
    bool result = true;
    for (int32 i = 0; i < container.count(); ++i)
    {
        CmObject* element = container.at(i);
        if (!element || !element->isA("FAttributes")) continue;
        const int32 index = findPreset(element);
        if (index >= 0 && !removePreset(index)) result = false;
    }
    return result;
}

PPresetBank* PPresetBank::getRootBank()
{
    FNode* top = this;
    while (top->getParent())
        top = top->getParent();
    // The tree's top is a bank by design; a bank hung below something else
    // counts as its own root.
    PPresetBank* root = cast(top);
    return root ? root : this;
}

void PPresetBank::notifyPresetsChanged(int32 start, int32 count)
{
    PPresetBank* root = getRootBank();
    // The pair is valid only while changed(1) runs, so a dependent has to read it inside its
    // update. Removing the preset with global index 7 shows as 7 and -1; a change 1 sent without
    // this method shows 0 and 0, which renumbers nothing.
    root->pendingStart = start;
    root->pendingCount = count;
    root->changed(1);
    root->pendingStart = 0;
    root->pendingCount = 0;
}

int32 PPresetBank::totalPresets()
{
    int32 total = countPresets();
    for (int32 i = 0; i < countSubBanks(); ++i)
        if (PPresetBank* sub = cast(getSubBank(i))) total += sub->totalPresets();
    return total;
}

// Counts the presets in front of this bank: those before the parent, the parent's own, then the
// whole subtrees of earlier siblings. With 3 presets in the root and sub-banks of 4 and 2, the
// second sub-bank starts at 0 + 3 + 4 = 7.
int32 PPresetBank::offset()
{
    PPresetBank* parent = cast(getParent());
    if (!parent) return 0;
    int32 result = parent->offset() + parent->countPresets();
    for (int32 i = 0; i < parent->countSubBanks(); ++i)
    {
        PPresetBank* sub = cast(parent->getSubBank(i));
        if (sub == this) break;
        if (sub) result += sub->totalPresets();
    }
    return result;
}

int32 PPresetBank::globalIndex(int32 local)
{
    if (local < 0 || local >= countPresets()) return -1;
    return offset() + local;
}

// The inverse of offset() + local when called at the root. With 3 own presets and sub-banks of 4
// and 2, global 8 becomes 5 after the own ones and 1 after the first sub-bank, so the second
// sub-bank answers with local 1. `local` is left untouched when the result is null.
PPresetBank* PPresetBank::locate(int32 global, int32& local)
{
    if (global < 0) return nullptr;
    const int32 own = countPresets();
    if (global < own)
    {
        local = global;
        return this;
    }
    global -= own;
    for (int32 i = 0; i < countSubBanks(); ++i)
    {
        PPresetBank* sub = cast(getSubBank(i));
        if (!sub) continue;
        const int32 total = sub->totalPresets();
        if (global < total) return sub->locate(global, local);
        global -= total;
    }
    return nullptr;
}

int32 PPresetBank::globalIndexOf(CmObject* object)
{
    // A failed search gives -1, which globalIndex passes on as -1.
    return globalIndex(findPreset(object));
}

// ---------------------------------------------------------------------------
// FAttribPreset

FAttribPreset::~FAttribPreset()
{
    changed(2);
}

// ---------------------------------------------------------------------------
// PHostPresets

PHostPresets::PHostPresets() = default;

PHostPresets::PHostPresets(const char16* titleText, const char8* id, int32 type)
    : PPresetBank(titleText, nullptr), storageType(type), bankID(id ? id : "")
{
    getList();
    buildSubBanks();
}

PHostPresets::PHostPresets(FPresetList* subList, PHostPresets* parent)
    : PPresetBank(subList ? subList->getName().text16() : nullptr, parent),
      storageType(parent ? parent->storageType : 0), bankID(parent ? parent->bankID : FString())
{
    // The sub-list must be set before the sub-banks are built. The bank ID is the parent's, so a
    // lookup through getList would find the list of the whole bank instead of this part.
    setList(subList);
    buildSubBanks();
}

PHostPresets::PHostPresets(const PHostPresets& other)
    : PPresetBank(other), Veltraxon::IPresetStorage(), Veltraxon::IPresetNameCallback(),
      storageType(other.storageType), bankID(other.bankID), pendingName(other.pendingName)
{
    // Shares the list with a reference of its own. If the other bank has not looked its list up
    // yet, the copy does so later through the bank ID.
    setList(other.list);
}

PHostPresets::~PHostPresets()
{
    setList(nullptr);
}

tresult PHostPresets::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IPresetStorage::iid))
    {
        // The reference is counted before the pointer is handed out. The cast matters too: each
        // interface base has its own address within the object.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::IPresetNameCallback::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetNameCallback*>(this);
        return Veltraxon::kResultOk;
    }
    return PPresetBank::queryInterface(queried, obj);
}

void PHostPresets::setList(FPresetList* newList)
{
    // Held, so that a list taken out of the pool does not leave the bank
    // pointing at freed memory.
    if (newList == list) return;
    // The new list is retained before the old one is released, so a list kept alive only through
    // the old one survives the exchange.
    if (newList) newList->retain();
    if (list) list->releaseRef();
    list = newList;
}

FPresetList* PHostPresets::getList()
{
    // A failed lookup is not remembered: the next call tries again, so a list that enters the pool
    // later is still found. Until then the bank counts 0 presets.
    if (!list && !bankID.isEmpty()) setList(FPresetPool::instance().findExistingList(bankID.text8()));
    return list;
}

// Each new child runs this again from its constructor, so one call builds the whole subtree; it
// ends at lists without sub-lists. Without a list the bank is left with no children.
void PHostPresets::buildSubBanks()
{
    removeAllChildren();
    FPresetList* own = getList();
    if (!own) return;
    for (int32 i = 0; i < own->countSubLists(); ++i)
        addChild(new PHostPresets(own->getSubList(i), this));
}

int32 PHostPresets::countPresets()
{
    FPresetList* own = getList();
    return own ? own->count() : 0;
}

const char16* PHostPresets::getPresetName(int32 index)
{
    FPresetList* own = getList();
    return own ? own->getName(index) : nullptr;
}

FAttributes* PHostPresets::getPresetObject(int32 index)
{
    FPresetList* own = getList();
    CmObject* object = own ? own->getObject(index) : nullptr;
    if (!object || !object->isA("FAttributes")) return nullptr;
    object->retain();
    return static_cast<FAttributes*>(object);
}

bool PHostPresets::selectPreset(int32 index, PDeviceNode* node)
{
    if (!node) return false;
    FAttributes* object = getPresetObject(index);
    // The object carries a reference from getPresetObject, which has to be released whether or not
    // applying worked. A null object is refused by applyPresetObject.
    const bool applied = applyPresetObject(object, node);
    if (object) object->releaseRef();
    return applied && PPresetBank::selectPreset(index, node);
}

bool PHostPresets::applyPresetObject(FAttributes* object, PDeviceNode* node)
{
    if (!object || !object->isA("FAttributes")) return false;
    // The hooks get -1 as index because only the object is known here. A failure does not stop the
    // sequence: the closing hook still runs after a refused opening hook or a failed restore, and
    // the failure shows only in the result.
    bool result = beforeApply(-1, node, object);
    if (!node || !node->restoreParameterState(*object)) result = false;
    if (!afterApply(-1, node, object)) result = false;
    return result;
}

// Both successful paths give the caller a reference to release: the new list comes with its first
// one, an existing list is retained.
CmObject* PHostPresets::createPresetObject(CmObject* source)
{
    if (!source) return nullptr;
    if (source->isA("PDeviceNode"))
    {
        auto* attributes = new FAttribPreset;
        if (static_cast<PDeviceNode*>(source)->storeParameterState(*attributes, nullptr)) return attributes;
        attributes->releaseRef();
        return nullptr;
    }
    if (source->isA("FAttributes"))
    {
        source->retain();
        return source;
    }
    return nullptr;
}

bool PHostPresets::applyPresetObject(CmObject* context, CmObject* preset)
{
    if (!context || !context->isA("PDeviceNode") || !preset || !preset->isA("FAttributes")) return false;
    // The casts choose the other overload, which takes the preset first and the node second. With
    // plain CmObject pointers this method would call itself.
    return applyPresetObject(static_cast<FAttributes*>(preset), static_cast<PDeviceNode*>(context));
}

bool PHostPresets::getPresetName(CmObject* /*target*/, Veltraxon::String& name)
{
    if (!pendingName) return false;
    name.assign(pendingName);
    return true;
}

bool PHostPresets::storePreset(CmObject* source, const char16* name)
{
    FPresetList* own = getList();
    if (!source || !own) return false;
    auto* value = new UPresetListValue(source, own, this);
    // The name is only borrowed: getPresetName serves it while the value stores, and it is reset
    // right after, so the pointer need not outlive this call.
    pendingName = name;
    if (name) value->setNameCallback(this);
    const bool stored = value->storePreset(nullptr);
    pendingName = nullptr;
    value->releaseRef();
    // The new preset comes last among the bank's own: the presets of later
    // banks move up by one.
    if (stored) notifyPresetsChanged(globalIndex(countPresets() - 1), 1);
    return stored;
}

bool PHostPresets::replacePreset(int32 index, CmObject* source, const char16* name)
{
    FPresetList* own = getList();
    // Checked before storing, so that a preset that has to stay does not end up beside its
    // replacement. On success the new preset stands last, not at the old index, and two notices go
    // out: one for the preset added, one for the preset removed.
    if (!own || !own->isRemovable(index)) return false;
    CmObject* old = own->getObject(index);
    if (!storePreset(source, name)) return false;
    // Storing may have moved the old entry: find it again by identity.
    for (int32 i = 0; i < own->count(); ++i)
        if (own->getObject(i) == old) return removePreset(i);
    return false;
}

bool PHostPresets::removePreset(int32 index)
{
    FPresetList* own = getList();
    // Taken before the removal. Once the last of 4 presets is gone, local index 3 is no longer
    // below the count and globalIndex would give -1.
    const int32 global = globalIndex(index);
    if (!own || !own->remove(index)) return false;
    notifyPresetsChanged(global, -1);
    return true;
}

// The wanted object is archived once, the presets one by one until the first match, so the cost
// grows with the size of the bank. Among presets of equal content the lowest index wins; entries
// that are no attribute lists or cannot be written are passed over.
int32 PHostPresets::findPreset(CmObject* object)
{
    if (!object) return -1;
    auto* wanted = new FMemoryStream;
    int32 found = -1;
    if (archiveBytes(object, *wanted))
        for (int32 i = 0; i < countPresets() && found < 0; ++i)
        {
            FAttributes* preset = getPresetObject(i);
            if (!preset) continue;
            auto* candidate = new FMemoryStream;
            if (archiveBytes(preset, *candidate) && sameBytes(*wanted, *candidate)) found = i;
            candidate->releaseRef();
            preset->releaseRef();
        }
    wanted->releaseRef();
    return found;
}

const char16* PHostPresets::getNameOfPreset(CmObject* object)
{
    const int32 index = findPreset(object);
    return index >= 0 ? getPresetName(index) : nullptr;
}

// The position is ignored. No change notice goes out from here; a caller that shows the banks
// refreshes its view itself.
PPresetBank* PHostPresets::createSubBank(const char16* name, int32 /*where*/)
{
    FPresetList* own = getList();
    if (!own) return nullptr;
    auto* bank = new PHostPresets(own->addSubList(name), this);
    addChild(bank);
    return bank;
}

bool PHostPresets::storeAttributes(FAttributes& attributes)
{
    bool result = attributes.setStringObject("Bank Name", getTitle());
    // The call stands left of `&& result`, so the remaining fields are written even after one has
    // failed.
    result = attributes.setInt("Storage Type", storageType) && result;
    result = attributes.setString("Bank ID", bankID.text8()) && result;
    return result;
}

bool PHostPresets::restoreAttributes(FAttributes& attributes)
{
    if (const char16* text = attributes.getString16Ptr("Bank Name")) setTitle(text);
    int32 type = 0;
    if (attributes.getInt("Storage Type", type)) storageType = type;
    if (const char8* id = attributes.getString8Ptr("Bank ID")) bankID.assign(id);
    // Dropping the old list makes getList, called while the sub-banks are built, search by the ID
    // just read. Fields that are absent keep their present values.
    setList(nullptr);
    buildSubBanks();
    return true;
}

bool PHostPresets::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // readBinary expects exactly this order: version, title, storage type, bank ID.
    bool result = stream->writeInt32(0);
    FString text(getTitle());
    result = text.writeBinary(archive) && result;
    result = stream->writeInt32(storageType) && result;
    result = bankID.writeBinary(archive) && result;
    return result && archive.getError() == 0;
}

bool PHostPresets::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    if (!stream->readInt32(version) || version > 100) return false;
    FString text;
    if (text.readBinary(archive))
    {
        text.toWideString();
        setTitle(text.text16());
    }
    // A storage type that cannot be read becomes -1, while an unreadable title or ID keeps its
    // former value. Reading goes on in each case, and the archive's error state decides the
    // result.
    if (!stream->readInt32(storageType)) storageType = -1;
    FString id;
    if (id.readBinary(archive))
    {
        id.toMultiByte();
        bankID = id;
    }
    setList(nullptr);
    buildSubBanks();
    return archive.getError() == 0;
}
