/*
 * Holds eight rows of a controller number and a value and sends them as MIDI control changes. The
 * values edited and saved belong to the user interface; copyLive mirrors them into atomics that
 * sendRow, sendSettings and processEvent read. A row goes out when it is edited, when automation
 * moves it, when settings are asked for, or when matching live input arrives. Live input travels
 * the other way through `learned`, which syncOnGui empties into the values.
 */
#include "midi/effects/builtin/genericccplug.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidievent.h"

#include <algorithm>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass GenericCCPlug::classRecord(
    "GenericCCPlug", &PMidiEffectBase::classRecord, []() -> CmObject* { return new GenericCCPlug; },
    sizeof(GenericCCPlug), 1);

namespace
{

const UTranslatedString gMidiControlName("MidiControl");
const UTranslatedString gEvaluateLane("Evaluate MIDI In");
constexpr int32 kDefaultNumbers[GenericCCPlug::kRows] = {1, 2, 4, 5, 8, 11, 91, 92};

// The table takes a plain function for each entry, which can't carry a row index, so the row is a
// template argument and each row gets a function of its own.
template <int32 Row>
UValue* rowValueAt(PDeviceNode* node)
{
    return &static_cast<GenericCCPlug*>(node)->getRowValue(Row);
}

template <int32 Row>
UValue* rowNumberAt(PDeviceNode* node)
{
    return &static_cast<GenericCCPlug*>(node)->getRowNumber(Row);
}

} // namespace

GenericCCPlug::GenericCCPlug()
    : PMidiEffectBase(ParaEffects::kMidiControlId, gMidiControlName.getText(), nullptr, 0, true, false)
{
    for (int32 i = 0; i < kRows; ++i)
    {
        // A row without a value sends nothing, so a new effect stays silent until a row is set.
        values[size_t(i)].setValue(kNoValue);
        numbers[size_t(i)].setValue(kDefaultNumbers[i]);
        learned[size_t(i)].store(kNoValue, std::memory_order_relaxed);
    }
    evaluateMidiIn.setValue(0);
    channel.setValue(0);
    // Comes after the values are set, since it copies them.
    copyLive();
    fetchAllParameters();
}

const std::vector<PParamInfo>& GenericCCPlug::table()
{
    static const std::vector<PParamInfo> rows = {
        {kFirstValueTag + 0, &rowValueAt<0>, "generic0", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 1, &rowValueAt<1>, "generic1", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 2, &rowValueAt<2>, "generic2", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 3, &rowValueAt<3>, "generic3", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 4, &rowValueAt<4>, "generic4", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 5, &rowValueAt<5>, "generic5", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 6, &rowValueAt<6>, "generic6", nullptr, nullptr, 1, 0},
        {kFirstValueTag + 7, &rowValueAt<7>, "generic7", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 0, &rowNumberAt<0>, "number0", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 1, &rowNumberAt<1>, "number1", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 2, &rowNumberAt<2>, "number2", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 3, &rowNumberAt<3>, "number3", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 4, &rowNumberAt<4>, "number4", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 5, &rowNumberAt<5>, "number5", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 6, &rowNumberAt<6>, "number6", nullptr, nullptr, 1, 0},
        {kFirstNumberTag + 7, &rowNumberAt<7>, "number7", nullptr, nullptr, 1, 0},
        {kEvaluateTag, PPARAM_MEMBER(GenericCCPlug, evaluateMidiIn), "evaluateMidiIn", nullptr, nullptr, 0,
         0},
    };
    return rows;
}

std::intptr_t GenericCCPlug::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

UValue* GenericCCPlug::getParameterByTag(int32 tag)
{
    // The channel has no row in the table, so it is answered here before the base is asked.
    if (tag == kChannelTag) return &channel;
    return PMidiEffectBase::getParameterByTag(tag);
}

UValue* GenericCCPlug::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "channel") == 0) return &channel;
    // The names past the eight rows: two lead to the channel and the
    // evaluate switch, the others to nothing.
    if (path && std::strcmp(path, "number8") == 0) return &channel;
    // Goes by tag, so the path finds the same value as the table entry for the switch.
    if (path && std::strcmp(path, "number9") == 0) return getParameterByTag(kEvaluateTag);
    for (const char8* spare : {"generic8", "generic9", "generic10", "generic11", "number10", "number11"})
        if (path && std::strcmp(path, spare) == 0) return nullptr;
    return PMidiEffectBase::findValueByPath(path);
}

bool GenericCCPlug::hasProperty(const char8* name)
{
    return name && std::strcmp(name, "isGenericCC") == 0;
}

// Must run after any change to the values or numbers, because the sending side sees only these
// copies. Each is stored on its own, so a reader in between can meet some new rows beside old
// ones.
void GenericCCPlug::copyLive()
{
    for (int32 i = 0; i < kRows; ++i)
    {
        liveValues[size_t(i)].store(values[size_t(i)].getValue(), std::memory_order_relaxed);
        liveNumbers[size_t(i)].store(numbers[size_t(i)].getValue(), std::memory_order_relaxed);
    }
    liveEvaluate.store(evaluateMidiIn.getValue() != 0, std::memory_order_relaxed);
}

