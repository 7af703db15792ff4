/*
 * Keeps the chosen preset as one flat index that counts through a list and its sub-lists and then
 * through the entries added by hooks. A menu choice comes in through notify(), setValue() stores
 * the index, and apply() hands the preset to the storage or the target. In the other direction,
 * update() looks for the preset equal to a changed target. Methods that touch a single preset
 * first call resolveIndex() to get its list and local position, and new names pass checkName()
 * before a preset is stored or renamed.
 */
#include "gui/presets/upresetlistvalue.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/object/iids.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/prompt/ucommondialog.h"

#include <deque>
#include <string>
#include <vector>

QUIVRA_DEFINE_IID(Veltraxon::IPresetStorage, "4CAF11215EA6471A80FA41688A23BBD0");
QUIVRA_DEFINE_IID(Veltraxon::IPresetNameCallback, "364A55ECEF9548B2BBC692CF332E1ED1");
QUIVRA_DEFINE_IID(Veltraxon::IPresetValueHook, "9B1E6C0D2F7A4C55A1D3E8B47F6A2C91");

using Veltraxon::String;

namespace
{
// Looked up at each use, so that a text follows the translations loaded (a
// static translated string keeps its first answer for the run).
struct ListValueLiveText
{
    const char16* key;
    const char16* getText() const { return UTranslator::global()->translate(key); }
};

const ListValueLiveText strTypeInName{u"Type In Preset Name"};
const ListValueLiveText strName{u"Name"};
const ListValueLiveText strInvalid{u"Preset is invalid!"};
const ListValueLiveText strOverwrite{u"Overwrite"};
const ListValueLiveText strCancelButton{u"Cancel"};
const ListValueLiveText strOKButton{u"OK"};
const ListValueLiveText strPresetNumber{u"Preset %d"};
const ListValueLiveText strAskOverwrite{
    u"There already is a preset named\n\"%s\"!\nDo you want to overwrite it?"};
const ListValueLiveText strReadOnly{
    u"There already is a preset named\n\"%s\"!\nIt is read only. You can not overwrite it!"};

constexpr const char16* kSeparator = u"~-~";
// The menu flag of preset menus.
constexpr uint32 kPresetMenuFlag = 0x400;

// The list and its sub-lists, breadth first: the order of the flat index.
std::vector<FPresetList*> listsInOrder(FPresetList* list)
{
    // The vector grows while it is walked, so it is read by index: push_back() may move the
    // elements and would invalidate iterators. For a list A with sub-lists B and C, and D below B,
    // the order is A, B, C, D.
    std::vector<FPresetList*> lists;
    if (!list) return lists;
    lists.push_back(list);
    for (size_t i = 0; i < lists.size(); ++i)
        for (int32 s = 0; s < lists[i]->subListCount(); ++s)
            if (FPresetList* sub = lists[i]->subListAt(s)) lists.push_back(sub);
    return lists;
}

bool isFileList(const FPresetList* list)
{
    return list && list->kind() == 2;
}

String withName(const char16* text, const String& name)
{
    String out(text);
    out.replaceAll(u"%s", name.text16() ? name.text16() : u"");
    return out;
}

} // namespace

UPresetListValue::UPresetListValue(CmObject* context, FPresetList* list, Veltraxon::IPresetStorage* storage)
    : mode(kStorageMode), target(nullptr, this), context(context), list(list), storage(storage),
      hooks(UHostList::make())
{
    holdList();
}

UPresetListValue::UPresetListValue(CmObject* targetObject, FPresetList* list, uint16 mode)
    : mode(mode), target(nullptr, this), list(list), hooks(UHostList::make())
{
    holdList();
    if (targetObject)
    {
        target.set(targetObject, this);
        // The index is matched to the target's present state with notifications off, and they come
        // back on only if they were on before.
        const bool wasOn = isNotifyEnabled();
        enableNotify(false);
        update(targetObject, kChanged);
        if (wasOn) enableNotify(true);
    }
}

UPresetListValue::UPresetListValue(const UPresetListValue& other)
    : UValue(other), index(other.index), mode(other.mode), target(nullptr, this), context(other.context),
      list(other.list), storage(other.storage), hooks(other.hooks), nameCallback(other.nameCallback)
{
    // The copy takes its own reference and use of the list but shares the hook list, so a hook
    // added to one value also shows up in the other.
    holdList();
    if (hooks) hooks->addRef();
    target.set(other.target.getObject(), this);
}

