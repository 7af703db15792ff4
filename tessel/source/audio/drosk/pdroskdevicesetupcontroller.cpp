/*
 * Ties one audio device's set-up page to its driver. The constructor creates tagged values,
 * update() turns a changed value into a driver call, and refresh() brings the driver's state back
 * into the values on idle passes. The driver interface is queried for one use and released after
 * it, so no reference is kept between calls. clockSourceIndexes is the shared link between the
 * clock-source list and the driver's own numbering: refresh() fills it together with the list, and
 * both update() and showCurrentClockSource() translate through it.
 */
#include "audio/drosk/pdroskdevicesetupcontroller.h"

#include "audio/drosk/idrosk.h"
#include "audio/drosk/idroskdevice.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uview.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/ports/pportsetupdef.h"
#include "transportdevices/transportdevice.h"

#include <cstdio>

namespace
{

const UTranslatedString kResetPortsQuestion(u"This will reset all port names and make all ports visible!");
const UTranslatedString kResetPortsButton(u"Reset");
const UTranslatedString kResetPortsCancel(u"Cancel");
const UTranslatedString kNoTimeCodeInput(u"None");

FInitializer gDeviceSetupPage(&PDroskDeviceSetupController::registerPage, "PDroskDeviceSetupController");

} // namespace

PDroskDeviceSetupController::PDroskDeviceSetupController(PDevice* owner) : device(owner)
{
    // Registers for the "Idle" messages that notify() turns into a refresh; the destructor takes
    // the registration back.
    UController::instance().addIdleClient(this);
    addStringValue(this, kInputLatencyTag, "inputLatency");
    addStringValue(this, kOutputLatencyTag, "outputLatency");
    addBoolValue(this, kControlPanelTag, "controlPanel");
    addBoolValue(this, kResetPortsTag, "resetPorts");
    addStringListValue(this, kClockSourceTag, "clockSource");
    addStringListValue(this, kTimeCodeInputTag, "timeCodeInput");
    // Finds its list by tag and returns silently when there is none, so it must come after the
    // list has been added.
    buildTimeCodeInputs();
    UValue* monitor = addBoolValue(this, kDirectMonitorTag, "directMonitor");
    Veltraxon::IDroskDevice* driver = queryDriver();
    if (driver && driver->canDirectMonitor())
    {
        if (driver->isDirectMonitorOn()) monitor->setValue(1);
    }
    else
        monitor->setEnabled(false);
    // Gives back the reference from queryDriver(); refresh() below takes one of its own.
    if (driver) driver->release();
    // Forced, so that the clock sources are read now, whatever lastClockSourceRefresh holds.
    refresh(true);
}

// The index table is copied along with the values, because entry numbers in the list mean nothing
// without it. The copy is an idle client in its own right and refreshes itself.
PDroskDeviceSetupController::PDroskDeviceSetupController(const PDroskDeviceSetupController& other)
    : UValueContainer(other), device(other.device), lastClockSourceRefresh(other.lastClockSourceRefresh),
      clockSourceIndexes(other.clockSourceIndexes)
{
    UController::instance().addIdleClient(this);
    // Makes the values in this container report to this controller, under the tags they already
    // carry, so that their changes arrive in its update().
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(this, value->getTag(), false);
}

PDroskDeviceSetupController::~PDroskDeviceSetupController()
{
    UController::instance().removeIdleClient(this);
    // A value that something else still holds would otherwise keep a pointer to a destroyed
    // controller.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(nullptr, value->getTag(), false);
}

// Returns the driver interface with a reference that the caller must release, or null when there
// is no device or the device does not offer the interface.
Veltraxon::IDroskDevice* PDroskDeviceSetupController::queryDriver() const
{
    if (!device) return nullptr;
    Veltraxon::IDroskDevice* driver = nullptr;
    if (device->queryInterface(Veltraxon::IDroskDevice::iid, reinterpret_cast<void**>(&driver)) !=
        Veltraxon::kResultOk)
        return nullptr;
    return driver;
}

// Entry 0 is "None" and entry n stands for input port n - 1. A time-code port of 2 therefore
// selects entry 3, and -1 selects "None"; update() subtracts the 1 again.
void PDroskDeviceSetupController::buildTimeCodeInputs()
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kTimeCodeInputTag));
    if (!list) return;
    list->removeAll();
    list->appendString(kNoTimeCodeInput.getText());
    // The class is tested before the cast. Another kind of device leaves this null, and the list
    // then holds just "None" and is disabled.
    auto* drosk = device && device->isA("PDroskDevice") ? static_cast<PDroskDevice*>(device) : nullptr;
    Veltraxon::Drosk::IDevice* driver = drosk ? drosk->getDriverDevice() : nullptr;
    const int32 inputs = driver ? driver->getPortCount(Veltraxon::Drosk::kInputPorts) : 0;
    for (int32 i = 0; i < inputs; ++i)
    {
        Veltraxon::Drosk::IPort* port = driver->getPort(Veltraxon::Drosk::kInputPorts, i);
        // Made anew for each port, so that a missing port gives an empty label. Its entry is still
        // added, since skipping it would shift the ports after it.
        Veltraxon::String label;
        if (port) label.fromUtf8(port->getLabel());
        list->appendString(label.text16());
    }
    // A driver that reads no time code offers nothing to choose.
    list->setEnabled(inputs > 0 && drosk && drosk->canReadTimeCode());
    list->setValue(drosk ? drosk->getTimeCodePort() + 1 : 0);
}

