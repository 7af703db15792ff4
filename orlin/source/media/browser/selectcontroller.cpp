#include "media/browser/selectcontroller.h"

#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "media/browser/mediabrowsercontroller.h"

#include <cstring>

namespace WzMedia
{

SelectControllerBase::SelectControllerBase(MediaBrowserConfiguration* configuration)
    : values(new UValueContainer), configuration(configuration)
{
}

SelectControllerBase::SelectControllerBase(const SelectControllerBase& other)
    : FController(other), values(new UValueContainer(*other.values)), browser(other.browser),
      configuration(other.configuration)
{
    // The cloned values report their edits to the copy.
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i); value && value->getController() == static_cast<const CmObject*>(&other))
            value->setController(this, value->getTag(), false);
    if (browser) browser->addRef();
}

SelectControllerBase::~SelectControllerBase()
{
    if (browser) browser->releaseRef();
    values->releaseRef();
}

UValue* SelectControllerBase::findValue(const char8* name)
{
    return values->findValue(name);
}

FController* SelectControllerBase::findSubController(const char8* name)
{
    if (!name || std::strcmp(name, "mediaBrowser") != 0) return nullptr;
    if (!browser && configuration) browser = new MediaBrowserController(*configuration);
    return browser;
}

SelectController::SelectController(MediaBrowserConfiguration* configuration)
    : SelectControllerBase(configuration)
{
    values->addBoolValue(this, kSelectTag, "select");
    values->addBoolValue(this, kTreeTag, "tree");
}

} // namespace WzMedia
