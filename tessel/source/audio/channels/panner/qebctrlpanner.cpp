/*
 * Hosts a panner plug-in for a channel and matches both the plug-in class and the pan type to the
 * speaker counts of the first input and output bus. Views work on proxies, which bindProxies
 * points at the values of the plug-in now loaded, so it has to run again after a class is loaded.
 * readBinary sets aside a saved plug-in state that setBusArrangement applies later, since the
 * class to load depends on the buses. Changes arriving through update or performEdit are passed on
 * to the direct monitoring nodes and to the linked panners of the group.
 */
#include "audio/channels/panner/qebctrlpanner.h"

#include "audio/channels/panner/qebstereopanner.h"
#include "audio/channels/panner/qebsurroundpanview.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"

#include "audio/channels/qebchannelvalues.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmcontainer.h"
#include "base/object/cmuid.h"
#include "base/streams/fstream.h"

#include <cstring>
#include <memory>

using namespace Veltraxon;
using namespace QebPannerTypes;

FClass QebCtrlPanner::classRecord(
    "QebCtrlPanner", &QebCtrlInternalEffect::classRecord, []() -> CmObject* { return new QebCtrlPanner; },
    sizeof(QebCtrlPanner), 1);

const FUID QebCtrlPanner::kStandardPanner = QebPlugPanner::kClassId;
const FUID QebCtrlPanner::kSurroundPanner = FUID(0x51454253, 0x50613273, 0x7572726F, 0x756E6470);
const FUID QebCtrlPanner::kDownmixConverter = FUID(0x5145427A, 0x706C446D, 0x6978636F, 0x6E766572);

namespace
{

// These are names inside stored attributes: with one of them changed, settings saved under the old
// name are no longer found.
constexpr const char8* kSurroundKey = "Default SurroundPan UID";
constexpr const char8* kPannerTypeKey = "PannerType";
constexpr const char8* kComponentStateKey = "audioComponent";
constexpr const char8* kPluginUidKey = "Plugin UID";

// A plain setting through a proxy, as an edit: the proxy tells its
// controller at once, where the plug-in's value would wait for the idle pass.
void setPlain(UValueProxy& proxy, int32 plain)
{
    // The variable "maximum" holds the span, not the upper end: for a target from 1 to 5, plain 2
    // becomes (2 - 1) / 4 = 0.25. A span of zero gives 0 instead of a division by zero, and a
    // proxy without a target is left alone.
    UValue* target = proxy.getTarget();
    if (!target) return;
    const float maximum = target->getFloatMax() - target->getFloatMin();
    proxy.setNormalizedValue(
        maximum > 0.0f ? (static_cast<float>(plain) - target->getFloatMin()) / maximum : 0.0f, true);
}

// A class identifier stored as an object under the key.
bool storedClassId(FAttributes& attributes, const char8* key, FUID& classId)
{
    // On a missing key classId keeps its value; restoreState relies on this to keep the present
    // surround class.
    CmObject* stored = attributes.getXmlObject(key, "CmUID");
    if (!stored) return false;
    classId = static_cast<const FUID&>(*static_cast<CmUID*>(stored));
    return true;
}

int32 speakersOf(const ASpeakerArrangement* arrangement)
{
    return arrangement ? arrangement->getSpeakerCount() : 0;
}

const ASpeakerArrangement* firstArrangement(CmArray* list)
{
    // A null list, an empty list and a first entry of another class are treated alike as no
    // arrangement, which speakersOf then counts as 0 speakers.
    CmObject* object = list && list->count() > 0 ? list->at(0) : nullptr;
    return object && object->isA("ASpeakerArrangement") ? static_cast<const ASpeakerArrangement*>(object)
                                                        : nullptr;
}

bool isPositionTag(int32 tag)
{
    // The range test needs kPanX to kPanZ2 to be consecutive tags. Pan law, stereo mode and bypass
    // are left out, so those settings are not passed on to a group.
    return (tag >= QebCtrlPanner::kPanX && tag <= QebCtrlPanner::kPanZ2) || tag == QebCtrlPanner::kLfeGain ||
           tag == QebCtrlPanner::kLfe2Gain;
}

struct PathTag
{
    const char8* path;
    int32 tag;
};

// Paths that reach plug-in values without a proxy.
constexpr PathTag kPluginPaths[] = {
    {"panCenterLevel", 4207},  {"panDivXFront", 4208}, {"panDivXRear", 4209},
    {"panDivFrontRear", 4210}, {"panVolume", 4211},    {"panLaw", QebCtrlPanner::kPanLaw},
};

} // namespace