// Samples divided by the rate, in thousandths: 256 samples at 48000 give "5.333 ms". `out` must
// have room for 32 characters, as the array size in the signature is not enforced by the language.
void PDroskDeviceSetupController::formatLatency(int64 samples, double sampleRate, char16 out[32])
{
    char text[32] = "???";
    // A manager without a running engine answers no rate: the division would
    // show "inf ms".
    if (sampleRate > 0) std::snprintf(text, sizeof text, "%4.3f ms", 1000.0 * double(samples) / sampleRate);
    // Widens the plain ASCII text one character at a time and stops at 31, which leaves the last
    // place for the terminating zero.
    int32 i = 0;
    for (; text[i] && i < 31; ++i)
        out[i] = char16(text[i]);
    out[i] = 0;
}

// Without a driver the page keeps what it last showed. With one, the latencies are read on each
// call and the clock sources when forced or when the period has passed.
void PDroskDeviceSetupController::refresh(bool force)
{
    Veltraxon::IDroskDevice* driver = queryDriver();
    if (!driver) return;
    auto* input = static_cast<UStringValue*>(findValueByTag(kInputLatencyTag));
    auto* output = static_cast<UStringValue*>(findValueByTag(kOutputLatencyTag));
    if (input && output)
    {
        int64 in = 0, out = 0;
        if (driver->getLatencies(in, out) != Veltraxon::kResultOk)
        {
            input->setString(u"???");
            output->setString(u"???");
        }
        else
        {
            PDroskManager* manager = PDroskManager::instance();
            const double rate = manager ? manager->getSampleRate() : 0.0;
            char16 text[32];
            formatLatency(in, rate, text);
            input->setString(text);
            formatLatency(out, rate, text);
            output->setString(text);
        }
    }
    const int64 now = UController::getSystemTime();
    // The comparison is strict: a difference of 1000 still waits, 1001 reads the sources again.
    if (force || now - lastClockSourceRefresh > kClockSourcePeriod)
    {
        lastClockSourceRefresh = now;
        const int32 count = driver->getClockSourceCount();
        auto* list = static_cast<UStringListValue*>(findValueByTag(kClockSourceTag));
        bool differs = false;
        std::vector<int32> indexes;
        std::vector<Veltraxon::String> names;
        for (int32 i = 0; i < count; ++i)
        {
            char16 name[128] = {};
            // A source without a name is skipped, but the others keep their driver index. When
            // source 1 of 0, 1 and 2 fails, the table is {0, 2}, and choosing entry 1 selects
            // source 2.
            if (driver->getClockSourceName(i, name) != Veltraxon::kResultOk) continue;
            // Ends the text even when the driver filled the whole buffer.
            name[127] = 0;
            indexes.push_back(i);
            names.emplace_back(name);
        }
        if (list)
        {
            // The indexes are compared as well as the names, because the same names can come to
            // stand for other sources. The count is tested before the loop below, which reads the
            // list at each of these positions.
            differs = indexes != clockSourceIndexes || int32(names.size()) != list->count();
            for (size_t i = 0; !differs && i < names.size(); ++i)
                differs = !(names[i] == list->getString(int32(i)));
            if (differs)
            {
                list->removeAll();
                for (const Veltraxon::String& name : names)
                    list->appendString(name.text16());
                // Must change together with the list: update() looks up the chosen entry here.
                clockSourceIndexes = indexes;
            }
            // Also a list that stays empty: there is nothing to choose.
            list->setEnabled(count > 1);
            // Comes after the enabling and after the new table, since it returns for a disabled
            // list and searches that table.
            showCurrentClockSource(*driver);
        }
    }
    // Balances the query at the top. A new early return between the two would have to release the
    // driver itself.
    driver->release();
}

// Translates the driver's index back to a list entry: with a table of {0, 2}, current source 2
// shows entry 1. A current source that was left out of the list leaves the selection alone, and an
// entry that is already selected is not set again.
void PDroskDeviceSetupController::showCurrentClockSource(Veltraxon::IDroskDevice& driver)
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kClockSourceTag));
    if (!list || !list->isEnabled()) return;
    const int32 current = driver.getCurrentClockSource();
    for (size_t i = 0; i < clockSourceIndexes.size(); ++i)
        if (clockSourceIndexes[i] == current && list->getValue() != int32(i)) list->setValue(int32(i));
}

