/*
 * Lets MIDI controls drive whatever parameters the remote views currently show. Banks are named
 * after the user paths of the views, and their rows run parallel to the control table: row n holds
 * the address that control n drives. Selecting a view item sets a learn target; the analyzer then
 * reports a moved control by message, and the assignment writes the target's address into that
 * control's row, rebinds it and shows it on the item. The delivery side tests events against a
 * separate flat filter that is swapped in atomically, so code that changes the active bank's rows,
 * the table or the active state has to publish a new filter afterwards.
 */
#include "remote/pcontextremote.h"

#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "midi/pmidievent.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pport.h"
#include "model/devices/studio/pstudio.h"
#include "remote/pmidieventanalyzer.h"
#include "remote/premotecontroldescription.h"
#include "remote/premoteitem.h"
#include "remote/premoteviewscontroller.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/remotetext.h"

#include <cstring>

using RemoteText::translated;
using RemoteText::utf8Of;

CM_IMPLEMENT_CLASS(PContextRemote, PUniRemote, 1);
CM_IMPLEMENT_CLASS(PContextRemoteBank, PUniRemoteBank, 1);
CM_IMPLEMENT_CLASS(PContextController, CmObject, 1);
QUIVRA_DEFINE_IID(IContextRemote, "7E3A1C5D92B04F6A8D21C4E07B9F3A58");

namespace
{

// Value names of context parameters start with this text. kPrefixLength must stay equal to its
// length, since getUserPath cuts names at that offset.
constexpr const char8* kContextPrefix = "context:";
constexpr size_t kPrefixLength = 8;

const FInitializer gContextRemoteStartup(&PContextRemote::startUp, "PContextRemote");

// Null for a missing bank, a row without an entry and a row holding a plain placeholder
// description. The kind is compared before the cast, so callers can treat all three simply as
// unassigned.
PUniRemoteBankValueEntry* valueEntryAt(PUniRemoteBank* bank, int32 row)
{
    PUniDescription* entry = bank ? bank->getEntry(row, -1) : nullptr;
    return entry && entry->getKind() == PUniRemoteBankValueEntry::kKind ? static_cast<PUniRemoteBankValueEntry*>(entry)
                                                                      : nullptr;
}

std::string remoteText(const char16* text)
{
    return utf8Of(Veltraxon::String(translated(text)));
}

} // namespace

// ----- Banks and the context controller -----

PContextRemoteBank::PContextRemoteBank(PUniRemoteControlMap* controlMap, const char8* name, const char8* ownDeviceName)
    : PUniRemoteBank(controlMap, name)
{
    if (ownDeviceName) addDevice(ownDeviceName);
    addDevice("QEB Mixer");
}

PContextController::~PContextController()
{
    setViews(nullptr);
}

tresult PContextController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IController::iid))
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void PContextController::setViews(PRemoteViewsController* newViews)
{
    // The new object is retained before the old one is released; in the other order, setting the
    // same views again could destroy them in between.
    if (newViews) newViews->retain();
    if (views) views->releaseRef();
    views = newViews;
}

// Takes apart the form that makeContextName builds. Everything up to the first bar, the user path,
// is skipped; the second bar separates view path from value path, and further bars stay in the
// value path. From "Mix/EQ|Main|gain" the views are asked for "Main" and "gain". With fewer than
// two bars there is no value.
UValue* PContextController::findValueByPath(const char8* path)
{
    if (!views || !path) return nullptr;
    const char8* rest = std::strchr(path, '|');
    if (!rest) return nullptr;
    const std::string paths(rest + 1);
    const size_t bar = paths.find('|');
    if (bar == std::string::npos) return nullptr;
    return views->resolveValue(paths.substr(0, bar).c_str(), paths.substr(bar + 1).c_str());
}

// ----- The device -----

PContextRemote::PContextRemote(const char8* name) : PUniRemote(name)
{
    if (PPort* port = getInputPort(0)) port->setFlags(0x80);
    setConsumeInput(true);
    // The table has to be set before the first bank is made, because the bank is built on it.
    setControlMap(new PUniRemoteControlMap("ControlMap"));
    PUniRemoteBank* main = newBank(getControlMap(), "Main");
    // A refused bank still belongs to this code, so its reference is dropped here.
    if (!addBank(main)) main->releaseRef();
    contextController = new PContextController;
    analyzer = new PMidiEventAnalyzer(this);
}

