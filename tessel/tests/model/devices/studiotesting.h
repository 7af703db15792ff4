/*
 * Lets a test drive a real PStudio and then compare exactly what it did and in which order. The
 * devices write their calls to one shared journal, the detectors count theirs in a shared map, and
 * alerts go into a list instead of to the user. These records are static and outlive a single
 * test: StudioTest clears the journal and the alerts in SetUp(), but not the detector counts.
 * Components are registered once, and the studio then creates the test devices through the same
 * registry lookup as any other component.
 */
#pragma once
// Shared pieces of the studio tests: a device that counts what the studio
// does to it and keeps a state of its own in both stored forms, test
// components the studio creates by category and name, device detectors, and a
// fixture with a studio of its own on a clean port registry.

#include "base/archive/farchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/services/ipluginbase.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "devicetesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/uview.h"
#include "model/devices/studio/pstudio.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace StudioTesting
{

// What happened to the devices, in order, as "<identity> <what>".
inline std::vector<std::string>& journal()
{
    // A static inside an inline function is one object for the whole program, so the header can be
    // included in several test files and they all see the same journal.
    static std::vector<std::string> entries;
    return entries;
}

// Most overrides add a note under the device's identity. Port activation, update() and the stored
// forms also go on to PDevice, while the plain event calls end here. The fail flags turn a single
// answer to false so that a test can follow how the studio reacts.
class StudioDevice : public PDevice
{
public:
    explicit StudioDevice(const char8* name, const char16* title = nullptr) : PDevice(name, title) {}

    bool activatePorts() override
    {
        // Noted before the failure check, so an attempt that fails still appears in the journal.
        note("activate");
        if (failActivate) return false;
        return PDevice::activatePorts();
    }
    bool deactivatePorts() override
    {
        note("deactivate");
        return PDevice::deactivatePorts();
    }
    void portsReset() override { note("reset"); }
    void openDevice() override
    {
        note("open");
        // Runs after the note, so whatever the callback causes comes later in the journal than
        // "open".
        if (onOpen) onOpen();
    }
    void closeDevice() override { note("close"); }
    void projectLoaded() override
    {
        note("loaded");
        // Captures whether a wait cursor was up during the call. A value of -1 means the call
        // never came.
        waitDepth = UWaitCursor::getDepth();
    }
    void storeDeviceSettings() override { note("settings"); }
    void suspendProcessing() override { note("suspend"); }
    void resumeProcessing() override { note("resume"); }
    void refreshDevice() override { note("refresh"); }
    void update(CmObject* sender, int32 code) override
    {
        updates.push_back(code);
        PDevice::update(sender, code);
    }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        // Claims every message as handled and does not pass it to PDevice.
        return true;
    }

    // The level travels with the node's own stored forms.
    bool writeBinary(FArchive& archive) override
    {
        // The level follows the bytes of PDevice. failSave is tested last, so a failing save has
        // already written its data when it answers false.
        return PDevice::writeBinary(archive) && archive.getStream()->writeInt32(level) && !failSave;
    }
    bool readBinary(FArchive& archive) override
    {
        const bool read = PDevice::readBinary(archive);
        int32 stored = 0;
        // A stream that ends too early leaves the level as it was.
        if (!archive.getStream()->readInt32(stored)) return false;
        level = stored;
        // The level is set even when failLoad makes the answer false.
        return read && !failLoad;
    }
    bool storeAttributes(FAttributes& attributes) override
    {
        return PDevice::storeAttributes(attributes) && attributes.setInt("Level", level) && !failSave;
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        const bool restored = PDevice::restoreAttributes(attributes);
        int32 stored = 0;
        // Attributes without "Level" keep the present value and do not count as a failure.
        if (attributes.getInt("Level", stored)) level = stored;
        return restored && !failLoad;
    }

    void restoreDone() override
    {
        ++restoresDone;
        if (onRestoreDone) onRestoreDone();
    }

    // Gives entries such as "Synth activate", the form that the tests compare with.
    void note(const char* what) { journal().push_back(std::string(getID().text8()) + " " + what); }

    int32 level = 0;
    bool failActivate = false;
    bool failSave = false;
    bool failLoad = false;
    int32 waitDepth = -1;
    std::function<void()> onOpen;
    int32 restoresDone = 0;
    std::function<void()> onRestoreDone;
    std::vector<int32> updates;
    std::vector<std::string> messages;
};

// Serves both as the registry category of the test components and as the device class that the
// tests expect on devices made from them.
constexpr const char8* kTestCategory = "Studio Test Devices";
constexpr Veltraxon::FUID kSynthClassID(0x51A7E000, 0x11112222, 0x33334444, 0x55556666);

// Detectors: (category, name) -> how often initialised, detected, terminated.
struct DetectorCounts
{
    int32 initialized = 0;
    int32 detected = 0;
    int32 terminated = 0;
};

inline std::map<std::string, DetectorCounts>& detectorCounts()
{
    // Looking up an unknown key adds an entry of zeros, so a detector that was never touched reads
    // as 0 in all three counts.
    static std::map<std::string, DetectorCounts> counts;
    return counts;
}

