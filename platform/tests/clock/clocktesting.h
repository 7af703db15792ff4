#pragma once
// Pins the time zone and the date locale for the length of a test and puts
// back what was there.

#include "platform/clock/localtime.h"
#include "testsupport/testsupport.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace ClockTesting
{

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone) : environment("TZ", zone) { Platform::resetTimeZone(); }
    ~ScopedTimeZone()
    {
        environment.restore();
        Platform::resetTimeZone();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QuivraTesting::ScopedEnvironment environment;
};

// The process locale goes to "C" and the environment names the user's, which
// the formatters then follow; it needs no installed C library locale.
class ScopedDateLocale
{
public:
    explicit ScopedDateLocale(const char* name) : savedLocale(std::setlocale(LC_ALL, nullptr))
    {
        std::setlocale(LC_ALL, "C");
        environment.set("LC_ALL", name);
    }
    ~ScopedDateLocale()
    {
        environment.restore();
        std::setlocale(LC_ALL, savedLocale.c_str());
    }
    ScopedDateLocale(const ScopedDateLocale&) = delete;
    ScopedDateLocale& operator=(const ScopedDateLocale&) = delete;

private:
    std::string savedLocale;
    QuivraTesting::ScopedEnvironment environment;
};

} // namespace ClockTesting
