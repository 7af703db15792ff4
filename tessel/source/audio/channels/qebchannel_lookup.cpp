// How a channel's values and components are found: by tag through the
// parameter table, by path text, and by the flat parameter identifiers that
// automation tracks and remote descriptions store.

#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelpages.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Packs four characters into one identifier with the first in the highest byte, so 'P', 'A', 'N',
// '1' gives 0x50414E31. The characters are widened to uint32 before shifting, which keeps the
// shift into the top byte out of signed arithmetic.
constexpr int32 fourCC(char a, char b, char c, char d)
{
    return static_cast<int32>((static_cast<uint32>(a) << 24) | (static_cast<uint32>(b) << 16) |
                              (static_cast<uint32>(c) << 8) | static_cast<uint32>(d));
}

constexpr int32 kPan1 = fourCC('P', 'A', 'N', '1');
// These codes end in the digit '0', so adding an index below ten moves just the last character:
// kEqGain + 2 is the code 'EQG2'. mapParameterId relies on this for EQ bands and send slots.
constexpr int32 kEqEnable = fourCC('E', 'Q', 'E', '0');
constexpr int32 kEqOn = fourCC('E', 'Q', 'O', '0');
constexpr int32 kEqGain = fourCC('E', 'Q', 'G', '0');
constexpr int32 kEqFrequency = fourCC('E', 'Q', 'F', '0');
constexpr int32 kEqQ = fourCC('E', 'Q', 'Q', '0');
constexpr int32 kSendOn = fourCC('F', 'X', 'O', '0');
constexpr int32 kSendPrePost = fourCC('F', 'X', 'P', '0');
constexpr int32 kSendGain = fourCC('F', 'X', 'G', '0');
constexpr int32 kMixerVolume = fourCC('M', 'V', 'L', '0');
constexpr int32 kSendsMenu = 1058;
// Bounds the send loop of mapParameterId, where the codes run from the digit '0' to '7'.
constexpr int32 kMaxSends = 8;

// Reports a successful lookup and returns true, so a caller can end with "return store(...)".
// Either output may be null when the caller does not want it. The owner is handed out as a plain
// pointer, with no reference added here.
bool store(int32 found, CmObject* object, int32* tag, CmObject** owner)
{
    if (tag) *tag = found;
    if (owner) *owner = object;
    return true;
}

// Fails like an unknown identifier but leaves a code in the tag, so a caller can tell a deliberate
// refusal from a miss. The owner output is not touched.
bool refuse(int32 code, int32* tag)
{
    if (tag) *tag = code;
    return false;
}

// The parameter table below stores pointers to these objects rather than their text, so they need
// static storage.
UTranslatedString gWriteEnable(u"Write Enable");
UTranslatedString gReadEnable(u"Read Enable");
UTranslatedString gName(u"Name");
UTranslatedString gEditSetting(u"Edit Setting");
UTranslatedString gEditInserts(u"Edit Inserts");
UTranslatedString gEditSends(u"Edit Sends");
UTranslatedString gSelected(u"Selected");
UTranslatedString gRemoted(u"Remoted");
UTranslatedString gVolume(u"Volume");
UTranslatedString gMute(u"Mute");
UTranslatedString gSolo(u"Solo");
UTranslatedString gSoloDefeat(u"Solo Defeat");
UTranslatedString gInput(u"Input");
UTranslatedString gOutput(u"Output");
UTranslatedString gPreFaderListen(u"Pre Fader Listen");
UTranslatedString gInputGain(u"Input Gain");
UTranslatedString gGain(u"Gain");
UTranslatedString gInputPhase(u"Input Phase");
UTranslatedString gPhase(u"Phase");
UTranslatedString gAutomationMeter(u"Automation Meter");
UTranslatedString gClip(u"Clip");
UTranslatedString gPeak(u"Peak");
UTranslatedString gMeterSelect(u"Meter Select");
UTranslatedString gMeterRange(u"Meter Range");
UTranslatedString gMeterAll(u"Meter All");
UTranslatedString gMeterMax(u"Meter Max");
UTranslatedString gMeter(u"Meter");
UTranslatedString gMeterCount(u"Meter Count");
UTranslatedString gStreams(u"Streams");
UTranslatedString gRecordEnable(u"Record Enable");
UTranslatedString gMonitor(u"Monitor");

