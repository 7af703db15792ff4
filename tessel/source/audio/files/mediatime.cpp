/*
 * Converts times between a file and the project by keeping the sample frame number and changing
 * the rate it is counted at.
 */
#include "audio/files/mediatime.h"

#include "transport/transport/tgtransport.h"

#include <cmath>

namespace MediaTime
{

namespace
{
constexpr double kMediaTimeDay = 86400.0;

double mediaTimeProjectRate()
{
    // With no transport, the 0.0 makes both conversions skip the rescaling.
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getSampleRate() : 0.0;
}
} // namespace

double convertFileTime(double seconds, double fileRate, double projectRate)
{
    if (projectRate <= 0.0 || projectRate == fileRate || fileRate <= 0.0) return seconds;
    // At file rate 44100, 1.0 s is frame 44100, which a 48000 project reaches at 0.91875 s.
    return std::round(seconds * fileRate) / projectRate;
}

double convertProjectTime(double seconds, double fileRate, double projectRate)
{
    double wrapped = std::fmod(seconds, kMediaTimeDay);
    // fmod keeps the sign of its input, so -1.0 becomes 86399.0 here.
    if (wrapped < 0.0) wrapped += kMediaTimeDay;
    if (projectRate <= 0.0 || projectRate == fileRate || fileRate <= 0.0) return wrapped;
    return std::round(wrapped * projectRate) / fileRate;
}

double convertFileTime(double seconds, double fileRate)
{
    return convertFileTime(seconds, fileRate, mediaTimeProjectRate());
}

double convertProjectTime(double seconds, double fileRate)
{
    return convertProjectTime(seconds, fileRate, mediaTimeProjectRate());
}

} // namespace MediaTime