UPresetListValue::~UPresetListValue()
{
    // Let go first, so that no change of the target arrives while the rest is taken down.
    target.setObject(nullptr);
    // The hook list releases its hooks when its last holder lets it go; a copy
    // may still hold it.
    if (hooks) hooks->release();
    if (list)
    {
        // The use is given back while the reference still keeps the list alive.
        list->releaseUse();
        list->releaseRef();
    }
}

// ----- Structure -----

void UPresetListValue::holdList()
{
    if (!list) return;
    // A reference besides the use: a list of the pool can be taken out of it
    // (removeList) while values still show it.
    list->retain();
    list->addUse();
}

int32 UPresetListValue::countPresets() const
{
    int32 total = 0;
    for (FPresetList* each : listsInOrder(list))
        total += each->count();
    return total;
}

int32 UPresetListValue::countHooks() const
{
    return hooks ? hooks->getCount() : 0;
}

Veltraxon::IPresetValueHook* UPresetListValue::hookAt(int32 position) const
{
    Veltraxon::FUnknown* element = hooks ? hooks->getAt(position) : nullptr;
    void* face = nullptr;
    // A successful query hands over a reference that the caller must release. An element without
    // this interface yields null; getMax(), setValue() and toString() all skip it, so it takes up
    // no index.
    if (!element || element->queryInterface(Veltraxon::IPresetValueHook::iid, &face) != Veltraxon::kResultOk)
        return nullptr;
    return static_cast<Veltraxon::IPresetValueHook*>(face);
}

void UPresetListValue::addHook(Veltraxon::FUnknown* hook)
{
    if (hook && hooks) hooks->add(hook);
}

int32 UPresetListValue::firstFlatIndexOf(const FPresetList* sub) const
{
    // Adds up the counts of the lists before it: with counts 3, 2 and 4 the third list starts at
    // 5. A list outside the tree gives -1.
    int32 first = 0;
    for (FPresetList* each : listsInOrder(list))
    {
        if (each == sub) return first;
        first += each->count();
    }
    return -1;
}

bool UPresetListValue::resolveIndex(int32& flatIndex, FPresetList*& in)
{
    if (flatIndex < 0 || !in) return false;
    // Without sub-lists the index passes through unchanged, and its upper end is left to the
    // list's own methods.
    if (in->subListCount() == 0 || flatIndex < in->count()) return true;
    // With counts 3, 2 and 4, index 6 becomes 3, then 1, and lands on position 1 of the third
    // list. Both arguments are changed only on success, so callers can fall back on their old
    // values.
    int32 rest = flatIndex;
    for (FPresetList* each : listsInOrder(in))
    {
        if (rest < each->count())
        {
            in = each;
            flatIndex = rest;
            return true;
        }
        rest -= each->count();
    }
    return false;
}

// ----- The value -----

int32 UPresetListValue::getMin() const
{
    // setValue() bounds its argument with notifications on, so kNoPreset has to be within the
    // range then.
    return isNotifyEnabled() ? kNoPreset : 0;
}

int32 UPresetListValue::getMax() const
{
    int32 last = countPresets() - 1;
    for (int32 h = 0; h < countHooks(); ++h)
        if (Veltraxon::IPresetValueHook* hook = hookAt(h))
        {
            // Each hook takes one index for its separator and one per action. Five presets and a
            // hook with three actions give 8 as the maximum: 0 to 4 are presets, 5 is the
            // separator, 6 to 8 are actions.
            last += hook->getActionCount() + 1;
            hook->release();
        }
    return last;
}

void UPresetListValue::setValue(int32 value)
{
    if (!isNotifyEnabled())
    {
        // With notifications off the number is stored as it is, without bounding, applying or
        // running a hook action.
        index = value;
        return;
    }
    value = bound(value);
    const int32 total = countPresets();
    if (value < total)
    {
        // Choosing the current preset again applies it again, which brings back its state after
        // the target was edited, but sends no change notice.
        if (value == index)
            apply();
        else
        {
            // Set before apply(), which reads the preset to use from the index.
            index = value;
            apply();
            changed(kChanged);
        }
        return;
    }
    int32 first = total;
    for (int32 h = 0; h < countHooks(); ++h)
    {
        Veltraxon::IPresetValueHook* hook = hookAt(h);
        if (!hook) continue;
        const int32 entries = hook->getActionCount() + 1;
        if (value < first + entries)
        {
            // The index keeps its preset, since a hook entry is an action and not a selection.
            // With five presets, value 6 gives action 0; the separator at 5 gives -1, which a hook
            // must tolerate. Returning at once avoids counting on with numbers the action may have
            // changed.
            hook->performAction(value - (first + 1), context ? context : this, storage);
            hook->release();
            return;
        }
        first += entries;
        hook->release();
    }
}

