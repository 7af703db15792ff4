/*
 * Holds the bus choice of a mixer channel as a bus id, looks up the bus behind it and builds the
 * menus it is chosen from. The role decides which buses are offered, which default applies and in
 * which direction a feedback loop is tested. Two helper values stand over one source value: one
 * shows a single part of its menu, the other maps its entries to consecutive positions. Both hand
 * choices to the source and follow it as dependents. Menus are assembled as node lists, split into
 * chunks and sections, and only then emitted into a UMenu.
 */
#include "audio/channels/qebbusvalue.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

FClass QEBBusValue::classRecord(
    "QEBBusValue", &UIntValue::classRecord, []() -> CmObject* { return new QEBBusValue; },
    sizeof(QEBBusValue), 1);
FClass QEBBusFilteredValue::classRecord(
    "QEBBusFilteredValue", &UIntValue::classRecord, []() -> CmObject* { return new QEBBusFilteredValue; },
    sizeof(QEBBusFilteredValue), 1);
FClass QEBBusProxyValue::classRecord(
    "QEBBusProxyValue", &UIntValue::classRecord, []() -> CmObject* { return new QEBBusProxyValue; },
    sizeof(QEBBusProxyValue), 1);

using Veltraxon::String;

namespace
{

// These hooks are shared by the bus values in the program, so installing one changes lookups
// everywhere. gDefaultResolver is asked only while gResolver is null; a gResolver that finds
// nothing does not fall back to it.
QEBBusValue::Resolver gResolver = nullptr;
QEBBusValue::Resolver gDefaultResolver = nullptr;
QEBBusValue::CollectionSource gCollectionSource = nullptr;

const char16* tr(const char16* key)
{
    return UTranslator::global()->translate(key);
}

// Serves as two limits: the entries per chunk in placeChunked, and the total up to which listKind
// writes child buses inline instead of attaching a sub-menu.
constexpr int32 kChunk = 32;
constexpr const char16* kIndent = u"     ";

// Counts the speakers of output 0. A null bus or one without an arrangement gives 0, so
// comparisons with a real width simply fail and callers need no null test of their own.
int32 widthOf(const QebOpBus* bus)
{
    const ASpeakerArrangement* own = bus ? bus->getOutputArrangement(0) : nullptr;
    return own ? own->getSpeakerCount() : 0;
}

// The parent is a general process node, so its class is tested before the cast. Null means that
// the bus stands at the top level.
QebOpBus* parentBusOf(const QebOpBus* bus)
{
    QebProcessNode* parent = bus ? bus->getParent() : nullptr;
    return parent && parent->isA("QebOpBus") ? static_cast<QebOpBus*>(parent) : nullptr;
}

// A child bus is named together with its parent: "Left" below "Main" becomes "Left - Main". The
// bus must not be null. Both names are made wide before text16() is taken for the 16-bit format.
void nameOf(const QebOpBus* bus, String& out)
{
    out.assign(bus->getName());
    out.toWideString();
    if (QebOpBus* parent = parentBusOf(bus))
    {
        String parentName(parent->getName());
        parentName.toWideString();
        String joined;
        joined.printf(u"%s - %s", out.text16(), parentName.text16());
        out = joined;
    }
}

// A menu as it is assembled before it goes into a UMenu.
struct Node
{
    std::u16string title;
    // The bus id of the entry. The "No Bus" entry keeps 0, which setValue takes as no connection.
    int32 tag = 0;
    bool separator = false;
    bool checked = false;
    bool enabled = true;
    // A sub-menu (titled) or, with an empty title, a parent bus's children.
    std::vector<Node> children;
    bool subMenu = false;
    // The untitled children sub-menu placed after this entry.
    std::vector<Node> attached;

