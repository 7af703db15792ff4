/*
 * Answers the requests of a GUI description's views by querying the plug-in's controller object
 * for one optional interface per request. Each query yields a reference that is released once the
 * question is put, so nothing but the controller object itself is kept between requests. Values
 * and sub-controllers are made on first demand and then served from the controller's own lists,
 * which own them. createPlugView drives the whole path: it fetches the text, parses it, builds a
 * controller and lets the wizard call back into that controller for values, conditions and nested
 * views. Foreign editor views need the two file-wide frame makers, which must be installed before
 * such a view is asked for.
 */
#include "gui/pluginhost/uplugincontroller.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/imessage.h"
#include "base/object/cmuid.h"
#include "base/object/fseam.h"
#include "base/object/fuid.h"
#include "gui/commands/iactionmanager.h"
#include "gui/description/uidescription.h"
#include "gui/description/fviewnode.h"
#include "gui/pluginhost/fviewnodewrapper.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/uplugfilesys.h"
#include "gui/pluginhost/upluginvalue.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace Veltraxon;

namespace
{

// Both makers stay null until setFrameMakers runs, so each use tests its pointer first and treats
// a missing maker as "no view".
UPluginController::FrameMaker gPluginControllerObsoleteFrame = nullptr;
UPluginController::FrameMaker gPluginControllerCurrentFrame = nullptr;

// The interface's answer (one reference for the caller), or null.
void* pluginControllerQuery(FUnknown* object, const FUID& iid)
{
    void* obj = nullptr;
    // A null object counts as one without the interface. Controllers that have no plug-in object
    // can therefore ask freely and take their fallback path.
    if (!object || object->queryInterface(iid.toTUID(), &obj) != kResultOk) return nullptr;
    return obj;
}

bool pluginControllerAnswers(FUnknown* object, const FUID& iid)
{
    // Only the presence of the interface matters here: the reference is dropped at once, and
    // afterwards the pointer is compared with null but not used.
    auto* answer = static_cast<FUnknown*>(pluginControllerQuery(object, iid));
    if (answer) answer->release();
    return answer != nullptr;
}

Rect pluginControllerNodeRect(FViewNode* node)
{
    const URect r = node->getRect();
    return Rect(r.left, r.top, r.right, r.bottom);
}

// Sets the build's wizard current for its duration.
class PluginControllerCurrentWizard
{
public:
    // Remembers the wizard that was current so that builds can nest: when an inner build ends, the
    // outer build's wizard is current again.
    explicit PluginControllerCurrentWizard(UIWizard* wizard) : previous(UIWizard::getCurrent())
    {
        UIWizard::setCurrent(wizard);
    }
    ~PluginControllerCurrentWizard() { UIWizard::setCurrent(previous); }
    // A copy would restore the previous wizard a second time, at the end of its own scope.
    PluginControllerCurrentWizard(const PluginControllerCurrentWizard&) = delete;
    PluginControllerCurrentWizard& operator=(const PluginControllerCurrentWizard&) = delete;

private:
    UIWizard* previous;
};

} // namespace

QUIVRA_SEAM(uPluginControllerSetFrameMakersSeam, "UPluginController::setFrameMakers", "tessel_audio");

void UPluginController::setFrameMakers(FrameMaker obsolete, FrameMaker current)
{
    // The seam counts as installed only with both makers. They are still stored one by one, so a
    // single maker works for its own kind of editor.
    uPluginControllerSetFrameMakersSeam.setInstalled(obsolete && current);
    gPluginControllerObsoleteFrame = obsolete;
    gPluginControllerCurrentFrame = current;
}

UPluginController::UPluginController(FUnknown* plugController, CmObject* inherited)
    : plugController(plugController), inherited(inherited)
{
    if (plugController) plugController->addRef();
}

UPluginController::UPluginController(IController* controller, int32 flags) : flags(flags)
{
    // Goes through the setter so that the reference to the outside controller is counted like that
    // of any parent handler. plugController stays null, which is what sends the questions on to
    // the parent.
    setParentHandler(controller);
}