PContextRemote::~PContextRemote()
{
    if (inputPortValue) inputPortValue->releaseRef();
    // Has to come before the controller is released, because setViews also clears the views held
    // by the controller.
    setViews(nullptr);
    contextController->releaseRef();
    analyzer->setIdleRegistered(false);
    analyzer->releaseRef();
    // The filters are deleted here without looking at the delivery count, so deliveries must have
    // ended before the remote is destroyed.
    delete filter.exchange(nullptr);
    for (const auto* retired : retiredFilters)
        delete retired;
}

void PContextRemote::startUp()
{
    PStudio* studio = PStudio::instance();
    // Without a studio no remote is created; if the studio refuses the device, the only reference
    // is released again.
    if (!studio) return;
    auto* remote = new PContextRemote;
    if (!studio->addDevice(remote, kNotRemovable)) remote->releaseRef();
}

tresult PContextRemote::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IContextRemote::iid))
    {
        addRef();
        *obj = static_cast<IContextRemote*>(this);
        return Veltraxon::kResultOk;
    }
    return PUniRemote::queryInterface(iid, obj);
}

CmObject* PContextRemote::queryValue(const char8* name)
{
    if (name && std::strcmp(name, "context") == 0) return contextController;
    return PUniRemote::queryValue(name);
}

// ----- The input port menu -----

namespace
{

PPortFilter inputPortFilter()
{
    PPortFilter filter(PPortFilter::kBothDirections, "midi");
    filter.addExcludedSubType("virtual|proxy");
    return filter;
}

} // namespace

PInputPortValue::PInputPortValue(PPort* input) : PPortValue(input, inputPortFilter()) {}

void PInputPortValue::getPortText(PPort* port, Veltraxon::String& out) const
{
    FNode* owner = port ? port->getOwner() : nullptr;
    if (owner && owner->isA("PMergedMidiInput"))
        out.assign(translated(u"All Available Inputs"));
    else
        PPortValue::getPortText(port, out);
}

UValue* PContextRemote::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "inputPort") == 0)
    {
        // Created on the first request and kept until the destructor. With this remote as its
        // controller, a new choice arrives in update, which recognises it by comparing the
        // pointer.
        if (!inputPortValue)
        {
            inputPortValue = new PInputPortValue(getInputPort(0));
            inputPortValue->setController(this, kInputPortTag, false);
        }
        return inputPortValue;
    }
    return PUniRemote::findValueByPath(path);
}

void PContextRemote::update(CmObject* sender, int32 code)
{
    if (!sender || !inputPortValue || sender != inputPortValue)
    {
        PUniRemote::update(sender, code);
        return;
    }
    PPort* chosen = inputPortValue->portOfValue();
    PPort* input = getInputPort(0);
    PPort* current = input && input->getConnectionCount() > 0 ? input->getConnection(0) : nullptr;
    // Names are compared, not port objects, so choosing a port named like the connected one causes
    // no restart. With nothing chosen the code goes on and stores "Not Connected" for both parts.
    if (chosen && current && utf8Of(current->getName()) == utf8Of(chosen->getName())) return;
    std::string device = "Not Connected";
    std::string port = "Not Connected";
    if (chosen)
    {
        // As a connection made elsewhere stores it, so that the restart finds it.
        port = utf8Of(chosen->getName());
        // The owner's title and the port's name are only fallbacks: the parts found in the port's
        // ID replace them one by one.
        if (FNode* owner = chosen->getOwner(); owner && owner->isA("PDevice"))
            device = utf8Of(static_cast<PDevice*>(owner)->getTitleString());
        PPortID id;
        Veltraxon::String part;
        if (chosen->getID(id))
        {
            if (PPort::deviceOfID(id.text8(), part)) device = utf8Of(part);
            part.assign("");
            if (PPort::portOfID(id.text8(), part)) port = utf8Of(part);
        }
    }
    // The restart reads the description file again: what was learned since
    // it was last written goes into it first.
    if (getPreference("RemoteScript", "FNPath")) storeDeviceSettings();
    // Both preferences must be in place before the restart, because activatePorts connects the
    // merged input whenever one of them is missing.
    setPreference("InputDevice", new CmString(device.c_str()));
    setPreference("InputPort", new CmString(port.c_str()));
    restart();
}

