/*
 * Builds the node and parameter tree of a MIDI definition and keeps its aliases in step with what
 * they mirror. A node holds references to its parameters; questions it cannot answer itself, such
 * as channel, output or an unknown variable name, climb to the parent. Node and Parameter store
 * the data, while NodeAlias and ParameterAlias forward to them but keep variable values and a
 * bound value of their own. Links between original and alias hold no reference, so both ends clear
 * them on destruction. A parameter's creator and numbers have to stand before setUp makes its
 * bound value, and any variable change empties the cached formula numbers.
 */
#include "midi/devices/mididevicenode.h"

#include "base/values/uvalue.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "model/devices/presets/ppresetbank.h"

#include <algorithm>

namespace Midi::Device
{

// The isA tests ahead of the static_casts below name classes by these strings, so the two have to
// match.
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(NodeBase, PDeviceNode, "Midi::Device::NodeBase");
MIDI_IMPLEMENT_QUALIFIED_CLASS(Node, NodeBase, "Midi::Device::Node");
MIDI_IMPLEMENT_QUALIFIED_CLASS(NodeAlias, NodeBase, "Midi::Device::NodeAlias");
MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(ParameterBase, PParameter, "Midi::Device::ParameterBase");
MIDI_IMPLEMENT_QUALIFIED_CLASS(Parameter, ParameterBase, "Midi::Device::Parameter");
MIDI_IMPLEMENT_QUALIFIED_CLASS(ParameterAlias, ParameterBase, "Midi::Device::ParameterAlias");
MIDI_IMPLEMENT_QUALIFIED_CLASS(Device, PDevice, "Midi::Device::Device");

namespace
{

// What an alias without its mirrored node answers.
std::vector<PPresetBank*>& nodeEmptyBanks()
{
    static std::vector<PPresetBank*> banks;
    // Callers get a mutable reference, so the list is emptied at each call and nothing one caller
    // added reaches the next.
    banks.clear();
    return banks;
}

std::vector<PIntVariable*>& nodeEmptyVariables()
{
    static std::vector<PIntVariable*> variables;
    variables.clear();
    return variables;
}

PConnectionInfo& nodeEmptyConnection()
{
    static PConnectionInfo connection;
    // Reset for the same reason: settings written through an alias without an original are
    // forgotten at the next request.
    connection = PConnectionInfo();
    return connection;
}

// The address is never null, so getOutput can dereference the cell without a test and simply finds
// nothing in it.
CmObject** nodeEmptyCell()
{
    static CmObject* cell = nullptr;
    cell = nullptr;
    return &cell;
}

const std::vector<FString>& parameterEmptyTexts()
{
    static const std::vector<FString> texts;
    return texts;
}

const std::vector<PVariableArithmetic*>& parameterEmptyFormulas()
{
    static const std::vector<PVariableArithmetic*> formulas;
    return formulas;
}

// Compares exactly, one 16-bit unit at a time, so upper and lower case differ. The length test
// first keeps the loop inside both texts.
bool nodeNameIs(const Veltraxon::ConstString& name, const Veltraxon::ConstString& other)
{
    if (name.length() != other.length())
        return false;
    for (int32 i = 0; i < name.length(); ++i)
        if (name.getChar16(i) != other.getChar16(i))
            return false;
    return true;
}

} // namespace

// --- NodeBase ---

NodeBase::NodeBase() : PDeviceNode("MidiDeviceNode") {}

// The copy holds the same parameter objects, each with one more reference, and does not change
// their node: they go on naming the holder they had.
NodeBase::NodeBase(const NodeBase& other)
    : PDeviceNode(other), IVariableResolver(), parameters(other.parameters), defaultChannel(other.defaultChannel),
      variableStates(other.variableStates)
{
    for (ParameterBase* parameter : parameters)
        parameter->addRef();
}

NodeBase::~NodeBase()
{
    // The array is empty before any parameter goes.
    std::vector<ParameterBase*> gone;
    gone.swap(parameters);
    for (ParameterBase* parameter : gone)
    {
        // A parameter shared with a copied node may name another holder; only a link to this node
        // is cleared.
        if (parameter->getNode() == this)
            parameter->setNode(nullptr);
        parameter->release();
    }
}

int32 NodeBase::getParameterTag(int32 index)
{
    ParameterBase* parameter = getParameterAt(index);
    return parameter ? parameter->getTag() : -1;
}

bool NodeBase::getParameterName(int32 tag, Veltraxon::String& out)
{
    ParameterBase* parameter = findParameterByTag(tag);
    if (!parameter)
        return false;
    out = parameter->getName();
    return true;
}

UValue* NodeBase::getParameterByTag(int32 tag)
{
    // The port choice is asked first, so a parameter with tag 4008 would not be reached through
    // this method.
    if (tag == kPortChoiceTag)
        return getPortChoice();
    ParameterBase* parameter = findParameterByTag(tag);
    return parameter ? parameter->getValueObject() : nullptr;
}

NodeBase* NodeBase::getParentNode() const
{
    // A parent of another kind, such as the device above a root node, counts as no parent node.
    // That is what ends the upward walks and makes a node a top node.
    FNode* parent = getParent();
    return parent && parent->isA("Midi::Device::NodeBase") ? static_cast<NodeBase*>(parent) : nullptr;
}

Device* NodeBase::getDevice() const
{
    if (isTopNode())
        return getOwnDevice();
    // Not being a top node means there is a parent node, so the result needs no null test.
    return getParentNode()->getDevice();
}

int32 NodeBase::getChannel() const
{
    if (isChannelRoot())
        return getDefaultChannel();
    NodeBase* parent = getParentNode();
    return parent ? parent->getChannel() : -1;
}

CmObject* NodeBase::getOutput() const
{
    // The cell accessor is not const because callers may write through it; here it is only read.
    if (CmObject* output = *const_cast<NodeBase*>(this)->getOutputPortCell())
        return output;
    NodeBase* parent = getParentNode();
    return parent ? parent->getOutput() : nullptr;
}

bool NodeBase::isTopNode() const { return getParentNode() == nullptr; }

// A channel root is the topmost node of an unbroken run of channel nodes. When a group and the
// node above it are both channel nodes, only the upper one can be the root, and the group takes
// its channel from there.
bool NodeBase::isChannelRoot() const
{
    if (!isChannelNode())
        return false;
    NodeBase* parent = getParentNode();
    return !parent || !parent->isChannelNode();
}

int32 NodeBase::indexOfVariable(const Veltraxon::ConstString& name) const
{
    // On a channel root, index 0 is reserved for the built-in "channel" and declared variables
    // move up by one. With variables a and b, b has index 2 there and index 1 on any other node.
    const bool root = isChannelRoot();
    if (root && nodeNameIs(name, FString("channel")))
        return 0;
    const std::vector<PIntVariable*>& names = const_cast<NodeBase*>(this)->getVariables();
    for (size_t i = 0; i < names.size(); ++i)
        if (nodeNameIs(name, names[i]->getName()))
            return static_cast<int32>(i) + (root ? 1 : 0);
    return -1;
}

// The nearest declaration wins: a node's own variable hides one of the same name further up.
// "channel" is built in only at a channel root, so other nodes pass it upwards unless they declare
// that name themselves.
bool NodeBase::resolveVariable(const Veltraxon::ConstString& name, int32& value)
{
    if (name.isEmpty())
        return false;
    const int32 index = indexOfVariable(name);
    if (index >= 0)
    {
        const bool root = isChannelRoot();
        if (root && index == 0)
        {
            value = getChannel();
            return true;
        }
        // Undoes the shift of indexOfVariable: index 2 on a channel root reads variableStates[1].
        const size_t state = static_cast<size_t>(index - (root ? 1 : 0));
        // The names may belong to a mirrored node while the values are this node's own, so the
        // lengths are compared before reading. A name without a value fails here and is not looked
        // for in the parent.
        if (state >= variableStates.size())
            return false;
        value = variableStates[state];
        return true;
    }
    NodeBase* parent = getParentNode();
    return parent && parent->resolveVariable(name, value);
}

ParameterBase* NodeBase::getParameterAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(parameters.size()))
        return nullptr;
    return parameters[static_cast<size_t>(index)];
}