// ----- PannersGroup -----

void PannersGroup::add(QebCtrlPanner* member)
{
    if (member) members.push_back(member);
}

void PannersGroup::synchronise(UValue* value, bool closing, int32 type)
{
    // Members whose type is of another class are skipped. The target is looked up through the
    // member's own getValueByTag, so a position is edited at that member's proxy; with `closing`
    // the edit bracket is ended instead of begun.
    if (!linked || !value) return;
    const float normalized = value->getNormalized();
    for (QebCtrlPanner* member : members)
    {
        if (!member || !sameTypeClass(member->getPannerType(), type)) continue;
        UValue* target = member->getValueByTag(value->getTag());
        if (!target) continue;
        if (closing)
            target->endEdit();
        else
            target->beginEdit();
        target->setNormalizedValue(normalized, true);
    }
}

// ----- Construction -----

QebCtrlPanner::QebCtrlPanner(bool channelPanner)
    : pannerType(0, 1), surroundClass(kSurroundPanner), channelPanner(channelPanner)
{
    // The upper limit is raised before a type is stored. kNothing differs from a real type, so the
    // first usable bus arrangement goes through the full switch in setBusArrangement.
    pannerType.setMax(kLastType);
    pannerType.setValue(kNothing);
    // Loading comes first: the proxies need the plug-in's values as targets, and setPlain below
    // does nothing on a proxy without one.
    loadClass(kStandardPanner);
    bindProxies();
    setKind(kPanner);
    setPlain(stereoPanType, kDefaultStereoMode);
    findValueByPath("on");
}

QebCtrlPanner::~QebCtrlPanner()
{
    delete group;
    group = nullptr;
    detachDirectMonitoring();
    // The proxies let go of the plug-in's values before the device unloads.
    for (UValueProxy* proxy :
         {&panX, &panY, &panZ, &panX2, &panY2, &panZ2, &lfeGain, &lfe2Gain, &panLaw, &stereoPanType})
        proxy->setTarget(nullptr);
}

bool QebCtrlPanner::loadClass(const FUID& classId)
{
    // While the flag is up, update hands notices straight to the base class. It is lowered after a
    // failure too. The proxies are not moved here, so the caller has to run bindProxies
    // afterwards.
    loading = true;
    const bool loaded = setPlugin(classId, "Panner");
    // The values were made before the controller took the component's state.
    if (loaded) refreshParameters(false, true);
    loading = false;
    return loaded;
}

int32 QebCtrlPanner::typeForArrangement(const ASpeakerArrangement* input, const ASpeakerArrangement* output)
{
    return typeForCounts(speakersOf(input), speakersOf(output));
}

UValueProxy* QebCtrlPanner::proxyOfTag(int32 tag)
{
    // bindProxies uses the result for the tags from kPanX to kPanZ2 without a null check, so those
    // six cases must stay.
    switch (tag)
    {
    case kPanX:
        return &panX;
    case kPanY:
        return &panY;
    case kPanZ:
        return &panZ;
    case kPanX2:
        return &panX2;
    case kPanY2:
        return &panY2;
    case kPanZ2:
        return &panZ2;
    case kLfeGain:
        return &lfeGain;
    case kLfe2Gain:
        return &lfe2Gain;
    case kPanLaw:
        return &panLaw;
    case kStereoPanType:
        return &stereoPanType;
    default:
        return nullptr;
    }
}