// The suffix after a component's prefix; empty when the path is the prefix.
const char8* restAfter(const char8* path, size_t skip)
{
    // The skip count covers the prefix and its slash. For "inserts" with a skip of 8 the length is
    // 7, so the answer is the empty string instead of a pointer past the terminator; "inserts/0"
    // gives "0".
    return std::strlen(path) >= skip ? path + skip : "";
}

// Folders answer with a general object. One that is not a value becomes null here and so counts as
// a miss in findValueByPath.
UValue* asValue(CmObject* object)
{
    return object && object->isA("UValue") ? static_cast<UValue*>(object) : nullptr;
}

} // namespace

// For values that are direct members of QEBChannel. The columns must stay in the order of
// PParamInfo, since the initializer is positional.
#define QEB_ROW(tag, member, key, title, shortTitle, bracketed, marked)                                      \
    {                                                                                                        \
        tag, PPARAM_MEMBER(QEBChannel, member), key, title, shortTitle, bracketed, marked                    \
    }
// For values reached through an accessor or a base class. The getter argument is an expression
// pasted into the lambda, so it must use the name "node"; the lambda captures nothing and can
// therefore be stored as a plain function pointer.
#define QEB_BASE_ROW(tag, getter, key, title, marked)                                                        \
    {                                                                                                        \
        tag, [](PDeviceNode* node) -> UValue* { return getter; }, key, title, nullptr, 0, marked             \
    }

