#pragma once
// Shared pieces of the device model tests: ports with a type, a subtype and a
// role, a recording automation track, a recording application object, and a
// fixture that gives each test a clean port registry (its own settings folder,
// no settings, mappings, descriptors or alias ports) and checks that the test
// left no port registered.

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/paliasport.h"
#include "model/devices/ports/pportregistry.h"
#include "platform/files/standardfolders.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace DeviceTesting
{

inline std::string text8(const Veltraxon::ConstString& string)
{
    Veltraxon::String copy(string);
    copy.toMultiByte();
    return copy.text8();
}

inline std::u16string text16(const Veltraxon::ConstString& string)
{
    Veltraxon::String copy(string);
    copy.toWideString();
    return copy.text16();
}

// A port with a type, a subtype and, for audio ports, a role.
template <class Base>
class TypedPort : public Base, public Veltraxon::IAudioPort
{
public:
    TypedPort(FNode* owner, const char8* name, const char8* type, const char8* subType = nullptr,
              const char8* role = nullptr)
        : Base(owner, name), type(type ? type : ""), subType(subType ? subType : ""), role(role ? role : "")
    {
    }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (!role.empty() && Veltraxon::iidEqual(iid, Veltraxon::IAudioPort::iid))
        {
            this->addRef();
            *obj = static_cast<Veltraxon::IAudioPort*>(this);
            return Veltraxon::kResultOk;
        }
        return Base::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    const char8* getType() override { return type.empty() ? nullptr : type.c_str(); }
    const char8* getSubType() override { return subType.empty() ? nullptr : subType.c_str(); }
    bool getSortIndex(int32& out) override
    {
        if (sortIndex < 0) return false;
        out = sortIndex;
        return true;
    }
    int32 receive(void* data) override
    {
        received.push_back(data);
        return answer;
    }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        states.push_back(message.getInt("State"));
        devices.push_back(message.getObject("Device"));
        return true;
    }
    void passThrough(void* argument) override
    {
        passed.push_back(argument);
        Base::passThrough(argument);
    }

    int32 reservedAudioQuery1() override { return 0; }
    int32 reservedAudioQuery2() override { return 0; }
    void reservedAudioHook() override {}
    int32 reservedAudioQuery3() override { return 0; }
    const char8* getRole() override { return role.c_str(); }

    std::string type;
    std::string subType;
    std::string role;
    int32 sortIndex = -1;
    int32 answer = 0;
    std::vector<void*> received;
    std::vector<void*> passed;
    std::vector<std::string> messages;
    std::vector<int64> states;
    std::vector<CmObject*> devices;
};

using TestOutput = TypedPort<POutput>;
using TestInput = TypedPort<PInput>;
using TestMultiOutput = TypedPort<PMultiOutput>;
using TestMultiInput = TypedPort<PMultiInput>;

// An automation track that records what the node tells it.
class RecordingAutomation : public CmObject, public IDeviceAutomation
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void reserveCurves(int32 /*count*/) override {}
    IAutomationCurveList* getCurveList() QUIVRA_NONBLOCKING override { return nullptr; }
    bool parameterChanged(double time, PDeviceNode* node, UValue* value) override
    {
        recorded.push_back({time, node, value});
        return true;
    }
    bool writeValue(double /*time*/, UValue* /*value*/, bool /*isEnd*/) override { return false; }
    void removeAutomationOf(PDeviceNode* node) override { removed.push_back(node); }
    CmObject* createTrackFor(PDeviceNode* node) override
    {
        added.push_back(node);
        return nullptr;
    }
    void setWrite(bool state) override { writeCalls.push_back(state); }
    void setRead(bool state) override { readCalls.push_back(state); }
    bool isRead() override { return !readCalls.empty() && readCalls.back(); }
    bool isWrite() override { return !writeCalls.empty() && writeCalls.back(); }
    bool isIsolated() override { return disabled; }
    void setIsolated(bool state) override
    {
        disabledCalls.push_back(state);
        if (!refuseDisable) disabled = state;
    }

    struct Record
    {
        double time;
        PDeviceNode* node;
        UValue* value;
    };
    std::vector<Record> recorded;
    std::vector<PDeviceNode*> added;
    std::vector<PDeviceNode*> removed;
    std::vector<bool> writeCalls;
    std::vector<bool> readCalls;
    std::vector<bool> disabledCalls;
    bool disabled = false;
    bool refuseDisable = false;
};

