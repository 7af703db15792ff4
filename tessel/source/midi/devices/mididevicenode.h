#pragma once
// The tree of a MIDI device definition: nodes for the device, its MIDI
// channels and groups of settings, each holding parameters. A parameter sends
// and recognises the message of a named creator; the other numbers of that
// message come from formulas over variables the tree resolves: "x" is the
// parameter's value, "channel" the channel of the nearest channel root, and
// every node may declare variables with a value per node. An alias node
// mirrors another node (a second unit of the same kind) with values of its
// own; its parameters are aliases of the mirrored node's.
//
// Aliases refer to what they mirror without a reference; the mirrored node or
// parameter lets its aliases go when it dies, and they answer neutrally then.

#include "base/strings/fstring.h"
#include "midi/devices/midimessageclass.h"
#include "midi/devices/pvariablearithmetic.h"
#include "midi/imidieventreceiver.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/parameters/pparameter.h"

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

class PPort;
class PPortValue;
class PPresetBank;
struct MMidiPlaySlice;
class UIntDefValue;
class UStringListValue;
class UView;
class UWindow;

namespace Midi::Message
{
class IdentifiedInstance;
class Instance;
class NamedCreator;
} // namespace Midi::Message

namespace Midi::Device
{

class Device;
class Node;
class NodeAlias;
class ParameterBase;
class Parameter;
class ParameterAlias;

// The bits the first four template bytes of a node's parameters share.
struct NodeFilter
{
    uint8 value[4] = {};
    uint8 mask[4] = {};
};

class NodeBase : public PDeviceNode, public IVariableResolver
{
    MIDI_QUALIFIED_CLASS_IDENTITY(NodeBase, PDeviceNode, "Midi::Device::NodeBase")

public:
    static constexpr int32 kPortChoiceTag = 4008;
    // The bank pop-up's value.
    static constexpr int32 kBankChoiceTag = 0;

    NodeBase();
    NodeBase(const NodeBase& other);
    NodeBase& operator=(const NodeBase&) = delete;
    ~NodeBase() override;

    // ----- Device node operations -----
    int32 countParameters() override { return static_cast<int32>(parameters.size()); }
    int32 getParameterTag(int32 index) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    bool isAutomatable(int32) override { return true; }
    UValue* getParameterByTag(int32 tag) override;

    // A top node answers its device; any other node asks its parent.
    virtual Device* getDevice() const;

    // ----- Own operations -----
    virtual void setDevice(Device* device) = 0;
    virtual Device* getOwnDevice() const = 0;
    virtual std::vector<PPresetBank*>& getBanks() = 0;
    virtual bool isChannelNode() const = 0;
    virtual bool isPortRoot() const = 0;
    virtual void setPortRoot() = 0;
    virtual void setChannelNode(bool on) = 0;
    virtual bool setUniqueID(CmUID* uid) = 0;
    virtual CmUID* getUniqueID() const = 0;
    int32 getDefaultChannel() const { return static_cast<int8>(defaultChannel & 0xFF); }
    void setDefaultChannel(int32 channel) { defaultChannel = channel; }
    // A channel root's default channel; any other node's parent's; -1 without.
    virtual int32 getChannel() const;
    // The node's output or, without one, its parent's.
    virtual CmObject* getOutput() const;
    virtual bool addParameter(ParameterBase* parameter, bool notify) = 0;
    virtual bool isTopNode() const;
    virtual bool isChannelRoot() const;
    bool resolveVariable(const Veltraxon::ConstString& name, int32& value) override;
    // The stored part both node kinds share (the node-base body).
    bool readNodeBody(FArchive& archive);
    bool writeNodeBody(FArchive& archive);
    bool storeNodeBody(FAttributes& list);
    bool restoreNodeBody(FAttributes& list);
    virtual bool addVariable(const Veltraxon::ConstString& name, int32 value) = 0;
    virtual bool removeVariable(int32 index) = 0;
    virtual const NodeFilter* getFilter() const = 0;
    virtual CmObject** getOutputPortCell() = 0;
    virtual CmObject** getInputPortCell() = 0;
    virtual PConnectionInfo& getConnection() = 0;
    // The names of the node variables (PIntVariable), shared by alias nodes.
    virtual std::vector<PIntVariable*>& getVariables() = 0;

    ParameterBase* getParameterAt(int32 index) const;
    ParameterBase* findParameterByTag(int32 tag) const;
    bool removeParameterByTag(int32 tag);
    // This node's value of each listed variable, in list order.
    std::vector<int32>& getVariableStates() { return variableStates; }
    // The parent when it is a node of a definition.
    NodeBase* getParentNode() const;
    // Tells every parameter of the tree that a variable came or went.
    void variablesChanged();

