#include "gui/presets/upresetlistvalue.h"

#include "base/guistubs/ucommondialog.h"
#include "gui/presets/fpresetpool.h"

QUIVRA_DEFINE_IID(Veltraxon::IPresetStorage, "4CAF11215EA6471A80FA41688A23BBD0");
QUIVRA_DEFINE_IID(Veltraxon::IPresetNameCallback, "364A55ECEF9548B2BBC692CF332E1ED1");

UPresetListValue::UPresetListValue(FPresetList* list, Veltraxon::IPresetStorage* storage)
    : UIntValue(kNoPreset, list ? list->count() - 1 : kNoPreset), list(list), storage(storage)
{
    if (list) list->retain();
}

UPresetListValue::UPresetListValue(const UPresetListValue& other)
    : UIntValue(other), list(other.list), storage(other.storage), nameCallback(other.nameCallback)
{
    if (list) list->retain();
}

UPresetListValue::~UPresetListValue()
{
    if (list) list->releaseRef();
}

bool UPresetListValue::store(CmObject* source)
{
    if (!list || !storage) return false;
    Veltraxon::String name;
    const char16* given = nameCallback ? nameCallback->getPresetName() : nullptr;
    if (given && *given)
        name.assign(given);
    else if (!UCommonDialog::askText(u"Store Preset", u"Name", name))
        return false;
    name.toWideString();
    CmObject* object = storage->createPresetObject(source);
    if (!object || list->addPreset(object, name.text16(), true) < 0) return false;
    setRange(kNoPreset, list->count() - 1);
    setValue(list->count() - 1);
    return true;
}