ParameterBase* NodeBase::findParameterByTag(int32 tag) const
{
    for (ParameterBase* parameter : parameters)
        if (parameter->getTag() == tag)
            return parameter;
    return nullptr;
}

bool NodeBase::removeParameterByTag(int32 tag)
{
    // Only the first parameter with the tag goes, even if another one has the same tag.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getTag() == tag)
        {
            ParameterBase* parameter = parameters[i];
            // Taken out of the array before its link and reference are given up, so the release
            // cannot leave a dead pointer in the list.
            parameters.erase(parameters.begin() + static_cast<std::ptrdiff_t>(i));
            if (parameter->getNode() == this)
                parameter->setNode(nullptr);
            parameter->release();
            return true;
        }
    return false;
}

void NodeBase::appendParameter(ParameterBase* parameter)
{
    // The node takes a reference of its own; the caller keeps its own and has to release it.
    parameter->addRef();
    parameter->setNode(this);
    parameters.push_back(parameter);
}

// Nodes below can resolve names through this one, so the whole subtree is cleared and not just
// this node's parameters.
void NodeBase::variablesChanged()
{
    // The cached formula numbers are evaluated again when next needed.
    for (ParameterBase* parameter : parameters)
        parameter->clearCachedValues();
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->variablesChanged();
}