    // ----- Sending, echo and ports (mididevicesending.cpp, mididevicenodeports.cpp) -----
    // The change path of a bound value: its parameter sends the value.
    bool acceptValueChange(UValue* value, double time) override;
    // Runs transmitCurrent on the parameter bound to `value`; false when none.
    bool sendParameterValue(UValue* value);
    void sendAutomationValue(double time, int32 tag, float normalized);
    // The cached formula values of every parameter of the tree.
    void refreshParameters();
    // The parameters of the tree below that take the message as theirs.
    void collectMatchingParameters(const Midi::Message::Instance& message, std::vector<ParameterBase*>& out);
    // A port root, or a channel root that is a top node.
    bool hasPorts() const;
    NodeBase* getTopNode();
    // Makes the ports of every node of the tree that has ports and none yet;
    // false when one failed.
    bool createPorts();
    // Connects the tree's outputs to the system ports their records name and
    // tells the studio nodes they stand for (and their dependents) of the change.
    void connectToStudio();
    void disconnectFromStudio();
    // The studio node this node stands for at a channel: walking up, the
    // port node (and its channel) of an interface an output sends to, or the
    // first studio MIDI node met; a port node answers its channel node for a
    // channel in 0..15, itself otherwise. None when the walk finds none.
    FNode* findStudioNode(int32 channel);
    // Once each, for this node and then every node below: its studio node,
    // else its device when its parent is one, else what stands for the tree
    // in the studio (the device for a channel or port root, the root node).
    void collectStudioObjects(std::vector<CmObject*>& container);
    NodeBase* findNodeOfPort(PPort* port, int32 channel);
    // The user chose the system port the node sends to (none: not connected):
    // the tree leaves the studio, the record names the port of its MIDI
    // interface, and the tree connects again. A port outside any interface
    // leaves the record as it was.
    void choosePort(PPort* port);
    // The port pop-up's value (tag 4008) over the system's MIDI destinations,
    // made for the node's output on the first request and bound to the node
    // at every one; none without an output.
    UValue* getPortChoice();
    // The bank pop-up's value (tag 0): the device's bank names, set to the
    // node's first bank; made on first use, refilled and bound to the node at
    // every request; none without a device.
    UValue* getBankChoice();
    // The device's bank of that index becomes the node's first bank, and the
    // node's preset choice chooses from it. False outside the device's banks.
    bool chooseBank(int32 index);
    // A port chosen in the pop-up connects the tree there; the automation
    // read switch has the top node chase; the rest as for every device node.
    void update(CmObject* sender, int32 code) override;
    // The setup view (kind 100): the port pop-up of a node with an output
    // and the views of the nodes below, or a channel root's channel view;
    // none for another kind (mididevicesetupview.cpp).
    static constexpr int32 kSetupViewKind = 100;
    CmObject* createView(int32 kind, int32 flags) override;
    // A channel root's line: its name and the pop-up of the device's banks;
    // none for any other node.
    UView* createLineView();
    // The automation of the tree for one slice of the MIDI player.
    void playSlice(const MMidiPlaySlice& slice);
    // Drops what the node queued and, while the transport stands, sends the
    // automation at its position.
    void chaseAutomation();

protected:
    // The index of a variable (on a channel root "channel" is 0); -1 when none.
    int32 indexOfVariable(const Veltraxon::ConstString& name) const;
    void appendParameter(ParameterBase* parameter);

    std::vector<ParameterBase*> parameters;
    int32 defaultChannel = -1;
    std::vector<int32> variableStates;

private:
    // The port pop-up's value, released with the node; a copy makes its own
    // (mididevicenodeports.cpp).
    struct PortChoiceCell
    {
        PortChoiceCell() = default;
        PortChoiceCell(const PortChoiceCell&) {}
        PortChoiceCell& operator=(const PortChoiceCell&) = delete;
        ~PortChoiceCell();
        PPortValue* value = nullptr;
    };
    PortChoiceCell portChoice;
    struct BankChoiceCell
    {
        BankChoiceCell() = default;
        BankChoiceCell(const BankChoiceCell&) {}
        BankChoiceCell& operator=(const BankChoiceCell&) = delete;
        ~BankChoiceCell();
        UStringListValue* value = nullptr;
    };
    BankChoiceCell bankChoice;
};

class Node : public NodeBase
{
    MIDI_QUALIFIED_CLASS(Node, NodeBase, "Midi::Device::Node")

public:
    Node();
    // Copies the connection; no banks, variables, aliases, cells or identifier.
    Node(const Node& other);
    ~Node() override;

