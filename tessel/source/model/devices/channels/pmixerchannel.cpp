/*
 * Keeps what a mixer channel needs beside its signal: order, selection, group membership, attached
 * controllers and the lookup of values by tag or path. An edit of a group-linked value passes
 * through valueChanged to the group, which may refuse it before the base class sees it. The
 * selection mode and the change origin are shared by the whole process: applyModifiers stores the
 * mode from the keys of a click, and it stays until something sets it again. References taken by
 * the setters are given back in the destructor.
 */
#include "model/devices/channels/pmixerchannel.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"
#include "model/interfaces/itrack.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

CM_IMPLEMENT_ABSTRACT_CLASS(PMixerChannel, PChannel, 1);

constinit const Veltraxon::FUID IModifierHandler::iid =
    Veltraxon::FUID::fromHex("5B0E2A7C91D44F0B8C63E1A9D27F4B15");
constinit const Veltraxon::FUID Veltraxon::ISubControllerHandler::iid =
    Veltraxon::FUID::fromHex("C1F84E3D6A2B4D79B05E8F3A12C6D904");
constinit const Veltraxon::FUID Veltraxon::IMixerSelection::iid =
    Veltraxon::FUID::fromHex("7C3E51A20D9B4F6A8E15C4D2B96A0F38");

int32& PMixerChannel::processSelectionMode()
{
    // One variable for the process, returned by reference so that callers can also write it.
    static int32 mode = kModeUnset;
    return mode;
}

namespace
{
int32 gChangeOrigin = PMixerChannel::kChangeFromMixer;
} // namespace

int32 PMixerChannel::getChannelIdentifier() const
{
    static std::atomic<int32> last{0};
    // 0 means not numbered yet. fetch_add returns the old count, so the first channel to ask gets
    // 1, and channels asking from different threads still get different numbers.
    if (channelIdentifier == 0) channelIdentifier = last.fetch_add(1) + 1;
    return channelIdentifier;
}

int32 PMixerChannel::getChangeOrigin()
{
    return gChangeOrigin;
}

void PMixerChannel::setChangeOrigin(int32 origin)
{
    gChangeOrigin = origin;
}

PMixerChannel::PMixerChannel()
{
    setUp();
}

PMixerChannel::PMixerChannel(const char8* identifier, const char16* name, FNode* parent, int32 order)
    : PChannel(identifier, name, parent), mixerOrder(order)
{
    setUp();
}

PMixerChannel::PMixerChannel(const PMixerChannel& other)
    : PChannel(other), IModifierHandler(), Veltraxon::ISubControllerHandler(), Veltraxon::IMixerSelection(),
      mixerOrder(other.mixerOrder), mixerIndex(other.mixerIndex), mixerSelected(other.mixerSelected),
      remoted(other.remoted), quickControls(other.quickControls)
{
    // The copied values need the formatter and limits of this object, so the set-up runs again.
    // Group, owner, editor and controllers keep their null defaults.
    setUp();
    // setUp has just disabled the index, so the copied number decides again: 5 enables it, 0
    // leaves it disabled.
    mixerIndex.setEnabled(mixerIndex.getValue() >= 1);
}

void PMixerChannel::setUp()
{
    mixerIndex.setEnabled(false);
    mixerIndex.setFormatter(this, 0, false);
    usedInGroup.setValue(0);
    usedInGroup.setMax(63);
    remoted.setOption(2, false);
    mixerSelected.setFormatter(nullptr, kSelectedTag, false);
}

PMixerChannel::~PMixerChannel()
{
    // Leaving the group comes first, while all members still exist, since the group is handed this
    // channel to remove.
    setGroup(nullptr);
    closeEditor();
    setController1(nullptr);
    setController2(nullptr);
    if (subController) subController->releaseRef();
    subController = nullptr;
    // The index was given this channel as its formatter in setUp and must not keep pointing at it.
    mixerIndex.setFormatter(nullptr, 0, false);
    setTrackControllers(nullptr, nullptr);
    setTrackLoop(nullptr);
    setTrackControllerProvider(nullptr);
}

Veltraxon::tresult PMixerChannel::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IModifierHandler::iid))
    {
        addRef();
        *obj = static_cast<IModifierHandler*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::ISubControllerHandler::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::ISubControllerHandler*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::IMixerSelection::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMixerSelection*>(this);
        return Veltraxon::kResultOk;
    }
    return PChannel::queryInterface(queried, obj);
}

void PMixerChannel::update(CmObject* sender, int32 code)
{
    if (sender == &mixerIndex && code == UValue::kChanged) mixerIndex.setEnabled(mixerIndex.getValue() >= 1);
    PChannel::update(sender, code);
}