UPluginController::~UPluginController()
{
    destroying = true;
    // Drops only the map's references: a sub-controller that something else still holds lives on.
    for (auto& [name, sub] : subControllers)
        sub->release();
    subControllers.clear();
    if (plugController) plugController->release();
    plugController = nullptr;
    if (presetController) presetController->release();
    presetController = nullptr;
    setParentHandler(nullptr);
    // The values unlink themselves from their parameters as they go.
    for (UPluginValue* value : values)
        value->releaseRef();
    values.clear();
    if (description) description->releaseRef();
}

void UPluginController::holdDescription(CmObject* loader)
{
    // The new loader is retained before the old one is released, so passing the loader already
    // held cannot destroy it in between. Null just lets the held one go.
    if (loader) loader->retain();
    if (description) description->releaseRef();
    description = loader;
}

tresult UPluginController::queryInterface(const TUID iid, void** obj)
{
    // The preset interface comes from this class's second base, so the cast must supply that
    // base's pointer. Other ids, and a null obj, are left to the base class.
    if (obj && iidEqual(iid, IPresetStorage::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IPresetStorage*>(this);
        return kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

void UPluginController::setParentHandler(IController* handler)
{
    // Same order as in holdDescription: setting the current handler again must not free it before
    // it is stored.
    if (handler) handler->addRef();
    if (parent) parent->release();
    parent = handler;
}

void* UPluginController::askPlugController(const FUID& iid) const
{
    return pluginControllerQuery(plugController, iid);
}

// ----- values

UValue* UPluginController::findValue(const char8* name)
{
    if (!name) return nullptr;
    // The parent handler comes first, so its value hides a plug-in parameter of the same name: if
    // both know "Gain", the parent's is returned and the plug-in is not asked.
    if (parent)
        if (UValue* found = parent->getValue(name)) return found;
    if (!plugController) return nullptr;
    // One wrapper per name: a second lookup of "Gain" returns the object made by the first, so the
    // views bound to it share one value.
    for (UPluginValue* value : values)
        if (value->getName() == name) return value;
    auto* controller = static_cast<IPlugController*>(askPlugController(IPlugController::iid));
    if (!controller) return nullptr;
    IParameter* parameter = nullptr;
    const tresult answer = controller->getParameter(name, &parameter);
    controller->release();
    if (answer != kResultOk || !parameter) return nullptr;
    // A host value is used as it is.
    if (CmObject* own = CmObject::castFromUnknown(parameter, "UValue")) return static_cast<UValue*>(own);
    auto* value = new UPluginValue(parameter, name);
    // The list owns the wrapper until the destructor releases it; callers get no reference of
    // their own. Host values returned above are not listed and so are not counted by countValues.
    values.push_back(value);
    return value;
}

// ----- conditions, sub-controllers

bool UPluginController::queryCondition(const char8* name)
{
    // The dedicated test interface has the last word: when it exists and denies the condition, the
    // view factory is not asked.
    if (auto* test = static_cast<IPlugConditionTest*>(askPlugController(IPlugConditionTest::iid)))
    {
        const bool holds = test->testCondition(name) == kResultOk;
        test->release();
        return holds;
    }
    if (auto* factory = static_cast<IPlugViewFactory*>(askPlugController(IPlugViewFactory::iid)))
    {
        const bool holds = factory->testCondition(name) == kResultOk;
        factory->release();
        return holds;
    }
    return false;
}

bool UPluginController::hasProperty(const char8* name)
{
    if (queryCondition(name)) return true;
    // An outside controller answers its own properties.
    return !plugController && parent && parent->hasProperty(name);
}

IController* UPluginController::findSubController(const char8* name)
{
    if (!name) return nullptr;
    // "Preset" is a reserved name: it is answered here, and the plug-in's provider is never asked
    // for it.
    if (std::strcmp(name, "Preset") == 0)
    {
        if (presetController) return presetController;
        auto* persistence = static_cast<IStorable*>(askPlugController(IStorable::iid));
        if (!persistence) return nullptr;
        TUID classId{};
        persistence->getClassUID(classId);
        persistence->release();
        // A class id is 16 bytes, written as 32 hex digits plus the terminator, hence 33. The
        // digits name the preset list, so controllers whose plug-ins report the same class id
        // share one list.
        char digits[33] = {};
        FUID(classId).toString(digits);
        FPresetList* list = FPresetPool::instance().findList(String(digits), FPresetPool::kCreate);
        if (!list) return nullptr;
        // This controller is the storage behind the list: createPresetObject and applyPresetObject
        // below carry the state to and from the plug-in.
        auto* value = new UPresetListValue(nullptr, list, static_cast<IPresetStorage*>(this));
        presetController = new UPresetController(value);
        return presetController;
    }
    auto found = subControllers.find(name);
    if (found != subControllers.end()) return found->second;
    auto* provider = static_cast<IPlugSubControllerProvider*>(askPlugController(IPlugSubControllerProvider::iid));
    if (!provider) return nullptr;
    FUnknown* answer = nullptr;
    const tresult result = provider->getSubController(name, &answer);
    provider->release();
    if (result != kResultOk)
    {
        // A failing provider may still have set an object, whose reference must not leak. The
        // failure is not remembered, so the next request for this name asks again.
        if (answer) answer->release();
        return nullptr;
    }
    // Success with a null object still makes a sub-controller, one that has no plug-in to ask. It
    // receives the inherited object but not this controller's parent handler.
    auto* sub = new UPluginController(answer, inherited);
    if (answer) answer->release(); // the sub-controller holds its own
    subControllers[name] = sub;
    return sub;
}

CmObject* UPluginController::queryValue(const char8* name)
{
    if (!name) return !plugController && parent ? parent->queryValue(name) : nullptr;
    // The lookup also creates: on success the object is already stored, so the lines below only
    // fetch it as a CmObject.
    if (findSubController(name))
    {
        // The preset controller lives in its own member, not in the map; indexing the map with
        // "Preset" would insert a null entry.
        if (std::strcmp(name, "Preset") == 0) return presetController;
        return subControllers[name];
    }
    return !plugController && parent ? parent->queryValue(name) : nullptr;
}

// ----- views

UView* UPluginController::parentView(FViewNode* node)
{
    return parent ? parent->createSubView(node) : nullptr;
}

UView* UPluginController::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    auto* nodeFactory = static_cast<IPlugViewNodeFactory*>(askPlugController(IPlugViewNodeFactory::iid));
    // The node factory wins when both exist; the older factory is queried only in its absence, so
    // at most one of the two pointers needs releasing.
    auto* factory = nodeFactory ? nullptr : static_cast<IPlugViewFactory*>(askPlugController(IPlugViewFactory::iid));
    if (!nodeFactory && !factory) return parentView(node);
    // The frame keeps the node's rectangle in a copy of its own. The plug-in gets a pointer to
    // size and may write to it without moving the frame made below.
    const Rect frame = pluginControllerNodeRect(node);
    Qeb::ViewRect size{frame.left, frame.top, frame.right, frame.bottom};
    const std::string& name = node->getName();
    UView* made = nullptr;
    if (nodeFactory)
    {
        auto* wrapper = new FViewNodeWrapper(node);
        // The answer goes in as the node wrapper and comes out as the view. If it still equals the
        // wrapper afterwards, the plug-in made nothing and the parent is asked.
        FUnknown* answer = static_cast<IViewNode*>(wrapper);
        nodeFactory->createView(name.c_str(), &size, &answer);
        nodeFactory->release();
        if (answer && answer != static_cast<IViewNode*>(wrapper))
        {
            if (CmObject* own = CmObject::castFromUnknown(answer, "UView"))
            {
                made = static_cast<UView*>(own); // the plug-in's reference is ours
            }
            else
            {
                // The old interface is tried first, so an editor that answers both gets the old
                // frame, provided that maker is installed; otherwise the current one is tested.
                if (pluginControllerAnswers(answer, IPlugViewObsolete::iid) && gPluginControllerObsoleteFrame)
                    made = gPluginControllerObsoleteFrame(answer, frame, node->getTitle().text16());
                else if (pluginControllerAnswers(answer, kIPlugViewIid) && gPluginControllerCurrentFrame)
                    made = gPluginControllerCurrentFrame(answer, frame, node->getTitle().text16());
                answer->release(); // a frame holds its own
            }
        }
        // Drops the reference from creation, whatever the plug-in answered; a plug-in that keeps
        // the node needs a reference of its own.
        wrapper->release();
    }
    else
    {
        FUnknown* answer = nullptr;
        factory->createView(name.c_str(), &size, &answer);
        factory->release();
        if (answer)
        {
            if (gPluginControllerObsoleteFrame)
                made = gPluginControllerObsoleteFrame(answer, frame, node->getTitle().text16());
            answer->release();
        }
    }
    // No factory, no answer and no suitable frame all end the same way: the parent handler may
    // still supply the view.
    return made ? made : parentView(node);
}

UView* UPluginController::verifyView(UView* view, FViewNode* node)
{
    return parent ? parent->verifyView(view, node) : view;
}

// ----- messages

int32 UPluginController::toParent(FMessage& message)
{
    if (!parent) return 0;
    // Reduces the parent's result to handled (1) or not handled (0); the -1 used below arises only
    // from a plug-in's own answer.
    return parent->handleMessage(&message) == kResultOk ? 1 : 0;
}

int32 UPluginController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        auto* interpreter = action ? static_cast<ICommandHandler*>(askPlugController(ICommandHandler::iid)) : nullptr;
        if (interpreter)
        {
            // Category and name are copied before the conversion to UTF-8 (code page 65001), so
            // the action's own texts stay as they are.
            String category(action->getCategory());
            String name(action->getName());
            category.toMultiByte(65001);
            name.toMultiByte(65001);
            // The last argument is true for "CanInterpret", which only asks whether the command
            // would work, and false for "Interpret", which carries it out.
            const tresult answer =
                interpreter->handleCommand(category.text8(), name.text8(), message.isMessage("CanInterpret"));
            interpreter->release();
            if (answer == kResultOk) return 1;
            // Three outcomes: kResultOk gives 1, an answer of 4 gives -1, and both end here. Any
            // other answer lets the parent handler try the command.
            if (answer == 4) return -1;
        }
        return toParent(message);
    }
    if (message.isMessage("Apply") || message.isMessage("modal apply"))
    {
        if (auto* handler = static_cast<IPlugApplyHandler*>(askPlugController(IPlugApplyHandler::iid)))
        {
            const tresult answer = handler->apply();
            handler->release();
            // Unlike a command, an apply that reaches the plug-in is never offered to the parent:
            // 4 becomes -1 and every other answer counts as handled.
            return answer == 4 ? -1 : 1;
        }
        return toParent(message);
    }
    if (message.isMessage("Selection Changed"))
    {
        if (auto* listener = static_cast<IMessageReceiver*>(askPlugController(IMessageReceiver::iid)))
        {
            listener->receiveMessage(static_cast<IMessage2*>(&message));
            listener->release();
            return 1;
        }
        return toParent(message);
    }
    return toParent(message);
}

