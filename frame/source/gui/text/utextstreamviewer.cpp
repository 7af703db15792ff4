/*
 * Shows a byte stream as text without holding its contents in memory. Setting a stream reads it
 * through once to index the byte offset where each line starts; drawing and searching then seek to
 * those offsets and read again, byte by byte. They share the stream's one read position, so each
 * seeks before it reads. Drawing splits a line into words to colour keywords, and widens the view
 * when a drawn line does not fit. Stream and keyword list are held by reference count.
 */
#include "gui/text/utextstreamviewer.h"

#include "base/containers/cmhashtable.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Which line break bytes have just been read. The state after a break lasts until the next byte
// shows whether it belongs to the same break.
enum StreamLineState : int32
{
    kStreamLineText = 0,
    kStreamLineAfterCr,
    kStreamLineAfterLf,
    kStreamLineAfterPair,
};

constexpr uint8 kStreamCr = 13;
constexpr uint8 kStreamLf = 10;

// The byte classes the words are made of: letters (and digits), other
// printable characters.
bool streamWordLetter(uint8 c)
{
    // Bytes from 0x80 up count as letters, so accented characters in 8-bit text do not split a
    // word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}
bool streamWordPrintable(uint8 c)
{
    return c > 32 && c != 127;
}

} // namespace

CmTmpString::CmTmpString(const char16* text)
{
    // The text is referred to, never copied; the destructor hands it back.
    takeBuffer(const_cast<char16*>(text ? text : u""), true);
}

CmTmpString::~CmTmpString()
{
    detachBuffer();
}

// The clone is a CmString, not a second CmTmpString tied to the caller's text.
CmObject* CmTmpString::clone() const
{
    return new CmString(text16());
}

UKeywordList::UKeywordList() : color(UColor::kBlue), keywords(new CmHashTable(20))
{
    keywords->ownership = 1;
}

UKeywordList::UKeywordList(const char16* const* words) : UKeywordList()
{
    addKeywords(words);
}

UKeywordList::UKeywordList(const UKeywordList& other)
    : CmObject(other), color(other.color), keywords(new CmHashTable(20))
{
    keywords->ownership = 1;
    CmHashTable& source = *other.keywords;
    CmIterator* walk = source.newIterator();
    // Each word is made anew because each list deletes its own table; the two lists share no
    // string objects.
    while (CmObject* word = walk->next())
        keywords->add(new CmString(*static_cast<CmString*>(word)));
    delete walk;
}

UKeywordList::~UKeywordList()
{
    delete keywords;
}

void UKeywordList::addKeyword(const char16* word)
{
    if (word) keywords->add(new CmString(word));
}

// The array must end with a null pointer. A null array adds nothing.
void UKeywordList::addKeywords(const char16* const* words)
{
    for (; words && *words; ++words)
        addKeyword(*words);
}

bool UKeywordList::contains(const char16* word) const
{
    if (!word) return false;
    // The probe only borrows `word` for the lookup, which saves making a CmString for every word
    // drawn.
    CmTmpString probe(word);
    return keywords->contains(&probe);
}

// A start is recorded when the byte after a break arrives, so a break at the very end adds no
// line. CR, LF, CR LF and LF CR each count as one break: "a", CR, LF, "b" records 3. State and
// offset are kept in `scan`, so a pair split between two blocks still counts once.
void UTextStreamViewer::scanLines(LineScan& scan, const uint8* bytes, size_t count,
                                  std::vector<int64>& starts)
{
    int32 state = scan.state;
    int64 offset = scan.offset;
    for (size_t i = 0; i < count; ++i, ++offset)
    {
        const uint8 c = bytes[i];
        switch (state)
        {
        case kStreamLineText:
            if (c == kStreamCr)
                state = kStreamLineAfterCr;
            else if (c == kStreamLf)
                state = kStreamLineAfterLf;
            break;
        case kStreamLineAfterCr:
            if (c == kStreamLf)
                state = kStreamLineAfterPair;
            else
            {
                // A second CR is a new break: this byte starts an empty line, and the state stays
                // as it is to wait for that line's end.
                starts.push_back(offset);
                if (c != kStreamCr) state = kStreamLineText;
            }
            break;
        case kStreamLineAfterLf:
            if (c == kStreamCr)
                state = kStreamLineAfterPair;
            else
            {
                starts.push_back(offset);
                if (c != kStreamLf) state = kStreamLineText;
            }
            break;
        default:
            // Both bytes of the pair are used up, so any byte here starts a line, even another CR
            // or LF, which then opens the next break.
            starts.push_back(offset);
            state = c == kStreamCr   ? kStreamLineAfterCr
                    : c == kStreamLf ? kStreamLineAfterLf
                                     : kStreamLineText;
            break;
        }
    }
    scan.state = state;
    scan.offset = offset;
}