// The extra element is the zero row that closes the table and is not part of kParameterCount.
// Adding a row means raising that count too: with too many rows the initializer does not compile,
// and with too few the remaining elements are filled with zeros.
const PParamInfo QEBChannel::parameterTable[kParameterCount + 1] = {
    QEB_BASE_ROW(kWriteEnableTag, node->getWriteEnableValue(), "writeEnable", &gWriteEnable, 1),
    QEB_BASE_ROW(kReadEnableTag, node->getReadEnableValue(), "readEnable", &gReadEnable, 1),
    QEB_BASE_ROW(kNameTag, node->PDeviceNode::findValueByPath("deviceName"), "name", &gName, 0),
    QEB_ROW(kEditSettingTag, editSetting, "editSetting", &gEditSetting, nullptr, 0, 0),
    QEB_ROW(kEditInsertTag, editInsert, "editInsert", &gEditInserts, nullptr, 0, 0),
    QEB_ROW(kEditSendTag, editSend, "editSend", &gEditSends, nullptr, 0, 0),
    QEB_BASE_ROW(kSelectedTag, &static_cast<QEBChannel*>(node)->getSelectedValue(), "selected", &gSelected,
                 0),
    QEB_BASE_ROW(kRemotedTag, &static_cast<QEBChannel*>(node)->getRemotedValue(), "remoted", &gRemoted, 0),
    QEB_ROW(kVolumeTag, volume, "volume", &gVolume, nullptr, 1, 1),
    QEB_ROW(kMuteTag, mute, "mute", &gMute, nullptr, 1, 1),
    QEB_ROW(kSoloTag, solo, "solo", &gSolo, nullptr, 0, 1),
    QEB_ROW(kSoloDefeatTag, soloDefeat, "soloDefeat", &gSoloDefeat, nullptr, 0, 0),
    QEB_ROW(kInputBusTag, inputBusValue, "inputBus", &gInput, nullptr, 0, 0),
    QEB_ROW(kOutputBusTag, outputBusValue, "outputBus", &gOutput, nullptr, 0, 0),
    QEB_ROW(kBypassAllTag, bypassAll, "bypassAll", &gPreFaderListen, nullptr, 0, 0),
    QEB_ROW(kInputGainTag, inputGain, "inputGain", &gInputGain, &gGain, 0, 0),
    QEB_ROW(kInputPhaseTag, inputPhase, "inputPhase", &gInputPhase, &gPhase, 0, 0),
    QEB_ROW(kAutomationMeterTag, automationMeter, "automationMeter", &gAutomationMeter, nullptr, 0, 0),
    QEB_ROW(kClipTag, clipProxy, "clip", &gClip, nullptr, 0, 1),
    QEB_ROW(kPeakTag, peakProxy, "peak", &gPeak, nullptr, 0, 0),
    QEB_ROW(kVuSelectTag, vuSelect, "vuSelect", &gMeterSelect, nullptr, 0, 0),
    QEB_ROW(kVuRangeTag, vuRange, "vuRange", &gMeterRange, nullptr, 0, 0),
    QEB_ROW(kAllMeterTag, allMeterProxy, "allMeter", &gMeterAll, nullptr, 0, 0),
    QEB_ROW(kAllMeterMaxTag, allMeterMaxProxy, "allMeterMax", &gMeterMax, nullptr, 0, 0),
    QEB_ROW(kMeterTag, meterProxy, "meter", &gMeter, nullptr, 0, 0),
    QEB_ROW(kVuCountTag, vuCountProxy, "vuCount", &gMeterCount, nullptr, 0, 0),
    QEB_ROW(kStreamCountTag, streamCount, "streamCount", &gStreams, nullptr, 0, 0),
    QEB_ROW(kRecordEnableTag, recordEnable, "recordEnable", &gRecordEnable, nullptr, 0, 1),
    QEB_ROW(kMonitorTag, monitor, "monitor", &gMonitor, nullptr, 0, 1),
    QEB_ROW(kIOChangedTag, ioChanged, "ioChanged", nullptr, nullptr, 0, 0),
    QEB_ROW(kInsertsViewSelectTag, insertsViewSelect, "insertsViewSelect", nullptr, nullptr, 0, 0),
    QEB_ROW(kSendsViewSelectTag, sendsViewSelect, "sendsViewSelect", nullptr, nullptr, 0, 0),
    QEB_ROW(kFreezeTag, frozen, "freeze", nullptr, nullptr, 0, 0),
    QEB_ROW(kListenTag, listen, "listen", nullptr, nullptr, 0, 0),
    QEB_ROW(kListenPosTag, listenPos, "listenPos", nullptr, nullptr, 0, 0),
    QEB_ROW(kResetTag, resetSwitch, "reset", nullptr, nullptr, 0, 0),
    QEB_ROW(kClickTag, click, "click", nullptr, nullptr, 0, 0),
    QEB_ROW(kClickVolumeTag, clickVolume, "clickVolume", nullptr, nullptr, 0, 0),
    QEB_ROW(kClickPanTag, clickPan, "clickPan", nullptr, nullptr, 0, 0),
    {0, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

#undef QEB_ROW
#undef QEB_BASE_ROW

// ---------------------------------------------------------------------------
// By tag

std::intptr_t QEBChannel::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // The count needs no row, so it is answered before the table search. For other selectors the
    // result is an integer wide enough for a pointer, and the caller must cast it according to the
    // selector it passed.
    if (selector == kInfoCount) return kParameterCount;
    return lookupInfo(this, selector, indexOrTag, name, parameterTable, kParameterCount);
}

int32 QEBChannel::getParameterTag(int32 index)
{
    return PMixerChannel::getParameterTag(index);
}

UValue* QEBChannel::getParameterByTag(int32 tag)
{
    // kInfoValue makes getInfo return a value pointer, which is why the cast holds. Zero means
    // that no value was found, and the search goes on to the values without a row and then to the
    // base class.
    if (UValue* value = reinterpret_cast<UValue*>(getInfo(kInfoValue, tag, nullptr))) return value;
    // The two tagged values without a row.
    if (tag == kEditEQTag) return &editEQ;
    if (tag == kLinkedPannerTag) return &linkedPanner;
    return PMixerChannel::getParameterByTag(tag);
}

UValue* QEBChannel::getValueByTag(int32 tag)
{
    // A value is tied to the channel when it is first handed out. One that already has an owner
    // keeps that owner and its settings, so repeated lookups do not set it up again.
    UValue* value = getParameterByTag(tag);
    // Every change of a value handed out reaches the channel.
    if (value && !value->getOwner())
    {
        // The tag goes along with the channel, so a value is registered under the same tag it was
        // asked for.
        value->setFormatter(this, tag, false);
        value->setImmediateNotify(true);
    }
    return value;
}

// ---------------------------------------------------------------------------
// By path

UValue* QEBChannel::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    const auto is = [path](const char8* name) { return std::strcmp(path, name) == 0; };
    // This is a pure prefix test that does not ask for a slash or the end of the text. Longer
    // names must therefore be tested before shorter ones that begin them.
    const auto starts = [path](const char8* name)
    { return std::strncmp(path, name, std::strlen(name)) == 0; };

    // Input and output channels answer null at once; the path is not passed on to the base class
    // for them.
    if (is("mixerIndex")) return kind == kInput || kind == kOutput ? nullptr : &getMixerIndexValue();
    // The strip's EQ button, disabled where there is no EQ: without a value
    // the skin's switch would still show and take clicks that do nothing.
    if (is("editEQ")) return &editEQ;
    // The mixer's values win over the channel's own listenPos, which is still reached by its tag.
    // Without a mixer the path goes on to the base class.
    if (is("listenPos") || is("listenDefeat"))
        if (auto* mixer = QEBMixerDevice::getInstance())
            return is("listenPos") ? &mixer->getListenPos() : &mixer->getListenDefeat();

    // The base class is asked before the components, so a path it knows hides a component value of
    // the same name.
    if (UValue* value = PMixerChannel::findValueByPath(path)) return value;

    // The components' own values; a miss goes on to the shared container.
    bool component = false;
    // The flag below is set once a present component's prefix matches, even if the component finds
    // nothing. The channel's own names are then skipped. If the component is absent the flag stays
    // false and those names are still tried.
    UValue* found = nullptr;
    // Each skip is the length of the prefix plus one for the slash: 7 + 1 for "inserts", 5 + 1 for
    // "sends". A renamed prefix needs a new number.
    if (insertFolder && starts("inserts"))
        component = true, found = asValue(insertFolder->findValue(restAfter(path, 8)));
    else if (sendFolder && starts("sends"))
        component = true, found = asValue(sendFolder->findValue(restAfter(path, 6)));
    else if (eq && starts("eqs"))
        component = true, found = eq->findValueByPath(restAfter(path, 4));
    else if (panner && starts("panner"))
        component = true, found = panner->findValueByPath(restAfter(path, 7));
    else if (outputFolder && starts("outputs"))
        component = true, found = asValue(outputFolder->findValue(restAfter(path, 8)));
    else if (foldbackFolder && starts("foldbacks"))
        component = true, found = asValue(foldbackFolder->findValue(restAfter(path, 10)));
    if (found) return found;

    if (!component)
    {
        if (is("speakerName"))
        {
            // The text is built on the first request; later requests return the same object
            // without refreshing it here.
            if (!speakerNames) makeSpeakerNames();
            return speakerNames;
        }
        // Must come before the "meter" test, which matches the same paths. Otherwise "meterMax3"
        // would be looked up with the rest "Max3", which is neither a number nor a speaker name. A
        // miss in either meter branch returns null without asking the shared container.
        if (starts("meterMax")) return meterChannelValue(path + 8, true);
        if (starts("meter")) return meterChannelValue(path + 5, false);
        // The output bus gets the first chance to derive a value from the path, and the input bus
        // is asked only if it has none.
        if (UValue* derived = outputBusValue.createDerivedValue(path)) return derived;
        if (UValue* derived = inputBusValue.createDerivedValue(path)) return derived;
    }
    // The shared channel-page container holds what the application registers.
    return QebChannelPages::sharedValues().findValue(path);
}