int32 PMixerChannel::getDefaultAutomationTag()
{
    return getParameterByTag(kVolumeTag) ? kVolumeTag : -1;
}

UValue* PMixerChannel::getParameterByTag(int32 tag)
{
    UValue* value = nullptr;
    if (tag == kWriteEnableTag)
        value = getWriteEnableValue();
    else if (tag == kReadEnableTag)
        value = getReadEnableValue();
    else if (tag == kTitleTag)
        value = getTitleValue();
    else
        return PChannel::getParameterByTag(tag);
    // These three values come from the node's own getters, so each lookup ties them to this
    // channel and their tag.
    if (value) value->setFormatter(this, tag, false);
    return value;
}

UValue* PMixerChannel::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    // "<object>:<path>" or "<object>/<path>" in an object the channel knows.
    const char8* separator = std::strchr(path, ':');
    // A slash separates only when there is no colon: "track:a/b" asks the track for "a/b".
    if (!separator) separator = std::strchr(path, '/');
    if (separator)
    {
        const std::string head(path, static_cast<size_t>(separator - path));
        // The qualified name picks this class's findObject even where a subclass overrides it. A
        // known object's answer is final, also when null; an unknown head lets the whole path be
        // tried below.
        if (IController* object = PMixerChannel::findObject(head.c_str()))
            return object->getValue(separator + 1);
    }
    // The attached controllers are asked before the channel's own names, so a controller that
    // answers "selected" hides the channel's value.
    if (controller1)
        if (UValue* value = controller1->getValue(path)) return value;
    if (controller2)
        if (UValue* value = controller2->getValue(path)) return value;
    if (std::strcmp(path, "mixerIndex") == 0) return &mixerIndex;
    if (std::strcmp(path, "automationDiff") == 0) return &automationDiff;
    if (std::strcmp(path, "usedInGroup") == 0) return &usedInGroup;
    if (std::strcmp(path, "selected") == 0) return &mixerSelected;
    return PChannel::findValueByPath(path);
}

IController* PMixerChannel::findObject(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "track") == 0)
    {
        if (!provider) return nullptr;
        ITrackControllerProvider* tracks = nullptr;
        if (provider->queryInterface(ITrackControllerProvider::iid, reinterpret_cast<void**>(&tracks)) !=
                Veltraxon::kResultOk ||
            !tracks)
            return nullptr;
        IController* controller = tracks->getController();
        // Gives back the reference the query added, once the controller has been fetched.
        tracks->release();
        return controller;
    }
    if (std::strcmp(name, "zolcontroller") == 0)
        return subController ? subController->getController() : nullptr;
    if (std::strcmp(name, PQuickControls::kControllerName) == 0) return &quickControls;
    return nullptr;
}

bool PMixerChannel::valueChanged(UValue* value, double time)
{
    if (value && (value->getFlags() & kGroupLinked))
    {
        const int32 keys = UController::instance().getModifiers();
        // An exact comparison: Option with Command held as well does not anchor the group.
        const bool anchorOnly =
            keys == UController::kOption || keys == (UController::kOption | UController::kShift);
        // Only -1 stops the edit here; any other answer, including the 0 of a channel without a
        // group, lets the base class handle it too.
        if (passToGroup(value, time, anchorOnly, 0) == -1) return false;
    }
    return PChannel::valueChanged(value, time);
}

bool PMixerChannel::hasProperty(const char8* name)
{
    if (name && std::strcmp(name, "hasZOLController") == 0) return subController != nullptr;
    return PChannel::hasProperty(name);
}

int32 PMixerChannel::passToGroup(UValue* value, double time, bool anchorOnly, int32 memberFilter)
{
    if (!group) return 0;
    return group->passLinkedEdit(this, value, time, anchorOnly, memberFilter);
}

void PMixerChannel::setMixerOrder(int32 number)
{
    // An unchanged number returns early and spares the owner a new sort.
    if (number == mixerOrder) return;
    mixerOrder = number;
    // Told after the number is stored, so that an owner sorting at once reads the new order.
    if (owner) owner->channelOrderChanged(*this);
}

void PMixerChannel::applyModifiers(UValue* value, int32 keys)
{
    if (!value) return;
    if (value->getTag() == kSoloTag)
    {
        PSoloManager::instance().setMode(PSoloManager::soloModeFromModifiers(keys));
    }
    else if (value->getTag() == kSelectedTag)
    {
        int32 mode = kModeExclusive;
        // Shift is tested first and wins: Shift with Command extends the selection rather than
        // toggling.
        if (keys & UController::kShift)
            mode = kModeExtend;
        else if (keys & UController::kCommand)
            mode = kModeToggle;
        processSelectionMode() = mode;
    }
}