    void setDevice(Device* value) override { device = value; }
    Device* getOwnDevice() const override { return device; }
    std::vector<PPresetBank*>& getBanks() override { return banks; }
    bool isChannelNode() const override { return channelNode; }
    bool isPortRoot() const override { return portRoot; }
    void setPortRoot() override { portRoot = true; }
    void setChannelNode(bool on) override;
    bool setUniqueID(CmUID* uid) override;
    CmUID* getUniqueID() const override { return uniqueID; }
    bool addParameter(ParameterBase* parameter, bool notify) override;
    bool addVariable(const Veltraxon::ConstString& name, int32 value) override;
    bool removeVariable(int32 index) override;
    const NodeFilter* getFilter() const override { return &filter; }
    CmObject** getOutputPortCell() override { return &outputPort; }
    CmObject** getInputPortCell() override { return &inputPort; }
    PConnectionInfo& getConnection() override { return connection; }
    std::vector<PIntVariable*>& getVariables() override { return variables; }

    MIDI_MESSAGE_STORED
    // 'PMDN', the first word of a stored node.
    static constexpr int32 kMagic = 0x504D444E;
    const std::vector<NodeAlias*>& getAliasNodes() const { return aliasNodes; }
    void addAliasNode(NodeAlias* alias) { aliasNodes.push_back(alias); }
    void removeAliasNode(NodeAlias* alias);

private:
    void takeIntoFilter(Midi::Message::NamedCreator* creator);

    NodeFilter filter;
    CmObject* outputPort = nullptr;
    CmObject* inputPort = nullptr;
    Device* device = nullptr;
    PConnectionInfo connection;
    std::vector<PPresetBank*> banks;
    bool channelNode = false;
    CmUID* uniqueID = nullptr;
    bool portRoot = false;
    std::vector<PIntVariable*> variables;
    std::vector<NodeAlias*> aliasNodes;
};

class NodeAlias : public NodeBase
{
    MIDI_QUALIFIED_CLASS(NodeAlias, NodeBase, "Midi::Device::NodeAlias")

public:
    NodeAlias() = default;
    // Refers to the same node without joining its aliases.
    NodeAlias(const NodeAlias& other);
    ~NodeAlias() override;

    // Mirrors the node from now on: copies its variable values and joins its
    // aliases (no reference is taken).
    void setOriginal(Node* node);
    Node* getOriginal() const { return aliased; }
    // The mirrored node is going.
    void originalGone() { aliased = nullptr; }
    MIDI_MESSAGE_STORED

    void setDevice(Device* value) override;
    Device* getOwnDevice() const override;
    std::vector<PPresetBank*>& getBanks() override;
    bool isChannelNode() const override;
    bool isPortRoot() const override;
    void setPortRoot() override;
    void setChannelNode(bool on) override;
    bool setUniqueID(CmUID* uid) override;
    CmUID* getUniqueID() const override;
    bool addParameter(ParameterBase* parameter, bool notify) override;
    bool addVariable(const Veltraxon::ConstString& name, int32 value) override;
    bool removeVariable(int32 index) override;
    const NodeFilter* getFilter() const override;
    CmObject** getOutputPortCell() override;
    CmObject** getInputPortCell() override;
    PConnectionInfo& getConnection() override;
    std::vector<PIntVariable*>& getVariables() override;

private:
    Node* aliased = nullptr;
};

class ParameterBase : public PParameter, public IVariableResolver
{
    MIDI_QUALIFIED_CLASS_IDENTITY(ParameterBase, PParameter, "Midi::Device::ParameterBase")

public:
    // Flag bits, set and cleared one at a time.
    static constexpr uint32 kTransmit = 1;
    static constexpr uint32 kSending = 2;

    explicit ParameterBase(NodeBase* node = nullptr, const char16* name = nullptr);
    ParameterBase(const ParameterBase& other);
    ParameterBase& operator=(const ParameterBase&) = delete;
    ~ParameterBase() override;