// The application object: answers "CreateAutomation" by linking the node to
// `link` when one is given.
class RecordingApplication : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        names.push_back(message.getName());
        CmObject* node = message.getObject("DeviceNode");
        nodes.push_back(node);
        if (link && node && node->isA("PDeviceNode"))
            static_cast<PDeviceNode*>(node)->setAutomationLink(link);
        return true;
    }

    std::vector<std::string> names;
    std::vector<CmObject*> nodes;
    IDeviceAutomation* link = nullptr;
};

// Installs a recording application for the life of the object.
class ApplicationScope
{
public:
    ApplicationScope() : previous(UController::instance().getApplication())
    {
        UController::instance().setApplication(&application);
    }
    ~ApplicationScope() { UController::instance().setApplication(previous); }

    RecordingApplication application;

private:
    CmObject* previous;
};

// Records the change codes it hears (with their senders); it leaves every
// object it depends on when it goes, so that an object that went before it
// leaves no entry behind.
class ChangeRecorder : public CmObject
{
public:
    ~ChangeRecorder() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* sender, int32 code) override
    {
        senders.push_back(sender);
        codes.push_back(code);
    }
    void clear()
    {
        senders.clear();
        codes.clear();
    }
    int32 count(int32 code) const { return static_cast<int32>(std::count(codes.begin(), codes.end(), code)); }

    std::vector<CmObject*> senders;
    std::vector<int32> codes;
};

// Delivers what waits for the idle cycle: deferred notices and posted messages.
inline void runIdle()
{
    UController::instance().idle();
}

// A clean registry with the settings folder in a temporary folder.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quivra-devices-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/settings");
        Platform::setStandardFolder(Platform::kSettingsFolder, (root + "/settings").c_str());
        registry = PPortRegistry::instance();
        resetRegistry();
        portsBefore = registry->getPortCount();
    }

    void TearDown() override
    {
        resetRegistry();
        EXPECT_EQ(registry->getPortCount(), portsBefore) << "a test left ports registered";
        Platform::setStandardFolder(Platform::kSettingsFolder, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // No alias ports, settings, mappings or descriptors.
    void resetRegistry()
    {
        runIdle();
        while (registry->countAliasPorts() > 0)
        {
            PAliasPort* alias = registry->getAliasPort(0);
            alias->disconnectAll();
            ASSERT_TRUE(registry->removeAliasPort(alias));
        }
        runIdle();
        registry->clearDescriptors();
        // Loading a setup file without entries empties settings and mappings.
        auto* empty = new FAttributes;
        empty->setInt("Empty", 1);
        ASSERT_TRUE(FXmlArchive::saveAttributes(PPortRegistry::kSetupFile, PPortRegistry::kSetupObject,
                                                *empty, false));
        empty->releaseRef();
        registry->loadSetup();
        FXmlArchive::removeSettingsFile(PPortRegistry::kSetupFile);
        ASSERT_EQ(registry->countMappings(), 0);
    }

    bool setupFileExists() const
    {
        return std::filesystem::exists(std::filesystem::path(root) / "settings" / "Port Setup.xml");
    }

    std::string root;
    PPortRegistry* registry = nullptr;
    int32 portsBefore = 0;
};

// A device in a test: released (ports taken out of service) with the object.
class DeviceHolder
{
public:
    explicit DeviceHolder(const char8* name) : device(new PDevice(name)) {}
    ~DeviceHolder() { device->releaseRef(); }
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    PDevice* operator->() const { return device; }
    PDevice* get() const { return device; }

    template <class Port>
    Port* addOutput(Port* port, bool registerIt = true)
    {
        device->addOutputPort(port, registerIt);
        return port;
    }
    template <class Port>
    Port* addInput(Port* port, bool registerIt = true)
    {
        device->addInputPort(port, registerIt);
        return port;
    }

private:
    PDevice* device;
};

inline std::string idOf(PPort* port)
{
    PPortID id;
    port->getID(id);
    return id.text8();
}

inline std::vector<PPort*> peersOf(PPort* port)
{
    std::vector<PPort*> peers;
    for (int32 i = 0; i < port->getConnectionCount(); ++i)
        peers.push_back(port->getConnection(i));
    return peers;
}

inline std::string displayOf(PPort* port)
{
    Veltraxon::String name;
    port->getDisplayName(name);
    return text8(name);
}

} // namespace DeviceTesting