// One container serves every channel. It is built on the first call, so it does not depend on the
// order in which static objects are initialized.
UValueContainer& QebChannelPages::sharedValues()
{
    // Never destroyed: values may be asked for until the program's end.
    static UValueContainer* container = new UValueContainer;
    return *container;
}

// Accepts three forms of suffix: none for channel 0, a decimal index, or a speaker name that is
// looked up in the current arrangement. "meter3" asks for index 3, while "meterMaxLs" asks for the
// maximum at whatever position speaker type 5 has.
UValue* QEBChannel::meterChannelValue(const char8* rest, bool maxima)
{
    int32 index = 0;
    if (rest[0] != 0)
    {
        char8* end = nullptr;
        // The number counts only if it uses up the whole suffix. "3x" is therefore treated as a
        // speaker name and ends in null.
        const long number = std::strtol(rest, &end, 10);
        if (end != rest && *end == 0)
            index = static_cast<int32>(number);
        else
        {
            const ASpeakerArrangement* speakers = getArrangement();
            const int32 count = speakers ? speakers->getSpeakerCount() : 0;
            const auto is = [rest](const char8* name) { return std::strcmp(rest, name) == 0; };
            // Stays at -1 for an unknown name. The other numbers are speaker types for
            // findSpeaker, not channel indexes: the same name can lie at different indexes in
            // different arrangements.
            int32 type = -1;
            if (is("L"))
                type = 1;
            else if (is("R"))
                type = 2;
            else if (is("C"))
                type = 3;
            else if (is("Lfe"))
                type = 4;
            else if (is("Ls"))
                type = 5;
            else if (is("Rs"))
                type = 6;
            else if (is("Lx"))
                type = speakers && speakers->findSpeaker(7) >= 0 ? 7 : 10;
            else if (is("Rx"))
                type = speakers && speakers->findSpeaker(8) >= 0 ? 8 : 11;
            else if (is("Lt") || is("Rt"))
            {
                // From three speakers on, both names give the overall meter, so with six speakers
                // "meterLt" and "meterRt" return the same value. Below that they mean the same as
                // "L" and "R".
                if (count >= 3) return maxima ? static_cast<UValue*>(&allMeterMaxProxy) : &allMeterProxy;
                type = is("Lt") ? 1 : 2;
            }
            // A speaker name has no meaning without an arrangement. A numeric suffix never gets
            // here and works without one.
            if (type < 0 || !speakers) return nullptr;
            index = speakers->findSpeaker(type);
            // A known speaker that the arrangement lacks gives null rather than the meter of
            // another channel.
            if (index < 0) return nullptr;
        }
    }
    UValue* value = maxima ? meter.getMeterMaxValue(index) : meter.getMeterValue(index);
    // The meter's list keeps the value; the lookup hands out no reference.
    if (value) value->releaseRef();
    return value;
}

