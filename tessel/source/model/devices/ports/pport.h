#pragma once
// Ports, the connection points of devices.
//
// Every device keeps an array of input and an array of output ports; MIDI and
// audio inputs and outputs of the hardware, of instruments, effects and
// channels are all ports. Two ports of opposite direction are connected by
// entering each into the other's connection list (no references: whoever
// drops a port disconnects it first). A single-connection port drops its old
// peer when it gets a new one; a multi port keeps its peers unless the new
// peer or its first peer is exclusive. Notices travel downstream through the
// device graph by `propagate` and `passThrough`.
//
// The hardware inputs of the system enter the program through output ports,
// so a port's identity text marks an output port with "I" and an input port
// with "O": "<I|O>|<device name>|<port name>" (the device name may itself hold
// "|"; the port name is what follows the last one).
//
// Ports are made, connected and persisted on the GUI thread; `send`,
// `receive`, `propagate` and `passThrough` run on whatever thread a subclass
// delivers on, and the base takes no lock.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "model/devices/ports/iport.h"

class FAttributes;
class FMessage;
class FNode;
class PConnectionInfo;

// A port identity text.
class PPortID : public FString
{
public:
    PPortID() = default;
    explicit PPortID(const char8* text) : FString(text ? text : "") {}
    PPortID(const PPortID& other) = default;
    PPortID& operator=(const PPortID& other) = default;

    // Not empty, "I" or "O" first, "|" second.
    bool isValid() const;
    bool isOutputID() const;
    // The text between the first and the last "|"; false without two of them.
    bool getDevice(Veltraxon::String& out) const;
    // The text after the last "|".
    bool getPort(Veltraxon::String& out) const;
};

class PPort : public CmObject, public Veltraxon::IPort
{
    CM_DECLARE_CLASS_IDENTITY(PPort, CmObject)
    FClass* classInfo() const override { return &PPort::classRecord; }
    static FClass classRecord;

    // Flag bits.
    static constexpr uint32 kInput = 1;
    static constexpr uint32 kMulti = 2;
    static constexpr uint32 kRegistered = 4;
    static constexpr uint32 kHidden = 8;
    static constexpr uint32 kExclusive = 16;
    static constexpr uint32 kInactive = 32;
    static constexpr uint32 kTerminal = 64;
    static constexpr uint32 kAtFront = 128;

    // Receivers answer this when they consumed the data.
    static constexpr int32 kConsumed = 2;

    // The owner is not held.
    PPort(FNode* owner, const char8* name);
    PPort(FNode* owner, const char16* name);
    PPort();
    // Owner, connection list, flags, both names and the runtime number.
    PPort(const PPort& other);
    PPort& operator=(const PPort&) = delete;
    // Does not disconnect: whoever drops a port calls disconnectAll first.
    ~PPort() override;

    // A port is abstract: only the direction classes copy themselves.
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The name, an integer 0, the connection count and that many pairs of
    // empty texts.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // Ports keep no attributes of their own (see storeState).
    bool storeAttributes(FAttributes& /*attributes*/) override { return true; }
    bool restoreAttributes(FAttributes& /*attributes*/) override { return true; }

    // ----- Virtual operations, in slot order -----
    bool isOutput() override { return (flags & kInput) == 0; }
    virtual const char8* getType() { return nullptr; }
    // Ignores case; false when either text is null.
    bool isType(const char8* type) override;
    virtual const char8* getSubType() { return nullptr; }
    bool isSubType(const char8* subType) override;
    // False, and an empty identity, when it cannot be built.
    virtual bool getID(PPortID& out);
    virtual bool getUID(Veltraxon::FUID& /*out*/) { return false; }
    // The owner's identity; true when it is not empty.
    virtual bool getDeviceName(Veltraxon::String& out);
    virtual void setName(const char16* newName);
    virtual const FString& getName() { return name; }
    virtual const FString& getSystemName() { return name; }
    virtual const FString& getUserName() { return userName; }
    // Reports a change to the registry (101).
    virtual void setUserName(const char16* newName);
    // The user name, else the system name.
    virtual void getDisplayName(Veltraxon::String& out);
    bool isVisible() override { return (flags & kHidden) == 0; }
    // Reports a change to the registry (102).
    void setVisible(bool visible) override;
    virtual bool getSortIndex(int32& /*out*/) { return false; }
    virtual bool activate() { return true; }
    virtual bool deactivate() { return true; }
    virtual void setActive(bool active);
    virtual void connectionStateChanged(PPort* /*other*/) {}
    // A port that places what it receives by transport time itself (a
    // plug-in's MIDI input puts events into its audio blocks) takes events
    // in running time; the others get the clock time an output makes.
    virtual bool takesRunningTime() { return false; }
    // Both sides or neither.
    virtual bool connect(PPort* other);
    virtual bool disconnect(PPort* other);
    virtual bool disconnectAll();
    virtual int32 getConnectionCount();
    // Null out of range.
    virtual PPort* getConnection(int32 index);
    virtual void propagate(void* argument);
    virtual void passThrough(void* argument);
    virtual void sendMessage(FMessage* message);
    virtual void send(void* data);
    // 0 ignored, 1 taken (sending goes on), 2 consumed.
    virtual int32 receive(void* /*data*/) { return 0; }
    // "UserName" when it differs from the name, "Hidden" 1 when hidden.
    virtual bool storeState(FAttributes& attributes);
    virtual bool restoreState(FAttributes& attributes);
    virtual bool addConnection(PPort* other);
    virtual bool removeConnection(PPort* other);
    bool getIDText(Veltraxon::IStringResult* receiver) override;
    const char8* getDeviceNameText() override;
    const char16* getSystemNameText() override;
    const char16* getDisplayNameText() override;
    bool setUserNameAndConfirm(const char16* newName) override;
    bool isConnected() override { return getConnectionCount() > 0; }

