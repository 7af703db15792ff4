#include "gui/text/uformatstring.h"

#include "base/strings/fstring.h"
#include "gui/graphics/udrawport.h"
#include "gui/translation/ulanguage.h"

#include <algorithm>

using Veltraxon::Rect;

namespace
{

constexpr char16 kCR = 13;
constexpr char16 kLF = 10;
const std::u16string kTabBlanks = u"     ";

bool isBlankOrEnd(char16 c)
{
    return c == u' ' || c == u'\t' || c == kCR || c == kLF || c == 0;
}

std::u16string withTabsExpanded(std::u16string line)
{
    for (size_t at = line.find(u'\t'); at != std::u16string::npos;
         at = line.find(u'\t', at + kTabBlanks.size()))
        line.replace(at, 1, kTabBlanks);
    return line;
}

std::u16string textOf(const CmObject* object)
{
    auto* line = static_cast<const CmString*>(object);
    const char16* t = line->text16();
    return t ? std::u16string(t, size_t(line->length())) : std::u16string();
}

} // namespace

UFormatString::UFormatString(const char16* text, const Rect& rect, const UFont& givenFont)
    : font(givenFont), frame(rect)
{
    lines.ownership = 1;
    layout(text);
}

UFormatString::~UFormatString() = default;

int32 UFormatString::getStringWidth(const char16* text)
{
    return font.getStringWidth(text);
}

int32 UFormatString::measureText(const char16* text, Rect& rect)
{
    font.getStringRect(text, rect);
    return rect.getWidth();
}

void UFormatString::drawLine(UDrawPort& port, const char16* text, const Rect& rect, int32 flags, int32 inset)
{
    port.drawString(text, rect, flags, inset);
}

void UFormatString::appendLine(const std::u16string& text)
{
    lines.append(new CmString(text.c_str(), int32(text.size())));
    if (lineHeight == 0 && !text.empty())
    {
        Rect box;
        measureText(text.c_str(), box);
        lineHeight = box.getHeight() + (ULanguage::instance().isAsian() ? 2 : 1);
    }
}

void UFormatString::layout(const char16* text)
{
    lines.removeAll();
    lineHeight = 0;
    if (!text) return;
    const size_t n = std::char_traits<char16>::length(text);
    const int32 width = frame.getWidth();
    std::u16string buffer; // the line so far as it is measured
    size_t start = 0;
    for (;;)
    {
        buffer.clear();
        size_t breakPoint = std::u16string::npos;
        size_t end = 0;
        size_t i = start;
        bool wrapped = false, finished = false;
        char16 ending = 0;
        for (;; ++i)
        {
            const char16 c = i < n ? text[i] : char16(0);
            if (!isBlankOrEnd(c))
            {
                buffer.push_back(c);
                continue;
            }
            if (getStringWidth(buffer.c_str()) > width)
            {
                wrapped = true;
                end = breakPoint != std::u16string::npos ? breakPoint : i;
                // A rectangle too narrow for nothing at all still moves on.
                if (end == start) end = std::min(n, i + 1);
                break;
            }
            if (c == kCR || c == kLF)
            {
                end = i;
                ending = c;
                break;
            }
            if (c == 0)
            {
                end = i;
                finished = true;
                break;
            }
            if (c == u'\t')
                buffer += kTabBlanks;
            else
                buffer.push_back(u' ');
            breakPoint = i;
        }
        if (end > start) appendLine(withTabsExpanded(std::u16string(text + start, end - start)));
        if (finished) return;
        size_t next = end;
        if (wrapped)
        {
            while (next < n && (text[next] == u' ' || text[next] == kCR || text[next] == kLF))
                ++next;
        }
        else
        {
            // 1 after CR, 2 after LF, 3 and 4 after a pair: a pair is one
            // line end, every further one an empty line.
            int state = ending == kCR ? 1 : 2;
            for (next = end + 1; next < n && (text[next] == kCR || text[next] == kLF); ++next)
            {
                const bool cr = text[next] == kCR;
                if (state == 1)
                {
                    if (cr)
                        appendLine(u"");
                    else
                        state = 3;
                }
                else if (state == 2)
                {
                    if (cr)
                        state = 4;
                    else
                        appendLine(u"");
                }
                else
                {
                    appendLine(u"");
                    state = cr ? 1 : 2;
                }
            }
        }
        if (next >= n) return;
        start = next;
    }
}

