/*
 * Opens web and mail addresses through the desktop. Mail requests are turned into a mailto address
 * and join web addresses in openURL, which insists on a scheme before handing UTF-8 to ULinkHelper
 * and the opener installed at load. Mail with an attachment goes straight to the platform call
 * instead. Requests can also be posted as messages, which notify turns back into the same direct
 * calls. One shared instance is created on demand and released at shutdown.
 */
#include "gui/controls/ghtmlbrowser.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/controls/ulinkhelper.h"
#include "platform/desktop/desktop.h"

#include <string>

namespace
{

GHTMLBrowser* gBrowser = nullptr;

std::u16string textOf(const char16* text)
{
    // Null becomes an empty string, so the functions built on this need no null test of their own.
    return text ? std::u16string(text) : std::u16string();
}

std::string utf8OfText(const std::u16string& text)
{
    Veltraxon::String string;
    string.assign(text.c_str());
    return utf8Of(string);
}

bool openOnDesktop(const std::string& uri)
{
    return Platform::openWithDesktop(uri.c_str());
}

const FInitializer installOpener([] { GHTMLBrowser::installDesktopOpener(); }, "GHTMLBrowser");
const FTerminator browserShutdown([] { GHTMLBrowser::releaseInstance(); }, "GHTMLBrowser");

} // namespace

