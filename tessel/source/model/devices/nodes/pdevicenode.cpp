/*
 * Provides the common behaviour of nodes in a device tree: titles, class identifiers, parameters,
 * value paths, automation switches, presets, views and stored forms. Parameter calls funnel
 * through getInfo, and lookupInfo can answer them from a table of rows while tying the fetched
 * value to its node. Values tied this way report back to update, which sorts out the preset
 * choice, the disable switch and the read and write switches. Questions a node cannot settle climb
 * the parent chain, such as the automation link, the automation owner or a view, while switch
 * states and the freeze lock spread down to the children. Device nodes are recognised by class
 * name at each step, so a parent of another kind ends a climb.
 */
#include "model/devices/nodes/pdevicenode.h"

#include "base/archive/farchive.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"
#include "base/object/iids.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/presets/ppresetchoice.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using Veltraxon::String;

QUIVRA_DEFINE_IID(Veltraxon::IDevice, "C3945E6CD2624E50B449504012586DEB");
QUIVRA_DEFINE_IID(Veltraxon::IDevice2, "FF17951546B0495CB20D8C8D6EF0E8D2");
QUIVRA_DEFINE_IID(Veltraxon::IConnector, "F35EB789F0BE4C1CADC9E969E3BF2768");
QUIVRA_DEFINE_IID(IDeviceAutomation, "0A1D016BBA5D4369A9AC0A3F5A75CBED");

// Device nodes are never created by name; derived classes are.
FClass PDeviceNode::classRecord("PDeviceNode", &FNode::classRecord, nullptr, sizeof(PDeviceNode), 1);

namespace
{

constexpr const char8* kValueNameMessage = "Get Value Name";
constexpr const char8* kTagPrefix = "[Tag:";
// Must stay the character count of the prefix above: the path code compares that many characters
// and reads the number right behind them.
constexpr int32 kTagPrefixLength = 5;
// "[" + 32 digits + "]".
constexpr int32 kIdComponentLength = 34;
// Four digits keep a child index at 9999 or less, so summing it up cannot overflow. A fifth digit
// is left unread and then fails the test for the closing bracket.
constexpr int32 kMaxIndexDigits = 4;

// The base class identifiers, made once and kept for the whole run (nodes
// destroyed at exit still release them).
CmUID** baseClassIDs()
{
    static CmUID* ids[2] = {new CmUID(0xAB9705CD, 0x467B4D7A, 0x946C8860, 0xC504F492),
                            new CmUID(0xCA1729D0, 0x88FC4857, 0x937F78CC, 0x37D45B48)};
    return ids;
}

// Built on first use, so a registration made during static initialisation already finds a ready
// map.
std::map<std::u16string, std::u16string>& titleReplacements()
{
    static std::map<std::u16string, std::u16string> replacements;
    return replacements;
}

// The texts handed out by the lookup and the device interface stay valid
// until the next call of the same operation (GUI thread only).
String& nameBuffer()
{
    static String buffer;
    return buffer;
}

// The class check makes the cast valid. Null and objects of other classes both come back as null,
// so callers can pass a parent or child straight in and test once.
PDeviceNode* nodeAsDeviceNode(CmObject* object)
{
    return object && object->isA("PDeviceNode") ? static_cast<PDeviceNode*>(object) : nullptr;
}

// Compares identifiers by value, not by address, and passes over entries that getClassID answers
// with null.
bool carriesClassID(const PDeviceNode* node, const Veltraxon::FUID& id)
{
    for (int32 i = 0; i < node->countClassIDs(); ++i)
        if (CmUID* own = node->getClassID(i); own && *own == id) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

PDeviceNode::PDeviceNode(const char8* name, const char16* titleText, FNode* parent)
    : FNode(name, parent), nodeClassName(name ? name : "")
{
    classIDs.ownership = 2;
    classIDs.append(baseClassIDs()[0]);
    classIDs.append(baseClassIDs()[1]);
    if (titleText)
        title.setString(titleText);
    else if (name)
    {
        // A given title is used as it stands; only a name is translated. It passes through the
        // title first, so that the translator can be handed its 16-bit text.
        title.setCString(name);
        title.setString(UTranslator::global()->translate(title.getString().text16()));
    }
}

// The preset choice, the disable switch and the automation link are not taken over. The original
// holds a reference to each, and the destructor of a copy would release them a second time.
PDeviceNode::PDeviceNode(const PDeviceNode& other)
    : FNode(other), IController(), title(other.title), nodeClassName(other.nodeClassName),
      writeEnable(other.writeEnable), readEnable(other.readEnable), nodeFlags(other.nodeFlags),
      classIDs(other.classIDs), modified(other.modified)
{
    // A clone hangs nowhere until it is added.
    setParent(nullptr);
}

PDeviceNode::~PDeviceNode()
{
    // The notice goes out first, while the members that a dependent may ask for are still there.
    changed(2);
    // The dependents have heard that it goes: the registry forgets them, or an
    // object made later at the same address would inherit them. Removing the
    // pairs also drops the queued notices.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->removeDependent(this, nullptr);
    // These give back the references kept by setPresetChoice, getDisableAutomation and
    // setAutomationLink. Each pointer stays null for a node that never needed it.
    if (presetChoice) presetChoice->releaseRef();
    if (disableAutomation) disableAutomation->releaseRef();
    if (automationLink) automationLink->release();
}

// A successful answer carries a reference that the caller has to release. The device interface is
// a member of the node, so the reference is counted on the node, which keeps both alive. Both
// device identifiers get the same pointer.
tresult PDeviceNode::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        // The cast has to come before the pointer turns into void*: the controller base sits
        // beside FNode in the object and can have an address of its own.
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::IDevice::iid) ||
        Veltraxon::iidEqual(queried, Veltraxon::IDevice2::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IDevice2*>(&device);
        return Veltraxon::kResultOk;
    }
    return FNode::queryInterface(queried, obj);
}

// The identifiers are shared by all nodes and come without an added reference. An index other than
// 0 or 1 gives null.
CmUID* PDeviceNode::getBaseClassID(int32 index)
{
    return index == 0 || index == 1 ? baseClassIDs()[index] : nullptr;
}

