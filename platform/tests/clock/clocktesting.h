#pragma once
// Pins the time zone and the date locale for the length of a test and puts
// back what was there.

#include "platform/clock/localtime.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace ClockTesting
{

inline std::optional<std::string> readVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

inline void restoreVariable(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone) : saved(readVariable("TZ"))
    {
        setenv("TZ", zone, 1);
        Platform::resetTimeZone();
    }
    ~ScopedTimeZone()
    {
        restoreVariable("TZ", saved);
        Platform::resetTimeZone();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved;
};

// The process locale goes to "C" and the environment names the user's, which
// the formatters then follow; it needs no installed C library locale.
class ScopedDateLocale
{
public:
    explicit ScopedDateLocale(const char* name)
        : savedLocale(std::setlocale(LC_ALL, nullptr)), savedAll(readVariable("LC_ALL"))
    {
        std::setlocale(LC_ALL, "C");
        setenv("LC_ALL", name, 1);
    }
    ~ScopedDateLocale()
    {
        restoreVariable("LC_ALL", savedAll);
        std::setlocale(LC_ALL, savedLocale.c_str());
    }
    ScopedDateLocale(const ScopedDateLocale&) = delete;
    ScopedDateLocale& operator=(const ScopedDateLocale&) = delete;

private:
    std::string savedLocale;
    std::optional<std::string> savedAll;
};

} // namespace ClockTesting
