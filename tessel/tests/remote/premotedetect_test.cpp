// The plug-and-play detector on a fake host: a port registry and a device list
// it finds through the host context, devices that know which ports they are
// connected to.
#include "remote/premotedetect.h"

#include "model/devices/nodes/idevice.h"
#include "model/devices/ports/iport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// The reference counting of the fakes is not under test: the test owns them.
template <typename Base>
class Fake : public Base
{
public:
    uint32 addRef() override { return ++refs; }
    uint32 release() override { return --refs; }
    // Starts at 1 for the test that owns the object. Releasing never deletes, so a count back at 1
    // shows that each reference taken was returned.
    int32 refs = 1;
};

class FakePort final : public Fake<IPort>
{
public:
    // The defaults are written in capitals while addPort passes lower case; isType and isSubType
    // ignore case, so both spellings describe the same port.
    FakePort(const char16* name, bool output, const char8* type = "MIDI", const char8* kind = "System")
        : name(name), output(output), type(type), kind(kind)
    {
    }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // IPort derives from FUnknown, so one pointer serves both ids.
        if (iidEqual(iid, IPort::iid) || iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IPort*>(this);
            return kResultOk;
        }
        return kNoInterface;
    }
    bool getIDText(IStringResult*) override { return false; }
    bool isType(const char8* t) override { return strcasecmp(t, type.c_str()) == 0; }
    bool isSubType(const char8* t) override { return strcasecmp(t, kind.c_str()) == 0; }
    bool isOutput() override { return output; }
    const char16* getSystemNameText() override { return name.c_str(); }
    const char8* getDeviceNameText() override { return ""; }
    const char16* getDisplayNameText() override { return name.c_str(); }
    bool setUserNameAndConfirm(const char16*) override { return false; }
    bool isVisible() override { return true; }
    void setVisible(bool) override {}
    bool isConnected() override { return false; }

    std::u16string name;
    bool output;
    std::string type;
    std::string kind;
};

// Has two interface bases that each bring their own FUnknown, so a pointer to one base differs
// from a pointer to the other. Each query must therefore cast to the exact base it was asked for.
class FakeDevice final : public Fake<IDevice2>, public IConnector
{
public:
    FakeDevice(std::string className, std::string name) : className(std::move(className)), name(std::move(name)) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, IConnector::iid))
        {
            ++refs;
            *obj = static_cast<IConnector*>(this);
            return kResultOk;
        }
        if (iidEqual(iid, IDevice2::iid) || iidEqual(iid, IDevice::iid) || iidEqual(iid, FUnknown::iid))
        {
            ++refs;
            *obj = static_cast<IDevice2*>(this);
            return kResultOk;
        }
        return kNoInterface;
    }
    // Overridden here again so that calls through IConnector and through IDevice2 change the same
    // count.
    uint32 addRef() override { return ++refs; }
    uint32 release() override { return --refs; }
    const char8* getName() override { return name.c_str(); }
    const char16* getTitle() override { return u""; }
    int32 countParameters() override { return 0; }
    int32 getParameterTag(int32) override { return 0; }
    const char16* getParameterNameText(int32) override { return u""; }
    IValue2* getValue(const char8*) override { return nullptr; }
    IValue2* getValueByTag(int32) override { return nullptr; }
    int32 countChildren() override { return 0; }
    IDevice* getChildDevice(int32) override { return nullptr; }
    const char16* getPathText() override { return u""; }
    const char16* getParameterShortNameText(int32, int32) override { return u""; }
    // Keeps the bare pointer without taking a reference, and does not filter duplicates, so
    // connecting a port twice would show as a longer list.
    tresult connect(FUnknown* other) override
    {
        connections.push_back(other);
        return kResultOk;
    }
    bool isConnected(FUnknown* other) override
    {
        // Ports are told apart by address alone, so connect and isConnected must be given the same
        // FUnknown pointer for a port.
        for (FUnknown* port : connections)
            if (port == other) return true;
        return false;
    }

    std::string className;
    std::string name;
    std::vector<FUnknown*> connections;
};

// One entry for each createDevice call, with the arguments as the detector passed them.
struct Created
{
    std::string category;
    std::string className;
    int32 number;
    bool plain;
};