void PDroskDeviceSetupController::update(CmObject* sender, int32 code)
{
    // The class test runs before the cast, and a value that is not in this container goes to the
    // base class.
    if (!sender || !sender->isA("UValue") || indexOfValue(static_cast<UValue*>(sender)) < 0)
        return UValueContainer::update(sender, code);
    auto* value = static_cast<UValue*>(sender);
    // Stays null unless a case queries the driver, so the one release after the switch serves them
    // all.
    Veltraxon::IDroskDevice* driver = nullptr;
    switch (value->getTag())
    {
    case kClockSourceTag:
    {
        // The list's entry names the driver's source by the index it came with.
        const int32 entry = value->getValue();
        // The range is tested first, so an empty list or a negative entry does not reach the
        // driver.
        if (entry >= 0 && entry < int32(clockSourceIndexes.size()) && (driver = queryDriver()))
            driver->setClockSource(clockSourceIndexes[size_t(entry)]);
        break;
    }
    case kControlPanelTag:
        // The value going back to 0 opens nothing.
        if (value->getValue() == 0) break;
        // The transport stops before the panel opens, and also when no driver answers the query
        // after it.
        if (TransportDevice* transport = TransportDevice::getInstance()) transport->stop();
        if ((driver = queryDriver())) driver->openControlPanel();
        break;
    case kDirectMonitorTag:
        if ((driver = queryDriver())) driver->setDirectMonitor(value->getValue() != 0);
        // Sent after the driver has its new setting, so that a listener asking for the state finds
        // the changed one.
        if (PDroskManager* manager = PDroskManager::instance()) manager->sendMonitoringActivation();
        break;
    case kResetPortsTag:
        if (value->getValue() >= 1) resetAllPorts();
        break;
    case kTimeCodeInputTag:
        if (device && device->isA("PDroskDevice"))
        {
            auto* drosk = static_cast<PDroskDevice*>(device);
            const int32 port = value->getValue() - 1;
            // Choosing the port already in use does nothing, and the settings are stored just when
            // the device accepted the new port.
            if (port != drosk->getTimeCodePort() && drosk->setTimeCodePort(port)) drosk->storeDeviceSettings();
        }
        break;
    default:
        break;
    }
    if (driver) driver->release();
}

void PDroskDeviceSetupController::resetAllPorts()
{
    if (UAlert::showMessage(kResetPortsQuestion.getText(), kResetPortsButton.getText(),
                            kResetPortsCancel.getText()) != 1)
        return;
    PPortRegistry* registry = PPortRegistry::instance();
    if (!registry) return;
    // No owner is set here, unlike in createSubView(), so the reset reaches beyond this page's
    // device to the matching ports of the whole registry.
    PPortFilter filter(PPortFilter::kBothDirections, "audio");
    filter.addSubType("system");
    // Hidden ports have to be found too, as they are the ones that setVisible(true) is for.
    filter.visibility = PPortFilter::kAnyVisibility;
    CmLinkedList ports;
    ports.ownership = 0;
    registry->queryPorts(filter, ports);
    for (int32 i = 0; i < ports.count(); ++i)
    {
        auto* port = static_cast<PPort*>(ports.at(i));
        port->setVisible(true);
        port->setUserName(u"");
    }
}

UView* PDroskDeviceSetupController::createSubView(FViewNode* node)
{
    if (!node || node->getName() != kPortMatrixName) return UValueContainer::createSubView(node);
    PPortFilter filter(PPortFilter::kBothDirections, "audio");
    filter.addSubType("system");
    filter.setOwner(device);
    UColumnList* columns = PPortSetupDef::createColumnList();
    // The page is the device's own: its name in every row says nothing.
    if (UColumn* first = columns->columnAt(PPortSetupDef::kDeviceColumn)) first->setFlag(UColumn::visible, false);
    URect frame = node->getRect();
    const UScheme* scheme = UScheme::current();
    // Measured after the device column was hidden, because the sum counts visible columns. With
    // 300 for the columns and a metric of 12, the right edge lies 316 from the left one.
    frame.right = frame.left + columns->totalVisibleWidth() + (scheme ? scheme->getMetric(6) : 0) + 4;
    auto* view = new UMatrixView(frame, kPortMatrixStyle, new PPortSetupDef(filter), columns, -1, 0);
    view->setRowHeight(kPortMatrixRowHeight);
    return view;
}

bool PDroskDeviceSetupController::notify(FMessage& message)
{
    if (message.isMessage("Idle")) refresh(false);
    return false;
}

CmObject* PDroskDeviceSetupController::createPage(CmObject* object)
{
    // Null or an object that is no PDevice gives no page, and the test makes the cast below valid.
    if (!object || !object->isA("PDevice")) return nullptr;
    auto* controller = new PDroskDeviceSetupController(static_cast<PDevice*>(object));
    UView* view = UGuiDescription::createView(kTemplate, static_cast<IController*>(controller));
    // The view holds the controller; without the template it goes.
    controller->releaseRef();
    return view;
}

void PDroskDeviceSetupController::registerPage()
{
    // The lambda fits createPage(), which takes one object, to the factory's two parameters; the
    // second is ignored.
    FComponentRegistry::instance()->registerFactory(
        "PDroskDevice", "Setup", [](CmObject* object, CmObject*) { return createPage(object); });
}