void QebCtrlPanner::bindProxies()
{
    // The base class's lookup has to be named here: this class's own getValueByTag answers these
    // tags with the proxy, which would then become its own target.
    for (int32 tag = kPanX; tag <= kPanZ2; ++tag)
        proxyOfTag(tag)->setTarget(QebCtrlInternalEffect::getValueByTag(tag));
    // In a downmix getValueByTag sends the LFE tags to the plug-in instead of the proxies, so the
    // two LFE proxies are emptied.
    if (getPannerType() == kDownmix)
    {
        panY.setKind(UValue::kNumeric);
        panY2.setKind(UValue::kNumeric);
        lfeGain.setTarget(nullptr);
        lfe2Gain.setTarget(nullptr);
    }
    else
    {
        for (UValueProxy* proxy : {&panX, &panY, &panX2, &panY2})
            proxy->setKind(UValue::kReversed);
        lfeGain.setTarget(QebCtrlInternalEffect::getValueByTag(kLfeGain));
        lfe2Gain.setTarget(QebCtrlInternalEffect::getValueByTag(kLfe2Gain));
        panLaw.setTarget(QebCtrlInternalEffect::getValueByTag(kPanLaw));
        stereoPanType.setTarget(QebCtrlInternalEffect::getValueByTag(kStereoPanType));
    }
    const int32 type = getPannerType();
    // The flag is written both ways, so panX comes back when a type that cannot be panned is left.
    panX.setEnabled(type != kMonoToMono && type != kMulti && type != kMultiToMono);
}

// ----- Types -----

bool QebCtrlPanner::setBusArrangement(CmArray* inputs, CmArray* outputs)
{
    const ASpeakerArrangement* input = firstArrangement(inputs);
    int32 type = typeForArrangement(input, firstArrangement(outputs));
    FUID wanted = kStandardPanner;
    bool fromStereoMode = false;
    // The surround class is for channel panners; elsewhere a surround arrangement runs as kMulti
    // on the standard panner.
    if (type == kSurround)
    {
        if (channelPanner)
            wanted = surroundClass;
        else
            type = kMulti;
    }
    else if (type == kByStereoMode)
    {
        // kByStereoMode is not a type to run with. It is replaced by the default stereo mode, and
        // the flag lets the mode value follow once the new plug-in is in place.
        type = kDefaultStereoMode;
        fromStereoMode = true;
    }

    // With an unchanged type the plug-in, the positions and a waiting state stay as they are, and
    // just the buses are handed on.
    if (type != getPannerType())
    {
        // Read before loading, because loadClass replaces the values behind the proxies. They are
        // written back at the end of the switch, adjusted where the old position has no meaning in
        // the new type.
        float a = panX.getNormalized();
        float b = panX2.getNormalized();
        float c = panY.getNormalized();
        const float d = lfeGain.getNormalized();
        const int32 old = getPannerType();
        bool classChanged = false;
        FUID hosted;
        if (!getClassId(hosted) || !(hosted == wanted))
        {
            classChanged = true;
            // Positions that readBinary has set are kept. The flag is used up by the first class
            // change, so later ones choose start positions again.
            if (statePending)
                statePending = false;
            else if (old == kSurround)
            {
                // A surround position is not carried over: balance and mono to stereo start in the
                // centre at 0.5, while the other types get 0 for panX and 1 for panX2, the two
                // outer ends.
                a = type == kStereoBalance || type == kMonoToStereo ? 0.5f : 0.0f;
                b = 1.0f;
            }
            else if (type == kSurround)
            {
                a = speakersOf(input) == 2 ? 1.0f : 0.5f;
                c = 0.0f;
            }
            else if (type == kMonoToStereo)
            {
                a = 0.5f;
                c = 0.0f;
            }
            // A surround panner that cannot be loaded leaves the standard one.
            if (!loadClass(wanted))
            {
                loadClass(kStandardPanner);
                // The type drops to kMulti along with the class, so the standard panner is not
                // treated as a surround panner from here on.
                type = kMulti;
            }
        }
        bool restored = false;
        // A waiting state is applied even when the class stayed the same. The rewind makes reading
        // start at its first byte, and taking an empty stream uses it up, so it is not applied
        // twice.
        if (pendingState.getSize() > 0)
        {
            pendingState.rewind();
            restored = restoreComponentState(static_cast<IBStream*>(&pendingState));
            FMemoryStream empty;
            pendingState.take(empty);
        }
        // bindProxies reads the type to decide on the LFE proxies and on panX, so the type is
        // stored first. The refresh comes after the binding, when the proxies already point at the
        // restored values.
        pannerType.setValue(type);
        bindProxies();
        if (restored) refreshParameters(false, true);
        setAutomationEnabled(isAutomationEnabled());
        // A restored state brings its own positions; the ones gathered above are for a newly
        // loaded plug-in without such a state.
        if (classChanged && !restored)
        {
            panX.setNormalizedValue(a, true);
            panX2.setNormalizedValue(b, true);
            panY.setNormalizedValue(c, true);
            lfeGain.setNormalizedValue(d, true);
            if (fromStereoMode) setPlain(stereoPanType, type);
        }
    }
    QebCtrlInternalEffect::setBusArrangement(inputs, outputs);
    // The activation that follows a bus change.
    setActive(true);
    return true;
}