void PDeviceNode::registerTitleReplacement(const char16* key, const char16* text)
{
    // A null text is stored as an empty one, which setTitle treats as no replacement. Registering
    // a key again with null therefore switches its earlier replacement off.
    if (!key) return;
    titleReplacements()[key] = text ? text : u"";
}

// ---------------------------------------------------------------------------
// Tree operations

FNode* PDeviceNode::findChild(const char8* id) const
{
    // The lookup of the base class goes first, so a title is compared only when that finds
    // nothing. Among children with equal titles the first one wins.
    if (FNode* found = FNode::findChild(id)) return found;
    if (!id) return nullptr;
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDeviceNode* child = nodeAsDeviceNode(getChild(i)); child && child->getTitleString() == id)
            return child;
    return nullptr;
}

// The nearest link counts, starting with the node's own. It is handed out without an added
// reference, so it is good only as long as the node that holds it keeps it.
IDeviceAutomation* PDeviceNode::findLinkInCharge() const
{
    for (const PDeviceNode* node = this; node; node = nodeAsDeviceNode(node->getParent()))
        if (node->automationLink) return node->automationLink;
    return nullptr;
}

bool PDeviceNode::addChild(FNode* node)
{
    // Has to be asked before the base class adds the node; afterwards a new child could not be
    // told from an old one.
    const bool wasChild = indexOfChild(node) >= 0;
    const bool added = FNode::addChild(node);
    // A node that was a child already was announced when it came.
    if (added && !wasChild)
        if (PDeviceNode* child = nodeAsDeviceNode(node))
            if (IDeviceAutomation* link = findLinkInCharge()) link->createTrackFor(child);
    return added;
}

bool PDeviceNode::removeChild(FNode* node)
{
    // The link is told while the child still hangs in the tree, and only if it really is a child
    // of this node. After the base call the link could no longer find its place.
    if (PDeviceNode* child = nodeAsDeviceNode(node); child && indexOfChild(child) >= 0)
        if (IDeviceAutomation* link = findLinkInCharge()) link->removeAutomationOf(child);
    return FNode::removeChild(node);
}

// Passes the question up to the parent. If no node on the way gives an answer of its own, the top
// one answers null, so callers have to test the result.
CmObject* PDeviceNode::getNotificationTarget()
{
    PDeviceNode* parent = nodeAsDeviceNode(getParent());
    return parent ? parent->getNotificationTarget() : nullptr;
}

// ---------------------------------------------------------------------------
// Title, class identifiers, flags

void PDeviceNode::setTitle(const char16* text)
{
    // Bound on the first call only; from then on the title has an owner. Binding before the text
    // is set lets that first change reach the node as well.
    if (!title.getOwner()) bindOwnValue(title, kTitleTag);
    const char16* shown = text ? text : u"";
    // Only a whole, exact match is replaced, and the result is not looked up again: with A
    // registered as B and B as C, setting A shows B. A null text is treated as an empty title.
    auto found = titleReplacements().find(shown);
    if (found != titleReplacements().end() && !found->second.empty()) shown = found->second.c_str();
    title.setString(shown);
}

int32 PDeviceNode::countClassIDs() const
{
    return classIDs.count();
}

CmUID* PDeviceNode::getClassID(int32 index) const
{
    CmObject* element = classIDs.at(index);
    return element && element->isA("CmUID") ? static_cast<CmUID*>(element) : nullptr;
}

// New identifiers go to the front, so the latest one has index 0 and the two base identifiers move
// towards the end. Null is ignored.
void PDeviceNode::addClassID(CmUID* id)
{
    if (id) classIDs.prepend(id);
}

// Has to go down the whole subtree: isModified also asks the children, so clearing this flag alone
// could leave the node reported as modified.
void PDeviceNode::clearModified()
{
    modified = 0;
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDeviceNode* child = nodeAsDeviceNode(getChild(i))) child->clearModified();
}

// The flag is not copied up to parents when it is set. The walk finds it below instead and stops
// at the first node that has it.
bool PDeviceNode::isModified() const
{
    if (modified) return true;
    for (int32 i = 0; i < countChildren(); ++i)
        if (const PDeviceNode* child = nodeAsDeviceNode(getChild(i)); child && child->isModified())
            return true;
    return false;
}

// Collects the nodes from this one upwards and then writes them in reverse, top node first. For an
// EQ inside a Strip inside a Mixer the text is "Mixer - Strip - EQ".
void PDeviceNode::getFullTitle(String& out) const
{
    std::vector<const PDeviceNode*> chain;
    for (const PDeviceNode* node = this; node; node = nodeAsDeviceNode(node->getParent()))
        chain.push_back(node);
    out.assign(u"");
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (it != chain.rbegin()) out.append(u" - ");
        out.append((*it)->getTitleString());
    }
}

void PDeviceNode::setFreezeLock(bool on)
{
    // A node already in the wanted state returns here, so nothing is announced twice and its
    // children are not visited.
    if (((nodeFlags & kFreezeLock) != 0) == on) return;
    nodeFlags = on ? (nodeFlags | kFreezeLock) : (nodeFlags & ~kFreezeLock);
    // Dependents hear of the change through the deferred notice, while the observer is called
    // right away, before the children change.
    deferChanged(kFreezeLockChanged);
    if (observer) observer->update(this, kFreezeLockChanged);
    for (int32 i = 0; i < countChildren(); ++i)
        if (PDeviceNode* child = nodeAsDeviceNode(getChild(i))) child->setFreezeLock(on);
}

// ---------------------------------------------------------------------------
// Parameters (the class tables)

std::intptr_t PDeviceNode::getInfo(int32 /*selector*/, int32 /*indexOrTag*/, const char8* /*name*/)
{
    // Depending on the selector, this 0 reads as a count of none, a null text, a null value or a
    // plain no. getParameterTag checks the count before it asks for a tag, so the 0 is not taken
    // for a tag there.
    return 0;
}

