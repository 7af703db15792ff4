/*
 * Tests by plain character rules whether a text is a web or e-mail address, and hands URIs to an
 * installed callback. Both checks take an optional scheme off the front and leave the domain to
 * one host name test. The opening calls do not run these checks: they convert to UTF-8, add a
 * scheme where one is needed and pass the result on. The callback is one pointer shared by the
 * whole program and starts as null, so opening answers false until setOpener() has installed one.
 */
#include "gui/controls/ulinkhelper.h"

#include "base/object/fseam.h"
#include "platform/text/textcodec.h"

namespace
{

ULinkHelper::Opener installed = nullptr;

std::u16string linkTextOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

char16 lower(char16 c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16>(c + 32) : c;
}

// Length of `prefix` when `text` starts with it ignoring ASCII case, else 0.
size_t prefixLength(const std::u16string& text, const char16* prefix)
{
    // Just the text is lowered here, so `prefix` has to be given in lower case.
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || lower(text[i]) != prefix[i]) return 0;
    return i;
}

size_t schemeLength(const std::u16string& text)
{
    for (const char16* scheme : {u"http://", u"https://", u"ftp://"})
        if (size_t n = prefixLength(text, scheme)) return n;
    return 0;
}

bool isAsciiAlnum(char16 c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool hasSpaceOrControl(const std::u16string& text)
{
    for (char16 c : text)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// Labels of letters, digits and '-', joined by single dots; at least two.
bool isHostName(const std::u16string& host)
{
    // With dots barred at both ends here and two in a row refused below, no label can be empty:
    // ".a" and "a..b" fail, "a.b" passes.
    if (host.empty() || host.front() == u'.' || host.back() == u'.') return false;
    bool dot = false;
    char16 previous = 0;
    for (char16 c : host)
    {
        if (c == u'.')
        {
            if (previous == u'.') return false;
            dot = true;
        }
        else if (!isAsciiAlnum(c) && c != u'-')
            return false;
        previous = c;
    }
    return dot;
}

bool isLocalPartChar(char16 c)
{
    if (isAsciiAlnum(c)) return true;
    for (const char* s = "!#$%&'*+-/=?^_`{|}~."; *s; ++s)
        if (c == static_cast<char16>(*s)) return true;
    return false;
}

bool toUtf8(const std::u16string& text, std::string& out)
{
    out.clear();
    return Platform::encodeText(Platform::TextEncoding::Utf8, text.data(), text.size(), out);
}

// Percent-encodes every byte but the unreserved characters and `keep`.
std::string percentEncoded(const std::string& utf8, const char* keep = "")
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8)
    {
        bool plain = (c < 0x80 && isAsciiAlnum(c)) || c == '-' || c == '.' || c == '_' || c == '~';
        for (const char* k = keep; !plain && *k; ++k)
            plain = c == static_cast<unsigned char>(*k);
        if (plain)
            out += static_cast<char>(c);
        else
        {
            out += '%';
            // High half first: the byte 0xC3 becomes "%C3". The unsigned type of `c` keeps both
            // indices within 0..15.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool open(const std::string& uri)
{
    return installed && installed(uri);
}

} // namespace

bool ULinkHelper::isValidUrl(const char16* text)
{
    std::u16string url = linkTextOf(text);
    if (url.empty() || hasSpaceOrControl(url)) return false;
    std::u16string rest = url.substr(schemeLength(url));
    // Cuts off path, query, fragment and port: "a.b:80/c" leaves "a.b". With none of them `end` is
    // npos and the whole rest is tested.
    size_t end = rest.find_first_of(u"/?#:");
    return isHostName(rest.substr(0, end));
}

bool ULinkHelper::isValidEmail(const char16* text)
{
    std::u16string address = linkTextOf(text);
    if (address.empty() || hasSpaceOrControl(address)) return false;
    address = address.substr(prefixLength(address, u"mailto:"));
    size_t at = address.find(u'@');
    // Refuses an empty local part, a missing '@' and a second '@', so the address splits into
    // exactly two parts.
    if (at == 0 || at == std::u16string::npos || address.find(u'@', at + 1) != std::u16string::npos)
        return false;
    for (size_t i = 0; i < at; ++i)
        if (!isLocalPartChar(address[i])) return false;
    return isHostName(address.substr(at + 1));
}

bool ULinkHelper::openUrl(const char16* url)
{
    std::u16string text = linkTextOf(url);
    if (text.empty()) return false;
    if (text.find(u"://") == std::u16string::npos) text = u"http://" + text;
    std::string uri;
    return toUtf8(text, uri) && open(uri);
}

bool ULinkHelper::startEmail(const char16* address, const char16* subject, const char16* body)
{
    std::u16string to = linkTextOf(address);
    to = to.substr(prefixLength(to, u"mailto:"));
    std::string to8, subject8, body8;
    // A part that cannot be converted ends the call before anything is opened. Null parts count as
    // empty.
    if (!toUtf8(to, to8) || !toUtf8(linkTextOf(subject), subject8) || !toUtf8(linkTextOf(body), body8)) return false;
    // The '@' of the address stays as it is; in subject and body it is encoded like the
    // separators, '&' becoming "%26".
    std::string uri = "mailto:" + percentEncoded(to8, "@") + "?subject=" + percentEncoded(subject8) +
                      "&body=" + percentEncoded(body8);
    return open(uri);
}

bool ULinkHelper::openUri(const std::string& uri)
{
    return !uri.empty() && open(uri);
}

std::string ULinkHelper::percentEncode(const std::string& utf8)
{
    return percentEncoded(utf8);
}

QUIVRA_SEAM(uLinkHelperSetOpenerSeam, "ULinkHelper::setOpener", "frame_gui");

ULinkHelper::Opener ULinkHelper::setOpener(Opener opener)
{
    // Told on removal too: a null opener counts as not installed.
    uLinkHelperSetOpenerSeam.setInstalled(opener != nullptr);
    Opener before = installed;
    installed = opener;
    return before;
}