bool QebCtrlPanner::hasProperty(const char8* name)
{
    if (!name) return false;
    const int32 type = getPannerType();
    if (type != kNothing)
    {
        bool answer = false;
        // The helper returns whether it knows the name and puts the reply in `answer`, so a known
        // "no" ends the search. The pan type is asked before the speaker counts, and with kNothing
        // neither is asked.
        if (typeProperty(name, type, channelPanner, answer)) return answer;
        if (QebOpEffect* op = getOperator())
        {
            const int32 in = speakersOf(op->getInputArrangement(0));
            const int32 out = speakersOf(op->getOutputArrangement(0));
            if (countProperty(name, in, out, answer)) return answer;
        }
    }
    // The effect device's own answers; `query` asks this operation for the rest.
    for (const char8* key : {"automation", "onOffButton", "instrument", "hasSidechain"})
        if (std::strcmp(name, key) == 0) return query(name);
    return QebCtrlInternalEffect::hasProperty(name);
}

void QebCtrlPanner::stereoModeChanged(int32 mode)
{
    // Outside a channel, balance is the one mode accepted and another is set back. That assignment
    // reports the mode again, which update holds off with `reacting`.
    if (!channelPanner && mode != kStereoBalance)
    {
        setPlain(stereoPanType, kStereoBalance);
        return;
    }
    const int32 type = getPannerType();
    // This relies on the order of the types: those above kStereoBalance do not follow the stereo
    // mode.
    if (type > kStereoBalance || type == mode) return;
    // Positions do not carry over between balance and the two-handle modes: balance starts in the
    // centre, and leaving it spreads the handles to 0 and 1. A change between the two-handle modes
    // keeps both positions.
    if (mode == kStereoBalance)
        panX.setNormalizedValue(0.5f, true);
    else if (type == kStereoBalance)
    {
        panX.setNormalizedValue(0.0f, true);
        panX2.setNormalizedValue(1.0f, true);
    }
    pannerType.setValue(mode);
}

// ----- Values -----

UValue* QebCtrlPanner::getValueByTag(int32 tag)
{
    // Positions and stereo mode come back as proxies, which stay the same objects when the plug-in
    // changes. Other tags, pan law among them, give the plug-in's own value, as do the LFE tags in
    // a downmix.
    if ((tag >= kPanX && tag <= kPanZ2) || tag == kStereoPanType ||
        ((tag == kLfeGain || tag == kLfe2Gain) && getPannerType() != kDownmix))
        return proxyOfTag(tag);
    return QebCtrlInternalEffect::getValueByTag(tag);
}

UValue* QebCtrlPanner::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    // The names must stand in tag order: "panX2" is entry 3 and yields kPanX + 3. Unlike
    // getValueByTag, this answers with the plug-in's own value rather than the proxy.
    static constexpr const char8* kPositions[] = {"panX", "panY", "panZ", "panX2", "panY2", "panZ2"};
    for (int32 i = 0; i < 6; ++i)
        if (std::strcmp(path, kPositions[i]) == 0) return QebCtrlInternalEffect::getValueByTag(kPanX + i);
    const int32 type = getPannerType();
    // In a downmix the LFE gain is reached through panZ2, as lfeGain has no target there.
    if (std::strcmp(path, "lfeGain") == 0) return type == kDownmix ? &panZ2 : &lfeGain;
    if (std::strcmp(path, "pannerType") == 0) return &pannerType;
    if (std::strcmp(path, "mirrorMode") == 0)
        return type == kSurround ? QebCtrlInternalEffect::getValueByTag(kMirrorMode) : nullptr;
    if (std::strcmp(path, "lfe2Gain") == 0) return &lfe2Gain;
    if (std::strcmp(path, "stereoPanType") == 0) return QebCtrlInternalEffect::getValueByTag(kStereoPanType);
    for (const PathTag& entry : kPluginPaths)
        if (std::strcmp(path, entry.path) == 0) return QebCtrlInternalEffect::getValueByTag(entry.tag);
    static constexpr const char8* kSpeaker = "panEnableSpeaker";
    // 16 is the length of the prefix. The whole path is then compared with generated names, so
    // "panEnableSpeaker3" gives 4217 + 3 = 4220, while the endings 0, 13 or 03 match nothing here
    // and go on to the base class.
    if (std::strncmp(path, kSpeaker, 16) == 0)
    {
        char8 name[32];
        for (int32 n = 1; n <= 12; ++n)
        {
            std::snprintf(name, sizeof(name), "panEnableSpeaker%d", n);
            if (std::strcmp(path, name) == 0) return QebCtrlInternalEffect::getValueByTag(4217 + n);
        }
    }
    return QebCtrlInternalEffect::findValueByPath(path);
}

