#include "midi/trackservices/pmidiinputvaluebox.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"

namespace
{

constexpr uint64 kMidiInputWaiting = uint64(1) << 32;

} // namespace

PMidiInputValueBox::PMidiInputValueBox(const URect& rect, int32 style, UValue* value, CmObject* track,
                                       int32 kind)
    : UValueBox(rect, value, style), inputKind(kind)
{
    listen(track);
}

PMidiInputValueBox::PMidiInputValueBox(const PMidiInputValueBox& other)
    : UValueBox(other), PMidiTrackInputLink(), inputKind(other.inputKind)
{
    listen(other.getTrack());
}

PMidiInputValueBox::~PMidiInputValueBox()
{
    // Unregistered first: once the track's receiver lock is free again, its
    // input thread no longer calls this box.
    link(false, nullptr);
    if (idleClient) UController::instance().removeIdleClient(this);
}

void PMidiInputValueBox::listen(CmObject* track)
{
    if (!linkTrack(track) || idleClient) return;
    UController::instance().addIdleClient(this);
    idleClient = true;
}

int32 PMidiInputValueBox::onMidiEvent(std::intptr_t, PMidiEvent* event)
{
    if (!event || event->getStatusByte() >= 0xF0) return 0;
    const uint64 bytes = uint64(event->getStatusByte()) | uint64(event->getData1()) << 8 |
                         uint64(event->getData2()) << 16;
    pendingInput.store(kMidiInputWaiting | bytes, std::memory_order_release);
    return 0;
}

bool PMidiInputValueBox::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        takeInput();
        return true;
    }
    return UValueBox::notify(message);
}

bool PMidiInputValueBox::inputValue(int32 kind, uint8 status, uint8 data1, uint8 data2, bool signedField,
                                    int32& out)
{
    const uint8 type = status & 0xF0;
    const bool noteOn = type == 0x90 && data2 != 0;
    switch (kind)
    {
    case kPitchInput:
        if (!noteOn) return false;
        out = data1;
        return true;
    case kVelocityInput:
        if (!noteOn) return false;
        out = data2;
        return true;
    case kOffVelocityInput:
        // A note-on of velocity 0 carries no release velocity.
        if (type != 0x80) return false;
        out = data2;
        return true;
    case kValueInput:
    {
        if (status >= 0xF0 || type < 0x90 || (type == 0x90 && !noteOn)) return false;
        // The value as the document's event of that kind reads it.
        auto* engine = new PMidiEvent(status, data1, data2);
        MMidiEvent* event = MMidiEvent::createFromEngineEvent(*engine);
        engine->releaseRef();
        if (!event) return false;
        out = signedField ? event->getValue() - event->getCenterValue() : event->getValue();
        event->releaseRef();
        return true;
    }
    default:
        return false;
    }
}

bool PMidiInputValueBox::takeInput()
{
    const uint64 word = pendingInput.exchange(0, std::memory_order_acq_rel);
    UValue* value = getValue();
    if (!(word & kMidiInputWaiting) || !value || !value->isEnabled()) return false;
    int32 number = 0;
    if (!inputValue(inputKind, uint8(word), uint8(word >> 8), uint8(word >> 16), value->getMin() < 0, number))
        return false;
    // Edited as a typed value is: the controller bound to it hears one edit.
    // The box stays while the edit runs, should its view go meanwhile.
    retain();
    beginValueEdit();
    value->editValue(number);
    endValueEdit();
    releaseRef();
    return true;
}
