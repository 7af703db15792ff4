/*
 * Carries text to a console either at once, through printf and newLine, or by way of the
 * messenger. writeDeferred packs the text into a message addressed to this object, and notify
 * unpacks it and calls the 16-bit write. Destruction cancels what is still queued for the console.
 */
#include "base/utilities/fconsole.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/iids.h"
#include "base/strings/fstring.h"
#include "platform/text/cformat.h"

#include <cstdarg>

using namespace Veltraxon;

constinit const FUID IConsole::iid = kIConsoleIid;

namespace
{

constexpr const char8* kDeferWrite = "DeferWrite";
constexpr const char8* kTextKey = "CmString";
// The longest text printf writes, as String::printf keeps it.
constexpr int32 kPrintfLimit = 4096;

} // namespace

FConsole::~FConsole()
{
    // The cast gives the same CmObject address that writeDeferred posts to, which is how the
    // messenger is told whose messages to drop.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

tresult FConsole::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IConsole::iid))
    {
        addRef();
        *obj = static_cast<IConsole*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool FConsole::notify(FMessage& message)
{
    if (!message.isMessage(kDeferWrite)) return false;
    CmObject* text = message.getObject(kTextKey);
    if (text && text->isA("CmString")) write(static_cast<CmString*>(text)->text16());
    return true;
}

tresult FConsole::write(const char8* text)
{
    writeDeferred(text);
    return kResultOk;
}

int32 FConsole::newLine()
{
    return write(u"\n");
}

void FConsole::readLine(String& line)
{
    line.remove();
    // Only 0 and 13 stop the loop, so an empty line and missing input both leave line empty.
    for (char16 c = readChar(); c != 0 && c != 13; c = readChar())
        line.append(c);
}

void FConsole::swapColours()
{
    const uint32 oldForeground = foreground;
    setForeground(background);
    setBackground(oldForeground);
}

int32 FConsole::printf(const char16* format, ...)
{
    char16 text[kPrintfLimit + 1];
    text[0] = 0;
    if (format)
    {
        va_list args;
        va_start(args, format);
        // A failed format is cut to the empty text, so write does not see a partial result.
        if (Platform::formatUtf16(text, kPrintfLimit + 1, format, args) < 0) text[0] = 0;
        va_end(args);
    }
    return write(text);
}

void FConsole::writeDeferred(const char8* text)
{
    if (!text || !*text) return;
    const String wide(text);
    writeDeferred(wide.text16());
}

void FConsole::writeDeferred(const char16* text)
{
    if (!text || !*text) return;
    FMessenger* messenger = FMessenger::instance();
    if (!messenger)
    {
        write(text);
        return;
    }
    auto* message = new FMessage(kDeferWrite);
    // The message carries its own CmString, so the caller's buffer need not last until delivery.
    message->setObject(kTextKey, new CmString(text), 1);
    messenger->postMessage(static_cast<CmObject*>(this), message, false);
}