    static Node makeSeparator()
    {
        Node node;
        node.separator = true;
        return node;
    }
    // Only real entries count in chunk titles such as "33 to 64", and only a real entry can stand
    // in for a whole section.
    bool isReal() const { return !separator && !subMenu; }
};

using NodeList = std::vector<Node>;

void dropTrailingSeparator(NodeList& list)
{
    while (!list.empty() && list.back().separator)
        list.pop_back();
}

void addSeparator(NodeList& list)
{
    // Never opens a list with a separator or puts two in a row, so callers may ask for one before
    // each block.
    if (!list.empty() && !list.back().separator) list.push_back(Node::makeSeparator());
}

// Turns nodes into menu items recursively, depth first: a sub-menu is filled before it is added to
// its parent. Checked and enabled states must already be set in the nodes.
void emit(const NodeList& nodes, UMenu& menu)
{
    for (const Node& node : nodes)
    {
        if (node.separator)
        {
            menu.addCommandItem(UCommandMenuItem::kSeparatorText, 0, nullptr);
            continue;
        }
        if (node.subMenu)
        {
            auto* sub = new UMenu(node.title.c_str());
            emit(node.children, *sub);
            UCommandMenuItem* item = menu.addItem(sub);
            item->setEnabled(node.enabled);
            continue;
        }
        UCommandMenuItem* item = menu.addCommandItem(node.title.c_str(), node.tag, nullptr);
        item->setChecked(node.checked);
        item->setEnabled(node.enabled);
        // The children's sub-menu has no title and becomes an item of its own directly after the
        // parent entry, which therefore stays selectable itself.
        if (!node.attached.empty())
        {
            auto* sub = new UMenu(u"");
            emit(node.attached, *sub);
            menu.addItem(sub);
        }
    }
}

// The first 32 entries straight into `target`, the rest in sub-menus of 32
// titled by their first and last real entry; a separator ending a chunk goes.
void placeChunked(NodeList list, const char16* sectionTitle, bool subMenus, NodeList& target)
{
    dropTrailingSeparator(list);
    // The limit counts list nodes, separators included, but not the children attached to an entry.
    // Exactly 32 nodes still stay flat.
    if (!subMenus || static_cast<int32>(list.size()) <= kChunk)
    {
        for (Node& node : list)
            target.push_back(std::move(node));
        return;
    }
    // Runs across chunks so that the numbers in the titles continue. With 70 entries and no
    // separators, 32 go straight into the target, followed by sub-menus for 33 to 64 and 65 to 70.
    int32 realBefore = 0;
    for (size_t start = 0; start < list.size(); start += kChunk)
    {
        NodeList chunk;
        int32 first = 0;
        int32 last = 0;
        for (size_t i = start; i < list.size() && i < start + kChunk; ++i)
        {
            if (list[i].isReal())
            {
                ++realBefore;
                // Numbering starts at 1, so 0 can mark that this chunk has had no real entry yet.
                if (first == 0) first = realBefore;
                last = realBefore;
            }
            chunk.push_back(std::move(list[i]));
        }
        dropTrailingSeparator(chunk);
        if (start == 0)
        {
            for (Node& node : chunk)
                target.push_back(std::move(node));
            continue;
        }
        // A chunk that held nothing but separators is empty by now and would give a sub-menu
        // without content.
        if (chunk.empty()) continue;
        Node sub;
        sub.subMenu = true;
        String title;
        if (sectionTitle)
            title.printf(tr(u"%s from %d to %d"), tr(sectionTitle), first, last);
        else
            title.printf(tr(u"From %d to %d"), first, last);
        sub.title = title.isEmpty() ? u"" : title.text16();
        sub.children = std::move(chunk);
        target.push_back(std::move(sub));
    }
}

// A section: a titled sub-menu (one entry collapses into a retitled entry),
// or its entries flat.
void placeSection(NodeList entries, const char16* sectionTitle, bool subMenus, NodeList& target)
{
    // Done before the empty test, so a section consisting only of separators adds nothing to the
    // target.
    dropTrailingSeparator(entries);
    if (entries.empty()) return;
    if (!subMenus)
    {
        placeChunked(std::move(entries), sectionTitle, false, target);
        return;
    }
    NodeList placed;
    placeChunked(std::move(entries), sectionTitle, true, placed);
    // A single placed entry would make a sub-menu of one line. It moves up instead under the
    // section's name, for example "Groups - Drums", and keeps its tag, its state and any attached
    // children.
    if (placed.size() == 1 && placed[0].isReal())
    {
        Node only = std::move(placed[0]);
        only.title = std::u16string(tr(sectionTitle)) + u" - " + only.title;
        target.push_back(std::move(only));
        return;
    }
    Node sub;
    sub.subMenu = true;
    // The title is used here without a null test, so sections built with sub-menus need a title
    // key.
    sub.title = tr(sectionTitle);
    sub.children = std::move(placed);
    target.push_back(std::move(sub));
}

} // namespace

// ---------------------------------------------------------------------------
// QEBBusValue

QUIVRA_SEAM(qEBBusValueSetDefaultResolverSeam, "QEBBusValue::setDefaultResolver", "tessel_audio");

void QEBBusValue::setDefaultResolver(Resolver resolver)
{
    qEBBusValueSetDefaultResolverSeam.setInstalled(resolver != nullptr);
    gDefaultResolver = resolver;
}

QUIVRA_OPTIONAL_SEAM(qEBBusValueSetResolverSeam, "QEBBusValue::setResolver", "tessel_audio");

void QEBBusValue::setResolver(Resolver resolver)
{
    qEBBusValueSetResolverSeam.setInstalled(resolver != nullptr);
    gResolver = resolver;
}

QUIVRA_OPTIONAL_SEAM(qEBBusValueSetCollectionSourceSeam, "QEBBusValue::setCollectionSource", "tessel_audio");

QEBBusValue::CollectionSource QEBBusValue::setCollectionSource(CollectionSource source)
{
    qEBBusValueSetCollectionSourceSeam.setInstalled(source != nullptr);
    // Returns the source that was in force before, so a caller can replace it for a while and put
    // the old one back.
    return std::exchange(gCollectionSource, source);
}

// An installed source wins over the mixer, even when it returns null. Without either the result is
// null, so users of the collection test it first.
QebMixerBusList* QEBBusValue::collection()
{
    if (gCollectionSource) return gCollectionSource();
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    return mixer ? &mixer->getBusList() : nullptr;
}

