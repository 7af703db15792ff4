#include "audio/drosk/pdroskdevicevalue.h"

#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"

using namespace Veltraxon;

PDroskDeviceValue::PDroskDeviceValue(int32 deviceIndex) : UMenuValue(new UMenu, true)
{
    setUsesTags(true);
    buildMenu();
    int32 chosen = kNoDevice;
    PDroskManager* manager = PDroskManager::instance();
    if (PDroskDevice* device = manager ? manager->getDeviceAt(deviceIndex) : nullptr)
    {
        String name;
        for (int32 i = 0; i < manager->getDeviceCount(); ++i)
            if (manager->getDeviceName(i, name) && name == device->getDeviceName().text16())
            {
                chosen = i;
                break;
            }
    }
    enableNotify(false);
    setValue(chosen);
    enableNotify(true);
}

void PDroskDeviceValue::prepareMenu()
{
    if (PDroskManager* manager = PDroskManager::instance()) manager->rescanDevices();
    buildMenu();
}

void PDroskDeviceValue::buildMenu()
{
    UMenu* menu = getMenu();
    if (!menu) return;
    menu->removeAll();
    static UTranslatedString none(u"No Device");
    menu->addCommandItem(none.getText(), kNoDevice, nullptr);
    menu->addCommandItem(UCommandMenuItem::kSeparatorText, kSeparator, nullptr);
    if (PDroskManager* manager = PDroskManager::instance())
    {
        String name;
        for (int32 i = 0; i < manager->getDeviceCount(); ++i)
            if (manager->getDeviceName(i, name)) menu->addCommandItem(name.text16(), i, nullptr);
    }
    menuChanged();
}