// Banks made here are context banks, the class that refreshItems and the assignment methods insist
// on before they touch a bank.
PUniRemoteBank* PContextRemote::newBank(PUniRemoteControlMap* map, const char8* name)
{
    const std::string own = getDeviceName();
    return new PContextRemoteBank(map, name, own.c_str());
}

void PContextRemote::setViews(PRemoteViewsController* newViews)
{
    if (newViews) newViews->retain();
    if (views)
    {
        // Another remote may have attached itself to the views in the meantime; its registration
        // must not be cleared.
        if (views->getContextRemote() == this) views->setContextRemote(nullptr);
        views->releaseRef();
    }
    views = newViews;
    if (views) views->setContextRemote(this);
    contextController->setViews(views);
}

bool PContextRemote::activatePorts()
{
    // Until a device and a port have been stored, the merged input serves as the default
    // connection. It is made before the base class activates the ports.
    if (!getPreference("InputDevice", "CmString") || !getPreference("InputPort", "CmString"))
        if (PStudio* studio = PStudio::instance())
            if (PDevice* merged = studio->findDeviceOfClass("PMergedMidiInput"))
                if (PPort* out = merged->getOutputPort(0)) connect(static_cast<CmObject*>(out));
    if (!PUniRemote::activatePorts()) return false;
    if (CmObject* stored = getPreference("RemoteScript", "FNPath"); stored && stored->isA("FNPath"))
        importDescription(FNPath(*static_cast<FNPath*>(stored)));
    setViews(PRemoteViewsController::peekInstance());
    // Must be set before the filter is published, because publishFilter installs a null filter
    // while the remote is inactive.
    active.store(true);
    if (!getActiveBank()) selectBank(0);
    // selectBank publishes too, but it is skipped when a bank is already active, for instance
    // after the import.
    publishFilter();
    return true;
}

bool PContextRemote::deactivatePorts()
{
    // Cleared first, so that the filter published below is null and receive stops matching events.
    active.store(false);
    setViews(nullptr);
    publishFilter();
    return PUniRemote::deactivatePorts();
}

void PContextRemote::suspend()
{
    // Only the registration is withdrawn. The reference to the views stays, so resume can attach
    // to the same object again.
    if (active.load() && views && views->getContextRemote() == this) views->setContextRemote(nullptr);
    PUniRemote::suspend();
}

void PContextRemote::resume()
{
    PUniRemote::resume();
    if (!active.load()) return;
    if (views) views->setContextRemote(this);
    followContext(false);
}

void PContextRemote::storeDeviceSettings()
{
    // The stored path wins; without one the file in the settings folder is used. The preference is
    // rewritten only after a successful export.
    FNPath path(FPath::kFile);
    if (CmObject* stored = getPreference("RemoteScript", "FNPath"); stored && stored->isA("FNPath"))
        path = *static_cast<FNPath*>(stored);
    else
        path = FNPath(u"ContextController.xml", FNPath::kSettingsFolder, FPath::kFile, nullptr, true);
    if (exportDescription(path, true)) setPreference("RemoteScript", new FNPath(getRemoteScript()));
    PUniRemote::storeDeviceSettings();
}

void PContextRemote::descriptionImported()
{
    // The filter holds copies of control data, so a newly imported table or bank has no effect on
    // deliveries until it is published.
    PUniRemote::descriptionImported();
    publishFilter();
}

void PContextRemote::selectBank(int32 index)
{
    // The base class switches first: the two calls below read the active bank.
    PUniRemote::selectBank(index);
    refreshItems();
    publishFilter();
}

void PContextRemote::handleMidiEvent(PMidiEvent* event)
{
    // While a target is being learned, events go to the analyzer alone, so moving a control does
    // not change the parameter it is bound to. The analyzer's result comes back through notify.
    if (learnTarget && analyzer && event)
    {
        analyzer->analyze(*event);
        return;
    }
    PUniRemote::handleMidiEvent(event);
}