// --- Node ---

Node::Node() = default;

Node::Node(const Node& other) : NodeBase(other), filter(other.filter), connection(other.connection) {}

Node::~Node()
{
    // The aliases forget this node first, so their later destruction does not call back into it.
    // The parameters go afterwards, in the base destructor, and each of them tells its own
    // aliases.
    for (NodeAlias* alias : aliasNodes)
        alias->originalGone();
    aliasNodes.clear();
    if (uniqueID)
        uniqueID->release();
    for (PIntVariable* variable : variables)
        variable->release();
    for (PPresetBank* bank : banks)
        bank->release();
}

void Node::setChannelNode(bool on)
{
    channelNode = on;
    // Switching on spreads to the nodes below, switching off does not. Children that stay channel
    // nodes under a parent that is none become channel roots themselves.
    if (!on)
        return;
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->setChannelNode(true);
}

bool Node::setUniqueID(CmUID* uid)
{
    // The identifier can be set once; a second one is refused and the first stays.
    if (!uid || uniqueID)
        return false;
    uid->addRef();
    uniqueID = uid;
    // The node also answers to the identifier as a class ID; setOriginal gives the same ID to an
    // alias.
    addClassID(uid);
    return true;
}

// Narrows the filter to the bits on which the parameters' first four template bytes agree. It has
// to run before the parameter is appended, because an empty list is how it recognises the first
// one, whose bytes are taken as they are.
void Node::takeIntoFilter(Midi::Message::NamedCreator* creator)
{
    if (!creator)
        return;
    const bool first = parameters.empty();
    for (uint32 i = 0; i < 4; ++i)
    {
        Midi::Message::TemplateByte pair;
        if (!creator->getTemplateByte(i, pair))
            continue;
        if (first)
        {
            filter.mask[i] = pair.mask;
            filter.value[i] = pair.value & pair.mask;
            continue;
        }
        // Marks the bits where both values are equal. With filter value F0, mask FF and a new byte
        // F1, mask FF, agreeing is FE: the mask becomes FE and the value stays F0, so the last bit
        // no longer counts.
        const uint8 agreeing = static_cast<uint8>(~(filter.value[i] ^ pair.value));
        filter.mask[i] = static_cast<uint8>(filter.mask[i] & pair.mask & agreeing);
        filter.value[i] = static_cast<uint8>(filter.value[i] & filter.mask[i]);
    }
}