bool QebCtrlPanner::collectValues(int32 /*kind*/, int32 excludeTag, CmContainer& container)
{
    // Surround offers just these three values and answers true even if none was added; the other
    // types answer whether anything was.
    if (getPannerType() == kSurround)
    {
        for (int32 tag : {kPanX, kPanY, kLfeGain})
            if (tag != excludeTag)
                if (UValue* value = QebCtrlInternalEffect::getValueByTag(tag)) container.add(value);
        return true;
    }
    QebUnitNode* unit = getRootUnit();
    if (!unit) return false;
    bool added = false;
    const int32 total = unit->totalParameterCount();
    for (int32 i = 0; i < total; ++i)
    {
        QebParamValue* value = unit->parameterAtGlobalIndex(i);
        if (!value || value->getTag() == excludeTag) continue;
        container.add(value);
        added = true;
    }
    return added;
}

bool QebCtrlPanner::findParameterOwner(int32 id, int32* tag, CmObject** owner)
{
    // kRemotePan stands for kPanX, while kPanY and kPanZ stand for themselves. Either out pointer
    // may be null, and on false neither is written.
    int32 found = 0;
    if (id == kRemotePan)
        found = kPanX;
    else if (id == kPanY || id == kPanZ)
        found = id;
    else
        return false;
    if (tag) *tag = found;
    if (owner) *owner = this;
    return true;
}

void QebCtrlPanner::reset()
{
    struct Start
    {
        UValueProxy* proxy;
        float value;
    } starts[] = {{&lfeGain, 0.0f}, {&lfe2Gain, 0.0f}, {&panX, 0.5f}, {&panX2, 0.5f},
                  {&panY, 0.0f},    {&panY2, 0.0f},    {&panZ, 0.0f}, {&panZ2, 0.0f}};
    const bool automatable = isAutomationEnabled();
    for (const Start& start : starts)
    {
        start.proxy->setNormalizedValue(start.value, true);
        // panX2 gets no edit brackets even with automation on; the other seven follow the
        // automation setting.
        start.proxy->setEditBracketing(start.proxy != &panX2 && automatable);
    }
    if (UValue* bypass = bypassValue()) bypass->setEditBracketing(automatable);
    bindProxies();
    const int32 type = getPannerType();
    // The loop above has put both handles at 0.5. Types that use two handles need them apart, at 0
    // and 1, or both sides would start in the centre.
    if (type == kStereoDual || type == kStereoCombined)
    {
        panX.setNormalizedValue(0.0f, true);
        panX2.setNormalizedValue(1.0f, true);
    }
    stereoPanType.UValue::update();
}

void QebCtrlPanner::setPanLaw(int32 value)
{
    // Does nothing while the pan law proxy has no target.
    setPlain(panLaw, value);
}

// ----- Reactions -----

UValue* QebCtrlPanner::bypassValue()
{
    return QebCtrlInternalEffect::getValueByTag(kBypass);
}

bool QebCtrlPanner::isBypassed()
{
    // A plug-in without a bypass value counts as not bypassed.
    UValue* bypass = bypassValue();
    return bypass && bypass->getValue() != 0;
}

void QebCtrlPanner::setMonitorGains(QebDirectMonitoringMonoBalanceNode* node, float position)
{
    // A null node is accepted, so bypassChanged need not check which nodes exist.
    if (!node) return;
    float left = 0.0f, right = 0.0f;
    getPanGains(getPannerType(), panLaw.getValue(), position, left, right);
    node->setGains(left, right);
}