// The meaning of indexOrTag changes with the selector: a row index for kInfoTag, a tag for the
// others, and nothing for kInfoValueByName, which goes by name. The result is a number or a
// pointer that the caller must cast back to suit the selector. kInfoCount is not answered from the
// table, so a getInfo that uses this has to give the count itself.
std::intptr_t PDeviceNode::lookupInfo(PDeviceNode* node, int32 selector, int32 indexOrTag, const char8* name,
                                      const PParamInfo* table, int32 count)
{
    // No tag is -1 and not 0, because callers such as getAutomatableTag test for exactly that.
    if (!table || count <= 0) return selector == kInfoTag ? -1 : 0;
    if (selector == kInfoTag) return indexOrTag >= 0 && indexOrTag < count ? table[indexOrTag].tag : -1;
    // Relies on the numbering of the selectors: one placed after kInfoOption2 is answered with 0
    // before the table is searched.
    if (selector > kInfoOption2 || selector < 0) return 0;

    const PParamInfo* row = nullptr;
    // Stops at the first hit, so with duplicate tags or names the earlier row counts.
    for (int32 i = 0; i < count && !row; ++i)
    {
        if (selector == kInfoValueByName)
        {
            if (name && table[i].name && std::strcmp(table[i].name, name) == 0) row = &table[i];
        }
        else if (table[i].tag == indexOrTag)
            row = &table[i];
    }
    if (!row) return 0;

    switch (selector)
    {
    case kInfoName:
        return reinterpret_cast<std::intptr_t>(row->name);
    case kInfoShortTitle:
        // A missing short title falls back to the full title, and a missing title to the name of
        // the row.
        if (row->shortTitle) return reinterpret_cast<std::intptr_t>(row->shortTitle->getText());
        [[fallthrough]];
    case kInfoTitle:
        if (row->title) return reinterpret_cast<std::intptr_t>(row->title->getText());
        nameBuffer().assign(row->name ? row->name : "");
        nameBuffer().toWideString();
        return reinterpret_cast<std::intptr_t>(nameBuffer().text16());
    case kInfoAutomatable:
        // A row is automatable exactly when its edits are bracketed. valueChanged relies on the
        // same property, read from the value itself, before it turns to the automation link.
        return row->bracketEdits ? 1 : 0;
    case kInfoOption2:
        return row->option2 ? 1 : 0;
    case kInfoValue:
    case kInfoValueByName:
    {
        // The row holds a function that finds the value inside the given node, so one table serves
        // all nodes of a class. It may be absent or may return null.
        UValue* value = row->member ? row->member(node) : nullptr;
        if (!value) return 0;
        if (row->bracketEdits) value->setOption(1, true);
        if (row->option2) value->setOption(2, true);
        // Happens on the first fetch only, since the value has an owner afterwards. Until then the
        // node does not hear of its changes, which is why fetchAllParameters exists.
        if (!value->getOwner())
        {
            // The node reacts to its parameters as they change.
            value->setFormatter(node, row->tag, false);
            value->setImmediateNotify(true);
        }
        return reinterpret_cast<std::intptr_t>(value);
    }
    default:
        return 0;
    }
}

int32 PDeviceNode::countParameters()
{
    return static_cast<int32>(getInfo(kInfoCount, 0, nullptr));
}

int32 PDeviceNode::getParameterTag(int32 index)
{
    // Gives -1 for an index out of range, so getInfo is never asked for a tag past the end from
    // here.
    if (index < 0 || index >= countParameters()) return -1;
    return static_cast<int32>(getInfo(kInfoTag, index, nullptr));
}

bool PDeviceNode::getParameterName(int32 tag, String& out)
{
    auto* text = reinterpret_cast<const char16*>(getInfo(kInfoTitle, tag, nullptr));
    if (!text) return false;
    out.assign(text);
    return true;
}

bool PDeviceNode::getParameterNameByIndex(int32 index, String& out)
{
    return getParameterName(getParameterTag(index), out);
}

bool PDeviceNode::getParameterShortName(int32 tag, String& out, int32 /*maxChars*/)
{
    auto* text = reinterpret_cast<const char16*>(getInfo(kInfoShortTitle, tag, nullptr));
    if (!text) return false;
    out.assign(text);
    return true;
}

bool PDeviceNode::isAutomatable(int32 tag)
{
    return getInfo(kInfoAutomatable, tag, nullptr) != 0;
}

// The tag is written even when the answer is false: -1 for a bad index, otherwise the tag of the
// parameter that cannot be automated. Callers must go by the result, not by the tag.
bool PDeviceNode::getAutomatableTag(int32 index, int32& tag)
{
    tag = getParameterTag(index);
    return tag != -1 && isAutomatable(tag);
}

UValue* PDeviceNode::getParameterByTag(int32 tag)
{
    return reinterpret_cast<UValue*>(getInfo(kInfoValue, tag, nullptr));
}

void PDeviceNode::setParameterValue(int32 tag, int32 value)
{
    if (UValue* parameter = getParameterByTag(tag)) parameter->setValueAndUpdate(value);
}

// An unknown tag also gives 0, so the result alone does not tell a missing parameter from one that
// stands at 0.
int32 PDeviceNode::getParameterValue(int32 tag)
{
    UValue* parameter = getParameterByTag(tag);
    return parameter ? parameter->getValue() : 0;
}

// The returned values can be dropped, because the fetch itself has the effect: lookupInfo ties
// each value to the node. The number of parameters is read once before the loop.
void PDeviceNode::fetchAllParameters()
{
    const int32 count = countParameters();
    for (int32 i = 0; i < count; ++i)
        getParameterByTag(getParameterTag(i));
}

// Tag 1025 has a name only on an automation owner, while 1026 and 1032 share one.
// getParameterCategory sorts the same tags, so a change here is needed there too.
const char8* PDeviceNode::getStandardName(int32 tag)
{
    switch (tag)
    {
    case 1025:
        return (nodeFlags & kAutomationOwner) ? "volume" : nullptr;
    case 1026:
    case 1032:
        return "pan";
    case 1027:
        return "mute";
    default:
        return nullptr;
    }
}

bool PDeviceNode::hasStandardName(const char8* name, int32 tag)
{
    const char8* standard = getStandardName(tag);
    return name && standard && std::strcmp(name, standard) == 0;
}

bool PDeviceNode::collectValues(int32 /*kind*/, int32 /*excludeTag*/, CmContainer& /*container*/)
{
    return false;
}

