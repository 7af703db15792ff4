/*
 * Turns the parameters a plug-in reports into host float values and serves them to the host
 * through a tree of unit nodes. A value derives its range, tag and flow identifier from the
 * ParameterInfo, then asks the device controller for its texts and falls back to the base float
 * text once that pointer is null. Nodes hold the values and answer queries by tag or by index,
 * descending into children that are unit nodes. A program list keeps no selection here: it reads
 * and sets the program value of the node passed to it, so choosing a preset also changes a
 * parameter. The device pointer is borrowed, and a value drops it on the device's destroyed
 * message or when its node goes away.
 */
#include "audio/plugins/device/qebparamvalue.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "base/messages/fmessage.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <cstdio>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

CM_IMPLEMENT_CLASS(QebParamValue, UFloatDefValue, 1);

namespace
{

String trimmed(const char16* text)
{
    // The bound of 128 ends the scan even when the text has no terminator.
    int32 length = 0;
    while (length < 128 && text[length])
        ++length;
    int32 first = 0;
    while (first < length && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    // Stopping at `first` makes a text of blanks come out empty instead of giving a negative
    // length. For two spaces, "Gain" and one space, length is 7, first 2 and last 6, so 4
    // characters are kept.
    int32 last = length;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
        --last;
    return String(text + first, last - first, false);
}

} // namespace

// ----- QebParamValue -----

QebParamValue::QebParamValue() : UFloatDefValue(0.0f, 1.0f, 0.0f) {}

// The tag is the base plus the plug-in's identifier, added as unsigned so that large identifiers
// wrap and getParameterId can subtract the base again. With base 1000 and identifier 5 the host
// sees tag 1005, while the flow identifier stays 5, the number the plug-in knows.
QebParamValue::QebParamValue(QebCtrlInternalEffect* owner, const ParameterInfo& info, int32 base, int32 index)
    : UFloatDefValue(0.0f, 1.0f, 0.0f), parameterFlags(info.flags), device(owner), title(trimmed(info.title)),
      units(trimmed(info.units)), paramTag(static_cast<uint32>(base) + info.id), tagBase(base),
      parameterIndex(index), unitId(info.unitId)
{
    setFlowId(info.id);
    storeFloat(0.0f);
    // Must come before setPrecision, because getPrecision reads the kind and maximum that are set
    // here.
    configureRange(info);
    // The texts without a controller show the precision the value answers.
    setPrecision(getPrecision());
    if (device) setFormatter(device, static_cast<int32>(paramTag), false);
    setTag(static_cast<int32>(paramTag));
    setEditBracketing((info.flags & ParameterInfo::kCanAutomate) != 0);
    if ((info.flags & ParameterInfo::kIsReadOnly) != 0) setEnabled(false);
}

// The flow base is built afresh from the identifier alone, since its atomics can't be copied: the
// copy starts with nothing published, not pending and no edit begun. The dependent bit is set from
// the start, so a later beginEdit doesn't register the copy a second time.
QebParamValue::QebParamValue(const QebParamValue& other)
    : UFloatDefValue(other), QebFlowValue(other.getFlowId()), parameterFlags(other.parameterFlags),
      device(other.device), title(other.title), units(other.units), paramTag(other.paramTag),
      tagBase(other.tagBase), parameterIndex(other.parameterIndex), unitId(other.unitId),
      stateBits(other.stateBits | kDependentBit)
{
    if (device) device->addDependent(this);
}

QebParamValue::~QebParamValue()
{
    // The bit records that this value is registered; update and detach clear it, so the
    // registration is not removed twice.
    if ((stateBits & kDependentBit) != 0 && device) device->removeDependent(this);
}

// Scales the normalised default to the host range. With 4 steps a default of 0.5 becomes 2 in
// 0..4; a continuous default of 0.25 becomes 8191.75 in 0..32767.
void QebParamValue::configureRange(const ParameterInfo& info)
{
    const double normalizedDefault = info.defaultNormalizedValue;
    // Also false for a NaN, which then takes the fallback like any default outside 0..1: zero for
    // a stepped parameter, kContinuousFallbackDefault for a continuous one.
    const bool inRange = normalizedDefault >= 0.0 && normalizedDefault <= 1.0;
    if (info.stepCount > 0)
    {
        const float maximum = static_cast<float>(info.stepCount);
        setFloatRange(0.0f, maximum);
        setDefault(inRange ? static_cast<float>(normalizedDefault * info.stepCount) : 0.0f);
        setKind(info.stepCount == 1 ? 1 : 3);
        return;
    }
    setFloatRange(0.0f, kContinuousMaximum);
    setDefault(inRange ? static_cast<float>(normalizedDefault * kContinuousMaximum)
                       : kContinuousFallbackDefault);
}

// Tag, identifiers and index stay as they were, so lookups by tag still find the value after a
// refresh.
void QebParamValue::refreshInfo(const ParameterInfo& info)
{
    title = trimmed(info.title);
    units = trimmed(info.units);
    parameterFlags = info.flags;
    configureRange(info);
}

void QebParamValue::detach()
{
    // The registration has to go while the pointer is still set. The announcement comes last, so a
    // listener that reads the text in response already gets the base class's.
    if ((stateBits & kDependentBit) != 0 && device) device->removeDependent(this);
    stateBits &= ~kDependentBit;
    setFormatter(nullptr, getTag(), false);
    device = nullptr;
    changed(kChanged);
}

void QebParamValue::update(CmObject* sender, int32 code)
{
    // The device is going away: drop the pointer and the bit so that neither the texts nor the
    // destructor use it again. Messages from other senders, and other codes from the device, go on
    // to the base class.
    if (code == kDestroyed && sender && sender == device)
    {
        device->removeDependent(this);
        stateBits &= ~kDependentBit;
        device = nullptr;
        return;
    }
    UFloatDefValue::update(sender, code);
}

void QebParamValue::beginEdit()
{
    // Registers on the first edit only; the bit keeps later edits from adding the same dependent
    // again.
    if ((stateBits & kDependentBit) == 0 && device) device->addDependent(this);
    stateBits |= kDependentBit;
    // Never latched while automation is written.
    setEditBegun(true);
    UFloatDefValue::beginEdit();
}

float QebParamValue::normalizedOf(float plain) const
{
    // Ranges set by configureRange start at 0, so dividing by the maximum is enough: 3 of 4 steps
    // gives 0.75. A maximum of 0 answers 0 instead of dividing by it.
    const float maximum = getFloatMax();
    return maximum > 0.0f ? plain / maximum : 0.0f;
}

void QebParamValue::normalizedToString(float normalized, String& out)
{
    if (!device)
    {
        UFloatDefValue::normalizedToString(normalized, out);
        return;
    }
    deviceText(normalized, out);
}

void QebParamValue::deviceText(float normalized, String& out) const
{
    // Callers check `device` first. In knob mode the text is a whole number without a unit,
    // rounded by adding a half before the cast: 0.256 gives 26.1 and prints 26.
    if (device->hasKnobModeController())
    {
        char8 text[32];
        std::snprintf(text, sizeof(text), "%d", static_cast<int32>(normalized * 100.0f + 0.5f));
        out = String(text);
        return;
    }
    if (!device->valueToText(static_cast<int32>(paramTag), normalized, out)) out = String();
}

void QebParamValue::valueToString(int32 value, String& out)
{
    if (!device)
    {
        UFloatDefValue::valueToString(value, out);
        return;
    }
    normalizedToString(normalizedOf(static_cast<float>(value)), out);
}

void QebParamValue::getDisplayString(String& out)
{
    if (!device)
    {
        UFloatDefValue::getDisplayString(out);
        return;
    }
    // The controller's own text lookup is tried only in knob mode and while the value still
    // carries its original tag. If the lookup fails, the general conversion below is used.
    if ((parameterFlags & 8) == 0 && getTag() == static_cast<int32>(paramTag) &&
        device->hasKnobModeController() && device->lookupText(static_cast<int32>(paramTag), out))
        return;
    if (!device->valueToText(static_cast<int32>(paramTag), getNormalized(), out)) out = String();
}

void QebParamValue::toString(String& out) const
{
    if (!device)
    {
        UFloatDefValue::toString(out);
        return;
    }
    deviceText(getNormalized(), out);
}

void QebParamValue::fromString(const char16* text)
{
    if (!device)
    {
        UFloatDefValue::fromString(text);
        return;
    }
    float normalized = 0.0f;
    // Picks the conversion by the same tag and knob-mode test as getDisplayString, though without
    // its flag test.
    const bool legacy = getTag() == static_cast<int32>(paramTag) && device->hasKnobModeController();
    const bool converted = legacy ? device->lookupValue(static_cast<int32>(paramTag), text, normalized)
                                  : device->textToValue(static_cast<int32>(paramTag), text, normalized);
    // Text that can't be converted leaves the value unchanged.
    if (converted) setNormalizedValue(normalized, true);
}

int32 QebParamValue::getPrecision() const
{
    // Kind 1 is what configureRange gives a parameter with a single step, which needs no decimals.
    // The comparison below can be exact because configureRange stores that very constant as the
    // maximum.
    if (getKind() == 1) return 0;
    return getFloatMax() == kContinuousMaximum ? 2 : 1;
}

// ----- QebUnitNode -----

QebUnitNode::QebUnitNode(const char8* name, const char16* titleText, int32 id, QebCtrlInternalEffect* owner,
                         PDeviceNode* parent)
    : PDeviceNode(name, titleText), values(0, 10), device(owner), identity(id)
{
    values.ownership = 1;
    setNodeFlags(getNodeFlags() | kUnitNodeFlag);
    if (parent) parent->addChild(this);
}

QebUnitNode::~QebUnitNode()
{
    // Values are detached before the array lets go of them, so one that is still referenced
    // elsewhere no longer points to the device controller.
    for (int32 i = 0; i < values.count(); ++i)
        if (CmObject* value = values.at(i); value && value->isA("QebParamValue"))
            static_cast<QebParamValue*>(value)->detach();
    values.removeAll();
    setPresetBank(nullptr);
}

QebUnitNode* QebUnitNode::asUnitNode(FNode* node)
{
    return node && node->isA("QebUnitNode") ? static_cast<QebUnitNode*>(node) : nullptr;
}

void QebUnitNode::setPresetBank(QebUnitProgramList* list)
{
    // The new list is referenced before the old one is released, so setting the same list again
    // can't destroy it in between. Null just drops the current list.
    if (list) list->addRef();
    if (programList) programList->release();
    programList = list;
}

void QebUnitNode::addValue(UValue* value)
{
    if (value) values.add(value);
}

UValue* QebUnitNode::valueAt(int32 index) const
{
    return index >= 0 && index < values.count() ? static_cast<UValue*>(values.at(index)) : nullptr;
}

// The middle tag only chooses the direction; the scan still covers every value, so unsorted tags
// are found too. With 1200 values, a tag above that of index 600 is searched from index 1199 down.
// If a tag occurs twice, the direction decides which value is found.
QebParamValue* QebUnitNode::findForQuery(int32 tag) const
{
    const int32 count = values.count();
    auto valueOf = [this](int32 i) -> QebParamValue*
    {
        CmObject* value = values.at(i);
        return value && value->isA("QebParamValue") ? static_cast<QebParamValue*>(value) : nullptr;
    };
    bool backwards = false;
    if (count > kBinaryHintCount)
        if (QebParamValue* middle = valueOf(count / 2)) backwards = tag > middle->getTag();
    for (int32 n = 0; n < count; ++n)
    {
        QebParamValue* value = valueOf(backwards ? count - 1 - n : n);
        if (value && value->getTag() == tag) return value;
    }
    return nullptr;
}

UValue* QebUnitNode::valueByTag(int32 tag)
{
    for (int32 i = 0; i < values.count(); ++i)
    {
        auto* value = static_cast<UValue*>(values.at(i));
        if (value && value->getTag() == tag)
        {
            // Looking a value up has a side effect: its formatter is set to the device again under
            // this tag, which findNodeWithTag and findValueByTag therefore cause as well.
            if (device) value->setFormatter(device, tag, false);
            return value;
        }
    }
    return nullptr;
}

// Depth first, own values before children, so the first match in that order wins when a tag occurs
// in several units.
QebUnitNode* QebUnitNode::findNodeWithTag(int32 tag)
{
    if (valueByTag(tag)) return this;
    for (int32 i = 0; i < countChildren(); ++i)
        if (QebUnitNode* child = asUnitNode(getChild(i)))
            if (QebUnitNode* found = child->findNodeWithTag(tag)) return found;
    return nullptr;
}

UValue* QebUnitNode::findValueByTag(int32 tag)
{
    QebUnitNode* node = findNodeWithTag(tag);
    return node ? node->valueByTag(tag) : nullptr;
}

// Looks below this node only and never answers the node itself. With `deep`, a child's whole
// subtree is searched before its next sibling.
QebUnitNode* QebUnitNode::findUnitNode(const char8* name, bool deep)
{
    if (!name) return nullptr;
    for (int32 i = 0; i < countChildren(); ++i)
    {
        QebUnitNode* child = asUnitNode(getChild(i));
        if (!child) continue;
        if (child->getID() == name) return child;
        if (deep)
            if (QebUnitNode* found = child->findUnitNode(name, true)) return found;
    }
    return nullptr;
}

// Counts values of any class, as parameterAtGlobalIndex does, so both number the tree alike. The
// sum is made anew on each call.
int32 QebUnitNode::totalParameterCount()
{
    int32 total = values.count();
    for (int32 i = 0; i < countChildren(); ++i)
        if (QebUnitNode* child = asUnitNode(getChild(i))) total += child->totalParameterCount();
    return total;
}

// Global indexes run through the own values first, then through each child's subtree in order.
// With 3 own values and children holding 2 and 4, index 6 becomes 3, then 1, and so names the
// second value of the second child. A slot holding another class of value answers null but still
// uses up its index.
QebParamValue* QebUnitNode::parameterAtGlobalIndex(int32 index)
{
    if (index < 0) return nullptr;
    if (index < values.count())
    {
        CmObject* value = values.at(index);
        return value && value->isA("QebParamValue") ? static_cast<QebParamValue*>(value) : nullptr;
    }
    index -= values.count();
    for (int32 i = 0; i < countChildren(); ++i)
    {
        QebUnitNode* child = asUnitNode(getChild(i));
        if (!child) continue;
        const int32 total = child->totalParameterCount();
        if (index < total) return child->parameterAtGlobalIndex(index);
        index -= total;
    }
    return nullptr;
}

void QebUnitNode::setAutomationEnabled(bool state)
{
    automationEnabled = state;
    for (int32 i = 0; i < countChildren(); ++i)
        if (QebUnitNode* child = asUnitNode(getChild(i))) child->setAutomationEnabled(state);
}

void QebUnitNode::setEnabledRecursive(bool state)
{
    // An unchanged state ends the call here, without visiting the children or values.
    if (state == enabled) return;
    enabled = state;
    for (int32 i = 0; i < countChildren(); ++i)
        if (QebUnitNode* child = asUnitNode(getChild(i))) child->setEnabledRecursive(state);
    for (int32 i = 0; i < values.count(); ++i)
        if (auto* value = static_cast<UValue*>(values.at(i))) value->setEnabled(state);
    // The announcement and the preset choice matter only to a unit that has a program list.
    if (!programList) return;
    changed(UValue::kChanged);
    if (PPresetChoiceValue* choice = getPresetChoice()) choice->setEnabled(state);
}

int32 QebUnitNode::countParameters()
{
    return values.count();
}

int32 QebUnitNode::getParameterTag(int32 index)
{
    UValue* value = valueAt(index);
    return value ? value->getTag() : -1;
}

bool QebUnitNode::getParameterName(int32 tag, String& out)
{
    QebParamValue* value = findForQuery(tag);
    if (!value) return false;
    out = value->getTitle();
    return true;
}

bool QebUnitNode::getParameterNameByIndex(int32 index, String& out)
{
    UValue* value = valueAt(index);
    if (!value || !value->isA("QebParamValue")) return false;
    out = static_cast<QebParamValue*>(value)->getTitle();
    return true;
}

bool QebUnitNode::getParameterShortName(int32 tag, String& out, int32 maxChars)
{
    if (!getParameterName(tag, out)) return false;
    // A limit below 1 means no limit. With 4, "Cutoff" becomes "Cuto".
    if (maxChars >= 1 && out.length() > maxChars) out = String(out.text16(), maxChars, false);
    return true;
}

bool QebUnitNode::isAutomatable(int32 tag)
{
    if (!automationEnabled) return false;
    QebParamValue* value = findForQuery(tag);
    return value && value->isAutomatableParameter();
}

// The tag is filled in even when the answer is false because the parameter can't be automated; -1
// means there is no value at the index.
bool QebUnitNode::getAutomatableTag(int32 index, int32& tag)
{
    UValue* value = valueAt(index);
    if (!value)
    {
        tag = -1;
        return false;
    }
    tag = value->getTag();
    return automationEnabled && value->isA("QebParamValue") &&
           static_cast<QebParamValue*>(value)->isAutomatableParameter();
}

CmObject* QebUnitNode::getPresetSource(int32 index)
{
    return index == 0 ? programList : nullptr;
}

bool QebUnitNode::notify(FMessage& message)
{
    const char8* name = message.getName();
    // Other messages take the base class's path. This one goes to the child units first, then the
    // preset choice is set to the program the unit's program value holds.
    if (!name || std::strcmp(name, "updateParamValues") != 0) return PDeviceNode::notify(message);
    for (int32 i = 0; i < countChildren(); ++i)
        if (QebUnitNode* child = asUnitNode(getChild(i))) child->notify(message);
    if (PPresetChoiceValue* choice = getPresetChoice(); choice && programList)
        choice->setValue(programList->getCurrentPreset(this));
    return true;
}

// ----- QebUnitProgramList -----

QebUnitProgramList::QebUnitProgramList(const ProgramListInfo& info, QebCtrlInternalEffect* owner)
    : PPresetBank(info.name), device(owner), listId(info.id), count(info.programCount)
{
}

const char16* QebUnitProgramList::programName(int32 index)
{
    // One buffer for all program lists, as callers copy the name at once.
    static String128 shared;
    shared[0] = 0;
    QebEditController* controller = device ? device->getController() : nullptr;
    IUnitInfo* units = controller ? controller->getUnitInfo() : nullptr;
    // A refused call may already have written to the buffer, so it is emptied again. The last
    // character is then forced to zero, which ends a title that fills all 128.
    if (!units || units->getProgramTitle(listId, index, shared) != kResultOk) shared[0] = 0;
    shared[127] = 0;
    return shared;
}

bool QebUnitProgramList::hasProgramExtension() const
{
    QebEditController* controller = device ? device->getController() : nullptr;
    return controller && controller->offersProgramExtension();
}

bool QebUnitProgramList::callProgramExtension(int32 a, int32 b)
{
    QebEditController* controller = device ? device->getController() : nullptr;
    return controller && controller->callProgramExtension(listId, a, b);
}

bool QebUnitProgramList::selectPreset(int32 index, PDeviceNode* node)
{
    if (!node || !node->isA("QebUnitNode")) return false;
    // The program value's plain number is the preset index itself, which getCurrentPreset reads
    // back with a cast. A unit without a program value skips this step and still goes through the
    // bank's own selection.
    if (QebParamValue* value = static_cast<QebUnitNode*>(node)->getProgramValue())
        value->setFloatValue(static_cast<float>(index), true);
    return PPresetBank::selectPreset(index, node);
}

int32 QebUnitProgramList::getCurrentPreset(PDeviceNode* node)
{
    if (!node || !node->isA("QebUnitNode")) return 0;
    QebParamValue* value = static_cast<QebUnitNode*>(node)->getProgramValue();
    // Answers 0, the first preset, when the unit has no program value.
    return value ? static_cast<int32>(value->getFloatValue()) : 0;
}