bool Node::addParameter(ParameterBase* parameter, bool notify)
{
    // Only a real parameter can join here; an alias belongs in an alias node.
    if (!parameter || !parameter->isA("Midi::Device::Parameter"))
        return false;
    takeIntoFilter(parameter->getCreator());
    appendParameter(parameter);
    // Loops over a copy of the list, since the notifications sent on the way could change the
    // original.
    for (NodeAlias* alias : std::vector<NodeAlias*>(aliasNodes))
    {
        auto* mirror = new ParameterAlias(alias, static_cast<Parameter*>(parameter));
        alias->addParameter(mirror, notify);
        // The alias node took its own reference, so the one from new is given back.
        mirror->release();
    }
    if (notify)
        changed(1);
    return true;
}

bool Node::addVariable(const Veltraxon::ConstString& name, int32 value)
{
    // Names and values are parallel lists and have to be equally long before one is added.
    // Negative values are refused. A repeated name is accepted, but lookups find the earlier one.
    if (name.isEmpty() || value < 0 || variables.size() != variableStates.size())
        return false;
    variables.push_back(new PIntVariable(name, value));
    variableStates.push_back(value);
    variablesChanged();
    for (NodeAlias* alias : aliasNodes)
    {
        // Each alias starts with the same value in a slot of its own, at the position the shared
        // name has.
        alias->getVariableStates().push_back(value);
        alias->variablesChanged();
    }
    return true;
}

// The index counts as in indexOfVariable. On a channel root 0 is "channel" and cannot be removed,
// and 2 removes variables[1]; on another node 2 removes variables[2].
bool Node::removeVariable(int32 index)
{
    if (index < 0)
        return false;
    if (isChannelRoot())
    {
        if (index == 0)
            return false;
        --index;
    }
    if (variables.size() != variableStates.size() || static_cast<size_t>(index) >= variables.size())
        return false;
    variables[static_cast<size_t>(index)]->release();
    variables.erase(variables.begin() + index);
    variableStates.erase(variableStates.begin() + index);
    variablesChanged();
    for (NodeAlias* alias : aliasNodes)
    {
        std::vector<int32>& states = alias->getVariableStates();
        // An alias whose list is shorter has no value at this position and is left as it is.
        if (static_cast<size_t>(index) < states.size())
            states.erase(states.begin() + index);
        alias->variablesChanged();
    }
    return true;
}

void Node::removeAliasNode(NodeAlias* alias)
{
    // Does nothing when the alias is not listed, as for a copied alias, which never joined but
    // still calls this when it goes.
    aliasNodes.erase(std::remove(aliasNodes.begin(), aliasNodes.end(), alias), aliasNodes.end());
}

// --- NodeAlias ---

NodeAlias::NodeAlias(const NodeAlias& other) : NodeBase(other), aliased(other.aliased) {}

NodeAlias::~NodeAlias()
{
    if (aliased)
        aliased->removeAliasNode(this);
}

// Leaves the earlier original before joining the new one; null just detaches. It makes no
// parameter aliases itself: Node::addParameter does that for parameters that join afterwards.
void NodeAlias::setOriginal(Node* node)
{
    if (aliased)
        aliased->removeAliasNode(this);
    aliased = node;
    if (!node)
        return;
    variableStates = node->getVariableStates();
    node->addAliasNode(this);
    if (CmUID* uid = node->getUniqueID())
        addClassID(uid);
}

void NodeAlias::setDevice(Device* value)
{
    // Written through to the mirrored node, so the original and its other aliases see the new
    // device too. The other forwarding setters work the same way.
    if (aliased)
        aliased->setDevice(value);
}