UTextStreamViewer::UTextStreamViewer(const Rect& frame, FStream* newStream)
    : UView(frame), font(3, 14, 0, 0, 1.0f)
{
    lineStarts.reserve(1000);
    setStream(newStream);
    setWantsFocus(true);
}

// The line index is copied with the stream reference, so the stream need not be read again.
UTextStreamViewer::UTextStreamViewer(const UTextStreamViewer& other)
    : UView(other), keywords(other.keywords), stream(other.stream), font(other.font),
      leftMargin(other.leftMargin), lineStarts(other.lineStarts)
{
    if (keywords) keywords->retain();
    if (stream) stream->retain();
}

UTextStreamViewer::~UTextStreamViewer()
{
    setStream(nullptr);
    if (keywords) keywords->releaseRef();
}

bool UTextStreamViewer::isShownAndVisible()
{
    UWindow* window = getWindow();
    return window && window->isShown() && isVisible();
}

void UTextStreamViewer::setStream(FStream* newStream)
{
    // Setting the same stream again does not rebuild the index.
    if (newStream == stream) return;
    if (newStream) newStream->retain();
    if (stream) stream->releaseRef();
    stream = newStream;
    if (!stream) return;
    buildLineIndex();
    if (isShownAndVisible())
    {
        updateSize();
        if (UView* scroller = findScrollView()) static_cast<UScrollView*>(scroller)->scrollTo(0, 0);
        redraw();
    }
}

void UTextStreamViewer::setKeywords(UKeywordList* list)
{
    // Retained before the old list is released, so passing the current list again cannot destroy
    // it.
    if (list) list->retain();
    if (keywords) keywords->releaseRef();
    keywords = list;
}

void UTextStreamViewer::setFont(const UFont& newFont)
{
    // The index holds byte offsets, which do not depend on the font; only the size has to be
    // worked out again.
    font = newFont;
    if (isShownAndVisible())
    {
        updateSize();
        redraw();
    }
}

void UTextStreamViewer::setLeftMargin(int32 blanks)
{
    leftMargin = blanks;
    if (isShownAndVisible()) redraw();
}

void UTextStreamViewer::buildLineIndex()
{
    lineStarts.clear();
    lineStarts.push_back(0);
    if (!stream) return;
    stream->seek(0, 0);
    std::vector<uint8> block(kReadBlock);
    LineScan scan;
    for (;;)
    {
        const int64 got = stream->readRaw(block.data(), kReadBlock);
        if (got <= 0) break;
        scanLines(scan, block.data(), size_t(got), lineStarts);
        if (got < int64(kReadBlock)) break;
    }
}

void UTextStreamViewer::placeFrame(const Rect& frame, bool redrawNow)
{
    if (UView* parent = getParent())
        parent->setChildFrame(this, frame, redrawNow);
    else
        setFrameRect(frame, redrawNow);
}

void UTextStreamViewer::updateSize()
{
    const int32 h = getLineHeight();
    // Line i is drawn at y = h * (i + 1), so one extra line leaves room below the last. Ten lines
    // at a height of 14 give 154, with the last drawn at 140.
    int32 height = int32(lineStarts.size() + 1) * h;
    int32 width = kMinimumWidth;
    if (UView* parent = getParent())
    {
        width = std::max(width, parent->getWidth());
        height = std::max(height, parent->getHeight());
    }
    Rect frame = getFrameRect();
    frame.bottom = frame.top + height;
    // The width only grows here, so a width that draw has set for a long line is kept.
    if (frame.getWidth() < width) frame.right = frame.left + width;
    placeFrame(frame, false);
}

void UTextStreamViewer::scrollToLine(int32 line)
{
    if (UView* scroller = findScrollView())
        static_cast<UScrollView*>(scroller)->scrollTo(0, std::max(line, 0) * getLineHeight());
}