    virtual Midi::Message::NamedCreator* getCreator() const = 0;
    virtual int32 getDefault() const = 0;
    virtual int32 getMin() const = 0;
    virtual int32 getMax() const = 0;
    virtual int32 getShiftValue() const = 0;
    virtual const std::vector<FString>& getFormulaTexts() const = 0;
    virtual const std::vector<PVariableArithmetic*>& getFormulas() const = 0;
    virtual void setCreator(Midi::Message::NamedCreator* creator, int32 tag) = 0;
    virtual void setDefault(int32 value) = 0;
    virtual void setMin(int32 value) = 0;
    virtual void setMax(int32 value) = 0;
    virtual void setShiftValue(int32 value) = 0;
    virtual void setTag(int32 tag) = 0;
    virtual void setName(const Veltraxon::ConstString& name) = 0;
    virtual bool remove() = 0;
    // "x" is the parameter's value (a trigger's minimum while switched on);
    // any other name goes to the holding node.
    bool resolveVariable(const Veltraxon::ConstString& name, int32& value) override;

    // The bound value made again: a UIntDefValue of the range (0..1 on/off
    // for a trigger), its default, bound to this parameter.
    void makeValue(int32 minimum, int32 maximum, int32 tag);
    // -1 and false when there is no cached number at the index. The player
    // thread reads them (automation sends) while the GUI thread refreshes
    // them: each is an atomic cell, published by the count.
    bool getCachedValue(int32 index, int32& value) const;
    // Evaluated again when next needed.
    void clearCachedValues() { cachedCount.store(0, std::memory_order_release); }
    // A parameter of more formulas than cells caches none.
    static constexpr int32 kCachedCells = 32;

    NodeBase* getNode() const { return node; }
    void setNode(NodeBase* value) { node = value; }
    uint32 getFlags() const { return flags.load(); }
    void setFlag(uint32 bit, bool on)
    {
        if (on)
            flags.fetch_or(bit);
        else
            flags.fetch_and(~bit);
    }
    float getDeferredValue() const { return deferredValue.load(); }
    void setDeferredValue(float value) { deferredValue.store(value); }

    // ----- Sending and recognition (mididevicesending.cpp) -----
    // A new message of `value` (-1: the current value), or none.
    Midi::Message::IdentifiedInstance* buildMessage(int32 value);
    // Whether the message is one of this parameter's; its value in `valueOut`.
    bool matchMessage(const Midi::Message::Instance& message, int32* valueOut);
    // Takes the value of a message sent to the device, without sending it again.
    void applyMessage(const Midi::Message::Instance& message);
    void refreshCachedValues();
    bool transmitCurrent();
    void sendNormalized(double time, float normalized);
    void sendValue(double time, int32 value);
    // The bound value announces a change (code 1): the change path.
    void update(CmObject* sender, int32 code) override;

private:
    NodeBase* node;
    std::atomic<uint32> flags{kTransmit};
    std::atomic<float> deferredValue{-1.0f};
    std::array<std::atomic<int32>, kCachedCells> cachedValues{};
    std::atomic<int32> cachedCount{0};
};

class Parameter : public ParameterBase
{
    MIDI_QUALIFIED_CLASS(Parameter, ParameterBase, "Midi::Device::Parameter")

public:
    explicit Parameter(NodeBase* node = nullptr, const char16* name = nullptr);
    // Copies the numbers and texts and takes its own reference to the creator.
    Parameter(const Parameter& other);
    ~Parameter() override;

    Midi::Message::NamedCreator* getCreator() const override { return creator; }
    int32 getDefault() const override { return defaultValue; }
    int32 getMin() const override { return minimum; }
    int32 getMax() const override { return maximum; }
    int32 getShiftValue() const override { return shiftVal; }
    const std::vector<FString>& getFormulaTexts() const override { return formulaTexts; }
    const std::vector<PVariableArithmetic*>& getFormulas() const override { return formulas; }
    void setCreator(Midi::Message::NamedCreator* creator, int32 tag) override;
    void setDefault(int32 value) override;
    void setMin(int32 value) override;
    void setMax(int32 value) override;
    void setShiftValue(int32 value) override;
    void setTag(int32 tag) override;
    void setName(const Veltraxon::ConstString& name) override;
    bool remove() override;

    MIDI_MESSAGE_STORED
    // Formula texts as read; parsed here, on the thread that sets them.
    void setFormulaTexts(const std::vector<FString>& texts);
    bool isOutsideRange() const { return outsideRange; }
    void setOutsideRange(bool on) { outsideRange = on; }
    // The numbers as stored, without setting the parameter up.
    void setNumbers(int32 newDefault, int32 newMinimum, int32 newMaximum, int32 newShift);
    // Sets the parameter up with its name and `tag`: shares the registered
    // creator equal to its own and makes its value and its aliases' again.
    void setUp(const Veltraxon::ConstString& name, int32 tag);