void QebCtrlPanner::bypassChanged()
{
    // In bypass the monitoring goes to a neutral position: 0 and 1 for the types with two nodes,
    // so left and right stay apart, and 0.5 for the others. The panner's own positions are not
    // touched, so they apply again when bypass ends.
    const bool bypassed = isBypassed();
    const int32 type = getPannerType();
    if (type == kStereoDual || type == kStereoCombined)
    {
        setMonitorGains(monitorNodeA, bypassed ? 0.0f : panX.getNormalized());
        setMonitorGains(monitorNodeB, bypassed ? 1.0f : panX2.getNormalized());
    }
    else
        setMonitorGains(monitorNodeA, bypassed ? 0.5f : panX.getNormalized());
}

void QebCtrlPanner::passToGroup(UValue* value)
{
    if (!group || getPannerType() == kDownmix) return;
    // The first call opens the edit on the members and sets the value. If the value is not inside
    // an edit of its own, the second closes it at once, so a single change makes a complete
    // gesture; during a drag the second call waits for a notice that comes with the edit ended.
    group->synchronise(value, false, getPannerType());
    if (!value->isEditing()) group->synchronise(value, true, getPannerType());
}

void QebCtrlPanner::update(CmObject* sender, int32 code)
{
    UValue* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // A value is heard through its proxy (edits of the GUI, automation and
    // the channel) or itself (edits of the plug-in); the reactions may come
    // twice. While a plug-in is being loaded the proxies do not follow it yet.
    if (!value || code != UValue::kChanged || loading)
    {
        QebCtrlInternalEffect::update(sender, code);
        return;
    }
    const int32 tag = value->getTag();
    // The handles drive the monitoring gains just while bypass is off; otherwise a move would
    // overwrite the neutral gains set by bypassChanged.
    if (tag == kPanX && monitorNodeA && !isBypassed())
        setMonitorGains(monitorNodeA, value->getNormalized());
    else if (tag == kPanX2 && monitorNodeB && !isBypassed())
        setMonitorGains(monitorNodeB, value->getNormalized());
    else if (tag == kStereoPanType && !reacting)
    {
        // Setting the mode back tells this again.
        reacting = true;
        stereoModeChanged(value->getValue());
        reacting = false;
    }
    else if (tag == kBypass)
        bypassChanged();
    QebCtrlInternalEffect::update(sender, code);
    // The group comes last, after the base class has dealt with the change.
    if (isPositionTag(tag)) passToGroup(value);
}

bool QebCtrlPanner::performEdit(int32 tag, float normalized)
{
    // The base class takes the edit first and the value is read back afterwards, so monitoring and
    // group receive what the value holds rather than the argument.
    const bool result = QebCtrlInternalEffect::performEdit(tag, normalized);
    UValue* value = QebCtrlInternalEffect::getValueByTag(tag);
    if (!value || !isPositionTag(tag)) return result;
    if (tag == kPanX && monitorNodeA && !isBypassed()) setMonitorGains(monitorNodeA, value->getNormalized());
    if (tag == kPanX2 && monitorNodeB && !isBypassed()) setMonitorGains(monitorNodeB, value->getNormalized());
    passToGroup(value);
    return result;
}

// ----- Groups -----

void QebCtrlPanner::setGroupLinked(bool linked)
{
    // Without a group the setting is dropped, so joinGroup has to come first.
    if (group) group->linked = linked;
}

void QebCtrlPanner::joinGroup(QebCtrlPanner* member)
{
    // The group is made for the first member and deleted by this panner's destructor. This panner
    // is not added by itself; the list holds just the members passed in.
    if (!group) group = new PannersGroup;
    group->add(member);
}

void QebCtrlPanner::clearGroup()
{
    if (group) group->clear();
}

// ----- Direct monitoring -----

void QebCtrlPanner::attachDirectMonitoring(QebDirectMonitoringRoot* root)
{
    // The old nodes go first, so attaching again neither leaks them nor leaves them in the former
    // root.
    detachDirectMonitoring();
    const int32 type = getPannerType();
    if (type == kStereoBalance)
        monitorNodeA = new QebDirectMonitoringStereoBalanceNode;
    else if (type == kStereoDual || type == kStereoCombined)
    {
        // One node per handle: A follows panX and B follows panX2. Types not named in this chain
        // get no node, and their gain updates end in setMonitorGains.
        monitorNodeA = new QebDirectMonitoringMonoBalanceNode;
        monitorNodeB = new QebDirectMonitoringMonoBalanceNode;
    }
    else if (type == kMonoToStereo)
        monitorNodeA = new QebDirectMonitoringMonoBalanceNode;
    monitorRoot = root;
    if (root)
    {
        if (monitorNodeA) root->addNode(monitorNodeA);
        if (monitorNodeB) root->addNode(monitorNodeB);
    }
    // Gives the new nodes their first gains, from the present positions or the neutral ones in
    // bypass.
    bypassChanged();
}

