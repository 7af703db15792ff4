#pragma once
// FConsole, the abstract text console: a character device with colours and a
// cursor that objects print lines to and that can be read line by line. It is
// offered to plug-ins as Veltraxon::IConsole. A concrete console (terminal, log
// window) implements `write` and `readChar` (and names the base's other
// `write` and `writeDeferred` with a using-declaration, so that overriding one
// does not hide them); the other operations have base behaviour that a console
// overrides where it can do more.
//
// Deferred writing lets any thread print: the text travels as a "DeferWrite"
// message through the global messenger and reaches `write` on the thread that
// delivers messages (the main thread). Without a messenger it is written at
// once. A console cancels its queued messages when it is destroyed; a derived
// console whose `write` may be called by a delivery on another thread cancels
// them in its own destructor as well, before its parts go.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

namespace Veltraxon
{

class IConsole : public FUnknown
{
public:
    // Writes the 8-bit text deferred to the main thread; kResultOk.
    virtual tresult write(const char8* text) = 0;

    static const FUID iid;
};

} // namespace Veltraxon

// A console size (columns and rows) or cursor position (column and row).
struct FConsolePoint
{
    int32 column = 0;
    int32 row = 0;
};

class FConsole : public CmObject, public Veltraxon::IConsole
{
    CM_DECLARE_CLASS_IDENTITY(FConsole, CmObject)

    FConsole() = default;
    FConsole(const FConsole&) = delete;
    FConsole& operator=(const FConsole&) = delete;
    // Cancels the messages still queued for this console.
    ~FConsole() override;

    // A console is a device; it has no copies.
    CmObject* clone() const override { return nullptr; }

    // Answers IConsole (adding a reference) besides the root identifiers.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // "DeferWrite" with a CmString under "CmString" is written; the message
    // without the string is still ours (handled, nothing written); any other
    // message is not.
    bool notify(FMessage& message) override;

    // IConsole: writeDeferred of the text.
    tresult write(const char8* text) override;

    // Slots 26 to 43.
    // Writes at the cursor; answers the number of characters written.
    virtual int32 write(const char16* text) = 0;
    virtual int32 newLine();
    // One character of input; 0 when there is none.
    virtual char16 readChar() = 0;
    // Empties `line`, then appends characters from readChar up to 0 or a
    // carriage return, which is not stored.
    virtual void readLine(Veltraxon::String& line);
    // Slots kept for consoles that need them; the base answers 0 or does nothing.
    virtual int32 reservedQuery() { return 0; }
    // Columns and rows; the base leaves `size` unchanged.
    virtual void getSize(FConsolePoint& /*size*/) {}
    virtual void reservedHook1() {}
    virtual void setCursorRow(int32 /*row*/) {}
    virtual void setForeground(uint32 colour) { foreground = colour; }
    virtual void setBackground(uint32 colour) { background = colour; }
    // Inverse video.
    virtual void swapColours();
    // The base leaves `position` unchanged.
    virtual void getCursorPosition(FConsolePoint& /*position*/) {}
    virtual void setCursorPosition(const FConsolePoint& /*position*/) {}
    virtual void reservedHook2() {}
    virtual bool isOpen() { return true; }
    virtual void reservedHook3() {}
    // Our 16-bit formatting (at most 4096 characters, numbers in the "C"
    // locale), then write; answers what write answers. An invalid format
    // writes the empty text.
    virtual int32 printf(const char16* format, ...);
    // The 8-bit text (system encoding) as 16-bit text to writeDeferred.
    virtual void writeDeferred(const char8* text);

    // Nothing for a missing or empty text; else posted to this console through
    // the global messenger, or written at once when there is none. Any thread.
    void writeDeferred(const char16* text);

    uint32 getForeground() const { return foreground; }
    uint32 getBackground() const { return background; }

private:
    // The colours mean something to the concrete console only.
    uint32 foreground = 0;
    uint32 background = 0;
};