bool UPresetListValue::apply()
{
    int32 local = index;
    FPresetList* in = list;
    // Having no preset ends here without a message, because a negative index does not resolve.
    if (!resolveIndex(local, in)) return false;
    CmObject* object = in->getObject(local);
    if (!object)
    {
        UAlert::showMessage(strInvalid.getText(), strOKButton.getText());
        index = kNoPreset;
        changed(kChanged);
        return false;
    }
    bool applied = true;
    if (storage)
        applied = storage->applyPresetObject(context, object);
    else if (CmObject* current = target.getObject())
    {
        if ((mode & kAttributesMode) == 0)
        {
            // An object from a folder-backed list belongs to this call and can become the target
            // itself. Other lists keep their object, so the target gets a clone and later edits do
            // not alter the stored preset.
            if (isFileList(in))
                target.replaceObject(object, this);
            else
            {
                CmObject* copy = object->clone();
                target.replaceObject(copy, this);
                copy->releaseRef();
            }
        }
        else if (object->isA("FAttributes"))
        {
            // In attributes mode the target object stays in place and only its state is restored,
            // so its observers have to be told separately.
            current->restoreAttributes(*static_cast<FAttributes*>(object));
            current->changed(kChanged);
        }
    }
    // Matches the ownership above: only lists of kind 2 give out a reference that must be
    // released.
    if (isFileList(in)) object->releaseRef();
    return applied;
}

void UPresetListValue::update(CmObject* sender, int32 code)
{
    // A destroyed sender must not be compared with presets, and senders other than the target are
    // of no interest.
    if (code == kDestroyed || !sender || sender != target.getObject()) return;
    // In attributes mode the presets are attribute sets, which cannot be compared with the target
    // object. Sub-lists are not searched either.
    if (!list || isFileList(list) || (mode & kAttributesMode) != 0) return;
    int32 found = kNoPreset;
    for (int32 i = 0; i < list->count() && found < 0; ++i)
        if (CmObject* object = list->getObject(i))
            if (object->isEqual(sender)) found = i;
    // If no preset equals the target, the index becomes kNoPreset. A notice goes out only when the
    // result differs.
    if (found != index)
    {
        index = found;
        changed(kChanged);
    }
}

bool UPresetListValue::notify(FMessage& message)
{
    // The tag of a preset menu item is its flat index, as createMenu() assigns it.
    if (message.isMessage("MenuSelect")) setValue(static_cast<int32>(message.getInt("Tag")));
    return true;
}

void UPresetListValue::toString(String& out) const
{
    out.assign(u"");
    if (index == kNoPreset)
    {
        out.assign(u"-");
        return;
    }
    const int32 total = countPresets();
    if (index >= 0 && index < total)
    {
        int32 local = index;
        FPresetList* in = list;
        if (!resolveIndex(local, in)) return;
        String name(in->getName(local));
        if (name.isEmpty())
        {
            // An unnamed preset is numbered by its flat position, counted from one: index 4 reads
            // "Preset 5" in the untranslated text.
            name.assign(strPresetNumber.getText());
            name.replaceAll(u"%d", String(std::to_string(index + 1).c_str()).text16());
        }
        if (in != list)
        {
            // A preset of a sub-list carries the list's name in front, as the same preset name may
            // occur in several lists.
            out.assign(in->getName());
            out.append(u" - ");
        }
        out.append(name);
        return;
    }
    int32 first = total;
    for (int32 h = 0; h < countHooks(); ++h)
    {
        Veltraxon::IPresetValueHook* hook = hookAt(h);
        if (!hook) continue;
        const int32 entries = hook->getActionCount() + 1;
        // With notifications off setValue() stores such an index, so the text of a hook entry can
        // be read without running its action. The arithmetic must stay the same as in setValue().
        if (index < first + entries)
        {
            if (index == first)
                out.assign(kSeparator);
            else if (const char16* title = hook->getActionTitle(index - first - 1))
                out.assign(title);
            hook->release();
            return;
        }
        first += entries;
        hook->release();
    }
}