bool PContextRemote::notify(FMessage& message)
{
    if (message.isMessage(PMidiEventAnalyzer::kReportMessage)) return handleDescription(message);
    if (message.isMessage("remoteQuestionAnswer")) return handleAnswer(message);
    // Retries filters that a running delivery kept alive at the last publish. Unlike the two
    // messages above, this one is still passed on to the base class.
    if (message.isMessage("Idle")) releaseRetiredFilters();
    return PUniRemote::notify(message);
}

// ----- Incoming MIDI on the delivery thread -----

bool PContextRemote::filterMatches(const std::vector<FilterEntry>& entries, const PMidiEvent& event)
{
    const uint8 status = event.getStatus();
    const uint8 channel = event.getChannel();
    const uint8 data1 = event.getData1();
    for (const FilterEntry& entry : entries)
    {
        if (entry.channel != channel) continue;
        switch (status)
        {
        case 0xB0:
            // Controller numbers 0 to 31 have their fine part 32 higher, so an entry for
            // controller 7 accepts 7 and 39 (7 | 0x20).
            if (entry.status == 0xB0 && (data1 == entry.address || data1 == (entry.address | 0x20))) return true;
            break;
        // Program change, channel pressure and pitch bend carry no note or controller number, so
        // status and channel decide alone.
        case 0xC0:
        case 0xD0:
        case 0xE0:
            if (entry.status == status) return true;
            break;
        case 0x80:
        case 0x90:
        case 0xA0:
            // Note on and note off stand for each other: a control learned from its note on must
            // also catch the note off sent when it is let go.
            if (data1 == entry.address &&
                (entry.status == status || (status == 0x90 && entry.status == 0x80) ||
                 (status == 0x80 && entry.status == 0x90)))
                return true;
            break;
        default: break;
        }
    }
    return false;
}

bool PContextRemote::receive(std::intptr_t context, PMidiEvent* event)
{
    // The base class has the first say. What it leaves is examined only for a merged input, where
    // a match means that the event is taken by this remote.
    const bool taken = PUniRemote::receive(context, event);
    if (taken) return true;
    if (!isInputMerged()) return taken;
    // Statuses from 0xF0 upward are system messages without a channel; they are never claimed
    // here.
    if (!event || !active.load() || event->getStatusByte() >= 0xF0) return taken;
    // During setup all channel messages are claimed, assigned or not, so that trying out controls
    // does not reach other receivers.
    if (learning.load()) return true;
    deliveries.fetch_add(1);
    const std::vector<FilterEntry>* current = filter.load();
    const bool matched = current && filterMatches(*current, *event);
    // Lowered only after the last look at the filter, because a count of zero permits its
    // deletion.
    deliveries.fetch_sub(1);
    return matched || taken;
}

// Builds a new list from the active bank and swaps it in whole, never editing the one in use.
// Without activity, bank or table the result is null, which receive takes as no match.
void PContextRemote::publishFilter()
{
    std::vector<FilterEntry>* next = nullptr;
    PUniRemoteBank* bank = getActiveBank();
    PUniRemoteControlMap* map = getControlMap();
    if (active.load() && bank && map)
    {
        next = new std::vector<FilterEntry>;
        // Bank and table can differ in length: with five rows and three controls, only rows 0 to 2
        // are paired.
        const int32 rows = std::min(bank->rowCount(), map->count());
        for (int32 row = 0; row < rows; ++row)
            if (valueEntryAt(bank, row))
                if (PUniRemoteControlEntry* control = map->getEntry(row))
                {
                    const UniControlData& data = control->getData();
                    // Copied by value, so a delivery needs neither the table nor its entries.
                    next->push_back({data.status, data.channel, data.address});
                }
    }
    // A delivery may still be reading the old list, so it is set aside and not deleted at once.
    if (const std::vector<FilterEntry>* old = filter.exchange(next)) retiredFilters.push_back(old);
    releaseRetiredFilters();
}

void PContextRemote::releaseRetiredFilters()
{
    // A delivery counts itself before it loads the filter: with none counted,
    // none can hold a filter that was replaced before this check.
    if (retiredFilters.empty() || deliveries.load() != 0) return;
    for (const auto* retired : retiredFilters)
        delete retired;
    retiredFilters.clear();
}

// ----- Contexts -----