// Compares bytes, with case, in the 8-bit form of `text`, one line at a time. Answers the line's
// index and scrolls to it, or -1 for no match, a missing stream, an empty text or one that cannot
// be converted. A negative `firstLine` starts at 0.
int32 UTextStreamViewer::findLine(const char16* text, int32 firstLine)
{
    if (!stream || !text || !*text) return -1;
    Veltraxon::String wanted(text);
    if (!wanted.toMultiByte()) return -1;
    const std::string needle(wanted.text8());
    for (size_t i = size_t(std::max(firstLine, 0)); i < lineStarts.size(); ++i)
    {
        // The last line has no following start to bound it, so -1 makes the loop stop at a line
        // break or the end of the stream. Other lines are read up to the next start, break bytes
        // included.
        const int64 end = i + 1 < lineStarts.size() ? lineStarts[i + 1] : -1;
        stream->seek(lineStarts[i], 0);
        std::string line;
        uint8 c = 0;
        while ((end < 0 || lineStarts[i] + int64(line.size()) < end) && stream->readRaw(&c, 1) == 1)
        {
            if (end < 0 && (c == kStreamCr || c == kStreamLf)) break;
            line.push_back(char(c));
        }
        if (line.find(needle) != std::string::npos)
        {
            scrollToLine(int32(i));
            return int32(i);
        }
    }
    return -1;
}

bool UTextStreamViewer::notify(FMessage& message)
{
    if (message.isMessage("UpdateSize"))
    {
        if (isShownAndVisible()) updateSize();
        return true;
    }
    return CmObject::notify(message);
}

bool UTextStreamViewer::attached(UView* parent)
{
    const bool result = UView::attached(parent);
    // Done even when the view is not showing yet, since the size depends on the parent.
    updateSize();
    return result;
}

bool UTextStreamViewer::draw(const Rect& update)
{
    UDrawPort port(this);
    if (UScheme* scheme = UScheme::current()) port.setBrush(scheme->getBrush(22));
    port.fillRect(update);
    if (!stream) return true;
    port.setFont(font);
    UFont keywordFont(font);
    if (keywords) keywordFont.setColor(keywords->getColor());

    const int32 h = std::max(getLineHeight(), 1);
    const int32 blank = port.getStringWidth(u" ");
    // Starts at the present width, so the frame changes below only for a longer line. The redraw
    // this causes finds the new width and does not widen again for the same lines.
    int32 widest = getWidth();
    const int32 firstLine = std::max(0, update.top / h - 1);
    std::u16string word;
    int32 x = 0;
    bool wordIsLetters = false;
    int32 y = 0;
    auto endWord = [&]()
    {
        if (word.empty()) return;
        const bool keyword = keywords && keywords->contains(word.c_str());
        // The font must be set before both drawing and measuring, as x moves on by the width in
        // that font.
        port.setFont(keyword ? keywordFont : font);
        port.drawStringAt(word.c_str(), Point(x, y));
        x += port.getStringWidth(word.c_str());
        word.clear();
    };
    bool streamEnded = false;
    for (size_t i = size_t(firstLine); i < lineStarts.size() && !streamEnded; ++i)
    {
        stream->seek(lineStarts[i], 0);
        x = blank * leftMargin;
        y = h * int32(i + 1);
        word.clear();
        for (;;)
        {
            uint8 c = 0;
            if (stream->readRaw(&c, 1) != 1)
            {
                streamEnded = true;
                // The end of the stream acts as a line break, so the last word is still drawn and
                // the width still counted.
                c = kStreamCr;
            }
            if (c == ' ')
            {
                endWord();
                x += blank;
            }
            else if (c == '\t')
            {
                endWord();
                // A tab moves on by a fixed width, not to the next tab stop.
                x += kTabBlanks * blank;
            }
            else if (c == kStreamCr || c == kStreamLf)
            {
                endWord();
                widest = std::max(widest, x);
                break;
            }
            else if (streamWordPrintable(c))
            {
                const bool letter = streamWordLetter(c);
                // A change between letters and other characters ends the word: "if(x1)" becomes
                // "if", "(", "x1" and ")", so "if" can match a keyword.
                if (!word.empty() && letter != wordIsLetters) endWord();
                wordIsLetters = letter;
                // 8-bit text in the system encoding, one character per byte.
                Veltraxon::String one(reinterpret_cast<const char8*>(&c), 1, false);
                one.toWideString();
                word.append(one.text16(), size_t(one.length()));
            }
            else
                endWord();
        }
        // Tested after drawing, with two lines to spare. With h = 14 and update.bottom = 200, the
        // line at y = 238 is the last one drawn.
        if (y - 2 * h > update.bottom) break;
    }
    // Only lines drawn so far have been measured, so the view may widen further as longer ones
    // scroll into sight.
    if (widest > getWidth())
    {
        Rect frame = getFrameRect();
        frame.right = frame.left + widest;
        placeFrame(frame, true);
    }
    return true;
}