void GenericCCPlug::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffectBase::attach(channelOwner, slot, insert, send);
    if (automationRegistered) return;
    automationRegistered = true;
    for (int32 i = 0; i < kRows; ++i)
        registerParameter(kFirstValueTag + i);
}

// Builds one control change, for example status 0xB2 on channel index 2. The number comes from
// liveNumbers, so copyLive has to run before a changed number is sent. A negative time means the
// event is to go out at once.
void GenericCCPlug::sendRow(int32 row, int32 value, double time) QUIVRA_NONBLOCKING
{
    // Without this test the mark for "no value" would be masked to seven bits and sent as a real
    // one.
    if (row < 0 || row >= kRows || value == kNoValue) return;
    auto* made = new PMidiEvent(uint8(0xB0 | (getMidiChannel() & 0x0F)),
                                uint8(liveNumbers[size_t(row)].load(std::memory_order_relaxed) & 0x7F),
                                uint8(value & 0x7F));
    made->setFlags(PEvent::kRunningTime);
    made->setTime(time);
    if (time < 0.0) made->setFlags(PMidiEvent::kImmediate);
    PMidiEffectBase::sendEvent(made);
    made->releaseRef();
}

void GenericCCPlug::update(CmObject* sender, int32 code)
{
    // Changes reported while one is being handled go to the base alone, so that a row isn't sent
    // again from within its own update.
    if (code != UValue::kChanged || !sender || !sender->isA("UValue") || inChange)
    {
        PMidiEffectBase::update(sender, code);
        return;
    }
    inChange = true;
    auto* value = static_cast<UValue*>(sender);
    // Tag and number are read before the base call, so the row is sent with the value as it was
    // reported.
    const int32 tag = value->getTag();
    const int32 number = value->getValue();
    PMidiEffectBase::update(sender, code);
    // Before sendRow: if a row's number goes from 1 to 7, its value must leave under 7.
    copyLive();
    // What live input set went out already; it is only recorded.
    if (!isFollowingLive())
    {
        if (tag >= kFirstValueTag && tag < kFirstValueTag + kRows)
            sendRow(tag - kFirstValueTag, number, -1.0);
        else if (tag >= kFirstNumberTag && tag < kFirstNumberTag + kRows)
            // A new number sends the row's value under it at once.
            sendRow(tag - kFirstNumberTag, values[size_t(tag - kFirstNumberTag)].getValue(), -1.0);
        valueChanged(value, ParaEffects::cursorTime());
    }
    inChange = false;
}

bool GenericCCPlug::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    setModified();
    return true;
}

bool GenericCCPlug::getParameterName(int32 tag, Veltraxon::String& out)
{
    if (tag >= kFirstValueTag && tag < kFirstValueTag + kRows)
    {
        // The automation lane is named after the row's current number, so the name changes with
        // it.
        numbers[size_t(tag - kFirstValueTag)].toString(out);
        appendSlotTitle(out);
        return true;
    }
    if (tag == kEvaluateTag)
    {
        out.assign(gEvaluateLane.getText());
        return true;
    }
    return false;
}

bool GenericCCPlug::notify(FMessage& message)
{
    if (message.isMessage("Send Settings"))
    {
        PDevice::notify(message);
        // A bypassed effect sends no settings.
        if (!isBypassed()) sendSettings(static_cast<double>(message.getInt("SongPosition")));
    }
    return PMidiEffectBase::notify(message);
}

// The position isn't used; the rows go out at once. Reading the live values includes what was
// learned but not yet synced. Automated values are not kept there, so a row goes back to its set
// or learned value.
void GenericCCPlug::sendSettings(double /*position*/)
{
    for (int32 i = 0; i < kRows; ++i)
        sendRow(i, liveValues[size_t(i)].load(std::memory_order_relaxed), -1.0);
}

bool GenericCCPlug::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    // A negative time makes sendRow mark the event as immediate.
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

// Only the eight value rows react; the subtraction turns any other tag into a row out of range.
// The event's own time is kept, so automation played ahead sounds where it was drawn.
void GenericCCPlug::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    const int32 row = event->paramID - kFirstValueTag;
    if (row < 0 || row >= kRows) return;
    // Automation at the lowest point sends 0, never "off".
    const int32 number = std::max(paraNormalizedToRange(values[size_t(row)], event->startValue), 0);
    sendRow(row, number, event->getTime());
}