// Hands out a reference because the preference registered at the end of the file edits this very
// flag. Being a function-local static, it exists on first use, whatever the order of static
// initialization.
bool& QEBBusValue::autoConnectSends()
{
    static bool on = true;
    return on;
}

QEBBusValue::QEBBusValue(int32 busId) : UMenuValue(new UMenu, true)
{
    // Menu entries carry bus ids as their tags, so the number held is a bus id and not a menu
    // position.
    setUsesTags(true);
    // The channel's routing follows a new bus at once, not at the next idle
    // pass: an engine change is made while the caller holds its suspension.
    setImmediateNotify(true);
    storeValue(busId);
}

// Takes over the routing context but not the list of derived values: those are bound to the value
// that made them, and its destructor releases them.
QEBBusValue::QEBBusValue(const QEBBusValue& other)
    : UMenuValue(other), channel(other.channel), role(other.role), sendIndex(other.sendIndex)
{
}

QEBBusValue::~QEBBusValue()
{
    for (QEBBusFilteredValue* value : derivedValues)
        value->releaseRef();
}

// Role and channel have to be in place before the reset, which reads both to pick the default. For
// a send the result also depends on sendIndex at that moment.
void QEBBusValue::setRole(int32 newRole, QEBChannel* newChannel)
{
    role = newRole;
    channel = newChannel;
    resetToDefault();
}

// Goes through setValue, so the default is subject to the same loop test and notification as a
// choice by the user. When no default is found, the value becomes 0.
bool QEBBusValue::resetToDefault()
{
    QebOpBus* chosen = nullptr;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (role == kSend)
    {
        const int32 kind = channel ? channel->getKind() : 0;
        // Channels of the FX and output kinds get no automatic send. For others, the send with
        // sendIndex 1 takes the effect return at index 1, if there is one.
        if (autoConnectSends() && kind != PMixerChannel::kFxMixer && kind != PMixerChannel::kOutput)
            if (QebMixerBusList* buses = collection())
                chosen = buses->getBus(1 << QebOpBus::kEffectReturn, sendIndex);
    }
    else if (role >= kTrackOutput && role <= kEffectReturnOutput)
    {
        if (mixer) chosen = mixer->getDefaultOutputBus();
    }
    else if (role == kTrackInput)
    {
        if (mixer) chosen = mixer->getDefaultInputBus();
        const QebOpBus* own = channel ? channel->getInputBus() : nullptr;
        // A mono channel takes one side of a wider default input: with a stereo default of two
        // children it gets child 0 rather than the pair.
        if (chosen && own && widthOf(own) == 1 && chosen->childBusCount() >= 2)
            chosen = chosen->childBusAt(0);
    }
    setValue(chosen ? chosen->getBusId() : 0);
    return true;
}

// Sets the id after a loop test. An id whose bus cannot be found is stored as it is, because there
// is nothing to test; a bus that would close a loop is replaced by kLoopRefused.
void QEBBusValue::setValue(int32 busId)
{
    bool refused = false;
    if (busId != 0)
    {
        QebMixerBusList* buses = collection();
        QebOpBus* bus = buses ? buses->findBus(busId) : nullptr;
        // The resolvers are a second chance here, for ids the collection does not know. getBus
        // asks in a different order.
        if (!bus) bus = gResolver ? gResolver(busId) : (gDefaultResolver ? gDefaultResolver(busId) : nullptr);
        if (bus && wouldLoop(bus))
        {
            busId = kLoopRefused;
            refused = true;
        }
    }
    // Compared after the loop test, so the substituted value is what counts. Setting the same
    // value again notifies nobody.
    if (busId == getValue()) return;
    storeValue(busId);
    if (!isNotifyEnabled()) return;
    notifyChanged();
    // The controls show the refused choice.
    if (refused) update();
}

// Stores the id without any lookup or loop test, and notifies only if the caller wants it and
// notification is enabled. Callers answer for the id themselves.
void QEBBusValue::setBusId(int32 id, bool notify)
{
    if (id == getValue()) return;
    storeValue(id);
    if (notify && isNotifyEnabled()) notifyChanged();
}

QebOpBus* QEBBusValue::getBus() const
{
    const int32 busId = getValue();
    if (busId == 0) return nullptr;
    // An installed resolver has the last word: if it returns null, the collection is not searched.
    // The collection serves only when neither resolver is set.
    if (Resolver resolver = gResolver ? gResolver : gDefaultResolver) return resolver(busId);
    QebMixerBusList* buses = collection();
    return buses ? buses->findBus(busId) : nullptr;
}

// Announces a change although the id stays the same, which setValue would not do.
void QEBBusValue::touch()
{
    if (isNotifyEnabled()) notifyChanged();
}

// Tells whether connecting the bus would feed a unit with its own signal. If either unit is
// missing, no loop can be established and the answer is false.
bool QEBBusValue::wouldLoop(QebOpBus* bus) const
{
    QebProcessUnit* own = channel ? channel->getUnit() : nullptr;
    QebProcessUnit* other = bus ? bus->findUnit() : nullptr;
    if (!own || !other) return false;
    // The signal runs from the bus into the channel for an input, so the bus must not depend on
    // the channel already. For outputs and sends it runs the other way, and the test is reversed.
    return role == kTrackInput ? other->dependsOn(own) : own->dependsOn(other);
}