std::u16string UFormatString::getLine(int32 i) const
{
    CmObject* line = lines.at(i);
    return line ? textOf(line) : std::u16string();
}

void UFormatString::draw(UDrawPort& port, int32 flags)
{
    port.setFont(font);
    const int32 count = lines.count();
    if (flags & 0x20)
    {
        Rect r(frame.left, frame.bottom - lineHeight, frame.right, frame.bottom);
        for (int32 i = count - 1; i >= 0; --i)
        {
            const std::u16string line = getLine(i);
            if (!line.empty()) drawLine(port, line.c_str(), r, flags & 3, 1);
            r.offset(0, -lineHeight);
        }
        return;
    }
    Rect r(frame.left, frame.top, frame.right, frame.top + lineHeight);
    if ((flags & 0xFFFC) == 0 && lineHeight * count < frame.getHeight())
        r.offset(0, (frame.getHeight() - lineHeight * count) / 2);
    for (int32 i = 0; i < count; ++i)
    {
        const std::u16string line = getLine(i);
        if (!line.empty()) drawLine(port, line.c_str(), r, flags & 3, 1);
        r.offset(0, lineHeight);
    }
}

void UFormatString::keepLines(int32 n)
{
    while (lines.count() > std::max(n, 0))
        lines.removeAt(lines.count() - 1);
}

int32 UFormatString::dropLeadingLines(int32 n)
{
    int32 dropped = 0;
    for (; dropped < n && lines.count() > 0; ++dropped)
        lines.removeAt(0);
    int32 empties = 0;
    while (lines.count() > 0 && getLine(0).empty())
    {
        lines.removeAt(0);
        ++empties;
    }
    return n + empties;
}

int32 UFormatString::getMaxLineWidth()
{
    int32 widest = 0;
    for (int32 i = 0; i < lines.count(); ++i)
    {
        const std::u16string line = getLine(i);
        if (!line.empty()) widest = std::max(widest, getStringWidth(line.c_str()));
    }
    return widest;
}

bool UFormatString::getTextExtent(const char16* text, const UFont& font, UPoint& size)
{
    UFormatString format(text, Rect(0, 0, 100000, 10), font);
    size.x = format.getMaxLineWidth();
    size.y = format.countLines() * format.getLineHeight();
    return size.x != 0 && size.y != 0;
}

int32 UFormatString::getTextHeight(const char16* text, int32 width, const UFont& font)
{
    UFormatString format(text, Rect(0, 0, width, 10), font);
    return format.countLines() * format.getLineHeight();
}

int32 UFormatString::drawText(UDrawPort& port, const char16* text, const Rect& rect, const UFont& font,
                              int32 flags)
{
    UFormatString format(text, rect, font);
    format.draw(port, flags);
    return format.countLines() * format.getLineHeight();
}

bool UFormatString::truncateText(UDrawPort& port, Veltraxon::String& text, const Rect& rect, int32 mode)
{
    text.toWideString();
    const int32 n = text.length();
    if (n < 8) return false;
    const int32 width = rect.right - rect.left;
    if (port.getStringWidth(text.text16()) <= width) return true;
    const std::u16string s(text.text16(), size_t(n));
    auto fits = [&](const std::u16string& attempt)
    {
        if (port.getStringWidth(attempt.c_str()) >= width) return false;
        text.assign(attempt.c_str());
        return true;
    };
    if (mode == 0)
    {
        const std::u16string tail = s.substr(size_t(n - 2));
        for (int32 k = n - 5; k >= 3; --k)
            if (fits(s.substr(0, size_t(k)) + u"..." + tail)) return true;
    }
    else if (mode == 1)
    {
        const int32 half = n / 2;
        for (int32 d = 2; d <= half; ++d)
            if (fits(s.substr(0, size_t(half - d)) + u"..." + s.substr(size_t(half + d)))) return true;
    }
    return true;
}