void PDeviceNode::setParameterNormalized(int32 tag, float normalized)
{
    UValue* parameter = getParameterByTag(tag);
    // A value automation is writing keeps what automation gives it.
    if (!parameter || parameter->isMarked() || !parameter->isEnabled()) return;
    String before, after;
    // The texts before and after decide whether a notice goes out. Notices are held back while the
    // value is set, and then one is sent only if the shown text differs: a value that reads "50 %"
    // before and after is stored but not announced.
    parameter->toString(before);
    parameter->enableNotify(false);
    parameter->setNormalized(normalized);
    parameter->enableNotify(true);
    parameter->toString(after);
    if (before.compareAt(0, after) != 0) parameter->changed(UValue::kChanged);
}

double PDeviceNode::normalizedToPlain(int32 /*tag*/, double value)
{
    return value;
}

double PDeviceNode::plainToNormalized(int32 /*tag*/, double value)
{
    return value;
}

// Only the node's own link is asked, not one further up. A bracketed value on a node with a link
// is left to the link to decide; all others, null included, go to acceptValueChange.
bool PDeviceNode::valueChanged(UValue* value, double time)
{
    if (value && value->hasEditBracketing() && automationLink)
        return automationLink->parameterChanged(time, this, value);
    return acceptValueChange(value, time);
}

bool PDeviceNode::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    return true;
}

// ---------------------------------------------------------------------------
// Value paths

UValue* PDeviceNode::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    // A bracket opens either a tag, as in "[Tag:1025]", or identifiers that lead to another node.
    // If neither yields a value, the path is still tried as a plain name below.
    if (path[0] == '[')
    {
        if (std::strncmp(path, kTagPrefix, kTagPrefixLength) != 0)
        {
            FString rest(path);
            // resolvePath cuts the part it has used from the text, so the found node gets only the
            // rest. At least one component is gone each time, which ends the recursion.
            if (PDeviceNode* node = resolvePath(rest, nullptr)) return node->findValueByPath(rest.text8());
        }
        else
        {
            int tag = -1;
            // Reading stops at the closing bracket by itself: of "[Tag:1025]" the number 1025 is
            // taken. Negative numbers are refused.
            if (std::sscanf(path + kTagPrefixLength, "%d", &tag) == 1 && tag >= 0)
                if (UValue* value = getParameterByTag(tag)) return value;
        }
    }
    // The fixed names come before the table, so a row with one of these names cannot be reached by
    // path. The switches are bound or made on demand, but the preset choice is handed out as it is
    // and may be null.
    if (std::strcmp(path, "readEnable") == 0) return getReadEnableValue();
    if (std::strcmp(path, "writeEnable") == 0) return getWriteEnableValue();
    if (std::strcmp(path, "preset") == 0) return static_cast<UValue*>(presetChoice);
    if (std::strcmp(path, "deviceName") == 0) return &title;
    if (std::strcmp(path, "disableAutomation") == 0) return getDisableAutomation();
    return reinterpret_cast<UValue*>(getInfo(kInfoValueByName, 0, path));
}

// Walks from this node along bracketed identifiers and removes each one from the path. Without an
// index a component only checks the current node; with one it steps to a child. Success leaves the
// unread rest in the path, and a failure can leave it partly cut. The matched identifier is set
// only when a component without an index ends the walk.
PDeviceNode* PDeviceNode::resolvePath(FString& path, Veltraxon::FUID* matched)
{
    PDeviceNode* node = this;
    for (;;)
    {
        // Fetched anew in each round: the removals below change the string, so the pointer and
        // length of the round before no longer hold.
        const char8* text = path.text8();
        const int32 length = path.length();
        if (length == 0) return node;
        if (length >= kTagPrefixLength && std::strncmp(text, kTagPrefix, kTagPrefixLength) == 0) return node;
        // The length test also makes the reads at position 33 below valid, where the closing
        // bracket or the comma must stand.
        if (text[0] != '[' || length < kIdComponentLength) return nullptr;

        // The identifier is copied out because the parser needs a text that ends after the 32
        // digits.
        char8 digits[33];
        std::memcpy(digits, text + 1, 32);
        digits[32] = 0;
        Veltraxon::FUID id;
        if (!id.fromString(digits)) return nullptr;

        if (text[33] == ']')
        {
            path.remove(0, kIdComponentLength);
            if (!carriesClassID(node, id)) return nullptr;
            if (path.getChar8(0) == '[') continue;
            if (matched) *matched = id;
            return node;
        }
        if (text[33] != ',') return nullptr;

        // Counting starts at 34, just behind the comma. For ",12]" the loop takes 1 and 2, ends at
        // 36 with index 12, and 37 characters are removed, the bracket included.
        int32 end = kIdComponentLength;
        int32 index = 0;
        while (end < length && text[end] >= '0' && text[end] <= '9' &&
               end - kIdComponentLength < kMaxIndexDigits)
            index = index * 10 + (text[end++] - '0');
        // At least one digit is needed, and the bracket must follow directly.
        if (end == kIdComponentLength || end >= length || text[end] != ']') return nullptr;
        path.remove(0, end + 1);

        PDeviceNode* found = nullptr;
        // The index is zero-based and counts only children that carry the identifier. With
        // children A, B, A and index 1, the first A raises the count to 1, B is passed over and
        // the second A is taken.
        int32 counted = 0;
        for (int32 i = 0; i < node->countChildren() && !found; ++i)
        {
            PDeviceNode* child = nodeAsDeviceNode(node->getChild(i));
            if (!child || !carriesClassID(child, id)) continue;
            if (counted++ == index) found = child;
        }
        if (!found) return nullptr;
        node = found;
        if (path.getChar8(0) != '[') return node;
    }
}

// ---------------------------------------------------------------------------
// Automation switches

bool PDeviceNode::isWriteEnabled() const
{
    return writeEnable.getValue() > 0;
}

bool PDeviceNode::isReadEnabled() const
{
    return readEnable.getValue() > 0;
}

// Ties the switch to the node on first request. From then on a change to it comes back through
// update and ends in reactToEnable.
UValue* PDeviceNode::getWriteEnableValue()
{
    if (!writeEnable.getOwner()) bindOwnValue(writeEnable, kWriteEnableTag);
    return &writeEnable;
}

