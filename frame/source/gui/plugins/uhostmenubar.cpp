/*
 * Gives plug-ins access to the application's menus and a way to compare objects. Both classes are
 * announced to the host class registry by a registrar added during static initialisation.
 * Inserting an item stores the plug-in's identifier as the item's name, and removal later finds
 * items by that same text. The comparer looks first for framework objects behind the pointers and,
 * for equality only, falls back to comparing FUnknown pointers.
 */
#include "gui/plugins/uhostmenubar.h"

#include "base/notify/fhostclasses.h"
#include "base/strings/vstring.h"
#include "gui/application/uapplication.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/imenu.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

QUIVRA_DEFINE_IID(Veltraxon::IHostMenuBar, "A42A9119161E454798A26FB769140E24");
QUIVRA_DEFINE_IID(Veltraxon::IComparer, "0407EB0437134E289A8234AB4877B109");

using namespace Veltraxon;

namespace
{

constexpr const char16* kHostMenuBarMarker = u"~-~";

// The application's menu bar when there is an application that is a
// document application; null otherwise.
UMenuBar* hostMenuBarOfApplication()
{
    UApplication* application = UApplication::current();
    if (!application || !application->isA("GApplication")) return nullptr;
    return UController::instance().getMenuBar();
}

// Insertion and removal both build the text here, so they always agree. The largest uint32,
// 4294967295, takes 10 digits, well within the 24 bytes.
std::string hostMenuBarIdText(uint32 itemId)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(itemId));
    return text;
}

bool hostMenuBarSameTitle(const String& title, const char8* wanted)
{
    String other;
    other.fromUtf8(wanted);
    // Equal length is required as well, so that "File" does not match a menu titled "File Tools".
    return title.length() == other.length() && title.compareAt(0, other, -1, true) == 0;
}

FUnknown* hostMenuBarGetter()
{
    return static_cast<IHostMenuBar*>(new UHostMenuBar);
}

FUnknown* hostComparerGetter()
{
    return &UComparer::instance();
}

void hostMenuBarRegister()
{
    FHostClasses::registerClass(IHostMenuBar::iid, &hostMenuBarGetter);
    FHostClasses::registerClass(IComparer::iid, &hostComparerGetter);
}

// The comma expression makes the call while statics are initialised and yields true for the
// constant.
const bool gHostMenuBarRegistrar = (FHostClasses::addRegistrar(&hostMenuBarRegister), true);

// The framework object behind an interface, when it is one of the host's.
CmObject* hostComparerRoot(FUnknown* object)
{
    return CmObject::castFromUnknown(object, "CmObject");
}

} // namespace

// ----- UHostMenuBar