namespace
{

// Buses counted in pairs: two numbers each, from 0 up.
struct PairCount
{
    int32 count = 0;
    // Each call moves on by one pair, hit or not, so it may be called only for buses that count.
    // With index 3 the first bus covers 0 and 1 and misses, the second covers 2 and 3 and hits.
    bool matches(int32 index)
    {
        const bool hit = count == index || index == count + 1;
        count += 2;
        return hit;
    }
};

} // namespace

// Translates a packed code into a bus by walking the collection in order. The top 8 bits are the
// class and the lower 24 the index: 0x01000003 is class 1, index 3, which for a track output is
// the second stereo output bus. If nothing matches, the role's default is taken.
void QEBBusValue::selectByRoutingCode(int32 code)
{
    QebMixerBusList* buses = collection();
    // Shifted as unsigned, so a code with the top bit set does not give a negative class.
    const auto routingClass = static_cast<int32>(static_cast<uint32>(code) >> 24);
    const int32 index = code & 0xFFFFFF;
    QebOpBus* chosen = nullptr;
    auto walk = [buses](int32 mask)
    {
        std::vector<QebOpBus*> found;
        if (!buses) return found;
        for (int32 i = 0; i < buses->countBuses(mask); ++i)
            if (QebOpBus* bus = buses->getBus(mask, i)) found.push_back(bus);
        return found;
    };
    // Finds a child of an output bus. The search begins at the first output with more than two
    // children and from there takes the first one that has a child at the index. The mixer may map
    // the index to another position; a negative answer keeps the index.
    auto surroundChild = [&](const std::vector<QebOpBus*>& list) -> QebOpBus*
    {
        bool reached = false;
        for (QebOpBus* bus : list)
        {
            if (bus->getBusKind() != QebOpBus::kOutputChannel) continue;
            reached = reached || bus->childBusCount() > 2;
            if (!reached || bus->childBusCount() <= index) continue;
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            const int32 position = mixer ? mixer->getLegacyOutputIndex(index) : index;
            return bus->childBusAt(position >= 0 ? position : index);
        }
        return nullptr;
    };
    const int32 groups = 1 << QebOpBus::kGroup;
    const int32 outputs = 1 << QebOpBus::kOutputChannel;
    if (role == kTrackInput)
    {
        PairCount pairs;
        // The width test comes first, so buses that are not stereo do not use up a pair of
        // numbers.
        for (QebOpBus* bus : walk(1 << QebOpBus::kRecorder))
            if (widthOf(bus) == 2 && pairs.matches(index))
            {
                chosen = bus;
                break;
            }
    }
    else if (role >= kTrackOutput && role <= kGroupOutput)
    {
        const std::vector<QebOpBus*> list = walk(groups | outputs);
        PairCount pairs;
        int32 single = 0;
        // Class 4 is settled by surroundChild alone. The loop below stops at once for it, so a
        // failed search leads to the default and not to some other bus.
        if (routingClass == 4) chosen = surroundChild(list);
        for (QebOpBus* bus : list)
        {
            if (chosen || routingClass == 4) break;
            const bool output = bus->getBusKind() == QebOpBus::kOutputChannel;
            // The post-increment sits last in the condition: only outputs with three or more
            // speakers are numbered, one number each.
            if (routingClass == 8 && output && widthOf(bus) >= 3 && single++ == index) chosen = bus;
            if (routingClass == 1 && output && widthOf(bus) == 2 && pairs.matches(index)) chosen = bus;
            if (routingClass == 2 && !output && pairs.matches(index)) chosen = bus;
        }
    }
    else if (role == kSend)
    {
        const std::vector<QebOpBus*> list = walk(groups | outputs | (1 << QebOpBus::kEffectReturn));
        PairCount pairs;
        int32 single = 0;
        bool surroundReached = false;
        if (routingClass == 4) chosen = surroundChild(list);
        for (QebOpBus* bus : list)
        {
            if (chosen || routingClass == 4) break;
            const int32 kind = bus->getBusKind();
            // Unlike the output roles above, a send counts only stereo groups here; groups of
            // other widths take no numbers.
            if (routingClass == 2 && kind == QebOpBus::kGroup && widthOf(bus) == 2 && pairs.matches(index))
                chosen = bus;
            if (routingClass == 16 && kind == QebOpBus::kEffectReturn && single++ == index) chosen = bus;
            if (routingClass == 1 && kind == QebOpBus::kOutputChannel && widthOf(bus) > 1)
            {
                // Updated before the test below, so the surround output itself already passes and
                // can take the pair 0 and 1.
                surroundReached = surroundReached || bus->childBusCount() > 2;
                if (!surroundReached && index < 2 && list.size() > 1)
                {
                    // The buses before the surround output do not count for
                    // the first pair.
                    bool surroundLater = false;
                    for (QebOpBus* other : list)
                        surroundLater = surroundLater || (other->getBusKind() == QebOpBus::kOutputChannel &&
                                                          other->childBusCount() > 2);
                    if (surroundLater) continue;
                }
                if (!pairs.matches(index)) continue;
                const QebOpBus* own = channel ? channel->getOutputBus() : nullptr;
                const bool stereo = !own || widthOf(own) == 2;
                // A mono source is led to one side of the pair: index 0 gives child 0, index 1
                // gives child 1. A source without a known output bus is treated as stereo.
                chosen = stereo || bus->childBusCount() == 0 ? bus : bus->childBusAt(index % 2);
            }
        }
    }
    if (!chosen)
    {
        resetToDefault();
        return;
    }
    setValue(chosen->getBusId());
}