UValue* PDeviceNode::getReadEnableValue()
{
    if (!readEnable.getOwner()) bindOwnValue(readEnable, kReadEnableTag);
    return &readEnable;
}

// Sets the switch here and in the children, and each node on the way passes the state to its own
// link. With fromOwner set, a child that is an automation owner is left out together with all
// below it; without it, such children are switched too.
void PDeviceNode::setWriteEnable(bool on, bool fromOwner)
{
    writeEnable.setValue(on ? 1 : 0);
    if (automationLink) automationLink->setWrite(on);
    for (int32 i = 0; i < countChildren(); ++i)
    {
        PDeviceNode* child = nodeAsDeviceNode(getChild(i));
        if (child && (!fromOwner || !(child->nodeFlags & kAutomationOwner)))
            child->setWriteEnable(on, fromOwner);
    }
    if (CmObject* target = getNotificationTarget()) target->deferChanged(kAutomationChanged);
}

// Works like setWriteEnable for the read side, with the same treatment of owners below. The two
// have to be changed together.
void PDeviceNode::setReadEnable(bool on, bool fromOwner)
{
    readEnable.setValue(on ? 1 : 0);
    if (automationLink) automationLink->setRead(on);
    for (int32 i = 0; i < countChildren(); ++i)
    {
        PDeviceNode* child = nodeAsDeviceNode(getChild(i));
        if (child && (!fromOwner || !(child->nodeFlags & kAutomationOwner)))
            child->setReadEnable(on, fromOwner);
    }
    if (CmObject* target = getNotificationTarget()) target->deferChanged(kAutomationChanged);
}

void PDeviceNode::setAutomationLink(IDeviceAutomation* link)
{
    // The new link is retained before the old one is released. In the other order, setting the
    // same link again could drop its last reference.
    if (link) link->addRef();
    if (automationLink) automationLink->release();
    automationLink = link;
    // Without a link, automation is switched off here and below, as far as the next owners. With
    // one, a disable switch that exists takes over the link's state; one that does not exist yet
    // reads it when it is made.
    if (!link)
    {
        if (isReadEnabled()) setReadEnable(false, true);
        if (isWriteEnabled()) setWriteEnable(false, true);
    }
    else if (disableAutomation)
        disableAutomation->setValue(link->isIsolated() ? 1 : 0);
}

bool PDeviceNode::isAutomationDisabled()
{
    // The link has the last word. The switch is looked at only while there is no link.
    if (automationLink) return automationLink->isIsolated();
    return disableAutomation && disableAutomation->getValue() > 0;
}

UValue* PDeviceNode::getDisableAutomation()
{
    if (!disableAutomation)
    {
        disableAutomation = new UValue;
        // Tag 0 is enough, because update recognises this value by its address and not by its tag.
        bindOwnValue(*disableAutomation, 0);
        // Taking over the link's state is no change to hand back to it.
        disableAutomation->enableNotify(false);
        if (automationLink) disableAutomation->setValue(automationLink->isIsolated() ? 1 : 0);
        disableAutomation->enableNotify(true);
    }
    return disableAutomation;
}

void PDeviceNode::bindOwnValue(UValue& value, int32 tag)
{
    // The node sets its switches back from within its update: it hears their
    // changes at once, not in the idle pass.
    value.setFormatter(this, tag, false);
    value.setImmediateNotify(true);
}

namespace
{
// Called when a write switch goes on and the node has no link. While it is null, the application
// is asked by message instead.
PDeviceNode::AutomationGiver gDeviceNodeAutomationGiver = nullptr;
} // namespace

QUIVRA_SEAM(pDeviceNodeSetAutomationGiverSeam, "PDeviceNode::setAutomationGiver", "tessel_model");

void PDeviceNode::setAutomationGiver(AutomationGiver giver)
{
    pDeviceNodeSetAutomationGiverSeam.setInstalled(giver != nullptr);
    gDeviceNodeAutomationGiver = giver;
}

// Nothing tells the caller whether automation was made; reactToEnable looks at the links
// afterwards. Without an application nothing is sent. The message is released here once it has
// been delivered.
void PDeviceNode::requestAutomation()
{
    CmObject* application = UController::instance().getApplication();
    if (!application) return;
    auto* message = new FMessage("CreateAutomation");
    message->setObject("DeviceNode", this, 0);
    application->notify(*message);
    message->releaseRef();
}

// The node itself counts, so for an automation owner the answer is the node and not an owner above
// it.
PDeviceNode* PDeviceNode::findAutomationOwner()
{
    for (PDeviceNode* node = this; node; node = nodeAsDeviceNode(node->getParent()))
        if (node->nodeFlags & kAutomationOwner) return node;
    return nullptr;
}

void PDeviceNode::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged || !sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    // The preset choice and the disable switch are compared by address first, since both are bound
    // with tag 0. Only the read and write switches are told apart by tag.
    if (value == static_cast<UValue*>(presetChoice))
    {
        applyChosenPreset();
        return;
    }
    if (value == disableAutomation)
    {
        // Automation can be disabled only through a link, so without one the switch goes back to
        // 0.
        if (!automationLink)
            value->setValue(0);
        else
        {
            automationLink->setIsolated(value->getValue() > 0);
            // The state is read back from the link, so that the switch shows what the link really
            // took on.
            value->setValue(automationLink->isIsolated() ? 1 : 0);
        }
        return;
    }
    if (value->getTag() == kWriteEnableTag) reactToEnable(value, true);
    if (value->getTag() == kReadEnableTag) reactToEnable(value, false);
}

// Turns a change of one switch into a change for the whole tree below the automation owner. For a
// child switched to write, the owner's setWriteEnable sets the owner and all device nodes under
// it, nested owners included. If no automation can be had, the switch falls back to 0.
void PDeviceNode::reactToEnable(UValue* sender, bool write)
{
    const bool on = sender->getValue() != sender->getMin();
    // While automation is off the switch stays off; going on from here would
    // switch it on again and so on without end.
    if (isAutomationDisabled())
    {
        sender->setValue(0);
        return;
    }
    // Only switching write on asks for new automation. Read, and switching off, make do with what
    // is there.
    if (write && !automationLink && on)
    {
        if (gDeviceNodeAutomationGiver)
            gDeviceNodeAutomationGiver(this);
        else
            requestAutomation();
    }
    PDeviceNode* owner = findAutomationOwner();
    if (!owner) return;
    // Tested after the request above, which may have given either node its link in the meantime.
    // One link of the two is enough.
    if (owner->automationLink || automationLink)
    {
        if (write)
            owner->setWriteEnable(on, false);
        else
            owner->setReadEnable(on, false);
    }
    else
        sender->setValue(0);
}

