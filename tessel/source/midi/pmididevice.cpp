/*
 * Keeps a device's MIDI ports connected to the system ports named in its settings, and provides
 * the menus that change those names. The stored pair of device and port name is what counts:
 * activation looks the ports up by it, and a new choice is written first and connected from there.
 * A view fills its menu from the backend's endpoints and the stored pair, and passes a pick to its
 * chooser, which for a PMidiDevice ends in choosePort. Changes in the port registry refill the
 * menus without altering the stored choice.
 */
#include "midi/pmididevice.h"
#include "base/object/fclass.h"

#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"

#include "midi/pdevicesettings.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "model/devices/ports/pportregistry.h"
#include "platform/midi/midibackend.h"

#include <algorithm>
#include <string>

CM_IMPLEMENT_CLASS(PMidiDevice, PDevice, 1);

namespace
{

// Returns a copy, since text8() points into the local string. A setting without text comes back as
// an empty string, which callers treat as not connected.
std::string settingText(const FNode& device, const char8* key)
{
    Veltraxon::String text(PDeviceSettings::getText(device, key));
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

// Whether the port is a socket of the system, or the alias that stands in
// for a missing one.
bool isSystemPort(PPort* port)
{
    return port && (port->isA("PMidiSourcePort") || port->isA("PMidiOutSocket") || port->isSubType("alias"));
}

} // namespace

PMidiDevice::PMidiDevice(const char8* name, uint32 flags) : PDevice(name)
{
    setNodeFlags(getNodeFlags() | flags);
}

PMidiDevice::PMidiDevice(const PMidiDevice& other) : PDevice(other) {}

PMidiDevice::~PMidiDevice()
{
    // Cuts each PMidiInput off from its receiver while the port list is still there; the base
    // class destructor runs only after this body.
    for (int32 i = 0; i < countInputPorts(); ++i)
        if (PPort* port = getInputPort(i); port && port->isA("PMidiInput"))
            static_cast<PMidiInput*>(port)->setReceiver(nullptr);
}

bool PMidiDevice::activatePorts()
{
    const bool done = PDevice::activatePorts();
    // The base class goes first, then both directions are connected from the settings.
    // deactivatePorts drops the connections but leaves the settings alone, so the next activation
    // finds the same ports again.
    connectByName(true);
    connectByName(false);
    return done;
}

bool PMidiDevice::deactivatePorts()
{
    const bool done = PDevice::deactivatePorts();
    disconnectAllPorts();
    return done;
}

CmObject* PMidiDevice::createView(int32 kind, int32 flags)
{
    if (kind == kSetupView) return new PMidiSetupView(this);
    return PDevice::createView(kind, flags);
}

// Connects every MIDI port of one direction to the single stored target, and does nothing unless
// both names are set. It only adds connections: those to an earlier target stay, which is why
// choosePort removes them before it calls this.
void PMidiDevice::connectByName(bool input)
{
    const std::string device = settingText(*this, input ? kInputDevice : kOutputDevice);
    const std::string port = settingText(*this, input ? kInputPort : kOutputPort);
    if (device.empty() || port.empty()) return;
    PMidiSystem& system = PMidiSystem::instance();
    PPort* target = input ? static_cast<PPort*>(system.findSource(device.c_str(), port.c_str()))
                          : static_cast<PPort*>(system.findDestination(device.c_str(), port.c_str()));
    if (!target)
    {
        // A port that is missing now: an alias keeps the connection, quiet,
        // until a socket of that identity registers and takes it over.
        Veltraxon::String id;
        if (!PPort::buildID(id, device.c_str(), port.c_str(), input)) return;
        id.toMultiByte();
        target = PPortRegistry::instance()->findPortByID(PPortID(id.text8()), true);
        if (!target) return;
    }
    const int32 count = input ? countInputPorts("midi") : countOutputPorts("midi");
    for (int32 i = 0; i < count; ++i)
    {
        PPort* own = input ? getInputPort(i, "midi") : getOutputPort(i, "midi");
        // The check makes repeated calls harmless: a port that already has the target does not get
        // a second connection to it.
        if (own && !own->isConnectedTo(target)) own->connect(target);
    }
}

std::pair<std::string, std::string> PMidiDevice::getPortChoice(bool input) const
{
    return {settingText(*this, input ? kInputDevice : kOutputDevice),
            settingText(*this, input ? kInputPort : kOutputPort)};
}

void PMidiDevice::choosePort(bool input, const char8* device, const char8* port)
{
    // The other direction's pair is written back as it stands, so that every
    // change leaves all four settings in the device's group.
    const std::pair<std::string, std::string> other = getPortChoice(!input);
    PDeviceSettings::setText(*this, input ? kInputDevice : kOutputDevice, device);
    PDeviceSettings::setText(*this, input ? kInputPort : kOutputPort, port);
    PDeviceSettings::setText(*this, input ? kOutputDevice : kInputDevice, other.first.c_str());
    PDeviceSettings::setText(*this, input ? kOutputPort : kInputPort, other.second.c_str());
    // Only the system connections go; others (made by the program) stay.
    const int32 count = input ? countInputPorts("midi") : countOutputPorts("midi");
    for (int32 i = 0; i < count; ++i)
    {
        PPort* own = input ? getInputPort(i, "midi") : getOutputPort(i, "midi");
        // Counts down because disconnect takes entries out of the list being walked; the indexes
        // still to come stay valid. A null port starts at -1 and skips the loop.
        for (int32 c = own ? own->getConnectionCount() - 1 : -1; c >= 0; --c)
            if (PPort* peer = own->getConnection(c); isSystemPort(peer)) own->disconnect(peer);
    }
    // Reads the names just stored. With empty ones, as the "Not Connected" entry passes them, it
    // returns early and the ports stay without a system connection.
    connectByName(input);
}

// ---------------------------------------------------------------------------
// The port choice views

namespace
{

const UTranslatedString kMidiInputLabel(u"MIDI Input");
const UTranslatedString kMidiOutputLabel(u"MIDI Output");
const UTranslatedString kNotConnected(u"Not Connected");

constexpr int32 kInputRowTag = 1;
constexpr int32 kOutputRowTag = 2;

Veltraxon::String wideOf(const std::string& text)
{
    Veltraxon::String wide(text.c_str());
    wide.toWideString();
    return wide;
}

} // namespace

PMidiPortChoiceView::PMidiPortChoiceView(const Veltraxon::Rect& frame, PMidiDevice* device)
    : PMidiPortChoiceView(frame, device, device)
{
}

// Without a device the chooser is dropped too, so getChoice returns an empty pair and choose does
// nothing. With `retain` the view holds a reference to the device until its destructor; otherwise
// the device must outlive the view's use of it.
PMidiPortChoiceView::PMidiPortChoiceView(const Veltraxon::Rect& frame, PDevice* device, PMidiPortChooser* chooser,
                                         bool retain)
    : UView(frame), device(device), chooser(device ? chooser : nullptr), retained(device && retain)
{
    if (retained) device->addRef();
    // Ports that come and go while the view is open (hot plug) reach the
    // menus through the registry's change notice.
    PPortRegistry::instance()->addDependent(this);
}

PMidiPortChoiceView::~PMidiPortChoiceView()
{
    PPortRegistry::instance()->removeDependent(this);
    // The menus may keep their values a little longer; no pick reaches us.
    for (Row& each : rows)
        if (each.value)
        {
            each.value->setController(nullptr, 0, false);
            each.value->releaseRef();
        }
    if (retained) device->release();
}

std::vector<std::pair<std::string, std::string>> PMidiPortChoiceView::getChoices(bool input)
{
    // Asks the backend anew on each call, so a refill shows the endpoints present at that moment.
    Platform::Midi::Backend& backend = Platform::Midi::currentBackend();
    std::vector<std::pair<std::string, std::string>> choices;
    for (const auto& endpoint : input ? backend.sources() : backend.destinations())
        choices.emplace_back(endpoint.device, endpoint.port);
    return choices;
}

std::pair<std::string, std::string> PMidiPortChoiceView::getChoice(bool input) const
{
    if (!chooser) return {};
    return chooser->getPortChoice(input);
}

// Null names count as empty ones. The refill afterwards reads the choice back from the chooser, so
// the menu shows what was really stored.
void PMidiPortChoiceView::choose(bool input, const char8* deviceName, const char8* portName)
{
    if (!chooser) return;
    chooser->choosePort(input, deviceName ? deviceName : "", portName ? portName : "");
    if (row(input).value) fill(input);
}

UStringListValue* PMidiPortChoiceView::getMenuValue(bool input) const
{
    return row(input).value;
}

void PMidiPortChoiceView::entryText(const std::string& deviceName, const std::string& portName,
                                    Veltraxon::String& out)
{
    out = wideOf(deviceName + " - " + portName);
}

void PMidiPortChoiceView::addRow(bool input, const char16* label, const URect& labelRect,
                                 const URect& menuRect, const char16* help)
{
    Row& made = row(input);
    if (made.value) return;
    made.value = new UStringListValue;
    // Filled before this view becomes the controller, so that setting up the first selection is
    // not taken for a pick by the user. A second call for the same direction returns above and
    // adds nothing.
    fill(input);
    made.value->setController(this, input ? kInputRowTag : kOutputRowTag, false);
    auto* title = new ULabel(labelRect, label);
    auto* menu = new UOptionMenu(menuRect, made.value, UOptionMenu::kFramed);
    if (help && *help)
    {
        title->setToolTip(help);
        menu->setToolTip(help);
    }
    addView(title);
    addView(menu);
}

// Rebuilds the menu so that item 0 is "Not Connected" and item i + 1 stands for entries[i]; update
// relies on that shift. With entries A and B and B stored, the match at index 1 selects item 2. If
// C is stored instead, it is appended as the third entry, shown with the "Missing: " prefix, and
// item 3 is selected.
void PMidiPortChoiceView::fill(bool input)
{
    Row& filled = row(input);
    if (!filled.value) return;
    // While this is set, update ignores notices from the menu values; otherwise the refill itself
    // could be read as a pick and overwrite the stored choice.
    filling = true;
    filled.entries = getChoices(input);
    const std::pair<std::string, std::string> stored = getChoice(input);
    // Half a pair counts as no choice, the same rule that connectByName applies.
    const bool none = stored.first.empty() || stored.second.empty();
    int32 selected = 0;
    for (std::size_t i = 0; !none && i < filled.entries.size(); ++i)
        if (filled.entries[i] == stored) selected = static_cast<int32>(i) + 1;
    // What is stored but gone stays the choice until the user picks another.
    const bool missing = !none && selected == 0;
    if (missing) filled.entries.push_back(stored);
    filled.value->removeAll();
    filled.value->appendString(kNotConnected.getText());
    Veltraxon::String text;
    for (std::size_t i = 0; i < filled.entries.size(); ++i)
    {
        entryText(filled.entries[i].first, filled.entries[i].second, text);
        if (missing && i + 1 == filled.entries.size())
        {
            Veltraxon::String shown(u"Missing: ");
            shown.append(text);
            text = shown;
            selected = static_cast<int32>(i) + 1;
        }
        filled.value->appendString(text.text16());
    }
    filled.value->setValue(selected);
    filling = false;
}

void PMidiPortChoiceView::update(CmObject* sender, int32 code)
{
    // Finds the row whose value sent the notice; a direction without a row has no value and is
    // passed over. Notices from other senders fall through to the registry check and then to the
    // base class.
    for (bool input : {true, false})
    {
        Row& picked = row(input);
        if (!picked.value || sender != picked.value) continue;
        if (filling) return;
        const int32 index = picked.value->getValue();
        // Item 0 clears the choice. Other items are shifted back by one, so item 2 picks
        // entries[1]; an index past the entries is ignored. Picking the missing entry stores the
        // same names again.
        if (index <= 0)
            choose(input, "", "");
        else if (static_cast<std::size_t>(index) <= picked.entries.size())
        {
            // A copy: choosing refills the entries.
            const std::pair<std::string, std::string> entry = picked.entries[static_cast<std::size_t>(index) - 1];
            choose(input, entry.first.c_str(), entry.second.c_str());
        }
        return;
    }
    if (sender == static_cast<CmObject*>(PPortRegistry::instance()) && code == PPortRegistry::kPortsChanged)
    {
        // Both directions are refilled whatever changed; fill returns at once for a row that was
        // never added.
        fill(true);
        fill(false);
        return;
    }
    UView::update(sender, code);
}

namespace
{

// The directions the setup view shows: those the device has MIDI ports of,
// both when it has none yet.
bool setupShowsInput(PDevice* device)
{
    // A device with one output and no input gets only the output row, one with both gets two, and
    // one with neither also gets two. Together with setupShowsOutput this means at least one row
    // is shown.
    return !device || device->countInputPorts("midi") > 0 || device->countOutputPorts("midi") == 0;
}

bool setupShowsOutput(PDevice* device)
{
    return !device || device->countOutputPorts("midi") > 0 || device->countInputPorts("midi") == 0;
}

// Runs before the view exists, as its frame is an argument to the base class. It has to count rows
// by the same two tests as the PMidiSetupView constructor, or the rows would not fit the height.
Veltraxon::Rect setupFrame(PDevice* device)
{
    const int32 rowCount = (setupShowsInput(device) ? 1 : 0) + (setupShowsOutput(device) ? 1 : 0);
    return Veltraxon::Rect(0, 0,
                           3 * PMidiPortChoiceView::kMargin + PMidiPortChoiceView::kLabelWidth +
                               PMidiPortChoiceView::kMenuWidth,
                           2 * PMidiPortChoiceView::kMargin + rowCount * PMidiPortChoiceView::kRowHeight);
}

} // namespace

PMidiSetupView::PMidiSetupView(PMidiDevice* device) : PMidiSetupView(device, device)
{
}

PMidiSetupView::PMidiSetupView(PDevice* device, PMidiPortChooser* chooser, bool retain)
    : PMidiPortChoiceView(setupFrame(device), device, chooser, retain)
{
    int32 top = kMargin;
    const int32 menuLeft = 2 * kMargin + kLabelWidth;
    for (bool input : {true, false})
    {
        if (!(input ? setupShowsInput(device) : setupShowsOutput(device))) continue;
        addRow(input, input ? kMidiInputLabel.getText() : kMidiOutputLabel.getText(),
               URect(kMargin, top + 2, kMargin + kLabelWidth, top + kRowHeight - 2),
               URect(menuLeft, top + 1, menuLeft + kMenuWidth, top + kRowHeight - 1), nullptr);
        // Moves down only after a row was added, so an output row that stands alone sits at the
        // top margin.
        top += kRowHeight;
    }
}

PMidiInputPortSelector::PMidiInputPortSelector(PMidiDevice* device, const char16* label, const char16* help,
                                               int32 height, int32 width)
    : PMidiPortChoiceView(Veltraxon::Rect(0, 0, std::max(width, 0), std::max(height, 0)), device),
      label(label ? label : u""), help(help ? help : u"")
{
    // Negative sizes were raised to 0 for the frame, so the layout works from the view's own size
    // and not from the arguments.
    const int32 w = getWidth();
    const int32 h = getHeight();
    setToolTip(this->help.text16());
    // Two rows of text fit: the label goes above the menu.
    if (h >= 32)
        addRow(true, this->label.text16(), URect(0, 0, w, h / 2), URect(0, h / 2, w, h), this->help.text16());
    else
    {
        // The label takes at most a third of the width: with w = 90 it gets 30 or kLabelWidth,
        // whichever is smaller, and the menu gets the rest.
        const int32 split = std::min(kLabelWidth, w / 3);
        addRow(true, this->label.text16(), URect(0, 0, split, h), URect(split, 0, w, h), this->help.text16());
    }
}