std::optional<std::string> PContextRemote::makeContextName(const PRemoteItem* item)
{
    if (!item || !item->getValuePath()) return std::nullopt;
    // For example "context:Mix/EQ|Main|gain". This string identifies the parameter in banks, in
    // questions and when items are compared, so a change of form must also be made in getUserPath
    // and findValueByPath.
    return std::string(kContextPrefix) + item->getUserPath() + "|" + item->getViewPath() + "|" +
           item->getValuePath()->getPath();
}

// No address without a value path. Switches that keep their state toggle, momentary and menu
// switches act as push buttons, and other control types get neither flag.
std::optional<UniValueAddress> PContextRemote::makeItemAddress(const PRemoteItem* item)
{
    std::optional<std::string> name = makeContextName(item);
    if (!name) return std::nullopt;
    const std::string& type = item->getControlType();
    uint32 flags = 0;
    if (type == "OnOffSwitch")
        flags = kToggle;
    else if (type == "OnSwitch" || type == "MenuSwitch" || type == "CommandMenuSwitch" || type == "PushSwitch" ||
             type == "OffSwitch")
        flags = kPushButton;
    if (!(item->getFlags() & PRemoteItem::kAutomatable)) flags |= kNotAutomated;
    UniValueAddress address(name->c_str(), UniValueAddress::kDeviceItself, 0, flags);
    address.tag = -1;
    return address;
}

// The reverse of makeContextName for the user path. In "context:Mix/EQ|Main|gain" the first bar is
// at 14, so the six characters from offset 8 give "Mix/EQ". Names without the prefix, without a
// bar or with an empty user path yield nothing.
std::optional<std::string> PContextRemote::getUserPath(const UniValueAddress& address)
{
    if (!address.hasValueName) return std::nullopt;
    const std::string name = utf8Of(address.valueName);
    if (name.compare(0, kPrefixLength, kContextPrefix) != 0) return std::nullopt;
    const size_t bar = name.find('|', kPrefixLength);
    if (bar == std::string::npos || bar == kPrefixLength) return std::nullopt;
    return name.substr(kPrefixLength, bar - kPrefixLength);
}

// A new bank starts with its parent's assignments, and missing parents are created first: "A/B/C"
// asks for "A/B", which asks for "A". A leading slash alone makes no parent. The entries are
// copied once, so later changes in the parent do not follow, and the copies keep addresses that
// may name the parent's path. Returns -1 if the bank is not found and not created, or is refused.
int32 PContextRemote::findOrCreateBank(const std::string& userPath, bool create)
{
    const int32 found = findBankByName(userPath.c_str());
    if (found >= 0 || !create) return found;
    PUniRemoteBank* bank = newBank(getControlMap(), userPath.c_str());
    const size_t slash = userPath.rfind('/');
    if (slash != std::string::npos && slash > 0)
    {
        const int32 parentIndex = findOrCreateBank(userPath.substr(0, slash), true);
        if (PUniRemoteBank* parent = getBank(parentIndex))
            for (int32 row = 0; row < parent->rowCount(); ++row)
                if (PUniRemoteBankValueEntry* entry = valueEntryAt(parent, row))
                    bank->getDescription()->replaceCurrent(row, new PUniRemoteBankValueEntry(entry->getAddress(), -1));
    }
    if (!addBank(bank))
    {
        bank->releaseRef();
        return -1;
    }
    return findBankByName(userPath.c_str());
}

void PContextRemote::selectBankForUserPath(const std::string& userPath)
{
    const int32 index = findOrCreateBank(userPath, true);
    if (index >= 0) selectBank(index);
}

// A changed user path selects its bank, which also refreshes items and filter. If the path is
// unchanged, empty or invalid, `force` rebinds the current bank, needed when the views have new
// items under the same path.
void PContextRemote::followContext(bool force)
{
    const std::string current = views ? views->getCurrentUserPath() : std::string();
    PUniRemoteBank* bank = getActiveBank();
    if (current != PRemoteViewsController::kInvalidUserPath && !current.empty() &&
        (!bank || utf8Of(bank->getName()) != current))
        selectBankForUserPath(current);
    else if (force)
    {
        bindActiveBank();
        refreshItems();
        publishFilter();
    }
}

void PContextRemote::refreshItems()
{
    PUniRemoteBank* bank = getActiveBank();
    if (!bank || !bank->isA("PContextRemoteBank") || !views) return;
    for (PRemoteItem* item : views->getModel()->getItems())
    {
        if (!item->isPresent())
        {
            item->setAssignment(nullptr);
            continue;
        }
        if (std::optional<UniValueAddress> address = makeItemAddress(item))
            showAssignment(item, findRowOfAddress(bank, *address));
    }
}