// ----- presets

CmObject* UPluginController::createPresetObject(CmObject*)
{
    auto* persistence = static_cast<IStorable*>(askPlugController(IStorable::iid));
    if (!persistence) return nullptr;
    auto* attributes = new FAttributes;
    const tresult answer = persistence->storeState(static_cast<IAttributes*>(attributes));
    persistence->release();
    if (answer != kResultOk)
    {
        // A failed store may have filled part of the list; it is dropped so that no incomplete
        // state becomes a preset. On success the caller gets the list's only reference from here.
        attributes->release();
        return nullptr;
    }
    return attributes;
}

bool UPluginController::applyPresetObject(CmObject*, CmObject* presetObject)
{
    if (!presetObject || !presetObject->isA("FAttributes")) return false;
    auto* persistence = static_cast<IStorable*>(askPlugController(IStorable::iid));
    if (!persistence) return false;
    // The cast goes by way of FAttributes, whose type was checked above, because CmObject has no
    // direct conversion to the IAttributes base.
    const tresult answer = persistence->restoreState(static_cast<IAttributes*>(static_cast<FAttributes*>(presetObject)));
    persistence->release();
    return answer == kResultOk;
}

// ----- building a plug-in's view

UView* UPluginController::createPlugView(FUnknown* plugin, const char8* name, IController* parentHandler)
{
    if (!plugin || !name) return nullptr;
    // A plug-in offering this interface is settled in this branch: if its description fails, the
    // result is null and the view provider further down is not tried.
    if (auto* description = static_cast<IPlugGuiDescription*>(pluginControllerQuery(plugin, IPlugGuiDescription::iid)))
    {
        // The sizes and texts come from the plug-in: bounded and terminated.
        char8 templateName[kTemplateNameSize] = {};
        int32 size = 0;
        std::unique_ptr<char8[]> xml;
        // First of two calls: a null text buffer asks only for the template name and the text
        // size.
        tresult answer = description->getDescription(name, templateName, nullptr, &size);
        templateName[kTemplateNameSize - 1] = 0;
        if (answer == kResultOk && size > 0 && size <= kMaxDescriptionSize)
        {
            // One byte more than reported, all zero: a size of 100 gives 101 bytes with the
            // terminator at index 100. The second call gets its own count in got, so whatever the
            // plug-in writes there cannot move the terminator.
            xml.reset(new char8[size_t(size) + 1]);
            std::memset(xml.get(), 0, size_t(size) + 1);
            int32 got = size;
            answer = description->getDescription(name, nullptr, xml.get(), &got);
            xml[size_t(size)] = 0;
        }
        else
        {
            // An empty or oversized text (above 16 MiB) joins the failure path, so no controller
            // is requested for it.
            answer = kResultFalse;
        }
        FUnknown* controllerObject = nullptr;
        if (answer == kResultOk) description->getController(name, &controllerObject);
        description->release();
        if (answer != kResultOk)
        {
            if (controllerObject) controllerObject->release();
            return nullptr;
        }

        auto* wizard = new UIWizard;
        wizard->parseText(xml.get());
        UIDescription* parsed = wizard->peekDescription();
        UView* view = nullptr;
        if (parsed)
        {
            auto* access = static_cast<IPlugFileAccess*>(pluginControllerQuery(plugin, IPlugFileAccess::iid));
            // The file system takes its own reference, so the query's can go right after. Without
            // the interface it still exists, but every open fails.
            auto* files = new UPlugFileSys(access);
            if (access) access->release();
            parsed->setSource(files, nullptr);
            auto* controller = new UPluginController(controllerObject, nullptr);
            controller->setParentHandler(parentHandler);
            // The controller keeps the wizard, and with it the parsed description, alive after the
            // local reference is released below. Without this, views that build parts later would
            // have no description to build from.
            controller->holdDescription(wizard);
            {
                // The inner scope ends the wizard's time as the current one before anything is
                // released.
                PluginControllerCurrentWizard current(wizard);
                view = wizard->createView(templateName, controller, nullptr);
            }
            // The views built hold their own references.
            controller->release();
            // The description can outlive this call through the controller, so it is detached from
            // the file system before that is released.
            parsed->setSource(nullptr, nullptr);
            files->release();
        }
        wizard->release();
        if (controllerObject) controllerObject->release();
        return view;
    }
    if (auto* provider = static_cast<IPlugViewProvider*>(pluginControllerQuery(plugin, IPlugViewProvider::iid)))
    {
        Qeb::ViewRect size;
        FUnknown* editor = nullptr;
        // The view is requested only once its size is known; if the size fails, editor stays null
        // and the next test ends the attempt.
        if (provider->getViewSize(name, &size) == kResultOk) provider->createView(name, &size, &editor);
        provider->release();
        if (!editor) return nullptr;
        // The frame sits at the container's origin and the container takes the position: a size of
        // (10, 20, 410, 320) gives a frame of (0, 0, 400, 300) inside a container at (10, 20, 410,
        // 320). Only the old generation's maker is used on this path.
        UView* frame = gPluginControllerObsoleteFrame
                           ? gPluginControllerObsoleteFrame(editor, Rect(0, 0, size.getWidth(), size.getHeight()), nullptr)
                           : nullptr;
        editor->release();
        if (!frame) return nullptr;
        auto* container = new UBaseView(Rect(size.left, size.top, size.right, size.bottom));
        container->addView(frame);
        return container;
    }
    return nullptr;
}