// Plays the host context, the port registry and the device list in one object. The detector
// receives it as a plain FUnknown and has to query for the other two, which lets a test withhold
// either of them.
class FakeHost : public Fake<FUnknown>, public IPortRegistry, public IDeviceList2
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // With the flag off the query falls through to the end, where the result is set to null
        // and refused.
        if (iidEqual(iid, IPortRegistry::iid) && withPorts)
        {
            ++refs;
            *obj = static_cast<IPortRegistry*>(this);
            return kResultOk;
        }
        if (iidEqual(iid, IDeviceList2::iid) && withDevices)
        {
            ++refs;
            *obj = static_cast<IDeviceList2*>(this);
            return kResultOk;
        }
        if (iidEqual(iid, FUnknown::iid))
        {
            // The same FUnknown base that contextOf passes in, so the host has one identity
            // however it is asked.
            ++refs;
            *obj = static_cast<Fake<FUnknown>*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++refs; }
    uint32 release() override { return --refs; }

    int32 getPortCount() override { return int32(ports.size()); }
    // The index is not checked, so callers stay below getPortCount. The pointer is borrowed and no
    // reference is added.
    IPort* getPort(int32 index) override { return ports[size_t(index)].get(); }
    IPort* findPort(const char8*) override { return nullptr; }
    tresult unregisterPort(FUnknown*) override { return kResultFalse; }
    tresult buildPortID(IStringResult*, const char8*, const char8*, bool) override { return kResultFalse; }

    int32 countDevices() override { return int32(devices.size()); }
    IDevice2* getDevice(int32 index) override { return devices[size_t(index)].get(); }
    int32 countDevicesOfClass(const char8* className) override
    {
        int32 n = 0;
        for (auto& device : devices) n += device->className == className;
        return n;
    }
    IDevice2* getDeviceOfClass(const char8* className, int32 n) override
    {
        // The countdown runs just for devices of the class, because && stops before n-- on the
        // others. With n = 1 the first match lowers n to 0 and the second is returned.
        for (auto& device : devices)
            if (device->className == className && n-- == 0) return device.get();
        return nullptr;
    }
    IDevice2* createDeviceByClassID(const TUID, int32, bool) override { return nullptr; }
    IDevice2* createDevice(const char8* category, const char8* className, int32 number, bool plain) override
    {
        created.push_back({category, className, number, plain});
        // Names follow the instance number: 0 gives "Surface", 2 gives "Surface 3". The detector
        // must look for the same names to find the device on its next run.
        std::string name = className;
        if (number > 0) name += " " + std::to_string(number + 1);
        // Each device has its own allocation, so pointers handed out earlier stay valid when the
        // vector grows.
        devices.push_back(std::make_unique<FakeDevice>(className, name));
        return devices.back().get();
    }
    tresult removeDevice(FUnknown* device) override
    {
        // Just logs the call. The device stays in the list, so the test can still compare its
        // address afterwards.
        removed.push_back(device);
        return kResultOk;
    }

    FakePort* addPort(const char16* name, bool output, const char8* type = "midi", const char8* kind = "system")
    {
        ports.push_back(std::make_unique<FakePort>(name, output, type, kind));
        return ports.back().get();
    }
    FakeDevice* addDevice(const char8* className, const char8* name)
    {
        devices.push_back(std::make_unique<FakeDevice>(className, name));
        return devices.back().get();
    }

    bool withPorts = true;
    bool withDevices = true;
    std::vector<std::unique_ptr<FakePort>> ports;
    std::vector<std::unique_ptr<FakeDevice>> devices;
    std::vector<Created> created;
    std::vector<FUnknown*> removed;
};

// FakeHost contains FUnknown three times, so a direct conversion would be ambiguous. The cast
// picks the base that queryInterface returns for FUnknown.
FUnknown* contextOf(FakeHost& host)
{
    return static_cast<Fake<FUnknown>*>(&host);
}

struct DetectorOnHost : ::testing::Test
{
    FakeHost host;
    PRemoteDetect* detector = new PRemoteDetect("Surface");
    // A fatal failure here makes the framework skip the test body, so the tests may take an
    // initialised detector for granted.
    void SetUp() override { ASSERT_EQ(detector->initialize(contextOf(host)), kResultOk); }
    void TearDown() override
    {
        // Terminate comes first, while both the detector and the host exist. The host is a member
        // and is destroyed after TearDown.
        detector->terminate();
        detector->releaseRef();
    }
};

} // namespace

