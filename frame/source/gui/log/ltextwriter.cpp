/*
 * Turns text into log lines and sends each one to up to three places: the output stream, the
 * writer's own list and an open log window. The constructor, `write` and `writef` all end in
 * `write`, which cuts and formats the text into the member buffer `line`; `emitLine` then hands
 * that buffer out. Windows are looked up on the desktop by key for every write, so no window
 * pointer is kept that closing could leave dangling. The clock and the start time are atomics
 * shared by all writers, so elapsed times of different logs can be compared.
 */
#include "gui/log/ltextwriter.h"

#include "base/containers/cmarray.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/udesktop.h"
#include "platform/threads/monotonic.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{

// Twelve digits of time plus the colon and blank make 14 columns, so the title of a continuation
// line stands exactly under the title of the first.
constexpr int32 kContinuationIndent = 14;

int64 systemMilliseconds()
{
    return Platform::monotonicNanoseconds() / 1000000;
}

std::atomic<LTextWriter::Clock> clockFunction{systemMilliseconds};
// The time of the program's first log write; -1 until then.
std::atomic<int64> startTime{-1};

int64 now()
{
    LTextWriter::Clock clock = clockFunction.load();
    return clock ? clock() : systemMilliseconds();
}

} // namespace

LTextWriter::LTextWriter(const char16* titleText, FStream* output, bool raw)
    : output(output), title(titleText ? titleText : u"Untitled"), raw(raw)
{
    line[0] = 0;
    lines.ownership = 1;
    if (output)
    {
        output->retain();
        // A log continued after its program was killed in the middle of a
        // line (the system may cut even a single write short) goes on from a
        // line of its own.
        const int64 position = output->tell();
        // Starts as a line feed so that a failed seek or read counts as a finished line and adds
        // nothing.
        char last = '\n';
        if (position > 0 && output->seek(position - 1, 0) == position - 1 && output->readRaw(&last, 1) != 1)
            last = '\n';
        // Reading moved the stream, so it is set back to its old position before anything is
        // written.
        if (position > 0 && output->seek(position, 0) == position && last != '\n') output->writeRaw("\n", 1);
    }

    // The fields show universal time, as the text says GMT.
    std::time_t seconds = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char header[96];
    std::snprintf(header, sizeof header,
                  "========== %4d-%2d-%2d %2d:%2d:%2d GMT ============", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    // The header takes the normal path: it is stamped and titled unless the writer is raw, and it
    // starts the program's time count if no write came before.
    write(header);
}

LTextWriter::~LTextWriter()
{
    if (output) output->releaseRef();
}

void LTextWriter::write(const char* text)
{
    if (!text || !*text) return;
    int64 expected = -1;
    const int64 stamp = now();
    // Succeeds only while the start time is still -1, so the first write fixes it for all writers.
    // With a first write at 5000 and this one at 5250, the stamp reads 000000000250.
    startTime.compare_exchange_strong(expected, stamp);
    const int64 elapsed = stamp - startTime.load();

    // The conversion works on a copy; the title itself stays as it is for `showWindow`. A title
    // that cannot be converted is shown as empty.
    Veltraxon::String title8(title);
    if (!title8.toMultiByte()) title8 = Veltraxon::String("");
    const char* titleText = title8.isEmpty() ? "" : title8.text8();

    LittleWin* window = findWindow(false);
    bool first = true;
    const char* piece = text;
    while (true)
    {
        // A line feed separates pieces rather than ending them: "a\nb" gives two lines, and "a\n"
        // gives "a" followed by an empty line.
        const char* end = std::strchr(piece, '\n');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        // The precision of "%.*s" must be an int, so the length is limited before the cast. The
        // stamp and title count towards the 2047 characters that fit `line`.
        const int pieceLength =
            length > static_cast<size_t>(kLineSize) ? kLineSize : static_cast<int>(length);
        if (raw)
            std::snprintf(line, sizeof line, "%.*s", pieceLength, piece);
        else if (first)
            std::snprintf(line, sizeof line, "%012lld: <%s> %.*s", static_cast<long long>(elapsed), titleText,
                          pieceLength, piece);
        else
            std::snprintf(line, sizeof line, "%*s<%s> %.*s", kContinuationIndent, "", titleText, pieceLength,
                          piece);
        emitLine(window);
        first = false;
        if (!end) break;
        piece = end + 1;
    }
}

void LTextWriter::writef(const char* format, ...)
{
    if (!format) return;
    char text[kFormatSize];
    va_list arguments;
    va_start(arguments, format);
    // A result of 1024 bytes or more is cut to 1023 and still written; only a negative result, a
    // formatting error, drops the text.
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (written < 0) return;
    write(text);
}

void LTextWriter::emitLine(LittleWin* window)
{
    const auto length = static_cast<int64>(std::strlen(line));
    if (output)
    {
        // Line and line feed in one write: a program killed in between would
        // leave a line without its end, and the next run's first line would
        // be glued to it.
        char text[kLineSize + 1];
        // At most 2047 characters and the line feed are copied; the terminating zero is left out
        // because the length goes with the call.
        std::memcpy(text, line, static_cast<size_t>(length));
        text[length] = '\n';
        output->writeRaw(text, length + 1);
        output->flush();
    }
    lines.add(new CmString(line));
    if (window) window->addLine(line);
}

LittleWin* LTextWriter::findWindow(bool first) const
{
    CmArray windows;
    UDesktop::collectWindows("LittleWin", windows);
    CmObject* key = windowKey();
    LittleWin* found = nullptr;
    for (int32 i = 0; i < windows.count(); i++)
    {
        auto* window = static_cast<LittleWin*>(windows.at(i));
        // Without `first` the loop runs to the end, so the last matching window wins.
        if (window->getOwnerKey() != key) continue;
        found = window;
        if (first) break;
    }
    return found;
}

void LTextWriter::showWindow(CmObject* newOwner)
{
    // Must come before the search, since `windowKey` answers the owner when there is one and the
    // writer itself otherwise. Later writes look for the window under this key too.
    owner = newOwner;
    LittleWin* window = findWindow(true);
    if (window)
    {
        window->bringToFront();
    }
    else
    {
        Veltraxon::String title16(title);
        title16.toWideString();
        window = new LittleWin(URect{20, 20, 900, 400}, title16.text16(), windowKey());
        UWindow* host = nullptr;
        if (owner && owner->isTypeOf("MRoot")) host = UDesktop::findWindowForModel("UWindow", owner);
        // A window handed to no one would be lost; without its model's window
        // it stands on the desktop like any other log window.
        if (host)
            host->addAttachedWindow(window);
        else
            UDesktop::addWindow(window);
    }
    window->moveTo(20, 20);
    // The whole list is handed over, so lines written while no window was open appear as well.
    window->getList()->setStrings(lines);
    window->show();
}

LittleWin::LittleWin(const URect& frame, const char16* title, CmObject* ownerKey)
    : UDocWindow(frame, kStyle, title), list(nullptr), ownerKey(ownerKey)
{
    // The list lies in the window's own coordinates, hence the origin at 0, 0 whatever the
    // position of `frame`.
    list = new UStringList(URect{0, 0, frame.getWidth(), frame.getHeight()}, 0);
    list->setAttachment(UView::kAttachAll);
    list->setTextFont(3, 12);
    list->setCellLayout(13);
    addView(list);
}

void LittleWin::addLine(const char* text)
{
    list->addString(text);
    list->scrollDown();
}

QUIVRA_OPTIONAL_SEAM(lTextWriterSetClockSeam, "LTextWriter::setClock", "frame_gui");

LTextWriter::Clock LTextWriter::setClock(Clock clock)
{
    // Only a clock other than null counts as installed. The start time is left alone, so stamps
    // mix two time bases unless `resetStartTime` is called too.
    lTextWriterSetClockSeam.setInstalled(clock != nullptr);
    return clockFunction.exchange(clock ? clock : systemMilliseconds);
}

void LTextWriter::resetStartTime()
{
    startTime.store(-1);
}
