#include "gui/help/uhelpswitch.h"

#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/help/uonlinehelp.h"
#include "gui/views/uwindow.h"

namespace
{
const UTranslatedString helpSwitchTitle(u"Help");
} // namespace

UHelpSwitch::UHelpSwitch(const Veltraxon::Rect& frame, const char16* title, const char16* id, UValue* value)
    : UTextSwitch(frame, nullptr, title ? title : helpSwitchTitle.getText(), 4, value), helpId(id ? id : u"")
{
    if (UValue* own = getValue())
    {
        own->setFormatter(this, 0, false);
        own->removeDependent(this);
    }
}

void UHelpSwitch::setHelpId(const char16* id)
{
    helpId.assign(id ? id : u"");
    if (UWindow* window = getWindow()) window->setHelpTopic(helpId.text16());
}

bool UHelpSwitch::attached(UView* parent)
{
    const bool result = UTextSwitch::attached(parent);
    if (!helpId.isEmpty())
        if (UWindow* window = getWindow()) window->setHelpTopic(helpId.text16());
    return result;
}

void UHelpSwitch::update(CmObject* sender, int32 message)
{
    UValue* own = getValue();
    if (sender && sender == own && message == 1)
    {
        UOnlineHelp* help = UOnlineHelp::instance();
        // The empty id is not in the map: an empty switch shows nothing.
        if (help && own->getValue() != 0 && !helpId.isEmpty()) help->showHelp(utf8Of(helpId).c_str());
        return;
    }
    UTextSwitch::update(sender, message);
}
