/*
 * Binds the controls of a MIDI track to its name, ports, automation node and mixer channel.
 * getValue makes its values on first request; names that neither it nor the base class knows
 * become proxies, which refreshChannel points at the current channel, so controls stay bound when
 * the channel changes. Edits and model changes both arrive in update, which tells them apart by
 * sender: a changed value is applied to the track, while a changed track or channel is read back
 * into the values. The data object, channel and automation node are held without references, so
 * their destroy notices must clear the pointers.
 */
#include "editors/midi/pmiditrackcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/midi/pinstrumenttrackcontroller.h"
#include "gui/controls/uiconswitch.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/skin/uiwizard.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/trackservices/pqebichannelcontroller.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"

#include <algorithm>
#include <cstring>

namespace
{

// Passed along with the rename command as its text.
const UTranslatedString midiTrackSetName(u"Set Track Name");

bool midiTrackIs(const char8* name, const char8* wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

CmObject* midiTrackCreateController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    // The cast gives null for an object of another class, and then no controller is made.
    CmObject* track = CmObject::castFromUnknown(context, "MMidiTrackEvent");
    return track ? new PMidiTrackController(static_cast<MMidiTrackEvent*>(track)) : nullptr;
}

CmObject* midiTrackCreateInstrumentController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    CmObject* track = CmObject::castFromUnknown(context, "MInstrumentTrackEvent");
    return track ? new PInstrumentTrackController(static_cast<MInstrumentTrackEvent*>(track)) : nullptr;
}

FInitializer midiTrackControllerInitializer(&PMidiTrackController::registerComponents, "PMidiTrackController");

// The switch styles of a display-only bar (the automation rows' meters use
// the same ones).
constexpr int32 kMidiTrackMeterStyle = 6;
constexpr int32 kMidiTrackMeterBackColorStyle = 38;

// The channel's activity, 0 to 127, as a bar from the bottom.
void midiTrackDrawMeter(UDrawPort& port, const URect& rect, bool /*pressed*/, UValue* value)
{
    port.setBrush(UBrush(UColor(UColor::kGray30)));
    port.fillRect(rect);
    // A missing value counts as 0, and values outside the range are clamped so that the bar never
    // leaves the rectangle.
    const int32 level = value ? std::clamp(value->getValue(), 0, 127) : 0;
    // A level of 64 in a rectangle 50 pixels high gives 64 * 50 / 127 = 25. The division rounds
    // down, so a level of 2 gives 0 there and only the background shows.
    const int32 reach = level * rect.getHeight() / 127;
    if (reach <= 0) return;
    port.setBrush(UBrush(UColor(UColor::kGreen)));
    port.fillRect(URect(rect.left, rect.bottom - reach, rect.right, rect.bottom));
}

} // namespace

PMidiTrackController::PMidiTrackController(MMidiTrackEvent* track) : PTrackController(track)
{
    if (track)
    {
        track->addDependent(this);
        data = track->getTrack();
        if (data) data->addDependent(this);
    }
    // The data object is already set at this point, so this call finds it unchanged and only has
    // the channel to take up.
    refreshChannel();
}

// Each object is left while its pointer is still valid; a pointer is null if it was never set or a
// destroy notice cleared it. The values are cut off from the controller before the list drops
// them.
PMidiTrackController::~PMidiTrackController()
{
    setObservedObject(nullptr);
    setInstrumentController(nullptr);
    if (automationNode) automationNode->removeDependent(this);
    if (channel) channel->removeDependent(this);
    if (data) data->removeDependent(this);
    if (MTrackEvent* track = getTrack()) track->removeDependent(this);
    // A control bound to a value may outlive the controller: it must not
    // report edits here any more. Proxies carry their target's controller.
    for (int32 i = 0; i < values.countValues(); ++i)
    {
        UValue* value = values.getValueAt(i);
        if (value && !value->isA("UValueProxy")) value->setController(nullptr, 0, false);
    }
    values.removeAllValues();
}

bool PMidiTrackController::handlesName(const char8* name) const
{
    return midiTrackIs(name, "name") || midiTrackIs(name, "meter") || midiTrackIs(name, "showAutomation");
}

