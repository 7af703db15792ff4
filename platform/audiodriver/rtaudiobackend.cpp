#include "platform/audiodriver/audiodriver.h"

namespace Platform::Audio
{

Backend* rtAudioBackend()
{
    return nullptr;
}

} // namespace Platform::Audio