    // ----- Non-virtual helpers -----
    FNode* getOwner() const { return owner; }
    // Devices that go while a port of theirs is still held elsewhere clear it.
    void setOwner(FNode* node) { owner = node; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags |= bits; }
    void clearFlags(uint32 bits) { flags &= ~bits; }
    int32 getRuntimeID() const { return runtimeID; }
    // The next process-wide number (from 1, never reused) when the port has none.
    void assignRuntimeID();
    // Moves every connection of `from` to this port, in their former order.
    void takeOverConnections(PPort* from);
    // The first port connected to `port` that is registered; null for none
    // (or a null port).
    static PPort* firstRegisteredConnection(PPort* port);
    bool isConnectedTo(const PPort* other) const;
    bool hasActiveConnection();
    bool isFirstConnectionExclusive();

    static bool buildID(Veltraxon::String& out, const char8* device, const char8* port, bool output);
    // Only for records of type 3 (a port).
    static bool buildIDFromConnection(Veltraxon::String& out, const PConnectionInfo& connection, bool output);
    static bool isValidID(const char8* text);
    static bool isOutputID(const char8* text);
    static bool deviceOfID(const char8* text, Veltraxon::String& out);
    static bool portOfID(const char8* text, Veltraxon::String& out);

protected:
    // Sets the user name without reporting a change (restoring, aliases).
    void assignUserName(const Veltraxon::ConstString& text) { userName.assign(text); }

    uint32 flags = 0;

private:
    FNode* owner;
    CmLinkedList connections;
    FString name;
    FString userName;
    int32 runtimeID = -1;
};

class POutput : public PPort
{
    CM_DECLARE_CLASS(POutput, PPort)

    POutput(FNode* owner, const char8* name) : PPort(owner, name) {}
    POutput(FNode* owner, const char16* name) : PPort(owner, name) {}
    POutput() = default;
    POutput(const POutput& other) = default;
};

class PMultiOutput : public POutput
{
    CM_DECLARE_CLASS(PMultiOutput, POutput)

    PMultiOutput(FNode* owner, const char8* name) : POutput(owner, name) { flags |= kMulti; }
    PMultiOutput(FNode* owner, const char16* name) : POutput(owner, name) { flags |= kMulti; }
    PMultiOutput() { flags |= kMulti; }
    PMultiOutput(const PMultiOutput& other) = default;
};

class PInput : public PPort
{
    CM_DECLARE_CLASS(PInput, PPort)

    PInput(FNode* owner, const char8* name) : PPort(owner, name) { flags |= kInput; }
    PInput(FNode* owner, const char16* name) : PPort(owner, name) { flags |= kInput; }
    PInput() { flags |= kInput; }
    PInput(const PInput& other) = default;
};

class PMultiInput : public PInput
{
    CM_DECLARE_CLASS(PMultiInput, PInput)

    PMultiInput(FNode* owner, const char8* name) : PInput(owner, name) { flags |= kMulti; }
    PMultiInput(FNode* owner, const char16* name) : PInput(owner, name) { flags |= kMulti; }
    PMultiInput() { flags |= kMulti; }
    PMultiInput(const PMultiInput& other) = default;
};
