#pragma once
// Times stored with a medium count at the file's sample rate; the project
// counts at its own. These convert a file's seconds to the project's and
// back, through the frame they fall on.

namespace MediaTime
{

// Unchanged without a global transport, at a project rate of 0 or equal to
// the file's; else round(seconds x file rate) / project rate.
double convertFileTime(double seconds, double fileRate);
// The other way, the seconds first wrapped into one day (0 to 86400).
double convertProjectTime(double seconds, double fileRate);
// Both with the project's rate given (0: none).
double convertFileTime(double seconds, double fileRate, double projectRate);
double convertProjectTime(double seconds, double fileRate, double projectRate);

} // namespace MediaTime