// Lets live control changes set the rows while the evaluate switch is on. The incoming event is
// still handed to the base, in addition to what the matching rows send.
bool GenericCCPlug::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    // The MIDI flag is tested before the cast below, which is valid only for MIDI events.
    if (event && (event->getFlags() & PEvent::kMidiEvent) && (event->getFlags() & PMidiEvent::kImmediate) &&
        liveEvaluate.load(std::memory_order_relaxed))
    {
        auto& message = *static_cast<PMidiEvent*>(event);
        if (message.getStatus() == 0xB0)
        {
            const double now = ParaEffects::cursorTime();
            bool learnedAny = false;
            for (int32 i = 0; i < kRows; ++i)
            {
                // The search doesn't stop at a match: two rows with the same number both take the
                // value.
                if (liveNumbers[size_t(i)].load(std::memory_order_relaxed) != message.getData1()) continue;
                const int32 value = message.getData2() & 0x7F;
                liveValues[size_t(i)].store(value, std::memory_order_relaxed);
                sendRow(i, value, -1.0);
                // The time is stored before the value's release store, so whoever picks up the
                // value in syncOnGui also sees a time at least as recent.
                learnedTimes[size_t(i)].store(now, std::memory_order_relaxed);
                learned[size_t(i)].store(value, std::memory_order_release);
                learnedAny = true;
            }
            if (learnedAny)
            {
                // One request covers all the rows that matched.
                requestGuiSync();
                if (owner && owner->getAutomationLink() && owner->isWriteEnabled()) message.setFlags(8);
            }
        }
    }
    return PMidiEffectBase::processEvent(event);
}

void GenericCCPlug::syncOnGui()
{
    for (int32 i = 0; i < kRows; ++i)
    {
        // Taking the value and clearing it is one step, so a value that arrives meanwhile waits
        // for the next sync. Of several values learned between two syncs only the last is left.
        const int32 value = learned[size_t(i)].exchange(kNoValue, std::memory_order_acq_rel);
        if (value == kNoValue) continue;
        PControllerValueAddOff& row = values[size_t(i)];
        row.setValue(value);
        // Recorded as the row's automation when the channel writes it.
        valueChanged(&row, learnedTimes[size_t(i)].load(std::memory_order_relaxed));
    }
}

CmObject* GenericCCPlug::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "CCPanelWindow", "CCPanelView");
}

bool GenericCCPlug::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    bool ok = stream->writeInt32(kRows);
    // After a failed write, nothing more is written.
    for (int32 i = 0; i < kRows; ++i)
        ok = ok && stream->writeInt32(values[size_t(i)].getValue()) && numbers[size_t(i)].save(*stream);
    ok = ok && stream->writeInt32(evaluateMidiIn.getValue() != 0 ? 1 : 0);
    return ok && archive.getError() == 0;
}

bool GenericCCPlug::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    setEffectName(gMidiControlName.getText());
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    // A row takes 16 bytes: a stored count beyond what is there reads no further.
    if (auto* binary = dynamic_cast<FNewArchive*>(&archive))
        count = static_cast<int32>(std::min<int64>(count, binary->bytesLeft() / 16));
    for (int32 i = 0; i < count; ++i)
    {
        // Rows beyond the eighth are still read, to keep the stream in step for what follows, and
        // land in the last row. With ten stored rows, the eighth to tenth go there and the tenth
        // remains.
        const int32 row = std::min(i, kRows - 1);
        int32 value = 0;
        if (!stream->readInt32(value) || !numbers[size_t(row)].load(*stream)) return false;
        values[size_t(row)].setValue(value);
    }
    // Data of version 0 has no evaluate switch, so the present setting stays.
    if (archive.getVersion() > 0)
    {
        int32 on = 0;
        if (stream->readInt32(on)) evaluateMidiIn.setValue(on != 0 ? 1 : 0);
    }
    copyLive();
    return archive.getError() == 0;
}

bool GenericCCPlug::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    attributes.setInt("NumberOfCCItems", kRows);
    for (int32 i = 0; i < kRows; ++i)
    {
        // addInt is called under the same two names for each row, which makes two lists; value and
        // number belong together by their place in them.
        attributes.addInt("Generic", values[size_t(i)].getValue());
        attributes.addInt("Number", numbers[size_t(i)].getValue());
    }
    attributes.addInt("EvaluateMidi", evaluateMidiIn.getValue() != 0 ? 1 : 0);
    return true;
}

bool GenericCCPlug::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    int32 count = 0;
    attributes.getInt("NumberOfCCItems", count);
    // A missing count stays 0 and changes no row; a larger one stops at the eight there are.
    count = std::clamp(count, 0, static_cast<int32>(kRows));
    // nextInt walks along a list, so each list is set back to its start before reading.
    attributes.rewindList("Generic");
    attributes.rewindList("Number");
    for (int32 i = 0; i < count; ++i)
    {
        int64 number = 0;
        if (attributes.nextInt("Generic", number)) values[size_t(i)].setValue(static_cast<int32>(number));
        if (attributes.nextInt("Number", number)) numbers[size_t(i)].setValue(static_cast<int32>(number));
    }
    attributes.rewindList("EvaluateMidi");
    int64 on = 0;
    if (attributes.nextInt("EvaluateMidi", on)) evaluateMidiIn.setValue(on != 0 ? 1 : 0);
    // Comes last, so the sending side gets the restored rows and switch.
    copyLive();
    return true;
}
