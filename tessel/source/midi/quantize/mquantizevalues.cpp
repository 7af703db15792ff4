#include "midi/quantize/mquantizevalues.h"

#include "midi/setup/pmidisetup.h"
#include "model/quantize/mquantizepattern.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"

#include <vector>

CM_IMPLEMENT_CLASS(MQuantizeGridValue, UStringListValue, 0);
CM_IMPLEMENT_CLASS(MQuantizePresetValue, UPresetListValue, 0);

namespace
{

const UTranslatedString gQuantizeValuesStraight(u"Straight");
const UTranslatedString gQuantizeValuesTriplet(u"Triplet");
const UTranslatedString gQuantizeValuesDotted(u"Dotted");
const UTranslatedString gQuantizeValuesSetup(u"Setup...");

MMidiQuantize* quantizeValuesCurrent()
{
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* current = setup ? setup->getQuantize() : nullptr;
    return current && current->isA("MMidiQuantize") ? static_cast<MMidiQuantize*>(current) : nullptr;
}

void quantizeValuesRefreshAtStartUp()
{
    refreshQuantizePresetNames();
}

FPostInitializer gQuantizeValuesNames(&quantizeValuesRefreshAtStartUp, "QuantizePresetNames");

} // namespace

// ---------------------------------------------------------------------------
// Grid, type and tuplet

MQuantizeGridValue::MQuantizeGridValue(int32 index)
{
    for (int32 i = 0; i < 8; ++i)
    {
        Veltraxon::String text;
        text.printf("1/%d", 1 << i);
        appendString(text.text16());
    }
    setValue(index);
}

MQuantizeTypeValue::MQuantizeTypeValue(int32 index)
{
    appendString(gQuantizeValuesStraight.getText());
    appendString(gQuantizeValuesTriplet.getText());
    appendString(gQuantizeValuesDotted.getText());
    setValue(index);
}

void MTupletValue::toString(Veltraxon::String& out) const
{
    if (getValue() < 2)
        out.assign(u"Off");
    else
        out.printf("%d", getValue());
}

void MTupletValue::fromString(const char16* text)
{
    if (!text) return;
    if (*text >= u'0' && *text <= u'9')
        UIntValue::fromString(text);
    else
        setValue(1);
}

// ---------------------------------------------------------------------------
// Preset menus

MQuantizePresetValue::MQuantizePresetValue(MMidiQuantize* target, bool setupEntries)
    : UPresetListValue(nullptr, getQuantizePresetList(), this), target(target), setupEntries(setupEntries ? 1 : 0)
{
    if (target) target->retain();
    watch(getQuantize());
}

MQuantizePresetValue::MQuantizePresetValue(const MQuantizePresetValue& other)
    : UPresetListValue(other), target(other.target), setupEntries(other.setupEntries)
{
    if (target) target->retain();
    watch(getQuantize());
}

MQuantizePresetValue::~MQuantizePresetValue()
{
    watch(nullptr);
    if (target) target->releaseRef();
}

void MQuantizePresetValue::watch(MMidiQuantize* quantize)
{
    if (quantize == watched) return;
    if (watched)
    {
        watched->removeDependent(this);
        watched->releaseRef();
    }
    watched = quantize;
    if (watched)
    {
        watched->retain();
        watched->addDependent(this);
    }
}

Veltraxon::tresult MQuantizePresetValue::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return UPresetListValue::queryInterface(iid, obj);
}

MMidiQuantize* MQuantizePresetValue::getQuantize() const
{
    return target ? target : quantizeValuesCurrent();
}

CmObject* MQuantizePresetValue::createPresetObject(CmObject* /*context*/)
{
    MMidiQuantize* quantize = getQuantize();
    return quantize ? quantize->clone() : nullptr;
}

bool MQuantizePresetValue::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    if (!presetObject || !presetObject->isA("MMidiQuantize")) return false;
    if (!target)
    {
        // The setup's current quantize becomes a copy of the preset.
        PMidiSetup* setup = PMidiSetup::instance();
        CmObject* copy = presetObject->clone();
        if (!setup || !copy) return false;
        setup->setQuantize(copy);
        copy->releaseRef();
        watch(quantizeValuesCurrent());
        changed(kChanged);
        return true;
    }
    if (target->isA("MGridQuantize") && presetObject->isA("MGridQuantize"))
        *static_cast<MGridQuantize*>(target) = *static_cast<MGridQuantize*>(presetObject);
    else if (target->isA("MQuantizePattern") && presetObject->isA("MQuantizePattern"))
        *static_cast<MQuantizePattern*>(target) = *static_cast<MQuantizePattern*>(presetObject);
    else
        return false;
    target->changed(kChanged);
    return true;
}

int32 MQuantizePresetValue::getMax() const
{
    return UPresetListValue::getMax() + (setupEntries ? 2 : 0);
}