// Can name any id, not just the current one. Only for the current id is getBus tried as well,
// since a resolver may know a bus that the collection lacks.
void QEBBusValue::getTextOfValue(int32 number, String& out) const
{
    QebMixerBusList* buses = collection();
    QebOpBus* bus = number == 0 ? nullptr : (buses ? buses->findBus(number) : nullptr);
    if (!bus && number == getValue()) bus = getBus();
    if (!bus)
    {
        out.assign(tr(u"No Bus"));
        return;
    }
    nameOf(bus, out);
}

void QEBBusValue::getText(String& out) const
{
    getTextOfValue(getValue(), out);
}

void QEBBusValue::buildMenu()
{
    if (UMenu* own = getMenu())
    {
        own->removeAll();
        buildMenu(*own, -1, true);
    }
    menuChanged();
}

namespace
{

// Holds references to the value and the bus list, so it must not outlive the menu build it is
// created for. The selected id is read once, at the start.
struct MenuContext
{
    const QEBBusValue& value;
    QebMixerBusList& buses;
    QEBChannel* channel;
    int32 selected;

    Node entryOf(QebOpBus* bus, bool forceDisabled = false) const
    {
        Node node;
        String name(bus->getName());
        name.toWideString();
        node.title = name.isEmpty() ? u"" : name.text16();
        node.tag = bus->getBusId();
        node.checked = node.tag == selected;
        // An entry that would close a loop stays visible but cannot be chosen.
        node.enabled = !forceDisabled && !value.wouldLoop(bus);
        return node;
    }

    // The buses of one kind as the send and output menus list them.
    NodeList listKind(int32 kind, bool subMenus) const
    {
        std::vector<QebOpBus*> listed;
        const QebOpBus* ownInput = channel ? channel->getInputBus() : nullptr;
        const int32 count = buses.countBuses(1 << kind);
        for (int32 i = 0; i < count; ++i)
        {
            QebOpBus* bus = buses.getBus(1 << kind, i);
            if (!bus || bus == ownInput) continue;
            // Disabled buses are left out, except the selected one: it remains in the list,
            // greyed, so the menu still shows the current choice.
            if (!bus->isEnabled() && bus->getBusId() != selected) continue;
            listed.push_back(bus);
        }
        int32 total = 0;
        // Estimates the lines needed inline: a bus with children takes itself, its children and
        // two separators. A stereo bus with two children makes 1 + 2 + 2 = 5, so six of these (30)
        // fit within 32 and seven (35) do not.
        for (QebOpBus* bus : listed)
            total += 1 + (widthOf(bus) >= 2 && bus->childBusCount() > 0 ? bus->childBusCount() + 2 : 0);
        const bool inline_ = subMenus && total <= kChunk;
        NodeList list;
        for (size_t i = 0; i < listed.size(); ++i)
        {
            QebOpBus* bus = listed[i];
            Node entry = entryOf(bus, !bus->isEnabled());
            const bool withChildren = widthOf(bus) >= 2 && bus->childBusCount() > 0;
            if (!withChildren)
            {
                list.push_back(std::move(entry));
                continue;
            }
            if (i > 0) addSeparator(list);
            NodeList children;
            for (int32 c = 0; c < bus->childBusCount(); ++c)
                if (QebOpBus* child = bus->childBusAt(c))
                {
                    Node node = entryOf(child);
                    // Children take the state of their parent, replacing the result of their own
                    // loop test, so a blocked bus blocks all its children.
                    node.enabled = entry.enabled;
                    if (inline_) node.title = kIndent + node.title;
                    children.push_back(std::move(node));
                }
            if (inline_)
            {
                list.push_back(std::move(entry));
                for (Node& child : children)
                    list.push_back(std::move(child));
            }
            else
            {
                entry.attached = std::move(children);
                list.push_back(std::move(entry));
            }
            // Closes the block only if another bus follows. The addSeparator call for the next bus
            // with children then sees this separator and adds no second one.
            if (i + 1 < listed.size()) list.push_back(Node::makeSeparator());
        }
        return list;
    }
};

// The strings are translation keys, passed through tr where a title is built. Kinds without a
// title return null, which placeChunked accepts but placeSection with sub-menus does not.
const char16* sectionTitleOfKind(int32 kind)
{
    switch (kind)
    {
    case QebOpBus::kGroup:
        return u"Groups";
    case QebOpBus::kEffectReturn:
        return u"FX";
    case QebOpBus::kOutputChannel:
        return u"Outputs";
    case QebOpBus::kSideChain:
        return u"Sidechains";
    default:
        return nullptr;
    }
}

} // namespace