void PContextRemote::showAssignment(PRemoteItem* item, int32 row)
{
    if (!item || row < 0 || !getControlMap()) return;
    PUniRemoteControlEntry* control = getControlMap()->getEntry(row);
    if (!control) return;
    auto* object = new PRemoteControlDescription(control);
    item->setAssignment(object);
    // Gives up the reference from new, so the item has to hold its own.
    object->releaseRef();
}

void PContextRemote::clearItemsWithName(const char8* name)
{
    if (!views || !name) return;
    for (PRemoteItem* item : views->getModel()->getItems())
        if (item->isPresent())
            if (std::optional<std::string> own = makeContextName(item); own && *own == name) item->setAssignment(nullptr);
}

// Writes the row in all banks named like the path. A null address leaves a plain description as
// placeholder: removing the entry would shift later rows away from their controls.
void PContextRemote::setRowInUserPathBanks(int32 row, const std::string& userPath, const UniValueAddress* address)
{
    if (row < 0) return;
    for (int32 i = 0; i < countBanks(); ++i)
    {
        PUniRemoteBank* bank = getBank(i);
        if (utf8Of(bank->getName()) != userPath) continue;
        PUniDescription* entry = address ? static_cast<PUniDescription*>(new PUniRemoteBankValueEntry(*address, -1))
                                         : new PUniDescription(-1);
        bank->getDescription()->replaceCurrent(row, entry);
    }
}

int32 PContextRemote::findRowOfAddress(PUniRemoteBank* bank, const UniValueAddress& address)
{
    if (!bank) return -1;
    for (int32 row = 0; row < bank->rowCount(); ++row)
        if (PUniRemoteBankValueEntry* entry = valueEntryAt(bank, row); entry && entry->getAddress().sameValue(address))
            return row;
    return -1;
}

// ----- Assignment -----

bool PContextRemote::isControlUsedInUserPath(const UniControlData* data, const char8* userPath)
{
    if (!data || !userPath || !getControlMap()) return false;
    int32 index = -1;
    // The control's index in the table is also its row in the banks. Only entries with the context
    // prefix count as used.
    if (!getControlMap()->findEntry(data->status, data->channel, data->address, 0, index) || index < 0) return false;
    for (int32 i = 0; i < countBanks(); ++i)
    {
        PUniRemoteBank* bank = getBank(i);
        if (utf8Of(bank->getName()) != userPath) continue;
        if (PUniRemoteBankValueEntry* entry = valueEntryAt(bank, index))
            if (utf8Of(entry->getAddress().valueName).compare(0, kPrefixLength, kContextPrefix) == 0) return true;
    }
    return false;
}

// Looks only at the active bank and compares value names, not the remaining parts of the address.
bool PContextRemote::isControlAssignedTo(const UniControlData* data, const UniValueAddress* address)
{
    if (!data || !address || !getControlMap()) return false;
    int32 index = -1;
    if (!getControlMap()->findEntry(data->status, data->channel, data->address, 0, index) || index < 0) return false;
    PUniRemoteBankValueEntry* entry = valueEntryAt(getActiveBank(), index);
    if (!entry || !entry->getAddress().hasValueName || !address->hasValueName) return false;
    return utf8Of(entry->getAddress().valueName) == utf8Of(address->valueName);
}

void PContextRemote::assignControl(const UniControlData* data, PRemoteItem* item)
{
    PUniRemoteControlMap* map = getControlMap();
    if (!data || !map) return;
    int32 index = -1;
    if (!map->findEntry(data->status, data->channel, data->address, 0, index) || index < 0)
    {
        // Every control gets a binding, and there are only so many.
        const int32 n = map->count();
        // Refused at either limit, before anything is added: a control without a binding could not
        // work.
        if (n >= PUniRemoteControlMap::kMaxControls || n >= kMaxBindings) return;
        Veltraxon::String name;
        name.printf(translated(u"Remote Item %d"), n + 1);
        // The largest value the control sends: 1 for notes, which are just on or off, 16383 (14
        // bits) for pitch bend and paired controllers, otherwise 127.
        uint32 maximum = 127;
        if (data->status == 0x90 || data->status == 0x80)
            maximum = 1;
        else if ((data->flags & PUniRemoteControlEntry::k14Bit) || data->status == 0xE0)
            maximum = 16383;
        if (!map->addNewEntry(utf8Of(name).c_str(), data->status, data->channel, data->address, maximum,
                              data->flags | PUniRemoteControlEntry::kReceive))
            return;
        // The entry was appended, so its index is the former count: with three controls the new
        // one is row 3, named "Remote Item 4".
        index = n;
    }
    assignControlToRow(index, item);
}