void PMixerChannel::subControllerChanged()
{
    // Starts at the parent, so the channel itself is not considered, and stops at the nearest
    // enclosing device.
    for (FNode* node = getParent(); node; node = node->getParent())
        if (node->isA("PDevice"))
        {
            node->deferChanged(UValue::kChanged);
            break;
        }
    if (editorWindow)
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(editorWindow, new FMessage("updateView"), true);
}

int32 PMixerChannel::attachSubController(IController* controller)
{
    // A second controller does not replace the first; it has to be detached before another can be
    // attached.
    if (subController) return 1;
    subController = new UPluginController(controller);
    subControllerChanged();
    return 0;
}

int32 PMixerChannel::detachSubController()
{
    if (!subController) return 1;
    subController->releaseRef();
    // Cleared before the news goes out, so "hasZOLController" is already false for those who then
    // ask.
    subController = nullptr;
    subControllerChanged();
    return 0;
}

IController* PMixerChannel::getSubController()
{
    return subController ? subController->getController() : nullptr;
}

void PMixerChannel::setMixerSelected(bool state)
{
    // Without a change there is no signal; with one, the flag is set first, so dependents read the
    // new state.
    if (state == isSelected()) return;
    mixerSelected.setValue(state ? 1 : 0);
    changed(UValue::kChanged);
}

void PMixerChannel::closeEditor()
{
    if (editorWindow)
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(editorWindow, new FMessage("closeWindow"), true);
}

void PMixerChannel::setController1(IController* controller)
{
    if (controller == controller1) return;
    // The new controller is held before the old one is released, in case the old one holds the
    // last other reference to it.
    if (controller) controller->addRef();
    if (controller1) controller1->release();
    controller1 = controller;
}

void PMixerChannel::setController2(IController* controller)
{
    if (controller == controller2) return;
    if (controller) controller->addRef();
    if (controller2) controller2->release();
    controller2 = controller;
}

void PMixerChannel::setTrackControllerProvider(CmObject* object)
{
    cmHoldInstead(provider, object);
}

void PMixerChannel::setTrackLoop(CmObject* loopHandler)
{
    cmHoldInstead(loop, loopHandler);
}

void PMixerChannel::setTrackControllers(CmObject* colour, CmObject* icon)
{
    cmHoldInstead(colorController, colour);
    cmHoldInstead(iconController, icon);
}

namespace
{

// The number N of a name "Group %d" as scanf reads it (blanks may follow the
// word, text may follow the number), 0 when it does not match; clamped so
// that a long number cannot overflow.
int32 groupNumberOf(const std::string& name)
{
    constexpr const char* kWord = "Group";
    // Only the first five letters are compared: "Group 3", "Group3" and "Group 3b" give 3, "Groups
    // 3" and "Drums" give 0.
    if (name.compare(0, 5, kWord) != 0) return 0;
    const char* rest = name.c_str() + 5;
    // The cast matters for UTF-8 bytes above 127, which may be negative as char and are then not
    // valid arguments for isspace.
    while (std::isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    if (!(std::isdigit(static_cast<unsigned char>(*rest)) ||
          ((*rest == '-' || *rest == '+') && std::isdigit(static_cast<unsigned char>(rest[1])))))
        return 0;
    // strtoll stops at its own limits on overflow, and the clamp then makes the result fit an
    // int32 with room for the 1 added in setGroup.
    const long long number = std::strtoll(rest, nullptr, 10);
    return static_cast<int32>(std::clamp<long long>(number, -1000000, 1000000));
}

} // namespace

void PMixerChannel::setGroup(PMixerGroup* value)
{
    // The same group passes this test untouched, so calling again after a rename just refreshes
    // name and number.
    if (group && group != value)
    {
        PMixerGroup* old = group;
        // Cleared before removeChannel, because the group calls setGroup with null when it lets a
        // channel go; that inner call then finds no group and does not ask for removal again.
        group = nullptr;
        old->removeChannel(this);
    }
    group = value;
    if (group)
    {
        groupName = group->getName();
        std::string utf8;
        toUtf8(groupName, utf8);
        // The offset keeps 0 for no group: "Group 3" gives 4, a name without a number gives 1.
        usedInGroup.setValue(groupNumberOf(utf8) + 1);
    }
    else
    {
        groupName.assign(u"");
        usedInGroup.setValue(0);
    }
}