// Appends to the menu without clearing it. A filterKind of -1 admits all kinds the role offers;
// any other value keeps just that kind, but only for outputs and sends, as the input role does not
// read it.
void QEBBusValue::buildMenu(UMenu& menu, int32 filterKind, bool subMenus) const
{
    QebMixerBusList* buses = collection();
    if (!buses) return;
    if (role != kTrackInput && role != kSend && !(role >= kTrackOutput && role <= kEffectReturnOutput))
        return;
    if (role == kTrackInput)
    {
        for (int32 section = 0; section < 4; ++section)
            if (section == 0)
            {
                // "No Bus" and the inputs, then the channel sections below.
                NodeList head;
                Node none;
                none.title = tr(u"No Bus");
                // Also checked when an id is stored but no bus is found for it, so the menu does
                // not appear without a selection.
                none.checked = getValue() == 0 || !getBus();
                head.push_back(none);
                head.push_back(Node::makeSeparator());
                emit(head, menu);
            }
        UMenu inputs;
        buildInputSection(inputs, 0);
        NodeList nodes;
        // Rebuilt as nodes so that chunking and sections apply.
        const int32 count = inputs.getItemCount();
        NodeList inputNodes;
        for (int32 i = 0; i < count; ++i)
        {
            // Only title, tag and the two states are carried over. That is enough because
            // buildInputSection writes plain entries, with no separators or sub-menus.
            UCommandMenuItem* item = inputs.getItem(i);
            Node node;
            node.title = item->getTitle().isEmpty() ? u"" : item->getTitle().text16();
            node.tag = item->getTag();
            node.checked = item->isChecked();
            node.enabled = item->isEnabled();
            inputNodes.push_back(std::move(node));
        }
        const bool anyInputs = !inputNodes.empty();
        if (subMenus)
            placeSection(std::move(inputNodes), u"Inputs", true, nodes);
        else
            placeChunked(std::move(inputNodes), u"Inputs", false, nodes);
        if (anyInputs && subMenus) nodes.push_back(Node::makeSeparator());
        const char16* titles[] = {u"Groups", u"FX", u"Outputs"};
        // Section numbers 1 to 3 match the order of the kinds in buildInputSection; the titles
        // array starts at 0, hence the shift by one.
        for (int32 section = 1; section <= 3; ++section)
        {
            UMenu part;
            buildInputSection(part, section);
            NodeList entries;
            for (int32 i = 0; i < part.getItemCount(); ++i)
            {
                UCommandMenuItem* item = part.getItem(i);
                Node node;
                node.title = item->getTitle().isEmpty() ? u"" : item->getTitle().text16();
                node.tag = item->getTag();
                node.checked = item->isChecked();
                node.enabled = item->isEnabled();
                entries.push_back(std::move(node));
            }
            placeSection(std::move(entries), titles[section - 1], subMenus, nodes);
        }
        dropTrailingSeparator(nodes);
        emit(nodes, menu);
        return;
    }

    MenuContext context{*this, *buses, channel, getValue()};
    NodeList nodes;
    // The output of an effect return gets no "No Bus" entry, so its menu offers only output buses.
    if (role != kEffectReturnOutput)
    {
        Node none;
        none.title = tr(u"No Bus");
        none.checked = getValue() == 0 || !getBus();
        nodes.push_back(none);
        nodes.push_back(Node::makeSeparator());
    }
    // Places a kind directly in the menu, in chunks if it is long, and ends it with a separator.
    // The one left over at the end is dropped before emitting.
    auto flat = [&](int32 kind)
    {
        if (filterKind != -1 && filterKind != kind) return;
        NodeList list = context.listKind(kind, subMenus);
        if (list.empty()) return;
        placeChunked(std::move(list), sectionTitleOfKind(kind), subMenus, nodes);
        nodes.push_back(Node::makeSeparator());
    };
    auto section = [&](int32 kind)
    {
        if (filterKind != -1 && filterKind != kind) return;
        placeSection(context.listKind(kind, subMenus), sectionTitleOfKind(kind), subMenus, nodes);
    };
    const int32 kind = channel ? channel->getKind() : 0;
    if (role == kEffectReturnOutput)
        flat(QebOpBus::kOutputChannel);
    else if (role == kSend && (kind == PMixerChannel::kFxMixer || kind == PMixerChannel::kOutput))
    {
        flat(QebOpBus::kOutputChannel);
        section(QebOpBus::kSideChain);
    }
    else if (role == kSend)
    {
        flat(QebOpBus::kEffectReturn);
        section(QebOpBus::kGroup);
        section(QebOpBus::kOutputChannel);
        section(QebOpBus::kSideChain);
    }
    else
    {
        flat(QebOpBus::kOutputChannel);
        section(QebOpBus::kGroup);
        section(QebOpBus::kSideChain);
    }
    dropTrailingSeparator(nodes);
    emit(nodes, menu);
}