void PContextRemote::assignControlToRow(int32 row, PRemoteItem* item)
{
    // Without an item the learn target is assigned. The address is a copy, so resetting the target
    // below does not affect it.
    std::optional<UniValueAddress> address = item ? makeItemAddress(item) : learnTarget;
    if (!address) return;
    std::optional<std::string> userPath = getUserPath(*address);
    PUniRemoteBank* bank = getActiveBank();
    if (!userPath || !bank || !bank->isA("PContextRemoteBank")) return;

    // A parameter has one control per bank. If it sits on row 2 and is assigned to row 5, row 2 is
    // emptied and rebound first.
    const int32 earlier = findRowOfAddress(bank, *address);
    if (earlier >= 0 && earlier != row)
    {
        setRowInUserPathBanks(earlier, *userPath, nullptr);
        rebindRow(earlier);
    }
    bool newRow = false;
    PUniDescription* current = bank->getEntry(row, -1);
    if (current && current->getKind() == PUniRemoteBankValueEntry::kKind)
    {
        // Copied, because replacing the row may destroy the entry it comes from.
        const UniValueAddress previous = static_cast<PUniRemoteBankValueEntry*>(current)->getAddress();
        clearItemsWithName(utf8Of(previous.valueName).c_str());
        // An inherited entry still names the parent's path, so the row is cleared in that bank as
        // well as overwritten in this one.
        if (std::optional<std::string> otherPath = getUserPath(previous))
            setRowInUserPathBanks(row, *otherPath, nullptr);
    }
    else if (!current)
        newRow = true;
    setRowInUserPathBanks(row, *userPath, &*address);
    // A row the bank did not have, or one without a binding, needs the whole bank bound; otherwise
    // rebinding the one row is enough.
    if (newRow || !getBinding(row))
        bindActiveBank();
    else
        rebindRow(row);
    PRemoteItem* shown = item ? item : (views ? views->currentItem() : nullptr);
    if (shown) showAssignment(shown, row);
    if (!item) learnTarget.reset();
    publishFilter();
}

void PContextRemote::unassignAddress(const UniValueAddress& address)
{
    PUniRemoteBank* bank = getActiveBank();
    std::optional<std::string> userPath = getUserPath(address);
    if (!bank || !bank->isA("PContextRemoteBank") || !userPath) return;
    const int32 row = findRowOfAddress(bank, address);
    if (row < 0) return;
    setRowInUserPathBanks(row, *userPath, nullptr);
    rebindRow(row);
    if (views)
        if (PRemoteItem* item = views->currentItem()) item->setAssignment(nullptr);
    publishFilter();
}

bool PContextRemote::handleDescription(FMessage& message)
{
    auto* data = static_cast<const UniControlData*>(message.getPointer(PMidiEventAnalyzer::kRecordKey));
    if (!data) return true;
    // The control already drives the target, so learning ends without a change.
    if (learnTarget && isControlAssignedTo(data, &*learnTarget))
    {
        learnTarget.reset();
        return true;
    }
    std::optional<std::string> userPath = learnTarget ? getUserPath(*learnTarget) : std::nullopt;
    if (userPath && views && isControlUsedInUserPath(data, userPath->c_str()))
    {
        // The record belongs to the message, while the answer comes later, so the question carries
        // a copy. If the question is accepted, handleAnswer deletes it; otherwise it is deleted
        // here.
        auto* copy = new UniControlData(*data);
        if (!views->askQuestion(utf8Of(learnTarget->valueName).c_str(), copy,
                                remoteText(u"This assignment overwrites another. What should happen?").c_str(),
                                remoteText(u"Overwrite").c_str(), remoteText(u"Cancel").c_str(), nullptr))
            delete copy;
        return true;
    }
    // Without a learn target an unknown control is still added to the table; assignControlToRow
    // then stops for want of an address.
    assignControl(data, nullptr);
    return true;
}

