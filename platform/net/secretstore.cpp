/*
 * Keeps secrets under a (service, account) pair, either in the desktop's secret service or in a
 * map in this process. One shared State holds the map, the choice of backend and the lock that the
 * public calls take before touching either. The file-local helpers that receive a State expect
 * that lock to be held already. Store, lookup and remove deal with the map before the desktop, and
 * this order keeps the two places consistent.
 */
#include "platform/net/secretstore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace Platform
{

namespace
{

enum class Backend
{
    Undecided,
    Memory,
    Desktop
};

using Key = std::pair<std::string, std::string>;

struct State
{
    std::mutex lock;
    Backend backend = Backend::Undecided;
    std::map<Key, std::string> entries;
};

State& state()
{
    // Built on the first call; the language guarantees that this happens once even when several
    // threads arrive together.
    static State instance;
    return instance;
}

// Overwrites the text before its memory goes back to the allocator.
void wipe(std::string& text)
{
    // Unlike a plain memset on memory about to be released, explicit_bzero may not be optimised
    // away.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

const SecretSchema* schema()
{
    static const SecretSchema instance = []
    {
        // Zeroing the whole struct leaves the name of the attribute after "account" null, which is
        // how libsecret finds the end of the list.
        SecretSchema value{};
        value.name = "org.quivra.Secret";
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0].name = "service";
        value.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        value.attributes[1].name = "account";
        value.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return value;
    }();
    return &instance;
}

// A service counts only when it answers: opening a session is a real call to
// it, which fails at once when no bus or no service is there.
bool desktopServiceAnswers()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) g_error_free(error);
    if (!service) return false;
    // Only the fact that a service answered matters here; the password calls below are not given
    // this object, so the reference is dropped at once.
    g_object_unref(service);
    return true;
}

// Called with the lock held.
Backend backend(State& s)
{
    // The probe is a blocking call made under the lock, so the first user may wait and others wait
    // with it; afterwards the stored answer is returned until reset.
    if (s.backend == Backend::Undecided)
        s.backend = desktopServiceAnswers() ? Backend::Desktop : Backend::Memory;
    return s.backend;
}

bool validNames(const char* service, const char* account)
{
    return service && *service && account && *account;
}

bool removeFromMemory(State& s, const Key& key)
{
    auto found = s.entries.find(key);
    if (found == s.entries.end()) return false;
    // The wipe has to precede the erase, which hands the string's memory back.
    wipe(found->second);
    s.entries.erase(found);
    return true;
}

bool storeInDesktop(const char* service, const char* account, const std::string& secret)
{
    // The label is what keyring programs display, for instance "mail (anna)". Look-ups go by the
    // two attributes, not by this text.
    std::string label = std::string(service) + " (" + account + ")";
    GError* error = nullptr;
    gboolean done =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &error, "service", service, "account", account, nullptr);
    if (error) g_error_free(error);
    return done != FALSE;
}

bool lookupInDesktop(const char* service, const char* account, std::string& secret)
{
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service, "account",
                                               account, nullptr);
    if (error) g_error_free(error);
    // A null result covers both an absent entry and a failed call, so callers cannot tell these
    // apart.
    if (!found) return false;
    secret.assign(found);
    // The returned text belongs to libsecret's allocator and needs its own release call, which
    // also clears it.
    secret_password_free(found);
    return true;
}

bool removeFromDesktop(const char* service, const char* account)
{
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account",
                                                  account, nullptr);
    if (error) g_error_free(error);
    return removed != FALSE;
}

} // namespace

bool SecretStore::store(const char* service, const char* account, const std::string& secret)
{
    if (!validNames(service, account) || secret.find('\0') != std::string::npos) return false;
    if (secret.empty())
    {
        // remove takes the lock itself and std::mutex is not recursive, so this branch must stay
        // ahead of the guard below.
        remove(service, account);
        return true;
    }
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const Key key(service, account);
    // The old memory entry goes first for two reasons: lookup reads memory before the desktop, so
    // a leftover would hide the newly stored secret, and emplace below does not overwrite an
    // existing key.
    removeFromMemory(s, key);
    if (backend(s) == Backend::Desktop && storeInDesktop(service, account, secret)) return true;
    // Reached when memory is the chosen backend or the desktop refused this one secret; a refusal
    // leaves the backend choice as it is.
    s.entries.emplace(key, secret);
    return true;
}

bool SecretStore::lookup(const char* service, const char* account, std::string& secret)
{
    wipe(secret);
    if (!validNames(service, account)) return false;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto found = s.entries.find(Key(service, account));
    if (found != s.entries.end())
    {
        secret = found->second;
        return true;
    }
    return backend(s) == Backend::Desktop && lookupInDesktop(service, account, secret);
}

bool SecretStore::remove(const char* service, const char* account)
{
    if (!validNames(service, account)) return false;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    bool removed = removeFromMemory(s, Key(service, account));
    // Both places are cleared, since a refused update can leave a memory entry in front of an
    // older desktop one. Removing only the first would bring the older secret back.
    if (backend(s) == Backend::Desktop && removeFromDesktop(service, account)) removed = true;
    return removed;
}

bool SecretStore::usesDesktopService()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return backend(s) == Backend::Desktop;
}

void SecretStore::reset()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& entry : s.entries)
        wipe(entry.second);
    s.entries.clear();
    s.backend = Backend::Undecided;
}

} // namespace Platform