GHTMLBrowser::~GHTMLBrowser()
{
    // A message still queued for this object would otherwise be delivered after its destruction.
    // The messenger can be absent, hence the test.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

GHTMLBrowser* GHTMLBrowser::getInstance()
{
    if (!gBrowser) gBrowser = new GHTMLBrowser;
    return gBrowser;
}

GHTMLBrowser* GHTMLBrowser::peekInstance()
{
    // Null when no instance exists yet; unlike getInstance, this never creates one.
    return gBrowser;
}

void GHTMLBrowser::releaseInstance()
{
    if (GHTMLBrowser* browser = gBrowser)
    {
        // Cleared before the reference is dropped, so code run during destruction finds no
        // half-destroyed instance. A second release does nothing.
        gBrowser = nullptr;
        browser->releaseRef();
    }
}

void GHTMLBrowser::installDesktopOpener()
{
    ULinkHelper::setOpener(&openOnDesktop);
}

bool GHTMLBrowser::hasScheme(const char16* text)
{
    const std::u16string t = textOf(text);
    auto isLetter = [](char16 c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (t.empty() || !isLetter(t[0])) return false;
    for (size_t i = 1; i < t.size(); ++i)
    {
        const char16 c = t[i];
        if (c == u':') return true;
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
    }
    return false;
}

bool GHTMLBrowser::openURL(const char16* text)
{
    // Only an address reaches the opener: nothing it could take for an option.
    if (!hasScheme(text)) return false;
    return ULinkHelper::openUri(utf8OfText(textOf(text)));
}

bool GHTMLBrowser::mailTo(const char16* address, const char16* subject, const char16* body)
{
    const std::u16string to = textOf(address);
    std::string url = to.find(u"mailto:") == std::u16string::npos ? "mailto:" : "";
    url += utf8OfText(to);
    const bool withSubject = subject && *subject, withBody = body && *body;
    if (withSubject || withBody)
    {
        url += "?";
        if (withSubject) url += "subject=" + ULinkHelper::percentEncode(utf8OfText(subject));
        if (withSubject && withBody) url += "&";
        if (withBody) url += "body=" + ULinkHelper::percentEncode(utf8OfText(body));
    }
    Veltraxon::String wide;
    // openURL takes 16-bit text, so the UTF-8 address is converted back; if that fails, nothing is
    // opened.
    if (!wide.fromUtf8(url.c_str())) return false;
    wide.toWideString();
    return openURL(wide.text16());
}

bool GHTMLBrowser::mailWithAttachment(const char16* address, const char16* subject, const char16* body,
                                      const char16* attachment)
{
    // An address is mandatory here, whereas mailTo accepts none; the other three arguments may be
    // null and are then passed as empty strings.
    if (!address || !*address) return false;
    auto utf8 = [](const char16* text) { return text ? utf8OfText(text) : std::string(); };
    std::string to = utf8(address);
    return Platform::mailWithDesktop(to.c_str(), utf8(subject).c_str(), utf8(body).c_str(), utf8(attachment).c_str());
}

namespace
{

// True means the message was queued, not that anything was opened. The name must be one that the
// receiver's notify recognises, and a null address travels as an empty one.
bool browserPost(CmObject* receiver, const char8* name, const char16* address)
{
    FMessenger* messenger = FMessenger::instance();
    if (!receiver || !messenger) return false;
    auto* message = new FMessage(name);
    message->setString16("address", address ? address : u"");
    messenger->postMessage(receiver, message, false);
    return true;
}

} // namespace

bool GHTMLBrowser::postOpenURL(CmObject* receiver, const char16* address)
{
    return browserPost(receiver, "openURL", address);
}

bool GHTMLBrowser::postMailTo(CmObject* receiver, const char16* address)
{
    return browserPost(receiver, "mailTo", address);
}

void GHTMLBrowser::setFolder(const char16* text)
{
    folder = textOf(text);
}

// Only composes the text and starts nothing. Outside kRemoteMode the command is the address
// itself, so a null address yields an empty command.
void GHTMLBrowser::makeBrowserCommand(const char16* address, Veltraxon::String& command) const
{
    std::u16string line;
    if (mode == kRemoteMode)
    {
        line = folder;
        line += u"/browser.sh netscape \"-no-about-splash -remote '";
        line += textOf(address);
        line += u"'\" &";
    }
    else
        line = textOf(address);
    command.assign(line.c_str());
    command.toWideString();
}

bool GHTMLBrowser::notify(FMessage& message)
{
    const bool open = message.isMessage("openURL");
    if (!open && !message.isMessage("mailTo")) return false;
    Veltraxon::String address;
    // The 16-bit form wins if both are present; the narrow form is read as UTF-8.
    if (const char16* wide = message.getString16("address"))
        address.assign(wide);
    else if (const char8* narrow = message.getString8("address"))
        address.fromUtf8(narrow);
    address.toWideString();
    if (!address.isEmpty())
    {
        if (open)
            openURL(address.text16());
        else
            mailTo(address.text16(), nullptr, nullptr);
    }
    // The message counts as handled even if the address was empty or opening it failed.
    return true;
}

bool GHTMLBrowser::isURL(const char16* text)
{
    const std::u16string t = textOf(text);
    const size_t colon = t.find(u':');
    if (t.empty() || colon == std::u16string::npos) return false;
    const std::u16string scheme = t.substr(0, colon);
    const size_t slash = t.find(u'/');
    if (slash == std::u16string::npos) return false;
    const std::u16string rest = slash + 2 < t.size() ? t.substr(slash + 2) : std::u16string();
    const size_t dot = rest.rfind(u'.');
    const std::u16string top = dot == std::u16string::npos ? rest : rest.substr(dot + 1);
    return !scheme.empty() && !rest.empty() && !top.empty();
}

// Splits at the first at sign and needs text on both sides. Without a dot the whole domain serves
// as its last part, so "joe@host" passes while "joe@host." fails.
bool GHTMLBrowser::isMailAddress(const char16* text)
{
    const std::u16string t = textOf(text);
    const size_t at = t.find(u'@');
    if (t.empty() || at == std::u16string::npos) return false;
    const std::u16string local = t.substr(0, at), domain = t.substr(at + 1);
    const size_t dot = domain.rfind(u'.');
    const std::u16string top = dot == std::u16string::npos ? domain : domain.substr(dot + 1);
    return !local.empty() && !domain.empty() && !top.empty();
}
