/*
 * Builds the application menu once per bar, puts it in front of the other top menus and gathers
 * the About, Preferences and Quit entries in it. `build` first creates a menu with an About entry
 * and a separator, registers it with the bar, and only then pulls named entries out of the other
 * menus. `setStandardEnabled` later finds the three by the same names.
 */
#include "gui/menus/uapplicationmenu.h"

#include "base/strings/utranslator.h"
#include "gui/controller/iguiapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenubar.h"

namespace
{

const UTranslatedString kAboutFormat(u"About %s...");

// Takes the first entry of that name out of the bar's top menus; the caller
// gets the menu's reference.
UCommandMenuItem* takeNamed(UMenuBar& bar, const char* name)
{
    for (int32 i = 0; i < bar.countMenus(); ++i)
    {
        UMenu* menu = bar.getMenuAt(i);
        if (menu == bar.getSystemAppMenu()) continue;
        if (UCommandMenuItem* item = menu->findItemByName(name))
        {
            // Removal may drop the menu's reference, so the entry is held beforehand and survives
            // the move.
            item->retain();
            menu->removeItem(item);
            return item;
        }
    }
    return nullptr;
}

} // namespace

UMenu* UApplicationMenu::build(UMenuBar& bar)
{
    if (UMenu* existing = bar.getSystemAppMenu()) return existing;
    IGuiApplication* application = IGuiApplication::current();
    Veltraxon::String name = application ? application->getName() : Veltraxon::String("Quivra");
    name.toWideString();
    auto* menu = new UMenu(name.text16());
    Veltraxon::String narrowName(name);
    narrowName.toMultiByte();
    menu->setName(narrowName.text8());
    // "%s" of the translated format takes the name.
    Veltraxon::String about(kAboutFormat.getText());
    about.toWideString();
    about.replaceAll(u"%s", name.text16());
    UCommandMenuItem* aboutItem = menu->addCommandItem(about.text16(), UMenuBar::kAboutTag,
                                                         application ? application->getCommandTarget() : nullptr);
    aboutItem->setName(UMenuItem::kAboutItem);
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    bar.insertMenu(menu, bar.getMenuAt(0));
    // Must precede the `takeNamed` calls, which skip the registered menu; otherwise the first
    // search would find the About entry just built here.
    bar.setSystemAppMenu(menu);

    if (UCommandMenuItem* own = takeNamed(bar, UMenuItem::kAboutItem))
    {
        menu->removeItem(aboutItem);
        menu->insertItem(own, 0);
    }
    // About stands at index 0 and the separator at 1, so 2 is the place right after the separator.
    if (UCommandMenuItem* preferences = takeNamed(bar, UMenuItem::kPreferencesItem))
        menu->insertItem(preferences, 2);
    if (UCommandMenuItem* quit = takeNamed(bar, UMenuItem::kQuitItem))
    {
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        menu->addItem(quit);
    }
    return menu;
}

void UApplicationMenu::setStandardEnabled(UMenuBar& bar, bool on)
{
    UMenu* menu = bar.getSystemAppMenu();
    if (!menu) return;
    // Entries the menu does not hold are passed over.
    for (const char* name : {UMenuItem::kAboutItem, UMenuItem::kPreferencesItem, UMenuItem::kQuitItem})
        if (UCommandMenuItem* item = menu->findItemByName(name)) item->setEnabled(on);
}