Device* NodeAlias::getOwnDevice() const { return aliased ? aliased->getOwnDevice() : nullptr; }

std::vector<PPresetBank*>& NodeAlias::getBanks() { return aliased ? aliased->getBanks() : nodeEmptyBanks(); }

bool NodeAlias::isChannelNode() const { return aliased && aliased->isChannelNode(); }

bool NodeAlias::isPortRoot() const { return aliased && aliased->isPortRoot(); }

void NodeAlias::setPortRoot()
{
    if (aliased)
        aliased->setPortRoot();
}

void NodeAlias::setChannelNode(bool on)
{
    if (aliased)
        aliased->setChannelNode(on);
}

bool NodeAlias::setUniqueID(CmUID* uid) { return aliased && aliased->setUniqueID(uid); }

CmUID* NodeAlias::getUniqueID() const { return aliased ? aliased->getUniqueID() : nullptr; }

bool NodeAlias::addParameter(ParameterBase* parameter, bool notify)
{
    if (!parameter)
        return false;
    // A real parameter goes to the mirrored node, which makes a ParameterAlias for each of its
    // aliases and calls this method again with it. That second call takes the path below and ends
    // the round trip.
    if (parameter->isA("Midi::Device::Parameter"))
        return aliased && aliased->addParameter(parameter, notify);
    if (!parameter->isA("Midi::Device::ParameterAlias"))
        return false;
    appendParameter(parameter);
    if (notify)
        changed(1);
    return true;
}

bool NodeAlias::addVariable(const Veltraxon::ConstString& name, int32 value)
{
    return aliased && aliased->addVariable(name, value);
}

bool NodeAlias::removeVariable(int32 index) { return aliased && aliased->removeVariable(index); }

const NodeFilter* NodeAlias::getFilter() const { return aliased ? aliased->getFilter() : nullptr; }

CmObject** NodeAlias::getOutputPortCell() { return aliased ? aliased->getOutputPortCell() : nodeEmptyCell(); }

CmObject** NodeAlias::getInputPortCell() { return aliased ? aliased->getInputPortCell() : nodeEmptyCell(); }

PConnectionInfo& NodeAlias::getConnection() { return aliased ? aliased->getConnection() : nodeEmptyConnection(); }

std::vector<PIntVariable*>& NodeAlias::getVariables()
{
    return aliased ? aliased->getVariables() : nodeEmptyVariables();
}

// --- ParameterBase ---

ParameterBase::ParameterBase(NodeBase* holder, const char16* name) : PParameter(name, nullptr), node(holder) {}