TEST(PRemoteDetect, DescribesItselfAsARemoteDetectorAndDetectsNothingOnItsOwn)
{
    PRemoteDetect detector("Surface");
    DeviceDetectorInfo info{};
    ASSERT_EQ(detector.getInfo(info), kResultOk);
    EXPECT_STREQ(info.category, "Remote Devices");
    EXPECT_STREQ(info.name, "Plug and Play");
    EXPECT_EQ(detector.detect(), PRemoteDetect::kNotImplemented);
    EXPECT_TRUE(detector.isA("CmObject"));
    EXPECT_STREQ(detector.className(), "PRemoteDetect");
}

TEST(PRemoteDetect, InterfaceQueriesAnswerTheirPartAndCountOnTheInterfaces)
{
    auto* detector = new PRemoteDetect("Surface");
    void* out = nullptr;
    ASSERT_EQ(detector->queryInterface(IPluginBase::iid, &out), kResultOk);
    auto* base = static_cast<IPluginBase*>(out);
    EXPECT_EQ(base, static_cast<IPluginBase*>(detector));
    // The count starts at 1 and each successful query adds one.
    EXPECT_EQ(detector->getInterfaceRefCount(), 2);

    // Asked through the IPluginBase part, IDeviceDetector answers its own part.
    ASSERT_EQ(base->queryInterface(IDeviceDetector::iid, &out), kResultOk);
    // Compared as void pointers, so that no implicit conversion can adjust the addresses and hide
    // a wrong interface part.
    EXPECT_EQ(out, static_cast<void*>(static_cast<IDeviceDetector*>(detector)));
    EXPECT_EQ(detector->getInterfaceRefCount(), 3);

    ASSERT_EQ(detector->queryInterface(FUnknown::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<void*>(static_cast<IPluginBase*>(detector)));
    EXPECT_EQ(detector->getInterfaceRefCount(), 4);

    // Filled with a non-null pointer first, so that the null below proves the failed query cleared
    // it.
    out = detector;
    EXPECT_EQ(detector->queryInterface(IPortRegistry::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(detector->getInterfaceRefCount(), 4);

    // The copy counts from 1 and keeps the class.
    auto* copy = static_cast<PRemoteDetect*>(detector->clone());
    // The original stands at 4 by now; the copy must not take that count over, or its single
    // release below would not free it.
    EXPECT_EQ(copy->getInterfaceRefCount(), 1);
    EXPECT_STREQ(copy->getDeviceClassName().text8(), "Surface");
    copy->release();

    // The last interface reference deletes the object (ASan sees a leak or a
    // double free otherwise).
    for (int32 i = 0; i < 4; ++i) detector->release();
}

TEST(PRemoteDetect, WithoutPortRegistryOrDeviceListTheAnswerIsNotInitialised)
{
    // Each round withholds exactly one of the two interfaces: first the port registry, then the
    // device list.
    for (bool ports : {false, true})
    {
        FakeHost host;
        host.withPorts = ports;
        host.withDevices = !ports;
        // A full matching pair is present, so the withheld interface is the one reason why nothing
        // is created.
        host.addPort(u"Surface In", false);
        host.addPort(u"Surface Out", true);
        PRemoteDetect detector("Surface");
        ASSERT_EQ(detector.initialize(contextOf(host)), kResultOk);
        EXPECT_EQ(detector.detectDevice(0, "Surface"), PRemoteDetect::kNotInitialized) << ports;
        EXPECT_TRUE(host.created.empty());
        detector.terminate();
    }
    PRemoteDetect uninitialised("Surface");
    EXPECT_EQ(uninitialised.detectDevice(0, "Surface"), PRemoteDetect::kNotInitialized);
}

TEST_F(DetectorOnHost, MatchingPortsCreateTheInstanceNamedByItsIndexAndConnectIt)
{
    struct Case
    {
        int32 index;
        const char8* existingName;
    };
    // Index 0 is the bare class name, index 2 the name and " 3"; the other
    // name does not count as the instance.
    for (Case c : {Case{0, "Surface 3"}, Case{2, "Surface"}})
    {
        // A fresh host for each case, because the devices and logs of the first round would count
        // in the second. The fixture's own host plays no part here.
        FakeHost local;
        local.addDevice("Surface", c.existingName);
        FakePort* in = local.addPort(u"USB Surface MIDI 1", false);
        FakePort* out = local.addPort(u"USB Surface MIDI 1", true);
        // Lacks the class name in its text, so it must not appear among the connections.
        local.addPort(u"Other keyboard", false);
        PRemoteDetect detector("Surface");
        ASSERT_EQ(detector.initialize(contextOf(local)), kResultOk);
        EXPECT_EQ(detector.detectDevice(c.index, "Surface"), kResultOk);
        ASSERT_EQ(local.created.size(), 1u) << c.index;
        EXPECT_EQ(local.created[0].category, "Remote Devices");
        EXPECT_EQ(local.created[0].className, "Surface");
        EXPECT_EQ(local.created[0].number, c.index);
        EXPECT_TRUE(local.created[0].plain);
        // createDevice appends, so the new device is the last in the list; the one added above is
        // the first.
        FakeDevice* made = local.devices.back().get();
        // The order is part of the check: the input is connected first, then the output.
        EXPECT_EQ(made->connections, (std::vector<FUnknown*>{static_cast<IPort*>(in), static_cast<IPort*>(out)}));

        // A second run finds the instance by its name and connects nothing twice.
        EXPECT_EQ(detector.detectDevice(c.index, "Surface"), kResultOk);
        EXPECT_EQ(local.created.size(), 1u);
        EXPECT_EQ(made->connections.size(), 2u);
        EXPECT_TRUE(local.removed.empty());
        // Terminated before the count is read, because the detector may hold the host context
        // until then.
        detector.terminate();
        EXPECT_EQ(local.refs, 1) << "every interface obtained is released";
    }
}

TEST_F(DetectorOnHost, PortsOfAnotherTypeOrKindOrWithoutTheTextAreNotCandidates)
{
    // Each group is a complete input and output pair, so it is turned down for one reason: here
    // the type, then the kind, then the name.
    host.addPort(u"Surface In", false, "audio", "system");
    host.addPort(u"Surface Out", true, "audio", "system");
    host.addPort(u"Surface In", false, "midi", "virtual");
    host.addPort(u"Surface Out", true, "midi", "virtual");
    host.addPort(u"Keyboard", false);
    host.addPort(u"Keyboard", true);
    // Finding no candidate is a normal outcome and not an error, so the result is still kResultOk.
    EXPECT_EQ(detector->detectDevice(0, "Surface"), kResultOk);
    EXPECT_TRUE(host.created.empty());
}

TEST_F(DetectorOnHost, AnInputWithoutAnOutputCreatesNothingAndRemovesAnUnconnectedDevice)
{
    host.addPort(u"Surface In", false);
    EXPECT_EQ(detector->detectDevice(0, "Surface"), kResultOk);
    EXPECT_TRUE(host.created.empty());
    // There is no device yet, so there is nothing to remove either.
    EXPECT_TRUE(host.removed.empty());

    // This device has no connections at all, and the lone input does not make a pair for it, so
    // the next run takes it out.
    FakeDevice* stale = host.addDevice("Surface", "Surface");
    EXPECT_EQ(detector->detectDevice(0, "Surface"), kResultOk);
    EXPECT_TRUE(host.created.empty());
    ASSERT_EQ(host.removed.size(), 1u);
    // The log holds FUnknown pointers, and FakeDevice has two such bases, so the cast goes through
    // IDevice2, the interface the device list hands out.
    EXPECT_EQ(host.removed[0], static_cast<FUnknown*>(static_cast<IDevice2*>(stale)));
}

TEST_F(DetectorOnHost, ADeviceStillConnectedToSomeMidiPortIsNeverRemoved)
{
    // Neither its name nor its kind makes it a candidate for detection. It is still a MIDI port,
    // and a connection to it is enough to keep the device.
    FakePort* elsewhere = host.addPort(u"Renamed cable", false, "midi", "virtual");
    FakeDevice* device = host.addDevice("Surface", "Surface");
    // Entered directly to set the state up without going through the detector.
    device->connections.push_back(elsewhere);
    EXPECT_EQ(detector->detectDevice(0, "Surface"), kResultOk);
    EXPECT_TRUE(host.removed.empty());
    EXPECT_TRUE(host.created.empty());
}
