#pragma once
// Secrets (passwords) kept by service and account, never in a file in the
// clear.
//
// When the desktop runs a secret service (a session bus is named by
// DBUS_SESSION_BUS_ADDRESS and the service answers there), secrets go to it
// through libsecret and outlive the run. Otherwise, or when the service
// refuses a secret, they are kept in this process's memory only and are gone
// at exit. Which form is used is decided on first use and kept; memory
// entries are looked at first, so a secret the service refused is still found
// for the rest of the session. Memory copies are wiped when replaced or
// removed. All operations are thread-safe.

#include <string>

namespace Platform
{

class SecretStore
{
public:
    // Keeps `secret` under (service, account), replacing what was there; an
    // empty secret removes the entry. False for a null or empty service or
    // account, and for a secret holding a zero byte (secrets are text).
    static bool store(const char* service, const char* account, const std::string& secret);
    // True, with the secret, when one is kept; else false with `secret` empty.
    static bool lookup(const char* service, const char* account, std::string& secret);
    // True when an entry was removed.
    static bool remove(const char* service, const char* account);

    // Whether the desktop's secret service is used (decided on first use).
    static bool usesDesktopService();
    // Forgets the memory entries and the decision, so that the next call
    // decides again. For tests.
    static void reset();
};

} // namespace Platform