void UPresetListValue::fromString(const char16* text)
{
    int32 local = index;
    FPresetList* in = list;
    if (!text || !resolveIndex(local, in)) return;
    // Never onto the name of another preset: that would leave two of a name
    // and, in a folder-backed list, replace the other preset's file.
    for (int32 i = 0; i < in->count(); ++i)
        if (i != local && String(in->getName(i)) == text) return;
    if (in->rename(local, text)) changed(kChanged);
}

// ----- Names -----

int32 UPresetListValue::checkName(FPresetList* in, const String& name, bool askOverwrite)
{
    // The result is the position of a preset to overwrite if it is zero or more, -1 for a free
    // name, -2 to give up and -3 to ask for another name.
    if (name.isEmpty()) return -3;
    int32 found = -1;
    for (int32 i = 0; i < in->count() && found < 0; ++i)
        if (String(in->getName(i)) == name.text16()) found = i;
    if (found < 0) return -1;
    // Names from the callback raise no alert here: a taken name makes the store fail.
    if (nameCallback) return -2;
    if (askOverwrite && in->isModifiable(found))
    {
        const String text = withName(strAskOverwrite.getText(), name);
        return UAlert::showMessage(text.text16(), strOverwrite.getText(), strCancelButton.getText()) == 1
                   ? found
                   : -2;
    }
    // OK leads back to the name prompt and Cancel gives up. With askOverwrite false a taken name
    // also ends up here, so renamePreset() never receives a position to overwrite.
    const String text = withName(strReadOnly.getText(), name);
    return UAlert::showMessage(text.text16(), strOKButton.getText(), strCancelButton.getText()) == 1 ? -3
                                                                                                     : -2;
}

bool UPresetListValue::storePreset(const char16* promptTitle)
{
    CmObject* captured = nullptr;
    // The state is captured before the name is asked for. Only with kNameFirst set and no context
    // does this wait, because the name is then what the object is made from.
    if (storage && (context || (getFlags() & kNameFirst) == 0))
    {
        captured = storage->createPresetObject(context);
        if (!captured) return false;
    }
    // Releases the captured object on the early exits, up to the point where it is handed on.
    auto drop = [&captured]()
    {
        if (captured) captured->releaseRef();
        captured = nullptr;
        return false;
    };
    int32 local = index;
    FPresetList* in = list;
    // A new preset goes into the list of the current one; if there is none, into the top list with
    // an empty name proposed.
    if (!resolveIndex(local, in))
    {
        in = list;
        local = -1;
    }
    if (!in) return drop();
    String name;
    int32 check = -1;
    if (nameCallback)
    {
        if (!nameCallback->getPresetName(target.getObject(), name)) return drop();
        name.toWideString();
        check = checkName(in, name, true);
        if (check == -2 || check == -3) return drop();
    }
    else
    {
        // The name of a read-only preset is not proposed, since it could not be overwritten
        // anyway.
        const String defaultText(local >= 0 && in->isModifiable(local) ? in->getName(local) : u"");
        const char16* title = promptTitle ? promptTitle : strTypeInName.getText();
        for (;;)
        {
            name = defaultText;
            if (!UCommonDialog::askText(title, strName.getText(), name)) return drop();
            name.toWideString();
            check = checkName(in, name, true);
            if (check == -2) return drop();
            // Only -3 asks again. A free name or an agreed overwrite goes on.
            if (check != -3) break;
        }
    }

    // The object to store is made before an overwritten preset goes, so that
    // a failure leaves the list as it was.
    CmObject* object = nullptr;
    if (storage)
    {
        if (!captured)
        {
            if ((getFlags() & kNameFirst) == 0) return false;
            auto* named = new CmString(name);
            captured = storage->createPresetObject(named);
            named->releaseRef();
            if (!captured) return false;
        }
        // The reference moves to object, which in each of the branches carries one reference into
        // addPreset().
        object = captured;
        captured = nullptr;
    }
    else if (mode & kAttributesMode)
    {
        CmObject* current = target.getObject();
        auto* attributes = new FAttributes;
        if (!current || !current->storeAttributes(*attributes))
        {
            attributes->releaseRef();
            return false;
        }
        object = attributes;
    }
    else
    {
        CmObject* current = target.getObject();
        if (!current) return false;
        if (isFileList(in))
        {
            // A folder-backed list receives the target itself, with an added reference. Other
            // lists get a clone, so that later edits of the target do not reach the stored preset.
            current->retain();
            object = current;
        }
        else
            object = current->clone();
    }
    // The old preset goes first and the new one is added at its position, so the presets after it
    // keep their indices.
    if (check >= 0) in->remove(check);
    const int32 added = in->addPreset(object, name.text16(), true, check);
    if (added < 0) return false;
    // Set directly and not through setValue(), which would apply the preset just stored to the
    // target again. Position 2 in a list that starts at 5 gives 7.
    index = added + firstFlatIndexOf(in);
    changed(kChanged);
    return true;
}

