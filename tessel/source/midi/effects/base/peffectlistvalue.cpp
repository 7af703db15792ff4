/*
 * Keeps one list of effect names for all the choice values and opens the menu that picks from it.
 * The first value constructed fills the list from the component registry, and later ones reuse it.
 * Each value enters itself in a shared table of instances and leaves it when destroyed, which lets
 * rebuild refresh the range of every living value after the names change. Values hold an index
 * only, so text is looked up in the shared list each time.
 */
#include "midi/effects/base/peffectlistvalue.h"

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "midi/effects/base/pmidieffectbase.h"

#include <algorithm>
#include <string_view>
#include <vector>

CM_IMPLEMENT_CLASS(PEffectListValue, UStringListValue, 1);

namespace
{

const UTranslatedString gNoEffectEntry("No Effect");

// The instances are plain pointers without a reference; constructors and destructor keep them
// valid.
struct SharedEffectList
{
    std::vector<Veltraxon::String> entries;
    bool built = false;
    std::vector<PEffectListValue*> instances;
};

SharedEffectList& sharedList()
{
    // A local static is made on first use, so the list also exists for a value constructed during
    // static initialization elsewhere.
    static SharedEffectList list;
    return list;
}

void buildShared()
{
    SharedEffectList& shared = sharedList();
    if (shared.built) return;
    shared.entries.clear();
    FComponentRegistry* registry = FComponentRegistry::instance();
    const int32 n = registry->countComponents(PMidiEffectBase::kCategory);
    for (int32 i = 0; i < n; ++i)
    {
        FComponentDescription* description = registry->getDescription(PMidiEffectBase::kCategory, i);
        if (!description) continue;
        // The empty choice is put at the front wherever the registry lists it: A, none, B becomes
        // none, A, B. The menu control relies on this when it takes value 0 for an empty slot. The
        // other entries keep registry order and are left out while not available.
        if (description->getClassId() == PMidiEffectBase::kNoEffectId)
            shared.entries.insert(shared.entries.begin(), Veltraxon::String(gNoEffectEntry.getText()));
        else if (description->isAvailable())
            shared.entries.emplace_back(description->getName());
    }
    shared.built = true;
}

void registerMenuControl()
{
    UControlClass::registerCreator("MidiEffectMenuControl", &MidiEffectMenuControl::create);
}

FInitializer gMenuControlInitializer(&registerMenuControl, "MidiEffectControl");

} // namespace

PEffectListValue::PEffectListValue()
{
    // No notices while the list is made.
    enableNotify(false);
    buildShared();
    takeRange();
    enableNotify(true);
    sharedList().instances.push_back(this);
}

PEffectListValue::PEffectListValue(const PEffectListValue& other) : UStringListValue(other)
{
    // The base copy brings value and range, but the copy must enter itself, or rebuild would pass
    // it by.
    sharedList().instances.push_back(this);
}

PEffectListValue::~PEffectListValue()
{
    // Without this, rebuild would later call into a destroyed value.
    std::erase(sharedList().instances, this);
}

void PEffectListValue::takeRange()
{
    const int32 n = countEntries();
    // Five entries give 0 to 4; an empty list gives -1 to -1, so that no index looks valid.
    setRange(n == 0 ? -1 : 0, n - 1);
}

int32 PEffectListValue::countEntries()
{
    return static_cast<int32>(sharedList().entries.size());
}

const char16* PEffectListValue::entryAt(int32 index)
{
    const auto& entries = sharedList().entries;
    if (index < 0 || index >= static_cast<int32>(entries.size())) return nullptr;
    // The text belongs to the shared list, so the pointer must not be kept across a rebuild.
    return entries[size_t(index)].text16();
}

int32 PEffectListValue::count() const
{
    return countEntries();
}

const char16* PEffectListValue::getString(int32 index) const
{
    return entryAt(index);
}

void PEffectListValue::toString(Veltraxon::String& out) const
{
    const char16* text = entryAt(getValue());
    out.assign(text ? text : u"");
}

void PEffectListValue::fromString(const char16* text)
{
    if (!text) return;
    // The comparison is exact, including case. A name that is not listed, such as that of an
    // effect no longer available, leaves the value as it was.
    const std::u16string_view wanted(text);
    for (int32 i = 0; i < countEntries(); ++i)
        if (const char16* entry = entryAt(i); entry && std::u16string_view(entry) == wanted)
        {
            setValueAndUpdate(i);
            return;
        }
}

void PEffectListValue::selectByName(const char16* name)
{
    if (!name) return;
    const std::u16string_view wanted(name);
    for (int32 i = 0; i < countEntries(); ++i)
        if (const char16* entry = entryAt(i); entry && std::u16string_view(entry) == wanted)
        {
            // Same search as fromString, but the index is only stored, so that showing an existing
            // assignment does not count as an edit.
            storeValue(i);
            return;
        }
}

void PEffectListValue::rebuild()
{
    // The flag must be cleared first, as buildShared returns at once while it is set.
    sharedList().built = false;
    buildShared();
    for (PEffectListValue* each : sharedList().instances)
    {
        // Notices are off so that adjusting the range is not reported as a change by the user.
        each->enableNotify(false);
        each->takeRange();
        each->enableNotify(true);
    }
}

bool MidiEffectMenuControl::onMouseDown(const Veltraxon::Point& where)
{
    UValue* value = getValue();
    // The popup is for an enabled, empty slot with the style bit; in every other case the ordinary
    // option menu handles the click.
    if (!value || !value->isEnabled() || value->getValue() != 0 || !(style & kPopUpOverEmptySlot))
        return UOptionMenu::onMouseDown(where);
    // The choice may rebuild the slot, and this control with it.
    retain();
    // The value is held as well, because it is still used after the menu closes, when its slot may
    // be gone.
    value->retain();
    Veltraxon::Point corner(0, 0);
    // The control's own origin in global coordinates, which puts the menu on top of the control.
    localToGlobal(corner);
    popupValueMenu(corner, value, (style & kMenuFlag) != 0, false);
    value->release();
    release();
    return true;
}

// The node's name is the key under which the controller is asked for the value, so a name it does
// not know yields no view.
UView* MidiEffectMenuControl::create(FViewNode* node, IController* controller)
{
    if (!node || !controller) return nullptr;
    UValue* value = controller->getValue(node->getName().c_str());
    if (!value) return nullptr;
    return new MidiEffectMenuControl(node->getRect(), value, node->getStyle());
}
