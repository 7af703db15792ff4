#include "media/browser/selectcontroller.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/pattributes.h"
#include "audio/files/audiofile.h"
#include "base/actions/gaction.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/flayoutnodes.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"

#include <cstring>
#include <string>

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
    if (listened) listened->removeDependent(this);
    if (browser)
    {
        GTreeBusyCursor wait(this);
        browser->releaseRef();
    }
    values->releaseRef();
}

MediaBrowserController* SelectControllerBase::makeBrowser()
{
    if (browser || !configuration) return browser;
    browser = new MediaBrowserController(*configuration);
    // Applied as a browser's user applies it: the list and the inspector
    // take the select mode from it.
    browser->setConfiguration(*configuration);
    if (FController* list = browser->findSubController("mediaList"))
    {
        listened = static_cast<MediaListController*>(list);
        listened->addDependent(this);
    }
    return browser;
}

UValue* SelectControllerBase::findValue(const char8* name)
{
    return values->findValue(name);
}

FController* SelectControllerBase::findSubController(const char8* name)
{
    if (!name || std::strcmp(name, "mediaBrowser") != 0) return nullptr;
    return makeBrowser();
}

tresult SelectControllerBase::handleMessage(FMessage* message)
{
    if (!message) return Veltraxon::kResultFalse;
    if (notify(*message)) return Veltraxon::kResultTrue;
    return browser ? browser->handleMessage(message) : Veltraxon::kResultFalse;
}

bool SelectControllerBase::hasProperty(const char8* name)
{
    MediaBrowserController* made = makeBrowser();
    return made && made->hasProperty(name);
}

UView* SelectControllerBase::verifyView(UView* view, FViewNode* node)
{
    MediaBrowserController* made = makeBrowser();
    return made ? made->verifyView(view, node) : view;
}

void SelectControllerBase::update(CmObject* sender, int32 code)
{
    if (!listened || sender != static_cast<CmObject*>(listened) || code != MediaListController::kMediumOpened)
        return;
    UWindow* window = UDesktop::findWindowForController(this);
    if (!window) return;
    FMessage ok("modal ok");
    window->notify(ok);
    UWindow::deferClose(window);
}

FPath* SelectControllerBase::getSelectedFilePath() const
{
    InspectorController* inspector = browser ? browser->getInspector() : nullptr;
    IMedium* medium = inspector ? inspector->getMedium() : nullptr;
    IAttributes* attributes = medium ? medium->getInfo() : nullptr;
    Variant value;
    if (!attributes || attributes->getAttribute("FilePath", value) != Veltraxon::kResultOk) return nullptr;
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
    return path ? static_cast<FPath*>(path->clone()) : nullptr;
}

// ---------------------------------------------------------------------------

namespace
{

bool isDialogTemplate(UView* view, FViewNode* node)
{
    std::string name;
    if (node && node->getTemplate() == node)
        name = node->getName();
    else if (auto* base = dynamic_cast<UBaseView*>(view))
        name = base->getTemplateName().text8() ? base->getTemplateName().text8() : "";
    return name == "SelectDialogFixedPosition" || name == "SelectDialog" || name == "TreeOnlyDialog";
}

} // namespace

SelectController::SelectController(MediaBrowserConfiguration* configuration)
    : SelectControllerBase(configuration)
{
    values->addBoolValue(this, kSelectTag, "select");
    values->addBoolValue(this, kTreeTag, "tree");
    if (configuration && configuration->hasStoredConfig()) copyFlagsToValues();
}

UValue* SelectController::valueOf(int32 tag) const
{
    return values->findValue(tag == kSelectTag ? "select" : "tree");
}

void SelectController::setValueOf(int32 tag, int32 value)
{
    UValue* target = valueOf(tag);
    if (target->getValue() == value) return;
    target->setValue(value);
    // As an edit does: the controller follows.
    update(target, UValue::kChanged);
}

void SelectController::copyFlagsToValues()
{
    if (!configuration) return;
    valueOf(kSelectTag)->setValue(configuration->hasFlag(kExtendedFlag) ? 1 : 0);
    valueOf(kTreeTag)->setValue(configuration->hasFlag(kTreeFlag) ? 1 : 0);
}

bool SelectController::notify(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return SelectControllerBase::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return SelectControllerBase::notify(message);
    auto* action = static_cast<GAction*>(object);
    const auto is = [action](const char8* category, const char8* name)
    { return action->getCategory() == category && action->getName() == name; };
    const bool toggle = is("Project", "Qeb Presets: Open Browser") || is("Project", "Track Presets: Open Browser") ||
                        is("Preset", "Open Browser");
    const bool more = is("Navigate", "More");
    const bool less = is("Navigate", "Less");
    if (!toggle && !more && !less) return SelectControllerBase::notify(message);
    if (asking) return GCommandManager::answer(message, 1);
    const bool selectOn = valueOf(kSelectTag)->getValue() != 0;
    const bool treeOn = valueOf(kTreeTag)->getValue() != 0;
    if (toggle)
        setValueOf(kSelectTag, selectOn ? 0 : 1);
    else if (more)
        setValueOf(selectOn ? kTreeTag : kSelectTag, 1);
    else
        setValueOf(treeOn ? kTreeTag : kSelectTag, 0);
    return GCommandManager::answer(message, 1);
}

void SelectController::update(CmObject* sender, int32 code)
{
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || value->getController() != static_cast<CmObject*>(this))
    {
        SelectControllerBase::update(sender, code);
        return;
    }
    const bool on = value->getValue() != 0;
    if (value->getTag() == kSelectTag)
    {
        if (configuration) configuration->setFlags(kExtendedFlag, on);
        if (!on) setValueOf(kTreeTag, 0);
    }
    else if (value->getTag() == kTreeTag && browser)
    {
        if (UValue* shown = browser->findValue("showTree")) shown->setValue(on ? 1 : 0);
    }
}

UView* SelectController::verifyView(UView* view, FViewNode* node)
{
    UView* made = SelectControllerBase::verifyView(view, node);
    if (isDialogTemplate(made, node)) copyFlagsToValues();
    return made;
}

} // namespace WzMedia