namespace
{
UTranslatedString gChoiceEmpty(u"Empty");
UTranslatedString gChoiceInserts(u"Inserts");
UTranslatedString gChoiceEqs(u"EQs");
UTranslatedString gChoiceEqsCurve(u"EQs Curve");
UTranslatedString gChoiceSends(u"Sends");
UTranslatedString gChoiceSends14(u"Sends 1-4");
UTranslatedString gChoiceSends58(u"Sends 5-8");
UTranslatedString gChoicePanner(u"Panner");
UTranslatedString gChoiceMeter(u"Meter");
UTranslatedString gChoiceOverview(u"Overview");
UTranslatedString gChoiceStudioSends(u"Studio Sends");
UTranslatedString gChoiceHardware(u"Hardware");
UTranslatedString gChoiceNarrow(u"Narrow");
UTranslatedString gChoiceWide(u"Wide");
} // namespace

// Builds a new list on each call and keeps no pointer to it. List 0 holds the strip widths and
// list 1 the pages; other numbers give null.
UValue* QEBChannel::createChoiceList(int32 which)
{
    if (which == 0)
    {
        auto* list = new UStringListValue;
        list->appendString(gChoiceNarrow.getText());
        list->appendString(gChoiceWide.getText());
        return list;
    }
    if (which != 1) return nullptr;
    // The pages in the order of the strips 4225 onward; a page whose
    // component the channel lacks keeps its place with an empty title.
    const auto entry = [](bool present, UTranslatedString& text) { return present ? text.getText() : u""; };
    // findObject has no branch for this name, so the answer comes from PMixerChannel.
    const bool hardware = findObject("zolcontroller") != nullptr;
    // The position in the list is the page number, so entries must not be left out or reordered.
    // "Meter" is at index 8 whether or not there is a panner at index 7.
    auto* list = new UStringListValue;
    list->appendString(gChoiceEmpty.getText());
    list->appendString(entry(insertFolder, gChoiceInserts));
    list->appendString(entry(eq, gChoiceEqs));
    list->appendString(entry(eq, gChoiceEqsCurve));
    list->appendString(entry(sendFolder, gChoiceSends));
    list->appendString(entry(sendFolder, gChoiceSends14));
    list->appendString(entry(sendFolder, gChoiceSends58));
    list->appendString(entry(panner, gChoicePanner));
    list->appendString(gChoiceMeter.getText());
    // This page needs both inserts and EQ; with just one of them the title is empty.
    list->appendString(entry(insertFolder && eq, gChoiceOverview));
    // Holds index 10, so that the studio sends stay at 11 and the hardware page at 12.
    list->appendString(u"");
    list->appendString(entry(foldbackFolder, gChoiceStudioSends));
    list->appendString(entry(hardware, gChoiceHardware));
    return list;
}