// Lists the possible inputs of one section: 0 is the recorder buses, 1 to 3 the output buses of
// mixer channels. Other numbers would index outside the kinds array. Without a channel the section
// stays empty.
void QEBBusValue::buildInputSection(UMenu& menu, int32 section) const
{
    QebMixerBusList* buses = collection();
    if (!buses || !channel) return;
    const QebOpBus* own = channel->getInputBus();
    // A channel whose input width is unknown is treated as stereo.
    const int32 width = own && widthOf(own) > 0 ? widthOf(own) : 2;
    const bool preview = channel->isA("QEBPreviewAudioChannel");
    auto fits = [width](const QebOpBus* bus)
    { return widthOf(bus) == width || (widthOf(bus) == 1 && width == 2); };
    MenuContext context{*this, *buses, channel, getValue()};
    NodeList nodes;
    if (section == 0)
    {
        const int32 count = buses->countBuses(1 << QebOpBus::kRecorder);
        for (int32 i = 0; i < count; ++i)
        {
            QebOpBus* bus = buses->getBus(1 << QebOpBus::kRecorder, i);
            if (!bus) continue;
            if (preview || fits(bus))
            {
                nodes.push_back(context.entryOf(bus));
                continue;
            }
            // A recorder bus of the wrong width is not lost: its children are offered if they
            // match. A mono channel therefore sees the two mono sides of a stereo input.
            for (int32 c = 0; c < bus->childBusCount(); ++c)
                if (QebOpBus* child = bus->childBusAt(c); child && widthOf(child) == width)
                    nodes.push_back(context.entryOf(child));
        }
    }
    else if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        const int32 kinds[] = {PMixerChannel::kSubmixer, PMixerChannel::kFxMixer, PMixerChannel::kOutput};
        const int32 kind = kinds[section - 1];
        for (int32 i = 0; i < mixer->countChannelsOfKind(kind); ++i)
            if (QEBChannel* each = mixer->channelOfKind(kind, i))
                if (QebOpBus* bus = each->getOutputBus(); bus && fits(bus))
                    nodes.push_back(context.entryOf(bus));
    }
    emit(nodes, menu);
}

// Maps a name to a filter number: 0 to 3 for input sections, 4 to 7 for output kinds. The names
// depend on the role, so an output name asked of an input value gives null.
UValue* QEBBusValue::createDerivedValue(const char8* name)
{
    if (!name) return nullptr;
    int32 filter = -1;
    if (role == kTrackInput)
    {
        // A proxy is made anew for each request and is not kept in derivedValues.
        if (std::strcmp(name, "inputBusFlat") == 0) return new QEBBusProxyValue(this);
        const char* names[] = {"inputMixBus", "inputGroupBus", "inputFxBus", "inputOutputBus"};
        for (int32 i = 0; i < 4; ++i)
            if (std::strcmp(name, names[i]) == 0) filter = i;
    }
    else
    {
        const char* names[] = {"outputMixBus", "outputGroupBus", "outputFxBus", "outputSideChainBus"};
        for (int32 i = 0; i < 4; ++i)
            if (std::strcmp(name, names[i]) == 0) filter = 4 + i;
    }
    if (filter < 0) return nullptr;
    // One filtered value exists per filter, and repeated requests return the same object. This
    // value holds it until its destructor calls releaseRef.
    for (QEBBusFilteredValue* value : derivedValues)
        if (value->getFilter() == filter) return value;
    auto* made = new QEBBusFilteredValue(this, filter);
    derivedValues.push_back(made);
    return made;
}

bool QEBBusValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 id = 0;
    if (!stream || !stream->readInt32(id)) return false;
    // The id is stored as read, without a loop test or a call to notifyChanged.
    storeValue(id);
    return true;
}

bool QEBBusValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(getValue());
}

bool QEBBusValue::storeAttributes(FAttributes& attributes)
{
    return attributes.setInt("Value", getValue());
}

bool QEBBusValue::restoreAttributes(FAttributes& attributes)
{
    int32 id = 0;
    // A missing attribute keeps the current value and still counts as success.
    if (attributes.getInt("Value", id)) storeValue(id);
    return true;
}

// ---------------------------------------------------------------------------
// QEBBusFilteredValue

QEBBusFilteredValue::QEBBusFilteredValue(QEBBusValue* value, int32 filterNumber)
    : UMenuValue(new UMenu, true), source(value), filter(filterNumber)
{
    setUsesTags(true);
    if (source)
    {
        // Registers for changes of the source. The flag records this, so that the destructor
        // removes only a registration that was made.
        source->addDependent(this);
        dependent = true;
        setFormatter(source->getOwner(), source->getTag(), false);
    }
}

QEBBusFilteredValue::QEBBusFilteredValue(const QEBBusFilteredValue& other)
    : UMenuValue(other), source(other.source), filter(other.filter)
{
}

QEBBusFilteredValue::~QEBBusFilteredValue()
{
    if (source && dependent) source->removeDependent(this);
}

// Keeps no number of its own: reading and setting both go to the source, so views of one source
// cannot disagree. Without a source the value reads 0.
int32 QEBBusFilteredValue::getValue() const
{
    return source ? source->getValue() : 0;
}