void QebCtrlPanner::detachDirectMonitoring()
{
    for (QebDirectMonitoringMonoBalanceNode** node : {&monitorNodeA, &monitorNodeB})
    {
        if (!*node) continue;
        // The root lets go of the node before this panner releases its own reference. The pointers
        // are cleared, so a second call finds nothing to do.
        if (monitorRoot) monitorRoot->removeNode(*node);
        (*node)->release();
        *node = nullptr;
    }
    monitorRoot = nullptr;
}

// ----- Stored forms -----

bool QebCtrlPanner::storeAttributes(FAttributes& attributes)
{
    // The surround class is saved even while the standard panner is loaded, so a later change to
    // surround finds the chosen one again.
    attributes.setObject(kSurroundKey, new CmUID(surroundClass.toTUID()), 1);
    attributes.setInt(kPannerTypeKey, getPannerType());
    // This has to run before storeQueuedEdits, which patches the component state already present
    // in the attributes.
    const bool stored = QebCtrlInternalEffect::storeAttributes(attributes);
    storeQueuedEdits(attributes);
    return stored;
}

// The plug-in takes edits only in the blocks it processes, and a channel at
// rest processes none: the saved state holds an edit still on its way as the
// plug-in will take it, or a save before playing would lose it.
void QebCtrlPanner::storeQueuedEdits(FAttributes& attributes)
{
    FUID hosted;
    // The state layout decoded below is that of the standard panner, so another hosted class is
    // left alone.
    if (!getComponent() || !getClassId(hosted) || hosted != kStandardPanner) return;
    CmObject* object = attributes.getXmlObject(kComponentStateKey, "FMemoryStream");
    if (!object) return;
    auto* stream = static_cast<FMemoryStream*>(object);
    // The pointer leads into the stored stream itself, so encodeState overwrites the saved state
    // in place. A stream shorter than kStateSize is not touched.
    auto* bytes = static_cast<uint8*>(stream->getData());
    if (!bytes || stream->getSize() < QebPlugPanner::kStateSize) return;
    QebPlugPanner::State state;
    QebPlugPanner::decodeState(bytes, state);
    bool changed = false;
    for (Qeb::ParamID id : {QebPlugPanner::kPan, QebPlugPanner::kSecondPan, QebPlugPanner::kPanLaw,
                            QebPlugPanner::kBypass, QebPlugPanner::kStereoMode})
    {
        UValue* value = QebCtrlInternalEffect::getValueByTag(kTagBase + static_cast<int32>(id));
        if (!value || !value->isA("QebParamValue")) continue;
        auto* parameter = static_cast<QebParamValue*>(value);
        // applyChange must stand to the left of ||: with `changed` first, one applied edit would
        // short-circuit the call and the remaining pending edits would be lost.
        if (parameter->isPending())
            changed = QebPlugPanner::applyChange(state, id, parameter->getPublished()) || changed;
    }
    if (changed) QebPlugPanner::encodeState(state, bytes);
}

bool QebCtrlPanner::restoreState(FAttributes& attributes, int32 mode)
{
    bool result = false;
    if (mode != 0)
    {
        QebOpEffect* op = getOperator();
        const int32 type =
            op ? typeForArrangement(op->getInputArrangement(0), op->getOutputArrangement(0)) : 0;
        FUID stored;
        const bool standard = storedClassId(attributes, kPluginUidKey, stored) && stored == kStandardPanner;
        // With a non-zero mode the settings are taken over just when the present buses give one of
        // these three types and the stored plug-in is the standard panner. Otherwise no attributes
        // are restored and the answer is false.
        if (op && (type == kByStereoMode || type == kMonoToStereo || type == kStereoToMono) && standard)
        {
            result = QebCtrlInternalEffect::restoreAttributes(attributes);
            // kByStereoMode is resolved with the stereo mode value after the restore.
            pannerType.setValue(type == kByStereoMode ? stereoPanType.getValue() : type);
        }
    }
    else
    {
        storedClassId(attributes, kSurroundKey, surroundClass);
        result = QebCtrlInternalEffect::restoreAttributes(attributes);
    }
    bindProxies();
    return result;
}