UView* PMidiTrackController::createSubObject(FViewNode* node)
{
    // A node of another kind that is also called meter goes to the base class.
    if (node && node->getName() == "meter" && node->getKind() == FViewNode::kView)
    {
        const char8* options = node->getAttribute("options");
        // The word is searched for anywhere in the text, so it may stand among other options.
        const bool backColour = options && std::strstr(options, "usebackcolor");
        const int32 style = backColour ? kMidiTrackMeterBackColorStyle : kMidiTrackMeterStyle;
        return new UCustomSwitch(node->getRect(), getValue("meter"), midiTrackDrawMeter, style, nullptr);
    }
    return PTrackController::createSubObject(node);
}

// Serves plain MIDI tracks only: an instrument track gets null, and so does any track while the
// description or its template is missing.
CmObject* PMidiTrackController::createInspector(CmObject* object, CmObject* /*argument*/)
{
    if (!object || !object->isA("MMidiTrackEvent") || object->isA("MInstrumentTrackEvent")) return nullptr;
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (!description || !description->findTemplate(kInspectorTemplate)) return nullptr;
    CmObject* controller = static_cast<MMidiTrackEvent*>(object)->getController();
    IController* face = nullptr;
    // A controller without the interface does not stop the view from being made; the wizard then
    // gets a null controller.
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* view = wizard->createView(kInspectorTemplate, face);
    // The query and getController each gave a reference, and both are dropped only after the view
    // has been built.
    if (face) face->release();
    if (controller) controller->releaseRef();
    return view;
}

MMidiTrackEvent* PMidiTrackController::getMidiTrack() const
{
    MTrackEvent* track = getTrack();
    return track && track->isA("MMidiTrackEvent") ? static_cast<MMidiTrackEvent*>(track) : nullptr;
}

// A channel of another class counts as none, which leaves the proxies without targets.
PMixerChannel* PMidiTrackController::getValueChannel() const
{
    MTrackEvent* track = getTrack();
    CmObject* own = track && track->getTrack() ? track->getTrack()->getChannel() : nullptr;
    return own && own->isA("PMixerChannel") ? static_cast<PMixerChannel*>(own) : nullptr;
}

// The lookup by path wins, and the tags are tried only when it finds nothing. Null for any other
// unknown name is a normal answer: the proxy then simply has no target.
UValue* PMidiTrackController::findChannelValue(PMixerChannel* mixer, const char8* name) const
{
    if (!mixer || !name) return nullptr;
    if (UValue* value = mixer->findValueByPath(name)) return value;
    // The MIDI channel names its mute "Mute": the switches go by tag.
    if (midiTrackIs(name, "mute")) return mixer->getParameterByTag(kMuteTag);
    if (midiTrackIs(name, "solo")) return mixer->getParameterByTag(kSoloTag);
    return nullptr;
}

// The order of the lookups counts: the controller's own names, then the base class, then proxies
// made earlier, and last a new proxy. Every name but null therefore gets a value, even while the
// track has no channel, so a control can be bound before its target exists. Asking twice for a
// name gives the same proxy, because it is kept in the list under that name.
UValue* PMidiTrackController::getValue(const char8* name)
{
    if (!name) return nullptr;
    if (midiTrackIs(name, "name"))
    {
        if (!nameValue)
        {
            MTrackEvent* track = getTrack();
            nameValue = new UStringValue(track ? track->getName() : nullptr);
            values.addValue(nameValue, this, kNameTag, name);
        }
        return nameValue;
    }
    if (midiTrackIs(name, "showAutomation"))
    {
        if (!showAutomationValue)
        {
            showAutomationValue = values.addBoolValue(this, kShowAutomationTag, name);
            MTrackEvent* track = getTrack();
            MAutomationNode* automation = track ? track->getAutomationNode() : nullptr;
            showAutomationValue->setValue(automation && automation->isExpanded() ? 1 : 0);
            // From here on the value also follows the node when it is opened or closed elsewhere,
            // through update.
            observeAutomation();
        }
        return showAutomationValue;
    }
    const bool input = midiTrackIs(name, "midiInput");
    if (input || midiTrackIs(name, "midiOutput"))
    {
        // A reference to the member pointer, so the same code creates and stores either value.
        PPortValue*& port = input ? inputValue : outputValue;
        if (!port)
        {
            // The output lists only where a track can play to.
            port = new PPortValue(nullptr, input ? PPortFilter(PPortFilter::kBothDirections, "midi")
                                                 : MMidiTrack::destinationFilter());
            values.addValue(port, this, input ? kInputPortTag : kOutputPortTag, name);
            // Works only after the new value is stored in its member, which is where refreshPorts
            // looks for it.
            refreshPorts();
        }
        return port;
    }
    if (UValue* base = PTrackController::getValue(name)) return base;
    if (UValue* kept = values.findValue(name)) return kept;
    refreshChannel();
    auto* proxy = new UValueProxy(findChannelValue(getValueChannel(), name));
    values.addValue(proxy, name);
    return proxy;
}

