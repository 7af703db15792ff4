// A channel's meters: the peak and clip indicators and the meter queues.

#include "audio/channels/qebchannel.h"

void QEBChannel::resetMeters(bool peaks, bool clips)
{
    if (peaks) peak.setFloat(0.0f);
    if (clips) clip.setValue(0);
}
