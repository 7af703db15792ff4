#include "model/devices/standins/projectwindowservices.h"

#include "base/values/ustringlistvalue.h"

UStringListValue* createQuantizeMenuValue()
{
    return new UStringListValue;
}

int32 PTesselAudioExport::asked = 0;

bool PTesselAudioExport::run(MRoot* /*root*/, Target /*target*/)
{
    ++asked;
    return false;
}