// The counts live outside the object, under its category and name, so they can still be read after
// the studio has released the detector.
class TestDetector : public CmObject, public Veltraxon::IPluginBase, public Veltraxon::IDeviceDetector
{
public:
    TestDetector(const char8* category, const char8* name, bool withBase, tresult initAnswer)
        : category(category), name(name), withBase(withBase), initAnswer(initAnswer)
    {
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Without the base interface the request falls through to CmObject, which lets a test
        // offer a detector that cannot be asked for IPluginBase.
        if (withBase && Veltraxon::iidEqual(iid, Veltraxon::IPluginBase::iid))
        {
            // The caller receives a reference of its own. The cast matters because each interface
            // base has its own address within the object.
            addRef();
            *obj = static_cast<Veltraxon::IPluginBase*>(this);
            return Veltraxon::kResultOk;
        }
        if (Veltraxon::iidEqual(iid, Veltraxon::IDeviceDetector::iid))
        {
            addRef();
            *obj = static_cast<Veltraxon::IDeviceDetector*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both interfaces and CmObject bring reference counting along. Forwarding to CmObject keeps a
    // single count for the object.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult initialize(Veltraxon::FUnknown* /*context*/) override
    {
        // Counted before the answer, so a refused initialisation is recorded too.
        counts().initialized++;
        return initAnswer;
    }
    tresult terminate() override
    {
        counts().terminated++;
        return Veltraxon::kResultOk;
    }
    tresult getInfo(Veltraxon::DeviceDetectorInfo& info) override
    {
        // The fields of the info have a fixed size: longer text is cut off and still ends with a
        // null.
        std::snprintf(info.category, sizeof(info.category), "%s", category.c_str());
        std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
        return Veltraxon::kResultOk;
    }
    tresult detect() override
    {
        counts().detected++;
        return Veltraxon::kResultOk;
    }

    DetectorCounts& counts() { return detectorCounts()[key()]; }
    // The category is part of the key, so "Remote Devices/Plug and Play" and "Audio/Plug and Play"
    // are counted apart.
    std::string key() const { return category + "/" + name; }

private:
    std::string category;
    std::string name;
    bool withBase;
    tresult initAnswer;
};

// The test components, registered once for the whole program.
inline void registerTestComponents()
{
    // SetUp() calls this for each test, but the initialiser of a static runs once, so the
    // components are not registered again.
    static const bool registered = []
    {
        FComponentRegistry* registry = FComponentRegistry::instance();
        registry->registerComponent(
            kTestCategory, "Synth", 1,
            [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
            { return new StudioDevice("Synth"); },
            kSynthClassID.toTUID());
        registry->registerComponent(kTestCategory, "Sampler", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new StudioDevice("Sampler"); });
        // Creation succeeds but yields no device, which covers the case of a listed component of
        // the wrong type.
        registry->registerComponent(kTestCategory, "Not A Device", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new CmObject; });
        // The name registered here differs from the category and name that the detector reports
        // through getInfo(). The counts use the reported ones.
        registry->registerComponent(PStudio::kDeviceDetection, "Plug and Play Test", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new TestDetector("Remote Devices", "Plug and Play", true, 0); });
        registry->registerComponent(PStudio::kDeviceDetection, "Other Remote Test", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new TestDetector("Remote Devices", "Other", true, 0); });
        registry->registerComponent(PStudio::kDeviceDetection, "Audio Test", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new TestDetector("Audio", "Plug and Play", true, 0); });
        registry->registerComponent(PStudio::kDeviceDetection, "Without Base Test", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new TestDetector("Remote Devices", "No Base", false, 0); });
        // The last argument, 1, is what initialize() answers, in place of the 0 given by the
        // others.
        registry->registerComponent(PStudio::kDeviceDetection, "Refusing Test", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return new TestDetector("Remote Devices", "Refusing", true, 1); });
        // The component exists, but its factory makes nothing.
        registry->registerComponent(PStudio::kDeviceDetection, "Nothing Test", 1,
                                    [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject*
                                    { return nullptr; });
        return true;
    }();
    (void)registered;
}

// Alerts shown, instead of the standard error stream.
inline std::vector<std::u16string>& alerts()
{
    static std::vector<std::u16string> shown;
    return shown;
}

// A studio of its own on a clean port registry; no alert reaches the console.
class StudioTest : public DeviceTesting::RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        registerTestComponents();
        journal().clear();
        alerts().clear();
        // Set before the studio is created, so an alert raised during its construction is captured
        // as well. The previous presenter is kept for TearDown().
        previousPresenter = UAlert::setPresenter(
            [](const UAlert::Request& request)
            {
                // A request without text is recorded as an empty string, so it still counts as an
                // alert shown.
                alerts().emplace_back(request.text ? request.text : u"");
                return 0;
            });
        studio = new PStudio;
    }

    void TearDown() override
    {
        // The studio is taken down in steps, stopped, closed and emptied, before its reference is
        // released. The presenter is put back later, so alerts raised on the way still land in
        // alerts().
        studio->stopDevices();
        studio->closeDevices();
        studio->removeAllDevices();
        studio->releaseRef();
        // The pool and the modifiers are shared by the whole program. A device list or a held key
        // left behind would reach the next test.
        FDefaultPool::instance()->removeDefaults("Studio", 0);
        UController::instance().setModifiers(0);
        UAlert::setPresenter(previousPresenter);
        RegistryTest::TearDown();
    }

    // Added with the flags; the studio holds it.
    StudioDevice* add(const char8* name, uint32 flags = 0, const char16* title = nullptr)
    {
        auto* device = new StudioDevice(name, title);
        if (!studio->addDevice(device, flags))
        {
            // A refused device is not held by the studio, so the reference from `new` is given up
            // here and the test gets a null pointer.
            device->releaseRef();
            return nullptr;
        }
        // The reference now belongs to the studio, so the pointer is valid until the device is
        // removed. A test that needs it longer has to retain it first.
        return device;
    }

    PStudio* studio = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace StudioTesting