bool QebCtrlPanner::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    // A block newer than this code knows is refused before any setting is changed.
    if (!stream->readInt32(version) || version > kNewestBinaryVersion) return false;
    int32 size = 0;
    if (!stream->readInt32(size) || size < 0) return false;
    // The size counts from here: if the stream stands at 8 and the size is 100, the block ends at
    // 108. The seek at the end goes there, so trailing fields not read here are skipped.
    const int64 end = stream->tell() + size;

    int32 mode = 0;
    if (!stream->readInt32(mode)) return false;
    setPlain(stereoPanType, mode);
    // One scratch value decodes both handles in turn, and the proxies receive its normalized
    // result.
    QEBPanValue scratch;
    if (!scratch.load(*stream)) return false;
    panX.setNormalizedValue(scratch.getNormalized(), true);
    if (!scratch.load(*stream)) return false;
    panX2.setNormalizedValue(scratch.getNormalized(), true);

    int16 hasPlugin = 0;
    if (!stream->readInt16(hasPlugin)) return false;
    if (hasPlugin)
    {
        std::unique_ptr<char8[]> text(stream->readSizedString());
        FUID classId;
        String name;
        classIdFromText(String(text ? text.get() : "").text16(), classId, name);
        // The downmix converter's id is not adopted, or it would later be loaded as the surround
        // panner.
        if (!(classId == kDownmixConverter)) surroundClass = classId;
        int32 stateSize = 0;
        // The state must fit into the rest of the block: with the end at 108 and the stream at 60,
        // a size of 49 is refused before memory is taken for it.
        if (!stream->readInt32(stateSize) || stateSize < 0 || stateSize > end - stream->tell()) return false;
        FMemoryStream fresh;
        if (stateSize > 0)
        {
            std::unique_ptr<uint8[]> bytes(new uint8[static_cast<size_t>(stateSize)]);
            if (stream->readRaw(bytes.get(), stateSize) != stateSize) return false;
            fresh.writeRaw(bytes.get(), stateSize);
        }
        fresh.rewind();
        // Kept rather than applied, because the plug-in it belongs to may not be loaded until
        // setBusArrangement knows the buses.
        pendingState.take(fresh);
    }
    // Version 1 has no bypass field, so the present bypass setting stays.
    if (version > 1)
    {
        int32 bypass = 0;
        if (!stream->readInt32(bypass)) return false;
        if (UValue* value = bypassValue()) value->setValueAndUpdate(bypass);
    }
    stream->seek(end, 0);
    statePending = true;
    return archive.getError() == 0;
}

UView* QebCtrlPanner::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    const URect rect = node->getRect();
    const auto bitmap = [node](const char* key)
    {
        // A missing and an empty attribute both give null. The surround view is refused without
        // its two bitmaps, while the other views are handed the null.
        const char* text = node->getAttribute(key);
        return text && *text ? UBitmap::getBitmap(text) : nullptr;
    };
    if (name == "surroundPanView")
    {
        UBitmap* background = bitmap("background");
        UBitmap* handle = bitmap("handle");
        if (!background || !handle) return nullptr;
        // The view gets the proxies, not the plug-in's values, so it stays connected when
        // bindProxies moves them to another plug-in.
        return new QebSurroundPanView(rect, background, handle, UPoint(0, 0), this, &panX, &panY, &panZ);
    }
    if (name == "extPanView") return new QebExtPannerView(rect, this, bitmap("background"));
    if (name == "stereoPanView")
    {
        const char* style = node->getAttribute("style");
        const bool lightStrip = style && std::string(style) == "lightstripbilinear";
        return new QebStereoPanner(rect,
                                   lightStrip ? QebStereoPanner::kLightStripStyle : QebStereoPanner::kStyle,
                                   &panX, &panX2, &stereoPanType, bitmap("handle"), bitmap("background"));
    }
    if (name == "stereoStdPanView")
        return new QebStereoStdPanner(rect, 72, &panX, bitmap("handle"), bitmap("background"), UPoint(0, 0));
    if (name == "stereoPanDisplayView")
        return new QebStereoDisplayPanner(rect, &panX, &panX2, &stereoPanType);
    return QebCtrlInternalEffect::createSubView(node);
}
