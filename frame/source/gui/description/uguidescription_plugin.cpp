// The plug-in's GUI description object (see uguidescription.h).

#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/ubitmap.h"
#include "gui/pluginhost/uhostplugview.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "storage/resources/uresource.h"

#include <algorithm>

QUIVRA_DEFINE_IID(Veltraxon::IGuiDescription, "83424C65EFD34800BD108C370499F9D4");
QUIVRA_DEFINE_IID(Veltraxon::IGuiDescription2, "4B699972070841EB9CCA42E160F5FA2D");
QUIVRA_DEFINE_IID(Veltraxon::IGuiDescription3, "8C0DB48D2E974D1898529AE4F712ACE7");

namespace
{

// The comma expression calls addRegistrar during static initialization and then yields true. The
// constant has no other use than to give that call a place to run.
const bool guiDescriptionHostClassesRegistered =
    (FHostClasses::addRegistrar(&UGuiDescription::registerHostClasses), true);

// Makes the wizard current for one build or dialog run.
class GuiDescriptionCurrentWizard
{
public:
    // The member initializer reads the current wizard before the body replaces it. Swapping the
    // two would save the new wizard as the previous one.
    explicit GuiDescriptionCurrentWizard(UIWizard* wizard) : previous(UIWizard::getCurrent())
    {
        UIWizard::setCurrent(wizard);
    }
    // The earlier wizard is put back rather than cleared, so runs can nest: if B is made current
    // while A is, leaving B's scope makes A current again.
    ~GuiDescriptionCurrentWizard() { UIWizard::setCurrent(previous); }
    // A copy would restore the previous wizard a second time, at a moment when another one may be
    // current.
    GuiDescriptionCurrentWizard(const GuiDescriptionCurrentWizard&) = delete;
    GuiDescriptionCurrentWizard& operator=(const GuiDescriptionCurrentWizard&) = delete;

private:
    UIWizard* previous;
};

} // namespace

UGuiDescription::UGuiDescription() : wizard(new UIWizard) {}

UGuiDescription::~UGuiDescription()
{
    // The windows first: their views draw with the description's bitmaps.
    while (!openWindows.empty())
    {
        // The entry leaves the list before the window closes, so the loop moves forward whatever
        // close does.
        UWindow* window = openWindows.front();
        openWindows.erase(openWindows.begin());
        // Without this, close could call windowClosed on an object that is already being
        // destroyed.
        window->removeCloseNotification(this);
        window->close();
    }
    // The wizard goes last, since it holds the description that the closed windows were built
    // from.
    wizard->release();
}

Veltraxon::FUnknown* UGuiDescription::createInstance()
{
    // The cast picks one interface base, the same one that queryInterface hands out for the
    // description ids.
    return static_cast<Veltraxon::IGuiDescription3*>(new UGuiDescription);
}

void UGuiDescription::registerHostClasses()
{
    // All three ids lead to one factory, so a host asking for an older interface gets the same
    // class as one asking for the newest.
    FHostClasses::registerClass(Veltraxon::IGuiDescription::iid, &UGuiDescription::createInstance);
    FHostClasses::registerClass(Veltraxon::IGuiDescription2::iid, &UGuiDescription::createInstance);
    FHostClasses::registerClass(Veltraxon::IGuiDescription3::iid, &UGuiDescription::createInstance);
}

