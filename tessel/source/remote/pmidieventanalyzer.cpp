/*
 * Reduces a stream of MIDI events to one learned control. While active, analyze keeps a record of
 * the latest control as the candidate; a repeat of it, or the idle timeout, passes a record to the
 * target and ends learning. The record is deleted once the target's notify has returned, so a
 * target must copy what it wants to keep.
 */
#include "remote/pmidieventanalyzer.h"

#include "base/messages/fmessage.h"
#include "base/values/fattributevalue.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/remotetext.h"

namespace
{

// The records analyze builds have maxValue 0 and an empty name, so between them status, channel,
// address and flags decide.
bool learnedSame(const UniControlData& a, const UniControlData& b)
{
    return a.status == b.status && a.channel == b.channel && a.address == b.address && a.maxValue == b.maxValue &&
           a.flags == b.flags && RemoteText::utf8Of(a.name) == RemoteText::utf8Of(b.name);
}

int32 learnNow()
{
    return static_cast<int32>(UController::getSystemTime());
}

} // namespace

PMidiEventAnalyzer::PMidiEventAnalyzer(CmObject* target) : target(target) {}

PMidiEventAnalyzer::PMidiEventAnalyzer(const PMidiEventAnalyzer& other)
    : CmObject(other), target(other.target), candidate(other.candidate ? new UniControlData(*other.candidate) : nullptr),
      idleRegistered(false), active(other.active), firstTime(other.firstTime)
{
    // The copy is an idle client of its own when the original was one.
    setIdleRegistered(other.idleRegistered);
}

PMidiEventAnalyzer::~PMidiEventAnalyzer()
{
    setIdleRegistered(false);
    dropCandidate();
}

void PMidiEventAnalyzer::dropCandidate()
{
    delete candidate;
    candidate = nullptr;
}

void PMidiEventAnalyzer::setActive(bool on)
{
    if (active == on) return;
    if (on)
        setIdleRegistered(true);
    else
    {
        dropCandidate();
        firstTime = 0;
    }
    active = on;
}

// Unregistering also ends learning, because the timeout relies on idle messages. The reverse does
// not hold: setActive(false) leaves the registration in place.
void PMidiEventAnalyzer::setIdleRegistered(bool on)
{
    if (idleRegistered == on) return;
    UController& controller = UController::instance();
    if (on)
        controller.addIdleClient(this);
    else
    {
        controller.removeIdleClient(this);
        setActive(false);
    }
    idleRegistered = on;
}

void PMidiEventAnalyzer::analyze(const PMidiEvent& event)
{
    const uint8 status = event.getStatus();
    if (!active || (status & 0xF0) == 0xF0) return;
    const uint8 channel = event.getChannel();
    const uint8 number = event.getData1();
    // The second half of a 14-bit controller pair: controller n + 32 after n.
    if (candidate && status == 0xB0 && candidate->status == status && candidate->channel == channel &&
        number != candidate->address && number == (candidate->address | 0x20))
    {
        // Controller 7 followed by 39 (7 | 0x20) flags candidate 7 and drops 39. The next 7
        // inherits the flag below, so it still compares equal and is reported.
        candidate->flags |= PUniRemoteControlEntry::k14Bit;
        return;
    }
    auto* record = new UniControlData;
    record->status = status;
    record->channel = channel;
    // The first data byte of these kinds is a value, not a control number; address 0 lets
    // successive messages of one control match.
    record->address = status == 0xC0 || status == 0xD0 || status == 0xE0 ? 0 : number;
    record->maxValue = 0;
    record->flags = 0;
    record->name.assign("");
    // A note-off is recorded as a note-on, so pressing and releasing one key already counts as a
    // repeat.
    if (candidate && status == 0xB0 && candidate->status == status && candidate->channel == channel &&
        candidate->address == record->address)
        record->flags = candidate->flags;
    else if (status == 0x80)
        record->status = 0x90;
    if (candidate)
    {
        if (learnedSame(*record, *candidate))
        {
            report(record);
            delete record;
            return;
        }
        dropCandidate();
    }
    candidate = record;
    // 0 means no sequence; a clock that reads 0 (or has wrapped past the
    // signed range after weeks of uptime) still starts one.
    if (firstTime == 0) firstTime = learnNow() == 0 ? 1 : learnNow();
}

void PMidiEventAnalyzer::report(UniControlData* record)
{
    if (record && target)
    {
        FMessage message(kReportMessage);
        FAttributeValue pointer;
        pointer.setPointer(record);
        message.setValue(kRecordKey, pointer);
        target->notify(message);
    }
    setActive(false);
}

bool PMidiEventAnalyzer::notify(FMessage& message)
{
    // The unsigned difference stays correct when the clock wraps. With firstTime 1000, a reading
    // of 1250 still waits and 1251 reports.
    if (message.isMessage("Idle") && firstTime != 0 && candidate &&
        static_cast<int32>(static_cast<uint32>(learnNow()) - static_cast<uint32>(firstTime)) > kTimeout)
        report(candidate);
    return false;
}
