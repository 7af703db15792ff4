/*
 * Keeps a menu of driver names in step with the manager and selects the one that the device at
 * deviceIndex uses. prepareMenu() rescans and calls refresh(), which has buildMenu() remake the
 * items when their number is off and then sets the value. The value is an item's tag, not its
 * position: driver 0 has tag 0 but stands third.
 */
#include "audio/drosk/pdroskdevicevalue.h"

#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"

using namespace Veltraxon;

PDroskDeviceValue::PDroskDeviceValue(int32 index) : UMenuValue(new UMenu, true), deviceIndex(index)
{
    setUsesTags(true);
    buildMenu();
    // The first selection is no choice by the user, so listeners hear nothing while it is set.
    enableNotify(false);
    setValue(kNoDevice);
    refresh();
    enableNotify(true);
}

void PDroskDeviceValue::refresh()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    PDroskManager* manager = PDroskManager::instance();
    const int32 drivers = manager ? manager->getDeviceCount() : 0;
    // The 2 are "No Driver" and the separator: three drivers make five items.
    if (menu->getItemCount() != drivers + 2) buildMenu();
    PDroskDevice* device = manager && deviceIndex >= 0 ? manager->getDeviceAt(deviceIndex) : nullptr;
    if (!device)
    {
        if (deviceIndex >= 0 && getValue() != kNoDevice) setValue(kNoDevice);
        return;
    }
    String name;
    for (int32 i = 0; i < drivers; ++i)
        if (manager->getDeviceName(i, name) && name == device->getDeviceName().text16())
        {
            if (getValue() != i) setValue(i);
            return;
        }
}

void PDroskDeviceValue::prepareMenu()
{
    if (PDroskManager* manager = PDroskManager::instance()) manager->rescanDevices();
    refresh();
}

void PDroskDeviceValue::buildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    menu->removeAll();
    static UTranslatedString none(u"No Driver");
    menu->addCommandItem(none.getText(), kNoDevice, nullptr);
    menu->addCommandItem(UCommandMenuItem::kSeparatorText, kSeparator, nullptr);
    if (PDroskManager* manager = PDroskManager::instance())
    {
        String name;
        // One item for each driver, so that the count tells a change: a name
        // the driver fails to give is an empty item.
        for (int32 i = 0; i < manager->getDeviceCount(); ++i)
        {
            // `name` is reused, so without this a failed driver would repeat the previous one's
            // name.
            if (!manager->getDeviceName(i, name)) name.assign(u"");
            name.toWideString();
            menu->addCommandItem(name.text16() ? name.text16() : u"", i, nullptr);
        }
    }
    menuChanged();
    changed(kChanged);
}