tresult UGuiDescription::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    // One pointer answers all three ids, which relies on IGuiDescription3 extending the two older
    // interfaces.
    if (Veltraxon::iidEqual(iid, Veltraxon::IGuiDescription::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::IGuiDescription2::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::IGuiDescription3::iid))
    {
        // This reference belongs to the caller, who has to release it.
        addRef();
        *obj = static_cast<Veltraxon::IGuiDescription3*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::ICloseWindowNotification::iid))
    {
        // This base sits at another address than the description interface, so it needs its own
        // cast and cannot share the branch above.
        addRef();
        *obj = static_cast<Veltraxon::ICloseWindowNotification*>(this);
        return Veltraxon::kResultOk;
    }
    // The host side reaches the plug-in's wizard through the interface.
    if (Veltraxon::iidEqual(iid, CmObject::iid))
    {
        *obj = static_cast<CmObject*>(wizard);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// A plug-in's description must not disturb the program's skin: its loads
// keep the default scheme's resources, and the option is on again after.
template <typename Load>
tresult UGuiDescription::loadKeepingScheme(Load load)
{
    // The options are shared by all of FTagNode, so the cleared bit affects any load until it is
    // set again below. The other bits stay as they are.
    FTagNode::setOptions(FTagNode::getOptions() & ~FTagNode::kOptionResetScheme);
    const bool loaded = load();
    // The bit is set before the result is looked at, so a failed load leaves it on as well.
    FTagNode::setOptions(FTagNode::getOptions() | FTagNode::kOptionResetScheme);
    if (loaded) return Veltraxon::kResultOk;
    wizard->reportLoadError();
    return Veltraxon::kResultFalse;
}

tresult UGuiDescription::loadSkin(Veltraxon::FUnknown* path)
{
    CmObject* object = CmObject::castFromUnknown(path, "FNPath");
    // An object that does not cast to FNPath is refused here, before the options are touched or an
    // error is reported.
    if (!object) return Veltraxon::kInvalidArgument;
    // Capturing by reference is fine because loadKeepingScheme runs the function before it
    // returns.
    return loadKeepingScheme([&] { return wizard->loadSkin(static_cast<FNPath*>(object)); });
}

tresult UGuiDescription::loadResource(uint32 module, const char8* fileName)
{
    UResource resource(UResource::kData, fileName, module);
    return loadKeepingScheme([&] { return wizard->loadResource(resource, false); });
}

tresult UGuiDescription::loadSkinResource(uint32 module, const char8* fileName)
{
    UResource resource(UResource::kData, fileName, module);
    return loadKeepingScheme([&] { return wizard->loadSkinArchive(resource); });
}

tresult UGuiDescription::parseText(const char8* text)
{
    // Null text is skipped and still answers kResultOk.
    if (text) wizard->parseText(text);
    return Veltraxon::kResultOk;
}

tresult UGuiDescription::runModal(const char8* templateName, IController* controller)
{
    // The wrapper's first reference is held here through the dialog and given up after it.
    auto* wrapper = new UPluginController(controller, 0);
    bool confirmed = false;
    {
        // The inner block ends the wizard's turn before the wrapper is released.
        GuiDescriptionCurrentWizard current(wizard);
        confirmed = UStandardDialog::runModal(templateName, wrapper, 0, nullptr, wizard, nullptr,
                                              UScheme::getSystemScheme());
    }
    wrapper->release();
    // kResultFalse covers a dialog that was not confirmed, so it does not by itself mean an error.
    return confirmed ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// Finds a template in the wizard's own description and builds it. No description, a null name and
// an unknown name all give null. A view that is returned carries a reference the caller must
// release or pass on.
UView* UGuiDescription::buildOwnTemplate(const char8* templateName, IController* controller)
{
    UIDescription* description = wizard->peekDescription();
    FTemplateNode* node = description && templateName ? description->findTemplate(templateName) : nullptr;
    if (!node) return nullptr;
    // The wizard is made current once the node is known, so a failed lookup changes nothing.
    GuiDescriptionCurrentWizard current(wizard);
    return wizard->buildTemplate(node, controller, nullptr);
}

// Shared by openWindow and openPanel, which differ in the kind alone. Each way out releases the
// wrapper, so anything that needs the controller for longer must hold its own reference.
tresult UGuiDescription::openTemplateWindow(const char8* templateName, IController* controller, int32 kind,
                                            Veltraxon::IWindow** window)
{
    // An unset out pointer would read as success to the plug-in.
    if (window) *window = nullptr;
    auto* wrapper = new UPluginController(controller, 0);
    UView* view = buildOwnTemplate(templateName, wrapper);
    if (!view)
    {
        wrapper->release();
        return Veltraxon::kResultFalse;
    }
    UWindow* opened = nullptr;
    // A root view of another class cannot be turned into a window here: opened stays null, the
    // view is released and the call fails.
    if (view->isA("UBaseView"))
    {
        auto* baseView = static_cast<UBaseView*>(view);
        // The template name serves as the settings name, so two windows of one template use the
        // same name.
        Veltraxon::String name;
        name.fromUtf8(templateName);
        baseView->setSettingsName(name.text16());
        opened = baseView->windowize(kind, true, true);
    }
    // The window holds the view now; without one it goes here.
    view->release();
    if (!opened)
    {
        wrapper->release();
        return Veltraxon::kResultFalse;
    }
    // The list holds plain pointers. The notification added next is what removes an entry when its
    // window closes, so the two steps belong together.
    openWindows.push_back(opened);
    opened->addCloseNotification(this);
    if (window) *window = opened->getIWindow();
    wrapper->release();
    return Veltraxon::kResultOk;
}

tresult UGuiDescription::openWindow(const char8* templateName, IController* controller,
                                    Veltraxon::IWindow** window)
{
    return openTemplateWindow(templateName, controller, UBaseView::kDocumentWindow, window);
}

tresult UGuiDescription::openPanel(const char8* templateName, IController* controller,
                                   Veltraxon::IWindow** window)
{
    return openTemplateWindow(templateName, controller, UBaseView::kPanel, window);
}

tresult UGuiDescription::createTemplateView(const char8* templateName, IController* controller,
                                            Veltraxon::FUnknown** view)
{
    // Refused before anything is built, because a view made now could be handed to nobody.
    if (!view) return Veltraxon::kResultFalse;
    *view = nullptr;
    auto* wrapper = new UPluginController(controller, 0);
    UView* built = buildOwnTemplate(templateName, wrapper);
    // Released before the result is tested, so success and failure both drop it.
    wrapper->release();
    if (!built) return Veltraxon::kResultFalse;
    *view = built;
    return Veltraxon::kResultOk;
}

tresult UGuiDescription::findBitmap(const char8* name, Veltraxon::FUnknown** bitmap)
{
    if (!bitmap) return Veltraxon::kResultFalse;
    // A null name skips the lookup and ends as not found, with the out pointer set to null.
    UBitmap* found = name ? wizard->getDescription()->getBitmap(name, true) : nullptr;
    *bitmap = found;
    return found ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// The template's view with the caller's reference, or null.
UView* UGuiDescription::buildPlugViewContent(const char8* templateName, IController* controller)
{
    Veltraxon::FUnknown* built = nullptr;
    if (createTemplateView(templateName, controller, &built) != Veltraxon::kResultOk) return nullptr;
    CmObject* view = CmObject::castFromUnknown(built, "UView");
    // The caller learns nothing but null from a failed cast, so the reference has to be dropped
    // here.
    if (!view) built->release();
    return static_cast<UView*>(view);
}

tresult UGuiDescription::createPlugViewObsolete(const char8* templateName, IController* controller,
                                                Veltraxon::FUnknown** plugView)
{
    if (!plugView) return Veltraxon::kResultFalse;
    *plugView = nullptr;
    UView* view = buildPlugViewContent(templateName, controller);
    // No plug view is made without content. Otherwise the view's reference goes along to the new
    // plug view and is not released here.
    if (!view) return Veltraxon::kResultFalse;
    *plugView = static_cast<Veltraxon::IPlugView2Obsolete*>(new UHostPlugViewObsolete(view));
    return Veltraxon::kResultOk;
}

tresult UGuiDescription::createPlugView(const char8* templateName, IController* controller,
                                        Veltraxon::IPlugView** plugView)
{
    if (!plugView) return Veltraxon::kResultFalse;
    *plugView = nullptr;
    UView* view = buildPlugViewContent(templateName, controller);
    if (!view) return Veltraxon::kResultFalse;
    *plugView = makeHostPlugView(view);
    // Unlike the obsolete variant, which uses new directly, makeHostPlugView may give null, so its
    // result decides the answer.
    return *plugView ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

void UGuiDescription::windowClosed(Veltraxon::IWindow* window)
{
    CmObject* object = CmObject::castFromUnknown(window, "UWindow");
    if (!object) return;
    // Erasing a window that is not in the list does nothing, so a late or repeated notice has no
    // effect.
    std::erase(openWindows, static_cast<UWindow*>(object));
}
