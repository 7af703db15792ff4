#pragma once
// The port registry: the one directory of the ports present in the studio.
//
// Devices register their ports when they come into the studio and remove them
// when they go; everything that finds a port by its identity text asks here.
// The registry also keeps what must outlive the ports:
//
// - the user's settings of the system ports (user name, hidden), stored when
//   such a port is removed and whenever the preferences are saved, in the
//   settings file "Port Setup" (object "PortSetup", lists "Settings" and
//   "Mappings"), and given back to a port of the same identity that registers;
// - the identity mappings the user chose for missing ports;
// - the descriptors of the ports that were connected when the studio was last
//   saved, from which a missing port is replaced by a matching present port or
//   stood in for by an alias port (PAliasPort), which keeps the connections
//   until a port of that identity comes back.
//
// Every change (a port registered or removed 100, a user name 101, a
// visibility 102) reaches the port values first, then the registry's own
// deferred change notice, then the listeners. GUI thread only; an alias that
// lost its last connection asks for its removal through the messenger
// ("CheckAliasPort"), so that it never goes inside the change that emptied it.
//
// Finding a device for a stored connection needs the studio, which sits above
// this file; it installs itself as the studio lookup (`setStudioLookup`).

#include "base/containers/cmarray.h"
#include "model/devices/ports/iport.h"
#include "model/devices/ports/pport.h"

#include <vector>

class CmContainer;
class PAliasPort;
class PConnectionInfo;
class PDevice;
class PDeviceNode;
class PPortDescriptor;
class PPortDescriptorList;
class PPortFilter;

class PPortRegistry : public CmObject, public Veltraxon::IPortRegistry
{
    CM_DECLARE_CLASS_IDENTITY(PPortRegistry, CmObject)

    // Change codes.
    static constexpr int32 kPortsChanged = 100;
    static constexpr int32 kUserNameChanged = 101;
    static constexpr int32 kVisibilityChanged = 102;

    static constexpr const char16* kSetupFile = u"Port Setup.xml";
    static constexpr const char8* kSetupObject = "PortSetup";

    // What connectByRecord asks of the studio: a node by path below the root
    // of the device tree, and the devices in order.
    class StudioLookup
    {
    public:
        virtual PDeviceNode* lookupNode(const char8* path) = 0;
        virtual int32 countDevices() = 0;
        virtual PDevice* deviceAt(int32 index) = 0;

    protected:
        ~StudioLookup() = default;
    };

    // The one registry, of static storage: it exists for the whole run.
    static PPortRegistry* instance();

    // Not held; null until the studio exists.
    static void setStudioLookup(StudioLookup* lookup);
    static StudioLookup* getStudioLookup();

    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "CheckAliasPort": tries to remove the alias under "Port"; always handled.
    bool notify(FMessage& message) override;

    // ----- Virtual operations, in slot order -----
    int32 getPortCount() override;
    // Duplicates are not checked.
    virtual void addListener(IPortRegistryNotification* listener);
    virtual void removeListener(IPortRegistryNotification* listener);
    Veltraxon::IPort* getPort(int32 index) override;
    // By identity, without resolving.
    Veltraxon::IPort* findPort(const char8* id) override;
    // 2 for a non-port; else disconnected and removed: 0 when it was
    // registered, 1 when not.
    tresult unregisterPort(Veltraxon::FUnknown* port) override;
    tresult buildPortID(Veltraxon::IStringResult* receiver, const char8* device, const char8* port,
                        bool output) override;

    // ----- Ports -----
    // Flag 4, a runtime number, the connections of an alias of the same
    // identity and the stored settings of a system port. A port registered
    // already is left as it is.
    bool registerPort(PPort* port);
    // False for a port that is not registered; does not disconnect.
    bool removePort(PPort* port);
    void portChanged(PPort* port, int32 code);
    PPort* getPortAt(int32 index) const;
    PPort* findPortByRuntimeID(int32 number) const;
    // Appends the accepted ports in registration order; true when `out` is
    // then not empty.
    bool queryPorts(const PPortFilter& filter, CmContainer& out) const;
    // With `resolve` a missing port is looked up through the mappings, then
    // through the stored descriptors, and is otherwise stood in for by a new
    // alias port.
    PPort* findPortByID(const PPortID& id, bool resolve);
    bool hasPortOfDevice(const char8* name) const;

    // ----- Alias ports -----
    PAliasPort* findAliasPort(const PPortID& id) const;
    // The alias of the port's identity (made when missing), taking the port's
    // connections when asked; null when the port has no identity.
    PAliasPort* aliasForPort(PPort* port, bool takeConnections);
    PAliasPort* createAliasPort(PPortDescriptor* descriptor);
    // False for an alias that is not ours or still has connections.
    bool removeAliasPort(PAliasPort* alias);
    void removeAliasPortsOfDevice(FNode* device);
    int32 countAliasPorts() const { return aliasPorts.count(); }
    PAliasPort* getAliasPort(int32 index) const;
    // Maps the missing ports that have connections to present ports: by
    // matching descriptors, or when asked in the missing ports dialog.
    void checkMissingPorts(bool askUser, const char8* type);

    // ----- Matching -----
    static bool descriptorMatches(PPortDescriptor* descriptor, PPort* port);
    static void fillDescriptor(PPortDescriptor& descriptor, PPort* port);
    static bool fillDescriptorFromRecord(PPortDescriptor& descriptor, const PConnectionInfo& record,
                                         const char8* type, bool output);

    // ----- Mappings and stored connections -----
    // A second destination for a known source adds an entry that lookups do
    // not reach (the first one decides).
    void addMapping(const PPortID& source, const PPortID& dest);
    int32 countMappings() const { return mappings.count(); }
    // Restores a stored connection of the port; with `createAlias` a peer that
    // cannot be found is stood in for by an alias.
    bool connectByRecord(PPort* port, const PConnectionInfo& record, bool createAlias);
    // Type 3 with the port's device and port names; a null port ends with true.
    bool describeConnection(PPort* port, PConnectionInfo& out);
    bool describeFirstConnection(PPort* port, PConnectionInfo& out);

    // ----- Persistence -----
    // The identity texts of the container's ports under "Ports", in the default
    // pool under (group, key).
    void storePortList(CmContainer& ports, const char8* group, const char8* key);
    // Appends the visible registered ports the stored list names (also the
    // older form: a container of device and port names taken two by two).
    bool restorePortList(CmContainer& ports, const char8* group, const char8* key);
    // The descriptors of the connected ports under "PortDescriptors".
    bool storeDescriptors(FAttributes& attributes);
    bool restoreDescriptors(FAttributes& attributes);
    void clearDescriptors();
    PPortDescriptorList* getDescriptors() const { return descriptors; }
    void storeSettings(PPort* port);
    FAttributes* findSettings(const PPortID& id) const;
    void loadSetup();
    void saveSetup();

private:
    PPortRegistry();
    ~PPortRegistry() override;
    friend struct PPortRegistryHolder;

    PPort* resolveMissingPort(const PPortID& id);
    int32 indexOfAlias(const PAliasPort* alias) const;

    CmArray ports;
    CmArray aliasPorts;
    CmArray mappings;
    CmArray settings;
    std::vector<IPortRegistryNotification*> listeners;
    PPortDescriptorList* descriptors = nullptr;
};