void QEBBusFilteredValue::setValue(int32 number)
{
    if (source) source->setValue(number);
}

void QEBBusFilteredValue::getText(String& out) const
{
    if (source)
        source->getText(out);
    else
        out.assign(tr(u"No Bus"));
}

void QEBBusFilteredValue::buildMenu()
{
    UMenu* own = getMenu();
    if (!own || !source) return;
    own->removeAll();
    // Filters 0 to 3 are passed on as input section numbers. From 4 up they index the kinds below:
    // filter 5 gives kinds[1], the groups. Both ways build a menu without section sub-menus.
    if (filter <= 3)
        source->buildInputSection(*own, filter);
    else
    {
        const int32 kinds[] = {QebOpBus::kOutputChannel, QebOpBus::kGroup, QebOpBus::kEffectReturn,
                               QebOpBus::kSideChain};
        source->buildMenu(*own, kinds[filter - 4], false);
    }
    menuChanged();
}

void QEBBusFilteredValue::update(CmObject* sender, int32 code)
{
    if (sender != source || !source)
    {
        UMenuValue::update(sender, code);
        return;
    }
    // On code 2 the link is cut and the pointer cleared. From then on the value reads 0 and
    // ignores settings, and the destructor does not touch the source.
    if (code == 2)
    {
        source->removeDependent(this);
        source = nullptr;
        dependent = false;
        return;
    }
    if (code == kChanged) changed(kChanged);
}

// ---------------------------------------------------------------------------
// QEBBusProxyValue

QEBBusProxyValue::QEBBusProxyValue(QEBBusValue* value) : UIntValue(0, 0), source(value)
{
    if (!source) return;
    UMenu menu;
    source->buildMenu(menu, -1, true);
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (item->isSeparator()) continue;
        if (UMenu* sub = item->getSubMenu())
        {
            // Inside sub-menus only tags from 1 up are taken. The 0 of "No Bus" comes from the top
            // level.
            for (int32 j = 0; j < sub->getItemCount(); ++j)
                if (UCommandMenuItem* inner = sub->getItem(j); !inner->isSeparator() && inner->getTag() >= 1)
                    entries.push_back(inner->getTag());
            continue;
        }
        entries.push_back(item->getTag());
    }
    // An empty menu gives the range 0 to 0. The range must be set before follow stores a position
    // in it.
    setRange(0, entries.empty() ? 0 : static_cast<int32>(entries.size()) - 1);
    follow();
    source->addDependent(this);
    dependent = true;
}

QEBBusProxyValue::QEBBusProxyValue(const QEBBusProxyValue& other)
    : UIntValue(other), source(other.source), entries(other.entries)
{
}

QEBBusProxyValue::~QEBBusProxyValue()
{
    if (source && dependent) source->removeDependent(this);
}

// An index outside the list gives 0, the id for no bus.
int32 QEBBusProxyValue::entryAt(int32 index) const
{
    return index >= 0 && index < countEntries() ? entries[static_cast<size_t>(index)] : 0;
}

// Looks up the source's id among the entries. If it is not there, for instance after a refused
// choice, the last position stays. The source must not be null.
void QEBBusProxyValue::follow()
{
    for (int32 i = 0; i < countEntries(); ++i)
        if (entries[static_cast<size_t>(i)] == source->getValue()) storeValue(i);
}

void QEBBusProxyValue::setValue(int32 index)
{
    // Over an empty menu there is nothing to choose.
    if (!source || entries.empty()) return;
    index = bound(index);
    source->setValue(entries[static_cast<size_t>(index)]);
    // Read back from the source instead of storing the index, because the source may have refused
    // the bus, and it sends no notice while notification is off.
    follow();
}

void QEBBusProxyValue::toString(String& out) const
{
    if (!source)
    {
        out.assign(tr(u"No Bus"));
        return;
    }
    if (entries.empty())
    {
        out.assign(tr(u"No Bus"));
        return;
    }
    source->getTextOfValue(entryAt(getValue()), out);
}

void QEBBusProxyValue::update(CmObject* sender, int32 code)
{
    if (sender != source || !source)
    {
        UIntValue::update(sender, code);
        return;
    }
    if (code == 2)
    {
        source->removeDependent(this);
        source = nullptr;
        dependent = false;
        return;
    }
    // The position is brought up to date before the change is passed on, so dependents already
    // read the new one.
    if (code == kChanged) follow();
    changed(code);
}

// ---------------------------------------------------------------------------
// The preference

namespace
{

void qbusAddPreference()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    auto* preference = new GPrefBoolValue(u"Connect Sends automatically for each newly created Channel", &QEBBusValue::autoConnectSends());
    // The location has to be set before load, which reads the stored setting into the flag behind
    // autoConnectSends.
    preference->setDefaultsLocation("QEB", "autoConnectedSend");
    preference->load();
    // The null entry marks the end of the path.
    const char16* path[] = {u"QEB", nullptr};
    manager->addPreference(preference, path);
}

FInitializer gBusValueInitializer(&qbusAddPreference, "QEBBusValue");

} // namespace