bool PContextRemote::handleAnswer(FMessage& message)
{
    auto* data = static_cast<UniControlData*>(message.getPointer("attachment"));
    int64 choice = -1;
    choice = message.getInt("choice");
    const char8* identifier = message.getString8("identifier");
    // Choice 0 is "Overwrite". The identifier must still name the current target, otherwise an
    // answer given after another item was selected would assign the wrong parameter.
    const bool matches = choice == 0 && learnTarget && learnTarget->hasValueName && identifier &&
                         utf8Of(learnTarget->valueName) == identifier;
    if (matches) assignControl(data, nullptr);
    // Deleted whatever the answer was, since the copy ends its journey here.
    delete data;
    return true;
}

// ----- IContextRemote -----

int32 PContextRemote::remoteSetupActivated(bool on)
{
    if (!analyzer) return 1;
    analyzer->setIdleRegistered(on);
    // From here on receive claims channel messages. Switching off also drops the learn target and
    // stops the analyzer.
    learning.store(on);
    if (!on) remoteItemDeselected();
    return 0;
}

int32 PContextRemote::remoteItemSelected(PRemoteItem* item)
{
    // Dropped first, so a null item or one without a value path leaves no old target behind.
    learnTarget.reset();
    if (!item) return 1;
    learnTarget = makeItemAddress(item);
    if (!analyzer) return 1;
    analyzer->setActive(true);
    return 0;
}

int32 PContextRemote::remoteItemDeselected()
{
    learnTarget.reset();
    if (!analyzer) return 1;
    analyzer->setActive(false);
    return 0;
}

int32 PContextRemote::remoteItemsUpdated()
{
    // Forced, because new items can appear while the user path stays the same.
    followContext(true);
    return 0;
}

int32 PContextRemote::collectRemoteObjects(CmArray& list)
{
    // With ownership 1 the list takes over the reference from new; with 2 it holds its own, so
    // that reference is released after adding. Other settings are changed to 1.
    if (list.ownership != 1 && list.ownership != 2) list.ownership = 1;
    if (PUniRemoteControlMap* map = getControlMap())
        for (int32 i = 0; i < map->count(); ++i)
        {
            auto* object = new PRemoteControlDescription(map->getEntry(i));
            list.addSorted(object);
            if (list.ownership == 2) object->releaseRef();
        }
    return 0;
}

int32 PContextRemote::getItemUserPath(PRemoteItem* item, Veltraxon::String& text)
{
    text.assign("");
    std::optional<UniValueAddress> address = makeItemAddress(item);
    std::optional<std::string> userPath = address ? getUserPath(*address) : std::nullopt;
    if (!userPath) return 1;
    text.assign(userPath->c_str());
    return 0;
}

bool PContextRemote::isAssignedInUserPath(PRemoteControlDescription* object, const char8* userPath)
{
    return object && isControlUsedInUserPath(object->getControlData(), userPath);
}

bool PContextRemote::isAssignedToItem(PRemoteItem* item, PRemoteControlDescription* object)
{
    std::optional<UniValueAddress> address = makeItemAddress(item);
    return address && object && isControlAssignedTo(object->getControlData(), &*address);
}

int32 PContextRemote::assignRemoteObject(PRemoteItem* item, PRemoteControlDescription* object)
{
    if (!item || !object) return 1;
    assignControl(object->getControlData(), item);
    return 0;
}

int32 PContextRemote::resetAssignment(PRemoteItem* item)
{
    if (!item) return 1;
    if (std::optional<UniValueAddress> address = makeItemAddress(item)) unassignAddress(*address);
    return 0;
}

int32 PContextRemote::renameRemoteObject(PRemoteControlDescription* object, const char8* name)
{
    if (!object || !name) return 1;
    // An unchanged name skips the duplicate check, which would find this very control and refuse.
    if (utf8Of(object->getName()) == name)
    {
        object->setName(name);
        return 0;
    }
    if (getControlMap() && getControlMap()->findEntryByName(name) >= 0) return 1;
    object->setName(name);
    return 0;
}