// ---------------------------------------------------------------------------
// Presets

bool PDeviceNode::willApplyPreset(int32 /*index*/, CmObject* /*preset*/, PPresetBank* /*bank*/)
{
    return true;
}

bool PDeviceNode::didApplyPreset(int32 /*index*/, CmObject* /*preset*/, PPresetBank* /*bank*/)
{
    return true;
}

PPresetChoiceValue* PDeviceNode::getPresetChoice()
{
    // The choice is made on first request, standing at the bank's current preset for this node. If
    // the source is no preset bank it stays null, and the next call tries again.
    if (!presetChoice)
        if (PPresetBank* bank = PPresetBank::cast(getPresetSource(0)))
            makePresetChoice(bank, bank->getCurrentPreset(this));
    return presetChoice;
}

// A source that is no bank returns false and leaves the present choice in place. The reference
// from creation passes on to setPresetChoice.
bool PDeviceNode::makePresetChoice(CmObject* source, int32 index)
{
    PPresetBank* bank = PPresetBank::cast(source);
    if (!bank) return false;
    setPresetChoice(new PPresetChoiceValue(this, bank, index));
    return true;
}

// Takes over the caller's reference and adds none of its own. Null drops the present choice.
void PDeviceNode::setPresetChoice(PPresetChoiceValue* choice)
{
    if (choice == presetChoice) return;
    if (presetChoice) presetChoice->releaseRef();
    presetChoice = choice;
    if (choice) bindOwnValue(*choice, 0);
}

void PDeviceNode::applyChosenPreset()
{
    // A bank that applied the preset itself and then set the choice has
    // nothing left to do here.
    if (!presetChoice || presetChoice->isSettingFromBank()) return;
    int32 local = -1;
    // The choice names the bank together with the index to use in it. With no bank nothing is
    // applied.
    if (PPresetBank* bank = presetChoice->locateSelected(local)) bank->selectPreset(local, this);
}

// ---------------------------------------------------------------------------
// Views and messages

namespace
{
// Stored with release and loaded with acquire, so a thread that sees the factory also sees all
// that was written before it was set.
std::atomic<PDeviceNode::ViewFactory> gDeviceNodeViewFactory{nullptr};
} // namespace

QUIVRA_SEAM(pDeviceNodeSetViewFactorySeam, "PDeviceNode::setViewFactory", "tessel_app");

void PDeviceNode::setViewFactory(ViewFactory factory)
{
    pDeviceNodeSetViewFactorySeam.setInstalled(factory != nullptr);
    gDeviceNodeViewFactory.store(factory, std::memory_order_release);
}

CmObject* PDeviceNode::createView(int32 kind, int32 flags)
{
    // The factory is asked for the settings view only, and may decline with null. The request then
    // goes to the parent, which tries the factory again with itself as the node; at the top the
    // answer is null.
    if (kind == kSettingsView)
        if (ViewFactory factory = gDeviceNodeViewFactory.load(std::memory_order_acquire))
            if (CmObject* made = factory(*this, kind)) return made;
    PDeviceNode* parent = nodeAsDeviceNode(getParent());
    return parent ? parent->createView(kind, flags) : nullptr;
}

bool PDeviceNode::hasProperty(const char8* name)
{
    // Asking has an effect: getPresetChoice makes the choice if there is none yet. The property
    // thus also holds for a node that can get one.
    return name && std::strcmp(name, "HasPresetValue") == 0 && getPresetChoice() != nullptr;
}

UView* PDeviceNode::createSubView(FViewNode* node)
{
    if (!node || node->getKind() != FViewNode::kControl || node->getName() != "Presets" ||
        node->getClassName() != "PresetChoice")
        return nullptr;
    return PPresetChoice::createForNode(node, this);
}

// Gives 1 for an answered message, -1 for a name request with wrong arguments or an unknown tag,
// and 0 for one not handled. notify can only say yes or no, so there -1 becomes false.
tresult PDeviceNode::handleMessage(FMessage* message)
{
    if (!message) return 0;
    if (message->isMessage(kValueNameMessage)) return answerValueName(*message);
    return notify(*message) ? 1 : 0;
}

bool PDeviceNode::notify(FMessage& message)
{
    if (message.isMessage(kValueNameMessage)) return answerValueName(message) == 1;
    return FNode::notify(message);
}

// Takes the tag from the object under "Value" and writes the name into the string object under
// "String". Both classes are checked first, as the casts depend on them.
int32 PDeviceNode::answerValueName(FMessage& message)
{
    if (!message.isMessage(kValueNameMessage)) return 0;
    CmObject* value = message.getObject("Value");
    CmObject* text = message.getObject("String");
    if (!value || !value->isA("UValue") || !text || !text->isA("CmString")) return -1;
    return getParameterName(static_cast<UValue*>(value)->getTag(), *static_cast<CmString*>(text)) ? 1 : -1;
}

// The node may answer with a window, which is used as it is, or with a view, which gets a window
// around it unless it already has a parent. Any other object is released and the result is null.
UWindow* PDeviceNode::openDeviceWindow(PDeviceNode* node, bool show)
{
    if (!node) return nullptr;
    CmObject* made = node->createView(0, 0);
    if (!made) return nullptr;
    UWindow* window = nullptr;
    if (made->isA("UWindow"))
        window = static_cast<UWindow*>(made);
    else if (!made->isA("UView"))
    {
        made->releaseRef();
        return nullptr;
    }
    else
    {
        auto* view = static_cast<UView*>(made);
        if (UView* parent = view->getParent())
        {
            // The view lives in its window already.
            view->releaseRef();
            return parent->isA("UWindow") ? static_cast<UWindow*>(parent) : nullptr;
        }
        const int32 width = view->getWidth();
        const int32 height = view->getHeight();
        // The window takes the size of the view at a fixed place: a view of 300 by 200 gives 100,
        // 100, 400, 300. The view itself then moves to 0, 0 inside it.
        window = new UWindow(URect{100, 100, 100 + width, 100 + height}, 255, view->getTitle().text16());
        view->setFrameRect(URect{0, 0, width, height}, false);
        window->addView(view);
    }
    if (show)
    {
        window->show();
        // Checked after show, which may have given the window a host; only one still without goes
        // to the desktop.
        if (!window->getHost()) UDesktop::addWindow(window);
    }
    return window;
}