tresult UHostMenuBar::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, IHostMenuBar::iid))
    {
        addRef();
        *obj = static_cast<IHostMenuBar*>(this);
        return kResultOk;
    }
    // The menu bar is a separate object, so its own queryInterface answers and this object's count
    // is left alone.
    if (iidEqual(iid, IMenuBar::iid))
    {
        if (UMenuBar* bar = UController::instance().getMenuBar()) return bar->queryInterface(iid, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    return CmObject::queryInterface(iid, obj);
}

tresult UHostMenuBar::insertCommandItem(uint32 itemId, const char8* menuTitle, const char8* itemTitle,
                                        int32 markerOrdinal, const char8* category, const char8* name)
{
    UMenuBar* bar = hostMenuBarOfApplication();
    if (!bar) return 4;
    if (!menuTitle || !category || !name) return kInvalidArgument;
    UMenu* menu = nullptr;
    // The loop ends at the first match, so of two menus with one title the earlier is used.
    for (int32 i = 0; i < bar->countMenus() && !menu; ++i)
        if (UMenu* candidate = bar->getMenuAt(i); candidate && hostMenuBarSameTitle(candidate->getTitle(), menuTitle))
            menu = candidate;
    if (!menu) return kInvalidArgument;

    // Stays -1 when the menu has too few markers or the ordinal is negative, and is then handed to
    // addCommand() as it is.
    int32 index = -1;
    int32 marker = 0;
    for (int32 i = 0; i < menu->getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        if (!item || !(item->getTitle() == kHostMenuBarMarker)) continue;
        // Counts markers only. With the items Open, marker, Close, marker and an ordinal of 1, the
        // first marker compares 0 and the second compares 1, giving index 3.
        if (marker++ == markerOrdinal)
        {
            index = i;
            break;
        }
    }
    if (GCommand* command = GCommandManager::instance().addCommand(category, name))
        command->clearFlags(GCommand::kApplicationCommand);
    String title;
    if (itemTitle) title.fromUtf8(itemTitle);
    UCommandMenuItem* item = menu->addCommand(category, name, itemTitle ? title.text16() : nullptr, index);
    // removeCommandItems() finds the item by this name alone; an item without it would stay in the
    // menu.
    if (item) item->setName(hostMenuBarIdText(itemId).c_str());
    return kResultOk;
}

tresult UHostMenuBar::removeCommandItems(uint32 itemId)
{
    // Once quitting has been requested the call reports success without touching a menu.
    if (UController::instance().isQuitRequested()) return kResultOk;
    UMenuBar* bar = hostMenuBarOfApplication();
    if (!bar) return 4;
    const std::string wanted = hostMenuBarIdText(itemId);
    for (int32 m = 0; m < bar->countMenus(); ++m)
    {
        UMenu* menu = bar->getMenuAt(m);
        if (!menu) continue;
        // Runs from the end because a removal shifts the later items down. Going forward with
        // matches at 2 and 3, removing 2 would move the other into its place and the next step
        // would pass over it.
        for (int32 i = menu->getItemCount() - 1; i >= 0; --i)
            if (UCommandMenuItem* item = menu->getItem(i); item && item->getName() == wanted.c_str())
                menu->removeItem(item);
    }
    return kResultOk;
}

// ----- UComparer

UComparer& UComparer::instance()
{
    // Created on first use. Its addRef and release return a fixed 1, so releasing it never
    // destroys it.
    static UComparer comparer;
    return comparer;
}

tresult UComparer::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IComparer::iid))
    {
        *obj = static_cast<IComparer*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult UComparer::isEqual(FUnknown* first, FUnknown* second)
{
    CmObject* a = hostComparerRoot(first);
    CmObject* b = hostComparerRoot(second);
    // Two framework objects are the same only if their root pointers are; otherwise the FUnknown
    // test below decides.
    if (a && b) return a == b ? kResultOk : kResultFalse;
    // One object may show a different address for each of its interfaces, so both are asked for
    // FUnknown first. Two null inputs compare equal; a null and an answering object do not.
    void* firstRoot = nullptr;
    void* secondRoot = nullptr;
    if (first && first->queryInterface(FUnknown::iid, &firstRoot) != kResultOk) firstRoot = nullptr;
    if (second && second->queryInterface(FUnknown::iid, &secondRoot) != kResultOk) secondRoot = nullptr;
    const bool same = firstRoot == secondRoot;
    // Each successful query added a reference, which is returned only after the comparison.
    if (firstRoot) static_cast<FUnknown*>(firstRoot)->release();
    if (secondRoot) static_cast<FUnknown*>(secondRoot)->release();
    return same ? kResultOk : kResultFalse;
}

tresult UComparer::compare(FUnknown* first, FUnknown* second, int32* result)
{
    if (!result) return kInvalidArgument;
    CmObject* a = hostComparerRoot(first);
    CmObject* b = hostComparerRoot(second);
    // There is no fallback as in isEqual(), because the order comes from the framework objects
    // themselves. The result is left unwritten on this path.
    if (!a || !b) return kInvalidArgument;
    *result = a->compare(b);
    return kResultOk;
}