    const std::vector<ParameterAlias*>& getAliases() const { return aliases; }
    void addAlias(ParameterAlias* alias) { aliases.push_back(alias); }
    void removeAlias(ParameterAlias* alias);

private:
    void parseFormulas();
    void releaseFormulas();

    Midi::Message::NamedCreator* creator = nullptr;
    bool outsideRange = false;
    int32 defaultValue = 0;
    int32 minimum = 0;
    int32 maximum = 0;
    int32 shiftVal = 0;
    std::vector<FString> formulaTexts;
    std::vector<PVariableArithmetic*> formulas;
    std::vector<ParameterAlias*> aliases;
};

class ParameterAlias : public ParameterBase
{
    MIDI_QUALIFIED_CLASS(ParameterAlias, ParameterBase, "Midi::Device::ParameterAlias")

public:
    // Named after the parameter it mirrors, with a value of the same range.
    explicit ParameterAlias(NodeBase* node = nullptr, Parameter* aliased = nullptr);
    // Refers to the same parameter without joining its aliases.
    ParameterAlias(const ParameterAlias& other);
    ~ParameterAlias() override;

    Parameter* getOriginal() const { return aliased; }
    void setOriginal(Parameter* parameter);
    MIDI_MESSAGE_STORED
    void originalGone() { aliased = nullptr; }

    int32 getTag() const override;
    const FString& getName() const override;
    Midi::Message::NamedCreator* getCreator() const override;
    int32 getDefault() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    int32 getShiftValue() const override;
    const std::vector<FString>& getFormulaTexts() const override;
    const std::vector<PVariableArithmetic*>& getFormulas() const override;
    void setCreator(Midi::Message::NamedCreator* creator, int32 tag) override;
    void setDefault(int32 value) override;
    void setMin(int32 value) override;
    void setMax(int32 value) override;
    void setShiftValue(int32 value) override;
    void setTag(int32 tag) override;
    void setName(const Veltraxon::ConstString& name) override;
    bool remove() override;

private:
    Parameter* aliased = nullptr;
};

// A device definition: its root node (the first child) with the node tree
// and parameters below it, and the preset banks its nodes choose from. Made
// by reading the definitions file; the manager holds it as a child.
class Device : public PDevice, public IMidiEventReceiver
{
    MIDI_QUALIFIED_CLASS(Device, PDevice, "Midi::Device::Device")

public:
    // The studio's walks up the device tree stop at a node with this flag.
    static constexpr uint32 kDefinitionFlag = 8;
    // 'MPD ', the first word of a stored device.
    static constexpr int32 kMagic = 0x4D504420;

    Device();
    // Its own references to the same banks; no root node.
    Device(const Device& other);
    Device& operator=(const Device&) = delete;
    // Leaves its parent and lets its banks go.
    ~Device() override;

    // The first child when it is a node of the definition, else none.
    Node* getRootNode() const;
    int32 countPresetBanks() const { return static_cast<int32>(banks.size()); }
    PPresetBank* getPresetBank(int32 index) const;
    // Takes over the caller's reference.
    bool addPresetBank(PPresetBank* bank);
    // The root node's view.
    CmObject* createView(int32 kind, int32 flags) override;
    // "Trigger", "Flush Ports" and MIDI thru reach the definition's ports.
    bool notify(FMessage& message) override;
    // The node tree makes its ports and connects them to the studio first.
    bool activatePorts() override;
    bool deactivatePorts() override;
    // What arrives at the input of a port index leaves through the output of
    // that index; the event stays the sender's.
    int32 onMidiEvent(std::intptr_t portIndex, PMidiEvent* event) override;
    // Renames the device and its root node and has every port follow: the
    // old display name at the start of a port's name becomes the new one.
    void setDisplayName(const char16* name);
    // A new text in the name value (a track or the user renamed the device)
    // renames as setDisplayName does.
    void update(CmObject* sender, int32 code) override;
    // "<display name> Setup": brought to the front when open, else made of
    // the root node's setup view. Only for a device with an output (with
    // `anyOutput` false: an output that sends nowhere yet); none otherwise.
    UWindow* openSetupWindow(bool anyOutput);
    // The title of that window.
    Veltraxon::String getSetupWindowTitle() const;
    MIDI_MESSAGE_STORED

private:
    std::vector<PPresetBank*> banks;
    bool renaming = false;
};

} // namespace Midi::Device
