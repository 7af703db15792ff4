#include "midi/trackservices/pmidistepinput.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "midi/channel/imidichannelparts.h"

namespace
{

FInitializer gStepInputStartUp(&PMidiStepInput::startUp, "PMidiStepInput");

} // namespace

PMidiTrackInputLink::~PMidiTrackInputLink()
{
    release();
}

void PMidiTrackInputLink::release()
{
    if (!held) return;
    if (heldFace) heldFace->removeMidiReceiver(this);
    CmObject* old = held;
    held = nullptr;
    heldFace = nullptr;
    old->releaseRef();
}

bool PMidiTrackInputLink::link(bool on, IMidiTrackContext* context)
{
    if (!on)
    {
        if (!held) return false;
        release();
        return true;
    }
    if (!context) return false;
    return linkTrack(context->getContextTrack());
}

bool PMidiTrackInputLink::linkTrack(CmObject* track)
{
    auto* face = track ? dynamic_cast<IMidiChannelTrack*>(track) : nullptr;
    if (face && track != held)
    {
        release();
        track->retain();
        held = track;
        heldFace = face;
        face->addMidiReceiver(this);
    }
    return held != nullptr;
}

int32 PMidiTrackInputLink::onMidiEvent(std::intptr_t, PMidiEvent*)
{
    ++received;
    return 0;
}

bool PMidiSelectionChanger::setActive(bool on, IMidiTrackContext* context)
{
    if (on == active) return false;
    const bool now = on ? connectTrack(true, context) : !connectTrack(false, nullptr);
    if (now == active) return false;
    active = now;
    activeValue.setValue(now ? 1 : 0);
    return true;
}

UValue* PMidiSelectionChanger::getValue(const char8* name)
{
    return name && std::strcmp(name, "active") == 0 ? &activeValue : nullptr;
}

void PMidiStepInput::startUp()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    int32 value = 0;
    for (const char8* key : {kStepInputStatus, kSelChangerStatus})
        if (!pool->getInt(kSettingsGroup, key, value)) pool->setInt(kSettingsGroup, key, 0);
}