bool UPresetListValue::renamePreset()
{
    int32 local = index;
    FPresetList* in = list;
    if (!resolveIndex(local, in) || !in->isModifiable(local)) return false;
    const String current(in->getName(local));
    for (;;)
    {
        String name(current);
        if (!UCommonDialog::askText(strTypeInName.getText(), strName.getText(), name)) return false;
        name.toWideString();
        // Has to come before checkName(), which would find the preset itself and report its name
        // as taken.
        if (name == current.text16()) return true;
        const int32 check = checkName(in, name, false);
        if (check == -2) return false;
        if (check == -1)
        {
            if (!in->rename(local, name.text16())) return false;
            changed(kChanged);
            return true;
        }
    }
}

bool UPresetListValue::removePreset()
{
    if (index == kNoPreset) return false;
    int32 local = index;
    FPresetList* in = list;
    if (resolveIndex(local, in)) in->remove(local);
    // Without a preset apply() does nothing, so the target keeps its present state after the
    // removal.
    setValue(kNoPreset);
    return true;
}

bool UPresetListValue::isPresetModifiable()
{
    int32 local = index;
    FPresetList* in = list;
    return resolveIndex(local, in) && in->isModifiable(local);
}

// ----- Menus -----

UMenu* UPresetListValue::createMenu()
{
    return createMenu(list, index, this, nullptr, false);
}

UMenu* UPresetListValue::createMenu(FPresetList* from, int32 selected, CmObject* menuTarget, UMenu* menu,
                                    bool separatorFirst)
{
    // A menu passed in is extended and returned. Otherwise the caller gets a new one and has to
    // release it.
    UMenu* top = menu ? menu : new UMenu;
    top->setFlag(kPresetMenuFlag, true);
    // The separator waits for the first real entry, so an empty list adds no line to the menu.
    bool separatorPending = separatorFirst;
    auto beforeAdding = [&]()
    {
        if (!separatorPending) return;
        top->insertCommandItem(-1, kSeparator, 0, nullptr);
        separatorPending = false;
    };
    // The queue visits the lists in the same breadth-first order as listsInOrder(), so that the
    // tags given here resolve to the right presets. A change to one order needs the same change in
    // the other.
    std::deque<std::pair<FPresetList*, UMenu*>> queue;
    if (from) queue.emplace_back(from, top);
    int32 flat = 0;
    while (!queue.empty())
    {
        auto [each, into] = queue.front();
        queue.pop_front();
        for (int32 s = 0; s < each->subListCount(); ++s)
        {
            FPresetList* sub = each->subListAt(s);
            if (!sub) continue;
            beforeAdding();
            auto* submenu = new UMenu(sub->getName().text16());
            into->addItem(submenu);
            queue.emplace_back(sub, submenu);
        }
        // The flat number runs on from list to list: three presets at the top get 0 to 2, and the
        // first sub-list starts at 3.
        for (int32 i = 0; i < each->count(); ++i, ++flat)
        {
            beforeAdding();
            const char16* name = each->getName(i);
            UCommandMenuItem* item = into->insertCommandItem(-1, name ? name : u"", flat, menuTarget);
            if (item && flat == selected) item->setChecked(true);
        }
    }
    return top;
}

CmObject* UPresetListValue::choosePreset(FPresetList* from, const UPoint& where)
{
    if (!from) return nullptr;
    // Nothing is checked and the items have no target: the choice comes back only through the tag.
    UMenu* menu = createMenu(from, -1, nullptr, nullptr, false);
    int32 tag = -1;
    const bool picked = menu->popup(where, -1, &tag) >= 0;
    menu->releaseRef();
    int32 local = tag;
    FPresetList* in = from;
    // A tag left at -1 does not resolve, so it also gives null.
    if (!picked || !resolveIndex(local, in)) return nullptr;
    // Ownership is as in apply(): the object of a list of kind 2 comes with a reference to
    // release, that of other lists stays theirs.
    return in->getObject(local);
}
