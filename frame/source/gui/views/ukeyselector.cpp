/*
 * Collects printable key strokes into a prefix and walks the client's items for one that begins
 * with it. onKey does the search and notes the time of the last hit; notify and stopSearch end it.
 * lastKeyTime also marks the registration: from 0 up the selector is an idle client of the
 * controller, at -1 it is not, so the two must change together.
 */
#include "gui/views/ukeyselector.h"

#include "base/messages/fmessage.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"

namespace
{

// The item's text as the search compares it: lower case, 8-bit.
std::string keySelectorTextOf(const Veltraxon::String& text)
{
    Veltraxon::String lower(text);
    lower.toLower();
    lower.toMultiByte();
    const char8* bytes = lower.text8();
    return bytes ? std::string(bytes) : std::string();
}

bool keySelectorPrintable(char16 c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c < 0xE000);
}

} // namespace

UKeySelector::UKeySelector(IKeySelector* client) : client(client)
{
    typedChars.reserve(128);
}

UKeySelector::UKeySelector(const UKeySelector& other)
    : CmObject(other), client(other.client), typedChars(other.typedChars), lastKeyTime(other.lastKeyTime)
{
    if (lastKeyTime >= 0) UController::instance().addIdleClient(this);
}

UKeySelector::~UKeySelector()
{
    if (lastKeyTime >= 0) UController::instance().removeIdleClient(this);
}

void UKeySelector::stopSearch()
{
    if (lastKeyTime >= 0) UController::instance().removeIdleClient(this);
    typedChars.clear();
    lastKeyTime = -1;
}

bool UKeySelector::onKey(const UKeyCode& key)
{
    if (key.modifiers != 0 || !client || !keySelectorPrintable(key.character))
    {
        stopSearch();
        return false;
    }
    const std::string typed = keySelectorTextOf(Veltraxon::String(&key.character, 1, false));
    if (typed.size() != 1) return false;
    const char c = typed[0];

    int32 index = -1;
    void* cookie = nullptr;
    Veltraxon::String text;
    if (!client->getCurrentItem(index, cookie, text)) return false;
    const int32 start = index;
    const size_t n = typedChars.size();
    bool found = false;
    bool more = true;
    // A fresh search steps past the current item first; with a prefix the current item is tested
    // too, so after "b" chose "bear" an "e" stays on it.
    if (n == 0) more = client->getNextItem(index, cookie, text) && index != start;
    while (more)
    {
        const std::string candidate = keySelectorTextOf(text);
        if (candidate.size() > n && candidate[n] == c && candidate.compare(0, n, typedChars) == 0)
        {
            found = true;
            break;
        }
        more = client->getNextItem(index, cookie, text) && index != start;
    }
    if (!found)
    {
        // The prefix survives a miss; the call with -1 lets the client release its cookie.
        client->selectItem(-1, cookie);
        return false;
    }
    if (lastKeyTime < 0) UController::instance().addIdleClient(this);
    lastKeyTime = UController::getSystemTime();
    typedChars.push_back(c);
    client->selectItem(index == start ? -1 : index, cookie);
    return true;
}

bool UKeySelector::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    // At exactly 1000 ms the search goes on, at 1001 it ends.
    if (lastKeyTime >= 0 && UController::getSystemTime() - lastKeyTime < kPauseMilliseconds + 1) return true;
    stopSearch();
    return true;
}