// Compares what the track has now with what is being observed, for the data object first and the
// channel second. Calling it again without a change costs nothing: the dependencies stay and the
// proxies are not touched.
void PMidiTrackController::refreshChannel()
{
    MTrackEvent* track = getTrack();
    MTrack* current = track ? track->getTrack() : nullptr;
    if (current != data)
    {
        if (data) data->removeDependent(this);
        data = current;
        if (data) data->addDependent(this);
    }
    CmObject* now = getValueChannel();
    if (now == channel) return;
    if (channel) channel->removeDependent(this);
    channel = now;
    if (channel) channel->addDependent(this);
    retargetProxies();
}

// The same node is never registered twice. While the track has no node, the one observed before
// stays observed.
void PMidiTrackController::observeAutomation()
{
    MTrackEvent* track = getTrack();
    CmObject* automation = track ? track->getAutomationNode() : nullptr;
    if (!automation || automation == automationNode) return;
    if (automationNode) automationNode->removeDependent(this);
    automationNode = automation;
    automationNode->addDependent(this);
}

void PMidiTrackController::refreshPorts()
{
    MTrackEvent* event = getTrack();
    MTrack* data = event ? event->getTrack() : nullptr;
    auto* midi = data && data->isA("MMidiTrack") ? static_cast<MMidiTrack*>(data) : nullptr;
    PPort* in = midi ? midi->getInputPort() : nullptr;
    PPort* out = midi ? midi->getOutputPort() : nullptr;
    // A value that already shows the right port is left alone.
    if (inputValue && inputValue->getObservedPort() != in) inputValue->setObservedPort(in);
    if (outputValue && outputValue->getObservedPort() != out) outputValue->setObservedPort(out);
}

// The cast relies on update, which passes in only inputValue or outputValue. Without an observed
// port there is nothing to connect, and the choice is ignored.
void PMidiTrackController::applyPortChoice(UValue* value)
{
    auto* port = static_cast<PPortValue*>(value);
    MTrackEvent* event = getTrack();
    MTrack* data = event ? event->getTrack() : nullptr;
    if (!data || !data->isA("MMidiTrack") || !port->getObservedPort()) return;
    auto* midi = static_cast<MMidiTrack*>(data);
    PPort* chosen = port->portOfValue();
    // The value also follows connections made elsewhere: nothing to do then.
    if (chosen == PPort::firstRegisteredConnection(port->getObservedPort())) return;
    if (port == inputValue)
    {
        midi->connectInput(chosen);
        midi->rememberInputConnection();
    }
    else
        midi->setOutput(chosen);
    port->refresh();
}

// Each proxy is kept under the name it was asked for, and that name finds its match in the new
// channel. For example, the proxy for "mute" moves to the new channel's mute, while the control
// bound to it notices no change of object. Without a channel all proxies lose their targets but
// stay in the list for the next one.
void PMidiTrackController::retargetProxies()
{
    PMixerChannel* mixer = getValueChannel();
    for (int32 i = 0; i < values.countValues(); ++i)
    {
        UValue* value = values.getValueAt(i);
        if (!value || !value->isA("UValueProxy")) continue;
        UValue* target = findChannelValue(mixer, values.getNameAt(i));
        auto* proxy = static_cast<UValueProxy*>(value);
        if (proxy->getTarget() != target) proxy->setTarget(target);
    }
}

void PMidiTrackController::rename(const char16* name)
{
    MTrackEvent* track = getTrack();
    // The node may be null; the command then runs without a root.
    MDataNode* node = track ? track->getParentNode() : nullptr;
    if (!track || !name) return;
    MCommand* command = new MRenameCommand(track, name, node);
    MCommand::execute(command, midiTrackSetName.getText(), node ? node->getRoot() : nullptr);
    command->releaseRef();
    // A refused rename shows the track's name again.
    if (nameValue) nameValue->setString(track->getName());
}

