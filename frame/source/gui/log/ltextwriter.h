#pragma once
// A small diagnostic log for tracing.
//
// Text written to an LTextWriter is cut at line feeds; each line gets the
// milliseconds since the program's first log write and the writer's title
// (unless the writer is raw), is cut to 2047 characters, and goes to the
// optional output stream (with a line feed, flushed at once so that nothing is
// lost when the program stops), into the writer's own list of lines, and into
// the writer's log window when one is open. Windows are found on the desktop by
// their class name and the owner whose lines they show, so writers that share
// an owner share one window, and a window lives on its own: closing it does
// not touch the writer, and the next showWindow makes a new one with all lines.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "gui/windows/udocwindow.h"

class FStream;
class UStringList;

class LTextWriter : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(LTextWriter, CmObject)

    static constexpr int32 kLineSize = 2048;
    // writef formats into this many bytes; longer results are cut.
    static constexpr int32 kFormatSize = 1024;

    // Null `title` gives "Untitled"; takes a reference to `output` (may be
    // null). Writes the header line with the present date and time.
    LTextWriter(const char16* title, FStream* output, bool raw);
    LTextWriter(const LTextWriter&) = delete;
    LTextWriter& operator=(const LTextWriter&) = delete;
    // Releases the output; the window, if any, stays open.
    ~LTextWriter() override;
    // A log is tied to its output and window; it is not copied.
    CmObject* clone() const override { return nullptr; }

    // Text of one or more lines; null or empty text does nothing.
    void write(const char* text);
    void writef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Opens (or finds and brings to the front) the log window for `owner`
    // (null: this writer's own) and shows every line written so far.
    void showWindow(CmObject* owner);

    // Every line written so far, as CmString elements.
    const CmLinkedList& getLines() const { return lines; }
    const FString& getTitle() const { return title; }
    CmObject* getOwner() const { return owner; }
    bool isRaw() const { return raw; }

    // The clock in milliseconds that time stamps use; tests replace it (null
    // restores the system clock). Answers the clock installed before.
    using Clock = int64 (*)();
    static Clock setClock(Clock clock);
    // Forgets the shared start time so that the next write sets it again.
    static void resetStartTime();

private:
    // The last (or first) open log window that shows this writer's key.
    class LittleWin* findWindow(bool first) const;
    CmObject* windowKey() const { return owner ? owner : const_cast<LTextWriter*>(this); }
    void emitLine(class LittleWin* window);

    char line[kLineSize];
    CmObject* owner = nullptr;
    FStream* output;
    FString title;
    CmLinkedList lines;
    bool raw;
};

// The log window: a document window whose one child is a string list that
// fills it and follows all four sides.
class LittleWin : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(LittleWin, UDocWindow)

    static constexpr int32 kStyle = 12543;

    // `ownerKey` is not held.
    LittleWin(const URect& frame, const char16* title, CmObject* ownerKey);

    // Appends the text and scrolls one step down.
    void addLine(const char* text);

    UStringList* getList() const { return list; }
    CmObject* getOwnerKey() const { return ownerKey; }

private:
    UStringList* list;
    CmObject* ownerKey;
};
