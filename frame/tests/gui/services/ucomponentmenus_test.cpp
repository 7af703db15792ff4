/*
 * Registers two components under one category of the program's registry, asks for that category's
 * menu and checks the order, tags, target and identifier text of its items. The menu of an empty
 * module manager is checked beside it. Both menus come back owned by the caller, so the test
 * releases them when done.
 */
#include "base/components/fcomponentregistry.h"
#include "gui/menus/umenu.h"

#include <gtest/gtest.h>

namespace
{

CmObject* createPlain(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new CmObject;
}

// The base layer's menus reach the GUI layer's factories, which start-up
// installs.
TEST(ComponentMenus, TheRegistrysMenuListsTheCategoryRun)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    const char* category = "Menu Test Components";
    const char id[16] = {0x01, 0x23, 0x45, 0x67, char(0x89), char(0xAB), char(0xCD), char(0xEF),
                         0x01, 0x23, 0x45, 0x67, char(0x89), char(0xAB), char(0xCD), char(0xEF)};
    // The registry is the program's: a repeated run finds them registered.
    if (!registry->findDescription(category, "Second"))
        registry->registerComponent(category, "Second", 1, createPlain);
    // Registered after "Second" but expected at index 0, so the menu does not follow the order of
    // registration. This one passes an id, whose 16 bytes come back as 32 hex digits; "Second" has
    // none and shows 32 zeros.
    if (!registry->findDescription(category, "First"))
        registry->registerComponent(category, "First", 1, createPlain, id);
    CmObject target;
    UMenu* menu = registry->createMenu(category, &target);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemCount(), 2);
    UCommandMenuItem* item = menu->getItem(0);
    EXPECT_EQ(item->getTitle(), u"First");
    EXPECT_EQ(item->getTag(), 0);
    EXPECT_EQ(item->getTarget(), &target);
    EXPECT_EQ(item->getIdentifier(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(menu->getItem(1)->getTag(), 1);
    EXPECT_EQ(menu->getItem(1)->getIdentifier(), "00000000000000000000000000000000");
    menu->releaseRef();
    EXPECT_EQ(registry->createMenu("Menu Test Nothing", &target), nullptr);

    FModuleManager empty(u"Components");
    UMenu* modules = empty.createMenu(nullptr);
    ASSERT_NE(modules, nullptr) << "an empty manager gives an empty menu";
    EXPECT_EQ(modules->getItemCount(), 0);
    modules->releaseRef();
}

} // namespace