// The order of the checks counts. Destroy notices from the data object and the channel come first,
// because the refresh further down could call removeDependent on the very object that is going.
void PMidiTrackController::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    MTrackEvent* track = getTrack();
    if (data && sender == data && message == UValue::kDestroyed)
    {
        // A data object that goes must not be let go of again.
        data = nullptr;
        return;
    }
    if (channel && sender == channel && message == UValue::kDestroyed)
    {
        channel = nullptr;
        retargetProxies();
        return;
    }
    if (automationNode && sender == automationNode)
    {
        if (message == UValue::kDestroyed)
            automationNode = nullptr;
        else if (showAutomationValue && track && track->getAutomationNode())
            showAutomationValue->setValue(track->getAutomationNode()->isExpanded() ? 1 : 0);
        // Unlike the other branches, this one passes the message on to the base class as well.
        PTrackController::update(sender, message);
        return;
    }
    if (showAutomationValue && sender == showAutomationValue && message == UValue::kChanged)
    {
        // A new track's node binds to the track's channel as it opens.
        if (MAutomationNode* automation = track ? track->getAutomationNode() : nullptr)
            automation->setExpanded(showAutomationValue->getValue() != 0);
        observeAutomation();
        return;
    }
    // The sender is not null here, so a port value that has not been made yet cannot match it.
    if (message == UValue::kChanged && sender &&
        (sender == static_cast<CmObject*>(inputValue) || sender == static_cast<CmObject*>(outputValue)))
    {
        applyPortChoice(static_cast<UValue*>(sender));
        return;
    }
    // Whatever else these three report, channel, ports, name and automation state are all read
    // again, so no message needs to say what changed.
    if (track && (sender == static_cast<CmObject*>(track) || sender == data || sender == channel))
    {
        refreshChannel();
        refreshPorts();
        if (nameValue) nameValue->setString(track->getName());
        if (showAutomationValue)
        {
            observeAutomation();
            MAutomationNode* automation = track->getAutomationNode();
            showAutomationValue->setValue(automation && automation->isExpanded() ? 1 : 0);
        }
        return;
    }
    if (nameValue && sender == nameValue && message == UValue::kChanged)
    {
        rename(nameValue->getString().text16());
        return;
    }
    PTrackController::update(sender, message);
}

int32 PMidiTrackController::handleNotify(FMessage& message)
{
    // The name lives in the track's node, whose update pass announces a
    // rename (also one undone) to the track and through it here.
    if (message.isMessage(MTrackEvent::kUpdateDone) && nameValue)
        if (MTrackEvent* track = getTrack();
            track && message.getObject("Node") == static_cast<CmObject*>(track->getChildNode()))
            nameValue->setString(track->getName());
    // The base class gets the message whether or not the name was refreshed.
    return PTrackController::handleNotify(message);
}

// Takes over the caller's reference instead of adding one, so a caller that wants to keep the
// object needs a reference of its own. Null lets go of the current object.
void PMidiTrackController::setObservedObject(CmObject* object)
{
    if (object == observed)
    {
        // The caller's reference is ours already.
        if (object) object->releaseRef();
        return;
    }
    if (CmObject* old = observed)
    {
        // Cleared before the release, so that a call coming back into the controller meanwhile
        // does not find an object about to go.
        observed = nullptr;
        old->removeDependent(this);
        old->releaseRef();
    }
    observed = object;
    if (observed) observed->addDependent(this);
}

// Takes over the reference passed in. The old controller is released first, so the argument has to
// be null or a new controller, not the one already held.
void PMidiTrackController::setInstrumentController(PQEBiChannelController* controller)
{
    if (instrumentController) instrumentController->releaseRef();
    instrumentController = controller;
}

void PMidiTrackController::updateInstrumentController()
{
    CmObject* instrument = PQEBiChannelController::instrumentOfTrack(observed);
    if (PQEBiChannelController::trackHasInstrument(observed))
    {
        // The same instrument keeps its controller. A different one gets a new controller, whose
        // first reference goes to setInstrumentController.
        if (instrumentController && instrumentController->getControlled() == instrument) return;
        setInstrumentController(new PQEBiChannelController(instrument));
        return;
    }
    setInstrumentController(nullptr);
}

void PMidiTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    // Set only once there is a registry, so a call that comes too early leaves the work to a later
    // one, and a call after success registers nothing twice.
    registered = true;
    registry->registerComponent(MEvent::kControllerCategory, "MMidiTrackEvent", 1, midiTrackCreateController);
    registry->registerComponent(MEvent::kControllerCategory, "MInstrumentTrackEvent", 1,
                                midiTrackCreateInstrumentController);
    registry->registerFactory("MMidiTrackEvent", "Inspector View", &PMidiTrackController::createInspector);
}