// A folder name whose folder does not exist is not final here: findObject returns null and the
// base class is asked.
CmObject* QEBChannel::queryValue(const char8* name)
{
    // Only the slot folders: other names keep the node's answer, which an
    // instrument channel passes on to its MIDI side.
    const bool folder = name && (std::strcmp(name, "inserts") == 0 || std::strcmp(name, "sends") == 0 ||
                                 std::strcmp(name, "outputs") == 0 || std::strcmp(name, "foldbacks") == 0);
    if (folder)
        if (IController* found = findObject(name)) return CmObject::castFromUnknown(found, "CmObject");
    return PMixerChannel::queryValue(name);
}

// Resolves a path to a controller. Folders are matched by their exact name and slots by a prefix
// that includes the slash, so "insertsX" matches neither and goes to the base class.
IController* QEBChannel::findObject(const char8* path)
{
    if (!path) return nullptr;
    const auto is = [path](const char8* name) { return std::strcmp(path, name) == 0; };
    const auto starts = [path](const char8* name)
    { return std::strncmp(path, name, std::strlen(name)) == 0; };
    const auto slotOf = [](ASlotFolder* folder, const char8* rest) -> IController*
    {
        ASlot* slot = folder ? folder->findSlotController(rest) : nullptr;
        return slot ? static_cast<IController*>(slot) : nullptr;
    };
    // queryInterface adds a reference for its caller, but this lookup hands out none. The result
    // is a borrowed pointer that is valid only as long as the folder lives.
    const auto folderFace = [](ASlotFolder* folder) -> IController*
    {
        void* face = nullptr;
        if (folder && folder->queryInterface(IController::iid, &face) == Veltraxon::kResultOk && face)
        {
            // Gives back the reference just taken; without this, each lookup would leave the
            // folder's count one too high. The folder outlives the release because the channel
            // still holds it.
            folder->releaseRef();
            return static_cast<IController*>(face);
        }
        return nullptr;
    };

    if (is("inserts")) return folderFace(insertFolder);
    if (starts("inserts/")) return slotOf(insertFolder, path + 8);
    if (is("sends")) return folderFace(sendFolder);
    if (starts("sends/")) return slotOf(sendFolder, path + 6);
    // Only the folder itself is answered here. A path such as "outputs/0" has no branch and goes
    // to the base class.
    if (is("outputs")) return folderFace(outputFolder);
    if (is("foldbacks")) return folderFace(foldbackFolder);
    if (starts("foldbacks/")) return slotOf(foldbackFolder, path + 10);
    // A name matched here is final: if the component is absent the answer is null and the base
    // class is not asked. The same holds for the names below.
    if (is("panner")) return panner ? static_cast<IController*>(panner) : nullptr;
    if (is("eqs")) return eq ? static_cast<IController*>(eq) : nullptr;
    if (is("mixerdevice"))
    {
        auto* mixer = QEBMixerDevice::getInstance();
        return mixer ? static_cast<IController*>(mixer) : nullptr;
    }
    if (is("trackdevice"))
    {
        auto* tracks = PTrackMixerDevice::getInstance();
        return tracks ? static_cast<IController*>(tracks) : nullptr;
    }
    if (is("sourceInputChannel"))
    {
        QEBChannel* source = findSourceInputChannel();
        return source ? static_cast<IController*>(source) : nullptr;
    }
    return PMixerChannel::findObject(path);
}

