/*
 * Keeps a menu value in step with a list of preset media. A choice travels as a number: the menu
 * tags each item with its list position plus one, the value holds that tag, and the path is looked
 * up from it again. The list is watched through its CmObject side, so newly adopted results reach
 * the value's dependents as a change. The current medium is held separately from the value, which
 * is what lets a step start from it.
 */
#include "audio/plugins/presets/presetmenuvalue.h"

#include "audio/files/audiofile.h"
#include "audio/media/imedialist.h"
#include "audio/media/imediasearch.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/menus/umenu.h"

#include <filesystem>

namespace WzMedia
{

namespace
{

CmObject* presetListObject(IMediaList* list)
{
    // A list that is no CmObject gives null; the value then works but hears of no adopted results.
    return list ? dynamic_cast<CmObject*>(list) : nullptr;
}

// The item title of a medium: its "FileName" without what follows the last
// "."; false when it has no attribute set or no such name.
bool presetTitleOf(IMedium* medium, Veltraxon::String& title)
{
    IAttributes* attributes = medium ? medium->getInfo() : nullptr;
    Variant name;
    if (!attributes || attributes->getAttribute("FileName", name) != 0 || !title.fromVariant(name)) return false;
    title.toWideString();
    // Cuts at the last dot only: "Pad.v2.qebpreset" becomes "Pad.v2". A name without a dot stays
    // whole, and an empty one is not searched.
    const int32 dot = title.isEmpty() ? -1 : title.findPrev(title.length() - 1, u'.');
    if (dot >= 0) title.remove(dot, title.length() - dot);
    return true;
}

} // namespace

PresetMenuValue::PresetMenuValue(IMediaList* given) : UMenuValue(nullptr, true), list(given)
{
    listObject = presetListObject(list);
    if (list) list->addRef();
    if (listObject) listObject->addDependent(this);
    UMenuValue::setMin(0);
    UIntValue::setValue(0);
}

PresetMenuValue::PresetMenuValue(const PresetMenuValue& other)
    : UMenuValue(other), list(other.list), listObject(other.listObject), current(other.current)
{
    // The copied pointers are shared with the other value, so this one needs references of its own
    // for its destructor to release.
    if (list) list->addRef();
    if (current) current->addRef();
    if (listObject) listObject->addDependent(this);
}

PresetMenuValue::~PresetMenuValue()
{
    // The dependency goes first, while the reference to the list still keeps listObject alive.
    if (listObject) listObject->removeDependent(this);
    if (list) list->release();
    if (current) current->release();
}

void PresetMenuValue::update(CmObject* sender, int32 code)
{
    if (sender && sender == listObject && code == IMediaResultList::kResultsAdopted)
    {
        changed(kChanged);
        return;
    }
    UMenuValue::update(sender, code);
}

bool PresetMenuValue::adoptResults(IMediaList* other)
{
    if (!list) return false;
    void* found = nullptr;
    // Only a list that also offers the result list interface can adopt. The query hands out a
    // reference, released below.
    if (list->queryInterface(IMediaResultList::iid, &found) != Veltraxon::kResultOk || !found) return false;
    auto* results = static_cast<IMediaResultList*>(found);
    results->adoptResults(other);
    results->release();
    return true;
}

bool PresetMenuValue::setPreset(IMedium* medium)
{
    if (!medium || !list) return false;
    const int32 index = list->indexOf(medium);
    if (index < 0)
    {
        // The value no longer names a medium, yet current stays, so getPresetPath still answers
        // the earlier one.
        setValue(0);
        return false;
    }
    // Added before the old one is released, since both may be the same medium.
    medium->addRef();
    if (current) current->release();
    current = medium;
    setValue(index + 1);
    return true;
}

bool PresetMenuValue::getChosenPath(std::string& path) const
{
    // Goes by the value and not by current: value 3 reads the medium at position 2, and 0 reads
    // none.
    IMedium* medium = list && getValue() > 0 ? list->getMedium(getValue() - 1) : nullptr;
    auto* file = medium ? dynamic_cast<FNPath*>(getMediumFilePath(medium)) : nullptr;
    return file && file->toNative(path);
}

void PresetMenuValue::addFileMedium(IMediaResultList& list, const std::string& path, const std::u16string& name)
{
    auto* attributes = new PAttributes;
    if (IMediaSearch* search = IMediaSearch::find()) search->lookupPath(path, *attributes);
    if (!attributes->hasAttribute("FilePath"))
        attributes->setAttribute(
            "FilePath", Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(path, FPath::kFile)))),
            kWriteProtected | kFileAttribute);
    // The database's own name has precedence; the given name or the leaf only fills a gap.
    if (!attributes->hasAttribute("FileName"))
    {
        Veltraxon::String leaf;
        if (name.empty())
            leaf.fromUtf8(std::filesystem::path(path).filename().string().c_str());
        else
            leaf = Veltraxon::String(name.c_str());
        attributes->setAttribute("FileName", Variant(leaf.text16()), kFileAttribute);
    }
    auto* medium = new PMedium(static_cast<IAttributes*>(attributes));
    attributes->release();
    list.addMedium(medium);
    // The list has been given the medium, so the reference made here is dropped, as with the
    // attributes above.
    medium->release();
}

bool PresetMenuValue::getPresetPath(FPath& out) const
{
    FPath* path = current ? getMediumFilePath(current) : nullptr;
    if (!path) return false;
    out = *path;
    return true;
}

void PresetMenuValue::step(int32 direction)
{
    if (!list || list->count() == 0) return;
    // Without a current preset both directions land on position 0. In a list of five, a step of 1
    // from position 4 gives 5 and is dropped by the range check, so there is no wrap.
    const int32 index = current ? list->indexOf(current) + direction : 0;
    if (index < 0 || index >= list->count()) return;
    beginEdit();
    setPreset(list->getMedium(index));
    endEdit();
}

void PresetMenuValue::increment()
{
    step(1);
}

void PresetMenuValue::decrement()
{
    step(-1);
}

void PresetMenuValue::buildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    menu->removeAll();
    for (int32 i = 0; list && i < list->count(); ++i)
    {
        Veltraxon::String title;
        // A medium without a title is left out of the menu, but the tags of those after it still
        // count it.
        if (!presetTitleOf(list->getMedium(i), title)) continue;
        // Finds the first item whose title is greater, and the new one goes before it. The test is
        // strict, so equal titles keep their list order. The list "Pad", "Bass", "Pad" gives Bass
        // with tag 2, then the Pads with tags 1 and 3.
        int32 before = -1;
        for (int32 k = 0; k < menu->getItemCount() && before < 0; ++k)
        {
            UCommandMenuItem* item = menu->getItem(k);
            // Whole texts by their code units: upper case before lower case.
            if (item && utf16Of(item->getTitle()) > utf16Of(title)) before = k;
        }
        UCommandMenuItem* item = new UCommandMenuItem(title.text16(), i + 1);
        if (before < 0)
            menu->addItem(item);
        else
            menu->insertItem(item, before);
    }
    followMenu();
}

void PresetMenuValue::clearMenu()
{
    if (UMenu* menu = getMenu()) menu->removeAll();
    followMenu();
}

void PresetMenuValue::followMenu()
{
    // Runs before the minimum is set, because it may move the range to the tags present, which
    // start at 1.
    menuChanged();
    // The range follows the tags, except that 0 (no preset) stays in it.
    UMenuValue::setMin(0);
}

} // namespace WzMedia
