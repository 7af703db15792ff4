/*
 * Replaces notes by pairs of controller messages, one at the note's start and one at its end.
 * sendEvent decides by the immediate flag whether the two arrive as separate live events or are
 * both made from one note with a length; sendController builds and sends each message. Of the ten
 * parameters only the controller number reaches the event path, through the atomic liveController.
 * Saving and loading walk all ten by position with valueAt, and both loading methods renew the
 * atomic at the end.
 */
#include "midi/effects/builtin/midienveloper.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "midi/pmidievent.h"

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass MidiEnveloper::classRecord(
    "MidiEnveloper", &PMidiEffectBase::classRecord, []() -> CmObject* { return new MidiEnveloper; },
    sizeof(MidiEnveloper), 1);

namespace
{

const UTranslatedString gNote2CcName("Note 2 CC");

// Attribute keys in the order of the binary form.
constexpr const char8* kNote2CcKeys[10] = {"Channel", "Attack", "Decay",    "Sustain",  "Release",
                                           "AttackX", "DecayX", "SustainX", "ReleaseX", "ControllerNumber"};

} // namespace

MidiEnveloper::MidiEnveloper()
    : PMidiEffectBase(ParaEffects::kNote2CcId, gNote2CcName.getText(), nullptr, 0, true, false)
{
    channel.setValue(0);
    for (UIntValue* each : {&attack, &decay, &sustain, &release})
        each->setValue(127);
    attackX.setValue(0);
    decayX.setValue(25);
    sustainX.setValue(50);
    releaseX.setValue(75);
    // This has to match the initial 7 of liveController, as the constructor makes no store of its
    // own to the atomic.
    controller.setValue(7);
    fetchAllParameters();
}

const std::vector<PParamInfo>& MidiEnveloper::table()
{
    static const std::vector<PParamInfo> rows = {
        {kChannel, PPARAM_MEMBER(MidiEnveloper, channel), "channel", nullptr, nullptr, 0, 0},
        {kAttack, PPARAM_MEMBER(MidiEnveloper, attack), "attack", nullptr, nullptr, 0, 0},
        {kDecay, PPARAM_MEMBER(MidiEnveloper, decay), "decay", nullptr, nullptr, 0, 0},
        {kSustain, PPARAM_MEMBER(MidiEnveloper, sustain), "sustain", nullptr, nullptr, 0, 0},
        {kRelease, PPARAM_MEMBER(MidiEnveloper, release), "release", nullptr, nullptr, 0, 0},
        {kAttackX, PPARAM_MEMBER(MidiEnveloper, attackX), "attackX", nullptr, nullptr, 0, 0},
        {kDecayX, PPARAM_MEMBER(MidiEnveloper, decayX), "decayX", nullptr, nullptr, 0, 0},
        {kSustainX, PPARAM_MEMBER(MidiEnveloper, sustainX), "sustainX", nullptr, nullptr, 0, 0},
        {kReleaseX, PPARAM_MEMBER(MidiEnveloper, releaseX), "releaseX", nullptr, nullptr, 0, 0},
        {kController, PPARAM_MEMBER(MidiEnveloper, controller), "controller", nullptr, nullptr, 0, 0},
    };
    return rows;
}

std::intptr_t MidiEnveloper::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

// The order here is the order of the binary form and must stay parallel to kNote2CcKeys; position
// i also belongs to tag 8192 + i. The null for other positions isn't checked by the loops below,
// which stay within 0 to 9.
UValue* MidiEnveloper::valueAt(int32 position)
{
    UValue* values[10] = {&channel, &attack, &decay,    &sustain,  &release,
                          &attackX, &decayX, &sustainX, &releaseX, &controller};
    return position >= 0 && position < 10 ? values[position] : nullptr;
}

// No lanes: nothing of this effect is automated.
bool MidiEnveloper::getParameterName(int32 /*tag*/, Veltraxon::String& /*out*/)
{
    return false;
}

bool MidiEnveloper::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    setModified();
    // Stored whichever value changed, since a repeated store of the same number does no harm.
    // Unlike in MidiCompressor no check for following is needed, because this class never sets its
    // values from the atomic.
    liveController.store(controller.getValue(), std::memory_order_relaxed);
    return true;
}

void MidiEnveloper::sendController(const PMidiEvent& note, int32 value, double time) QUIVRA_NONBLOCKING
{
    // The status byte joins the controller code with the note's channel, so channel index 2 gives
    // 0xB2. The masks keep both data bytes within MIDI's seven bits.
    auto* made = new PMidiEvent(uint8(0xB0 | note.getChannel()), uint8(getControllerNumber() & 0x7F),
                                uint8(value & 0x7F));
    made->setSource(note.getSource());
    made->setFlags(PEvent::kRunningTime);
    made->setTime(time);
    // The base method is named explicitly, since this class's own sendEvent would treat the new
    // message as input again.
    PMidiEffectBase::sendEvent(made);
    // Drops the reference that came with new; without this each message would leak.
    made->releaseRef();
}

bool MidiEnveloper::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    const bool midi = (event->getFlags() & PEvent::kMidiEvent) != 0;
    auto* message = midi ? static_cast<PMidiEvent*>(event) : nullptr;
    // A live note's end isn't known yet at its start, so each half is converted when it arrives:
    // the note-on gives its velocity, the note-off gives 0. Everything else passes, in inserts and
    // sends alike.
    if (event->getFlags() & PMidiEvent::kImmediate)
    {
        if (message && message->isNoteOn())
            sendController(*message, message->getData2(), message->getTime());
        else if (message && message->isNoteOff())
            sendController(*message, 0, message->getTime());
        else
            PMidiEffectBase::sendEvent(event);
        return true;
    }
    // A note from a part carries its end, so both messages go out now with different times. A note
    // of velocity 100 from 960 to 1440 gives 100 at time 960 and 0 at time 1440.
    if (message && message->getStatus() == 0x90)
    {
        sendController(*message, message->getData2(), message->getTime());
        sendController(*message, 0, message->getEnd());
    }
    // This covers every event that isn't immediate, not just notes: in a send only the controller
    // messages made above go on. The result is true even when the event was dropped.
    if (isInsert) PMidiEffectBase::sendEvent(event);
    return true;
}

CmObject* MidiEnveloper::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiEnveloperWindow", "MidiEnveloperView");
}

bool MidiEnveloper::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    bool ok = true;
    for (int32 i = 0; i < 10; ++i)
        ok = ok && stream->writeInt32(valueAt(i)->getValue());
    // A failed write is told, so that no broken copy counts as saved.
    return ok && archive.getError() == 0;
}

bool MidiEnveloper::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    for (int32 i = 0; i < 10; ++i)
    {
        int32 number = 0;
        // The numbers are told apart by position alone, so reading stops at the first failure and
        // the remaining parameters keep their values.
        if (!stream->readInt32(number)) break;
        valueAt(i)->setValue(number);
    }
    setEffectName(gNote2CcName.getText());
    liveController.store(controller.getValue(), std::memory_order_relaxed);
    return archive.getError() == 0;
}

bool MidiEnveloper::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    for (int32 i = 0; i < 10; ++i)
        attributes.setInt(kNote2CcKeys[i], valueAt(i)->getValue());
    return true;
}

bool MidiEnveloper::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    for (int32 i = 0; i < 10; ++i)
    {
        int32 number = 0;
        // Found by key, so a missing entry skips just its own parameter and the loop goes on.
        if (attributes.getInt(kNote2CcKeys[i], number)) valueAt(i)->setValue(number);
    }
    liveController.store(controller.getValue(), std::memory_order_relaxed);
    return true;
}