// Creates the value if needed and then sets its text again, so a further call after a change of
// arrangement refreshes the same object. The text is the arrangement's name in lower case, or
// empty when there is no arrangement or name.
void QEBChannel::makeSpeakerNames()
{
    if (!speakerNames) speakerNames = new UStringValue;
    const ASpeakerArrangement* speakers = getArrangement();
    const char16* name = speakers ? speakers->getName() : nullptr;
    Veltraxon::String text(name ? name : u"");
    text.toWideString();
    text.toLower();
    // The value tells its dependents only of a new text.
    speakerNames->setString(text.text16());
}

// ---------------------------------------------------------------------------
// Flat parameter identifiers

PDevice* QEBChannel::insertPlugin(int32 slotIndex) const
{
    // Null covers a channel without inserts, a missing slot and a slot without a device.
    // mapParameterId treats these alike, as an identifier it cannot map.
    ASlot* slot = insertFolder ? insertFolder->slotAt(slotIndex) : nullptr;
    return slot ? slot->getDevice() : nullptr;
}

// The volume answers to two identifiers, its own tag and 5007, and both are reported as
// kVolumeTag.
bool QEBChannel::mapOwnId(int32 id, int32* ownerTag, CmObject** owner)
{
    if (id == kVolumeTag || id == 5007) return store(kVolumeTag, this, ownerTag, owner);
    if (id == kMuteTag) return store(kMuteTag, this, ownerTag, owner);
    return false;
}