void MQuantizePresetValue::setValue(int32 value)
{
    if (!isNotifyEnabled() || value <= UPresetListValue::getMax())
    {
        UPresetListValue::setValue(value);
        return;
    }
    if (setupEntries) PMidiSetup::openQuantizePanel(getQuantize());
}

void MQuantizePresetValue::toString(Veltraxon::String& out) const
{
    const int32 value = getValue();
    const int32 last = UPresetListValue::getMax();
    if (!isNotifyEnabled() && setupEntries && value > last)
    {
        if (value == last + 1)
            out.assign(u"~-~");
        else
            out.assign(gQuantizeValuesSetup.getText());
        return;
    }
    if (value == kNoPreset || value > last)
    {
        out.assign(u"");
        if (MMidiQuantize* quantize = getQuantize()) quantize->getDescription(out);
        return;
    }
    UPresetListValue::toString(out);
    FPresetList* list = getList();
    if (list && value >= 0 && value < list->count() && Veltraxon::String(list->getName(value)).isEmpty())
        if (auto* object = list->getObject(value); object && object->isA("MMidiQuantize"))
            static_cast<MMidiQuantize*>(object)->getDescription(out);
}

void MQuantizePresetValue::update(CmObject* sender, int32 code)
{
    if (sender && sender == watched && code == kChanged)
    {
        changed(kChanged);
        return;
    }
    UPresetListValue::update(sender, code);
}

MQuantDlgPresetValue::MQuantDlgPresetValue(MMidiQuantize* target) : MQuantizePresetValue(target, false)
{
    setNameCallback(this);
}

MQuantDlgPresetValue::MQuantDlgPresetValue(const MQuantDlgPresetValue& other) : MQuantizePresetValue(other)
{
    setNameCallback(this);
}

Veltraxon::tresult MQuantDlgPresetValue::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetNameCallback::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetNameCallback*>(this);
        return Veltraxon::kResultOk;
    }
    return MQuantizePresetValue::queryInterface(iid, obj);
}

bool MQuantDlgPresetValue::getPresetName(CmObject* /*target*/, Veltraxon::String& name)
{
    MMidiQuantize* quantize = getQuantize();
    if (!quantize) return false;
    name.assign(u"");
    quantize->getDescription(name);
    // Stored under its own name, the groove is no longer the list's
    // temporary entry that the next one replaces.
    if (quantize->isTemporary()) quantize->setTemporary(false);
    return true;
}

// ---------------------------------------------------------------------------
// The preset list

MQuantizePresetValue* createQuantizeMenuValue()
{
    return new MQuantizePresetValue;
}

FPresetList* getQuantizePresetList()
{
    FPresetList* list = FPresetPool::instance().findList(u"Quantize", FPresetPool::kCreate);
    addQuantizeFactoryPresets(list);
    return list;
}

bool addQuantizeFactoryPresets(FPresetList* list)
{
    if (!list || list->count() > 0) return false;
    // 1/1 to 1/64 straight, then 1/2 to 1/64 triplet and dotted.
    for (int16 type = MGridQuantize::kStraight; type <= MGridQuantize::kDotted; ++type)
        for (int16 grid = type == MGridQuantize::kStraight ? 0 : 1; grid <= 6; ++grid)
        {
            auto* quantize = new MGridQuantize;
            quantize->setGrid(grid);
            quantize->setType(type);
            Veltraxon::String name;
            quantize->getDescription(name);
            // The list takes over the reference.
            list->addPreset(quantize, name.text16(), true);
        }
    return true;
}

int32 addTemporaryQuantizePattern(MQuantizePattern* pattern)
{
    FPresetList* list = getQuantizePresetList();
    if (!list) return -1;
    for (int32 i = 0; i < list->count(); ++i)
    {
        CmObject* object = list->getObject(i);
        if (object && object->isA("MMidiQuantize") && static_cast<MMidiQuantize*>(object)->isTemporary())
        {
            list->remove(i);
            break;
        }
    }
    if (!pattern) return -1;
    pattern->setTemporary(true);
    Veltraxon::String name(u">>>");
    name.append(pattern->getText().text16());
    // The list takes over a reference of its own; the caller keeps theirs.
    pattern->retain();
    const int32 index = list->addPreset(pattern, name.text16(), true);
    if (index < 0) return -1;
    MQuantizePresetValue current(nullptr, false);
    current.setValue(index);
    return index;
}

void refreshQuantizePresetNames()
{
    FPresetList* list = getQuantizePresetList();
    if (!list) return;
    for (int32 i = 0; i < list->count(); ++i)
    {
        if (list->isRenamed(i)) continue;
        CmObject* object = list->getObject(i);
        if (!object || !object->isA("MGridQuantize")) continue;
        Veltraxon::String name;
        static_cast<MGridQuantize*>(object)->getDescription(name);
        list->rename(i, name.text16());
        list->clearRenamed(i);
    }
}