void PDeviceNode::openFirstDeviceWindow(CmContainer& container)
{
    if (PDeviceNode* node = nodeAsDeviceNode(container.at(0))) openDeviceWindow(node, true);
}

bool PDeviceNode::readSettingsFromKey(FAttributes& attributes, const char8* key, PDeviceNode* node,
                                      int32 mode)
{
    FAttributes* settings = attributes.getSubAttributes(key);
    return settings && node && node->readSettings(*settings, mode);
}

// ---------------------------------------------------------------------------
// Binary form: the title, a version byte (2), a preset flag and, when it is
// set, the preset index. Version 1 records carry one archived object instead
// of the preset part; version 0 records have no version byte.

bool PDeviceNode::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString text(title.getString());
    // A failed title does not stop the writing. Its result is kept and joined at the end with the
    // error state of the archive, which covers the later bytes.
    const bool written = text.writeBinary(archive);
    stream->writeUInt8(2);
    if (presetChoice)
    {
        stream->writeUInt8(1);
        stream->writeInt32(presetChoice->getValue());
    }
    else
        stream->writeUInt8(0);
    return written && archive.getError() == 0;
}

bool PDeviceNode::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    bool result = true;
    FString text;
    // A title that cannot be read makes the result false, but reading goes on, so that the preset
    // part is still taken from the stream.
    if (text.readBinary(archive))
    {
        text.toWideString();
        setTitle(text.text16());
    }
    else
        result = false;

    uint8 version = 0;
    if (!stream->readUInt8(version)) version = 0;
    if (version == 1)
    {
        // The object is not used, but it has to be read to bring the stream past it.
        if (CmObject* dropped = archive.readObject(nullptr)) dropped->releaseRef();
        return result;
    }
    if (version == 0)
    {
        // A record without a version byte: the byte read was its preset flag.
        uint8 flag = 0;
        if (!stream->readUInt8(flag)) return false;
        // The byte is only looked at and put back, as the common part below reads it again as the
        // preset flag. A value above 1 cannot be a flag and ends the reading.
        stream->seek(-1, 1);
        if (flag > 1) return false;
    }
    uint8 flag = 0;
    if (!stream->readUInt8(flag)) return false;
    if (!flag)
    {
        // A record without a preset removes a choice that the node already had.
        setPresetChoice(nullptr);
        return result;
    }
    CmObject* source = getPresetSource(0);
    if (!source) return false;
    int32 index = 0;
    if (!stream->readInt32(index)) return false;
    // The choice is made first and the result joined after, so a failed title does not keep the
    // preset from being restored.
    return makePresetChoice(source, index) && result;
}

