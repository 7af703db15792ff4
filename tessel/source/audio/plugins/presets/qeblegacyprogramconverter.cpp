/*
 * Reads stored programs from one of two sources, selected by the kind given at construction, and
 * hands out their count, names and raw bytes. Each call looks its source up again through the
 * device, so nothing found there is kept between calls. For the older presets, programData parks
 * the caller's stream in a member and lets createPresetObject do the copying; that member is the
 * only state that changes after construction.
 */
#include "audio/plugins/presets/qeblegacyprogramconverter.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/streams/fmemorystream.h"
#include "gui/presets/fpresetpool.h"

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

QebLegacyProgramConverter::QebLegacyProgramConverter(QebCtrlInternalEffect* device, int32 kind)
    : device(device), kind(kind)
{
}

QebLegacyProgramConverter::~QebLegacyProgramConverter() = default;

tresult QebLegacyProgramConverter::queryInterface(const TUID iid, void** obj)
{
    // IPresetStorage is the second base, so the pointer must come from the cast and not from the
    // object's own address. Other interface IDs go to CmObject.
    if (sameIid(iid, IPresetStorage::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IPresetStorage*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Goes from the device's class ID to its registry description and looks the pool up by that name.
// Any step that fails gives null, which the callers treat as having no source.
FPresetList* QebLegacyProgramConverter::olderStore() const
{
    FUID classId;
    if (!device || !device->getClassId(classId)) return nullptr;
    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* description = registry ? registry->findById(classId) : nullptr;
    if (!description) return nullptr;
    // The conversion to 8-bit text works on this local copy, which must live until the pool lookup
    // has used its text.
    String name(description->getName());
    if (!name.toMultiByte(65001) || !name.text8()) return nullptr;
    return FPresetPool::instance().findExistingList(name.text8());
}

int32 QebLegacyProgramConverter::programCount()
{
    if (!device) return 0;
    if (kind == kOlderPresets)
    {
        FPresetList* store = olderStore();
        return store ? store->count() + 1 : 0;
    }
    QebEditController* controller = device->getController();
    IUnitInfo* units = controller ? controller->getUnitInfo() : nullptr;
    ProgramListInfo info{};
    // The order matters: the info is filled by describeProgramList, so its ID can be compared only
    // after that call has succeeded.
    if (!units || units->countProgramLists() < 1 || units->describeProgramList(0, info) != kResultOk ||
        info.id != kListFXPL)
        return 0;
    return info.programCount;
}

// On failure the caller's name is left as it was.
bool QebLegacyProgramConverter::programName(int32 index, String& name)
{
    if (!device) return false;
    if (kind == kOlderPresets)
    {
        FPresetList* store = olderStore();
        const char16* text = store ? store->getName(index) : nullptr;
        if (!text) return false;
        name = String(text);
        return true;
    }
    QebEditController* controller = device->getController();
    IUnitInfo* units = controller ? controller->getUnitInfo() : nullptr;
    String128 title{};
    if (!units || units->getProgramTitle(kListFXPL, index, title) != kResultOk) return false;
    // Index 127 is the last element of the 128-character buffer; a null there keeps the String
    // constructor inside it even when the title fills the buffer.
    title[127] = 0;
    name = String(title);
    return true;
}

bool QebLegacyProgramConverter::programData(int32 index, IBStream* stream)
{
    if (!device || !stream) return false;
    if (kind == kOlderPresets)
    {
        FPresetList* store = olderStore();
        CmObject* entry = store ? store->getObject(index) : nullptr;
        if (!entry) return false;
        // createPresetObject has no stream parameter, so the destination travels through this
        // member. It is set only around the call; at other times it is null and createPresetObject
        // does nothing.
        target = stream;
        CmObject* kept = createPresetObject(entry);
        target = nullptr;
        if (kept) kept->release();
        return true;
    }
    QebAudioComponent* component = device->getComponent();
    return component && component->getProgramData(kListFXPL, index, stream);
}

CmObject* QebLegacyProgramConverter::createPresetObject(CmObject* source)
{
    // The type check has to come before the static cast below, which checks nothing itself.
    if (!target || !source || !source->isA("FMemoryStream")) return nullptr;
    auto* memory = static_cast<FMemoryStream*>(source);
    const auto* bytes = static_cast<const uint8*>(memory->getData());
    for (int64 i = 0; bytes && i < memory->getSize(); ++i)
    {
        int32 written = 0;
        // Bytes go out one at a time, and the first failed or empty write ends the copy. The cast
        // is needed because write takes a non-const pointer; the source is not changed.
        if (target->write(const_cast<uint8*>(bytes + i), 1, &written) != kResultOk || written != 1) break;
    }
    return nullptr;
}