// Translates a stored identifier into an owner and that owner's tag, and the first match wins. On
// true both outputs are set. On false the owner is untouched and the tag is -1 for an identifier
// without a target or -2 for one that is refused. Blocks for components the channel lacks are
// skipped.
bool QEBChannel::mapParameterId(int32 id, int32* ownerTag, CmObject** owner)
{
    // Set before any test, so that the plain "return false" exits below need not write it.
    if (ownerTag) *ownerTag = -1;
    // Must come first: 5007 also lies in the insert range that starts at 1098, where it would be
    // read as slot 15, remainder 69.
    if (mapOwnId(id, ownerTag, owner)) return true;
    // The mixer's own volumes are no channel's to automate.
    if (id >= kMixerVolume && id <= kMixerVolume + 127) return refuse(-2, ownerTag);

    if (panner)
    {
        if (id == QebCtrlPanner::kRemotePan) return store(QebCtrlPanner::kPanX, panner, ownerTag, owner);
        if (id == kPan1) return store(QebCtrlPanner::kPanY, panner, ownerTag, owner);
        // Shifts the range by a constant onto the panner's tags, so 1066 becomes 4203 and 1070
        // becomes 4207.
        if (id >= 1066 && id <= 1098) return store(id + 3137, panner, ownerTag, owner);
    }
    if (eq)
    {
        if (id == kEqEnable) return store(QebCtrlEQ::kBypassTag, eq, ownerTag, owner);
        // All bands share one owner, so the band is carried in the tag. 'EQF2', for instance,
        // matches at band 2 and gives kFrequencyTag + 2 on the EQ.
        for (int32 band = 0; band < 4; ++band)
        {
            if (id == kEqOn + band) return store(QebCtrlEQ::kOnTag + band, eq, ownerTag, owner);
            if (id == kEqGain + band) return store(QebCtrlEQ::kGainTag + band, eq, ownerTag, owner);
            if (id == kEqFrequency + band) return store(QebCtrlEQ::kFrequencyTag + band, eq, ownerTag, owner);
            if (id == kEqQ + band) return store(QebCtrlEQ::kQTag + band, eq, ownerTag, owner);
        }
    }
    if (sendFolder)
    {
        // Refused only where there are sends. On a channel without them the identifier matches
        // nothing below and ends with -1.
        if (id == kSendsMenu) return refuse(-2, ownerTag);
        for (int32 n = 0; n < kMaxSends; ++n)
        {
            // Unlike the EQ, each send slot is an owner of its own. The index picks the slot and
            // the tag is the same for every slot: 'FXG3' gives kVolumeTag on slot 3.
            int32 found = 0;
            if (id == kSendOn + n)
                found = ASendSlot::kOnTag;
            else if (id == kSendPrePost + n)
                found = ASendSlot::kPrePostTag;
            else if (id == kSendGain + n)
                found = ASendSlot::kVolumeTag;
            else
                continue;
            // A send identifier whose slot is missing ends the search here with false and leaves
            // the tag at -1.
            ASlot* slot = sendFolder->slotAt(n);
            return slot ? store(found, slot, ownerTag, owner) : false;
        }
    }
    if (insertFolder)
    {
        // Three numbering schemes lead to a slot and a tag of the plug-in in it. The slot index
        // stays at -1 when none of them fits.
        int32 slotIndex = -1;
        int32 found = 0;
        if (id >= 1098 && id < 1098 + 4096)
        {
            // Each slot takes 256 identifiers. For 1360 the offset is 262, which is slot 1 and
            // remainder 6, so the tag is 4206; for 1354 the remainder is 0 and the tag is 4100.
            slotIndex = (id - 1098) / 256;
            const int32 p = (id - 1098) % 256;
            found = p == 0 ? 4100 : 4200 + p;
        }
        else if (id >= 6000 && id <= 6000 + 4096)
        {
            // The same layout from another base: 6517 has the offset 517, which is slot 2 and
            // remainder 5, so the tag is 4205.
            slotIndex = (id - 6000) / 256;
            const int32 p = (id - 6000) % 256;
            found = p == 0 ? 4100 : 4200 + p;
        }
        else if (const int32 code = (id >> 16) & 0x3F; code == 20 || code == 21)
        {
            // The packed form has the slot in the top ten bits, the code in the six bits below and
            // the parameter in the low sixteen. The unsigned cast makes the shift bring in zeros,
            // so a slot of 512 or more does not turn negative.
            slotIndex = static_cast<int32>(static_cast<uint32>(id) >> 22);
            // The packed parameter counts from 0, hence 4201 here against 4200 in the ranges
            // above, where remainder 0 is taken by tag 4100. Slot 3, code 20 and parameter 7 make
            // the identifier 13893639 and the tag 4208.
            found = code == 21 ? 4100 : (id & 0xFFFF) + 4201;
        }
        // An empty slot is no match, so the function ends with false and the tag -1.
        if (slotIndex >= 0)
            if (PDevice* plugin = insertPlugin(slotIndex)) return store(found, plugin, ownerTag, owner);
    }
    return false;
}

// Takes a tag rather than a stored identifier and passes volume and mute through unchanged. The
// panner is asked first, so a tag it claims goes to it. Unlike mapParameterId, this function does
// not preset the tag output to -1.
bool QEBChannel::findParameterOwner(int32 tagIn, int32* ownerTag, CmObject** owner)
{
    if (panner && panner->findParameterOwner(tagIn, ownerTag, owner)) return true;
    if (tagIn == kVolumeTag || tagIn == kMuteTag) return store(tagIn, this, ownerTag, owner);
    return false;
}

double QEBChannel::plainToNormalized(int32 tagIn, double value)
{
    // The volume is normalized by fader position, not by gain: the law turns the gain into a
    // position, and the division scales that to the maximum. Other tags pass through unchanged.
    if (tagIn == kVolumeTag) return QebVolumeLaw::gainToPosition(value, true) / QebVolumeLaw::kMaxPosition;
    return value;
}

double QEBChannel::normalizedToPlain(int32 tagIn, double value)
{
    // Reverses plainToNormalized, so both must use the same kMaxPosition. An input of 0.5 means
    // half the fader travel, and the law decides which gain that is.
    if (tagIn == kVolumeTag) return QebVolumeLaw::positionToGain(value * QebVolumeLaw::kMaxPosition);
    return value;
}