// Passes over a record without changing the node, and returns true however far it got. It has to
// take the same fields as readBinary: after the title, a version 2 record with a preset has a
// version byte, a flag byte and a 32-bit index.
bool PDeviceNode::skipBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return true;
    FString text;
    text.readBinary(archive);
    uint8 version = 0;
    if (!stream->readUInt8(version)) return true;
    if (version == 1)
    {
        if (CmObject* dropped = archive.readObject(nullptr)) dropped->releaseRef();
        return true;
    }
    if (version == 0)
    {
        uint8 peek = 0;
        if (!stream->readUInt8(peek)) return true;
        stream->seek(-1, 1);
        if (peek > 1) return true;
    }
    uint8 flag = 0;
    if (stream->readUInt8(flag) && flag)
    {
        int32 index = 0;
        stream->readInt32(index);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Attribute form

bool PDeviceNode::storeAttributes(FAttributes& attributes)
{
    // Works on a copy, since the conversion changes the string it is called on.
    String titleText(title.getString());
    titleText.toWideString();
    bool result = attributes.setWideString("DeviceNode Name", titleText.text16());
    // The call stands before the earlier result, so each attribute is still written after one has
    // failed.
    result = attributes.setString("ClassName", nodeClassName.text8()) && result;
    result = FNode::storeAttributes(attributes) && result;
    if (presetChoice) result = attributes.setInt("Selected Preset", presetChoice->getValue()) && result;
    result = attributes.setInt("NodeFlags", nodeFlags) && result;
    result = attributes.setInt("NumberClassIDs", classIDs.count()) && result;
    for (int32 i = 0; i < classIDs.count(); ++i)
    {
        CmObject* element = classIDs.at(i);
        // Ends at once, because the count is already stored and the list would come out shorter
        // than it says.
        if (!element || !element->isA("CmUID")) return false;
        char8 digits[33];
        static_cast<CmUID*>(element)->toString(digits);
        String wide(digits);
        wide.toWideString();
        result = attributes.addString("ClassIDs", wide.text16()) && result;
    }
    return result;
}

bool PDeviceNode::restoreAttributes(FAttributes& attributes)
{
    bool result = true;
    int64 selected = 0;
    // Without a preset source the stored selection is passed over, and this does not count as a
    // failure.
    if (attributes.getInt64("Selected Preset", selected))
        if (CmObject* source = getPresetSource(0)) makePresetChoice(source, static_cast<int32>(selected));

    const char16* titleText = attributes.getString16Ptr("DeviceNode Name");
    // The second key is a fallback for data that lacks the first. With neither, the title stays as
    // it was and the result is false.
    if (!titleText) titleText = attributes.getString16Ptr("Name");
    if (titleText)
        setTitle(titleText);
    else
        result = false;

    if (const char8* name = attributes.getString8Ptr("ClassName")) nodeClassName.assign(name);
    if (!FNode::restoreAttributes(attributes)) result = false;
    // Must come after both the title and the base class have been restored: the title is taken as
    // the identity only if no other was found.
    if (getID().isEmpty())
    {
        FString identity(title.getString());
        identity.toMultiByte();
        setID(identity.text8());
    }
    nodeFlags = static_cast<uint32>(attributes.getInt64Value("NodeFlags"));

    int32 count = 0;
    if (attributes.getInt("NumberClassIDs", count))
    {
        // The stored list is complete, base identifiers included. Without emptying the list first,
        // those set by the constructor would be in it twice.
        classIDs.removeAll();
        for (int32 i = 0; i < count; ++i)
        {
            String text;
            // Each call hands out the next stored text. If there are fewer than the count says,
            // those read so far stay and the result is false.
            if (!attributes.nextString("ClassIDs", text))
            {
                result = false;
                break;
            }
            text.toMultiByte();
            auto* id = new CmUID;
            id->fromString(text.text8());
            classIDs.append(id);
            // Gives up the reference from creation; the list holds its own.
            id->releaseRef();
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// The device interface

const char8* PDeviceNode::DeviceInterface::getName()
{
    return node.nodeClassName.text8();
}

const char16* PDeviceNode::DeviceInterface::getTitle()
{
    // Points into the node's own title, so unlike the buffered texts below it holds only until the
    // title changes.
    return node.title.getString().text16();
}

const char16* PDeviceNode::DeviceInterface::getParameterNameText(int32 tag)
{
    static String buffer;
    // An unknown tag gives an empty text and not null, and it also clears what an earlier call
    // left in the buffer.
    if (!node.getParameterName(tag, buffer)) buffer.assign(u"");
    buffer.toWideString();
    return buffer.text16();
}

const char16* PDeviceNode::DeviceInterface::getParameterShortNameText(int32 tag, int32 maxChars)
{
    // Separate from the buffer of the full name, so a caller can hold both texts of a parameter at
    // the same time.
    static String buffer;
    if (!node.getParameterShortName(tag, buffer, maxChars)) buffer.assign(u"");
    buffer.toWideString();
    return buffer.text16();
}

const char16* PDeviceNode::DeviceInterface::getPathText()
{
    static String buffer;
    node.getPath(buffer, nullptr);
    buffer.toWideString();
    return buffer.text16();
}

namespace
{

// The plug-in value interface of a value, with a reference; values answer it
// once the value layer exists.
Veltraxon::IValue2* valueInterfaceOf(UValue* value)
{
    if (!value) return nullptr;
    void* answer = nullptr;
    if (value->queryInterface(Veltraxon::kIValue2Iid, &answer) != Veltraxon::kResultOk) return nullptr;
    return static_cast<Veltraxon::IValue2*>(answer);
}

} // namespace

// An answer that is not null carries a reference for the caller to release. An unknown path and a
// value without the interface both give null.
Veltraxon::IValue2* PDeviceNode::DeviceInterface::getValue(const char8* path)
{
    return valueInterfaceOf(node.findValueByPath(path));
}

Veltraxon::IValue2* PDeviceNode::DeviceInterface::getValueByTag(int32 tag)
{
    return valueInterfaceOf(node.getParameterByTag(tag));
}

// No reference is added here, unlike with the value getters: the pointer lives as long as the
// child does, and the caller must not release it.
Veltraxon::IDevice* PDeviceNode::DeviceInterface::getChildDevice(int32 index)
{
    PDeviceNode* child = node.getDeviceChild(index);
    return child ? &child->device : nullptr;
}

// The index counts all children, not just device nodes, so null can come back in the middle of the
// list and does not mark its end.
PDeviceNode* PDeviceNode::getDeviceChild(int32 index)
{
    return nodeAsDeviceNode(getChild(index));
}

// ---------------------------------------------------------------------------
// PConnectionInfo

PConnectionInfo::PConnectionInfo(const char8* device) : type(kDevice), deviceName(device ? device : "") {}

PConnectionInfo::PConnectionInfo(const char8* device, int32 channel)
    : type(kDeviceChannel), deviceName(device ? device : ""), channelID(channel)
{
}

PConnectionInfo::PConnectionInfo(const char8* device, const char8* port)
    : type(kPort), deviceName(device ? device : ""), portName(port ? port : "")
{
}

PConnectionInfo::PConnectionInfo(const PConnectionInfo& other)
    : type(other.type), deviceName(other.deviceName), portName(other.portName), channelID(other.channelID),
      reserved(0)
{
    // Goes through setObject so that the copy takes a reference of its own. This relies on the
    // member being null before, since setObject releases what it finds there.
    setObject(other.object);
}

PConnectionInfo& PConnectionInfo::operator=(const PConnectionInfo& other)
{
    // Assigning an info to itself changes nothing and returns early.
    if (&other == this) return *this;
    type = other.type;
    deviceName = other.deviceName;
    portName = other.portName;
    channelID = other.channelID;
    setObject(other.object);
    return *this;
}

PConnectionInfo::~PConnectionInfo()
{
    if (object) object->releaseRef();
}

void PConnectionInfo::setObject(CmObject* newObject)
{
    // The new object is retained before the old one is released, so setting the same object again
    // cannot destroy it in between.
    if (newObject) newObject->retain();
    if (object) object->releaseRef();
    object = newObject;
}

bool PConnectionInfo::operator==(const PConnectionInfo& other) const
{
    // An info that is not connected equals nothing, not even itself, so two empty ends are never
    // taken for the same connection.
    return type == other.type && type != kNotConnected && deviceName.compareAt(0, other.deviceName) == 0 &&
           portName.compareAt(0, other.portName) == 0;
}

// ---------------------------------------------------------------------------
// Automation questions

int32 PDeviceNode::lookupOldTag(int32 /*oldTag*/, int32& newTag, PDeviceNode*& subNode)
{
    // The outputs are set even though nothing is found, so a caller that reads them without
    // looking at the result meets no stale values.
    newTag = -1;
    subNode = nullptr;
    return -1;
}

// Sorts the tags as getStandardName does, but returns a string by value that is empty where the
// other gives null. Tag 1025 on a node that is no automation owner has no category.
FString PDeviceNode::getParameterCategory(int32 tag)
{
    if (tag == 1025 && (nodeFlags & kAutomationOwner)) return FString("volume");
    if (tag == 1026 || tag == 1032) return FString("pan");
    if (tag == 1027) return FString("mute");
    return FString("");
}