ParameterBase::ParameterBase(const ParameterBase& other)
    : PParameter(other), IVariableResolver(), node(other.node), flags(other.flags.load()),
      deferredValue(other.deferredValue.load())
{
    for (int32 i = 0; i < kCachedCells; ++i)
        cachedValues[size_t(i)].store(other.cachedValues[size_t(i)].load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
    cachedCount.store(other.cachedCount.load(std::memory_order_acquire), std::memory_order_release);
    // A copy binds a value of its own.
    if (UValue* shared = getValueObject())
    {
        // attachValue does not release what it replaces. The shared value still belongs to the
        // source parameter, so it is only detached here before a clone takes its place.
        attachValue(nullptr);
        attachValue(static_cast<UValue*>(shared->clone()));
    }
}

ParameterBase::~ParameterBase()
{
    if (UValue* value = getValueObject())
    {
        // Detached first, so this dying parameter no longer refers to the value when its
        // dependents hear that it is destroyed.
        attachValue(nullptr);
        value->changed(UValue::kDestroyed);
        value->release();
    }
}

bool ParameterBase::resolveVariable(const Veltraxon::ConstString& name, int32& value)
{
    if (name.isEmpty())
        return false;
    // "x" is taken here before the node is asked, so a node variable of that name is hidden from
    // formulas.
    if (nodeNameIs(name, FString("x")))
    {
        UValue* bound = getValueObject();
        if (getMin() != getMax())
        {
            value = bound ? bound->getValue() : -1;
            return true;
        }
        // Equal limits make a trigger whose bound value is only on or off. With both limits at 64,
        // "x" is 64 while on; while off it has no value and the lookup fails.
        if (bound && bound->getValue() == 1)
        {
            value = getMin();
            return true;
        }
        return false;
    }
    return node && node->resolveVariable(name, value);
}

void ParameterBase::makeValue(int32 minimum, int32 maximum, int32 tag)
{
    UValue* bound = getValueObject();
    UIntDefValue* value = nullptr;
    // A value of the right class is kept and set again, so whoever holds it keeps the same object.
    // One of another class is detached and released.
    if (bound && bound->isA("UIntDefValue"))
        value = static_cast<UIntDefValue*>(bound);
    else
    {
        if (bound)
        {
            attachValue(nullptr);
            bound->release();
        }
        value = new UIntDefValue(0, 1, 0);
    }
    value->setTag(tag);
    if (minimum != maximum)
    {
        value->setMin(minimum);
        value->setMax(maximum);
    }
    else
    {
        // A trigger's value runs from 0 to 1 whatever its number is; resolveVariable turns 1 back
        // into that number.
        value->setMin(0);
        value->setMax(1);
        value->setKind(UValue::kPlain);
    }
    value->setDefault(getDefault());
    // Making the value again also puts it back to the default, so the current setting is lost.
    value->setValue(getDefault());
    value->setEditBracketing(true);
    value->setImmediateNotify(false);
    attachValue(value);
}

bool ParameterBase::getCachedValue(int32 index, int32& value) const
{
    value = -1;
    // The acquire pairs with the release stores of the count: a reader that sees the count also
    // sees the numbers written before it.
    const int32 count = cachedCount.load(std::memory_order_acquire);
    // The count has to equal the number of formulas, so numbers cached for an earlier set are not
    // used for a set of another size. With three formulas and a count of 3, index 2 is read and
    // index 3 refused.
    if (index < 0 || index >= count || getFormulas().size() != static_cast<size_t>(count)) return false;
    value = cachedValues[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    // A negative number in a cell also counts as none.
    return value >= 0;
}

// --- Parameter ---

Parameter::Parameter(NodeBase* holder, const char16* name) : ParameterBase(holder, name) {}

Parameter::Parameter(const Parameter& other)
    : ParameterBase(other), creator(other.creator), outsideRange(other.outsideRange), defaultValue(other.defaultValue),
      minimum(other.minimum), maximum(other.maximum), shiftVal(other.shiftVal), formulaTexts(other.formulaTexts)
{
    if (creator)
        creator->addRef();
    // Formula objects are not shared between parameters; the copy parses the copied texts into its
    // own.
    parseFormulas();
}

Parameter::~Parameter()
{
    // The aliases drop their pointer first and answer neutrally from then on.
    for (ParameterAlias* alias : aliases)
        alias->originalGone();
    aliases.clear();
    releaseFormulas();
    if (creator)
        creator->release();
}

void Parameter::releaseFormulas()
{
    for (PVariableArithmetic* formula : formulas)
        if (formula)
            formula->release();
    formulas.clear();
}

void Parameter::parseFormulas()
{
    releaseFormulas();
    PArithmeticParser* parser = PArithmeticParser::instance();
    if (!parser)
        return;
    for (const FString& text : formulaTexts)
        formulas.push_back(parser->parse(text));
    clearCachedValues();
}

void Parameter::setFormulaTexts(const std::vector<FString>& texts)
{
    formulaTexts = texts;
    parseFormulas();
}

void Parameter::setNumbers(int32 newDefault, int32 newMinimum, int32 newMaximum, int32 newShift)
{
    defaultValue = newDefault;
    minimum = newMinimum;
    maximum = newMaximum;
    shiftVal = newShift;
}

void Parameter::setUp(const Veltraxon::ConstString& name, int32 tag)
{
    // Without a creator nothing is made; numbers set before stay stored for a later setUp.
    if (!creator)
        return;
    if (Manager* manager = Manager::getGlobal(); manager && creator->getFilter())
    {
        // The lookup returns a new reference, and the three cases below account for it.
        Midi::Message::NamedCreator* shared = manager->findNamedCreator(creator->getFilter(), false);
        if (shared == creator)
            shared->release();
        else if (shared)
        {
            // An equal creator is registered: the own one is let go, and the reference from the
            // lookup becomes this parameter's.
            creator->release();
            creator = shared;
        }
        else
            manager->registerCreator(creator);
    }
    // The name passed in may be this parameter's own, as in the setters below, so it is copied
    // before assignName changes it.
    const FString kept(name);
    assignName(kept);
    makeValue(minimum, maximum, tag);
    // The aliases' values are made again as well and also fall back to the default.
    for (ParameterAlias* alias : aliases)
        alias->makeValue(minimum, maximum, tag);
}

void Parameter::setCreator(Midi::Message::NamedCreator* newCreator, int32 tag)
{
    if (!newCreator)
        return;
    // Referenced before the old one is released, so that setting the same creator again does not
    // destroy it.
    newCreator->addRef();
    if (creator)
        creator->release();
    creator = newCreator;
    // setUp may exchange the creator for an equal registered one, so the formulas are built
    // afterwards, from the one that stays.
    setUp(getName(), tag);
    // One default formula per value: the data value is "x", the channel "channel".
    formulaTexts.clear();
    Midi::Message::Value* data = creator->getDataValue(0);
    for (int32 i = 0; i < creator->countValues(); ++i)
    {
        Midi::Message::Value* value = creator->getValueAt(i);
        if (!value)
            continue;
        if (value == data)
            formulaTexts.emplace_back("x");
        else if (value->getTag() == Midi::Message::kChannelTag)
            formulaTexts.emplace_back("channel");
        else
            formulaTexts.emplace_back("0");
    }
    parseFormulas();
}

// As in the setters after it, the value is made again: raising the maximum while the default is 64
// puts the current value back to 64. Without a bound value the call is ignored.
void Parameter::setDefault(int32 value)
{
    if (!getValueObject())
        return;
    defaultValue = value;
    setUp(getName(), getTag());
}

void Parameter::setMin(int32 value)
{
    if (!getValueObject())
        return;
    minimum = value;
    setUp(getName(), getTag());
}

void Parameter::setMax(int32 value)
{
    if (!getValueObject())
        return;
    maximum = value;
    setUp(getName(), getTag());
}

void Parameter::setShiftValue(int32 value)
{
    if (!getValueObject())
        return;
    shiftVal = value;
    setUp(getName(), getTag());
}

void Parameter::setTag(int32 tag)
{
    // The tag is not stored in a field here; setUp writes it into the bound values of this
    // parameter and its aliases.
    if (getValueObject())
        setUp(getName(), tag);
}

void Parameter::setName(const Veltraxon::ConstString& name) { assignName(name); }

// Removes the parameter from its node and each alias from its own. The result is true only if the
// parameter had a node and every removal asked for succeeded.
bool Parameter::remove()
{
    // The last reference may be a node's, which the removal gives back.
    addRef();
    std::vector<ParameterAlias*> mirrors;
    // The list is moved out first, so aliases that leave during the loop cannot disturb it.
    mirrors.swap(aliases);
    bool removed = true;
    // Read once up front, because the tag is still needed while the holders let go.
    const int32 tag = getTag();
    for (ParameterAlias* alias : mirrors)
    {
        // The alias still answers this tag while its node looks for it.
        alias->addRef();
        if (NodeBase* holder = alias->getNode())
        {
            holder->changed(1);
            removed = holder->removeParameterByTag(tag) && removed;
        }
        // Only now, since an alias without its original answers -1 and its node would not have
        // found it. Its destructor then has nothing to sign off from.
        alias->originalGone();
        alias->release();
    }
    NodeBase* holder = getNode();
    if (holder)
    {
        holder->changed(1);
        removed = holder->removeParameterByTag(tag) && removed;
    }
    release();
    // The release may have destroyed this object, so only local variables are used here.
    return holder != nullptr && removed;
}

void Parameter::removeAlias(ParameterAlias* alias)
{
    aliases.erase(std::remove(aliases.begin(), aliases.end(), alias), aliases.end());
}

// --- ParameterAlias ---

ParameterAlias::ParameterAlias(NodeBase* holder, Parameter* mirrored) : ParameterBase(holder, nullptr)
{
    setOriginal(mirrored);
}

ParameterAlias::ParameterAlias(const ParameterAlias& other) : ParameterBase(other), aliased(other.aliased) {}

ParameterAlias::~ParameterAlias()
{
    if (aliased)
        aliased->removeAlias(this);
}

void ParameterAlias::setOriginal(Parameter* parameter)
{
    if (aliased)
        aliased->removeAlias(this);
    // Set before the steps below, because makeValue reads the default through this pointer.
    aliased = parameter;
    if (!aliased)
        return;
    assignName(aliased->getName());
    makeValue(aliased->getMin(), aliased->getMax(), aliased->getTag());
    aliased->addAlias(this);
}

// Without an original the tag is -1, so a search for the former tag no longer finds this alias.
int32 ParameterAlias::getTag() const { return aliased ? aliased->getTag() : -1; }

const FString& ParameterAlias::getName() const { return aliased ? aliased->getName() : PParameter::getName(); }

Midi::Message::NamedCreator* ParameterAlias::getCreator() const { return aliased ? aliased->getCreator() : nullptr; }

int32 ParameterAlias::getDefault() const { return aliased ? aliased->getDefault() : 0; }

// Without an original both limits are 0, which makes it a trigger of number 0: "x" is 0 while the
// bound value is 1 and otherwise fails.
int32 ParameterAlias::getMin() const { return aliased ? aliased->getMin() : 0; }

int32 ParameterAlias::getMax() const { return aliased ? aliased->getMax() : 0; }

int32 ParameterAlias::getShiftValue() const { return aliased ? aliased->getShiftValue() : 0; }

const std::vector<FString>& ParameterAlias::getFormulaTexts() const
{
    return aliased ? aliased->getFormulaTexts() : parameterEmptyTexts();
}

const std::vector<PVariableArithmetic*>& ParameterAlias::getFormulas() const
{
    return aliased ? aliased->getFormulas() : parameterEmptyFormulas();
}

void ParameterAlias::setCreator(Midi::Message::NamedCreator* creator, int32 tag)
{
    // Changing an alias changes the original, which sets up its own value and those of all its
    // listed aliases again.
    if (aliased)
        aliased->setCreator(creator, tag);
}

void ParameterAlias::setDefault(int32 value)
{
    if (aliased)
        aliased->setDefault(value);
}

void ParameterAlias::setMin(int32 value)
{
    if (aliased)
        aliased->setMin(value);
}

void ParameterAlias::setMax(int32 value)
{
    if (aliased)
        aliased->setMax(value);
}

void ParameterAlias::setShiftValue(int32 value)
{
    if (aliased)
        aliased->setShiftValue(value);
}

void ParameterAlias::setTag(int32 tag)
{
    if (aliased)
        aliased->setTag(tag);
}

void ParameterAlias::setName(const Veltraxon::ConstString& name)
{
    if (aliased)
        aliased->setName(name);
}

// Removes the original and its listed aliases, this one included. This object may be gone when the
// call returns, so nothing of it is used afterwards.
bool ParameterAlias::remove() { return aliased && aliased->remove(); }

} // namespace Midi::Device
