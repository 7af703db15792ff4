#pragma once
// The text editor's document: a block of bytes holding either 8-bit text or
// UTF-16 text in native byte order (the `wide` flag), always followed by a
// terminator of its width, with the caret offset and a link to the view
// that shows it.
//
// While a view shows the buffer the view holds the live text: the buffer is
// brought up to date from the view when it is stored or when the cursor is
// asked for, and hands its text to the view when it is restored. Stored
// forms: the attributes "Text" (8- or 16-bit as held) and "Cursor", older
// lists with the bytes under "Data", a binary record of five zero words and
// that attribute list, and the oldest binary record (version 0) of the raw
// block. 8-bit text is recognised as UTF-8 by its byte-order mark or by an
// XML declaration in its first 128 bytes.
//
// UTextEditorValue binds a buffer to a control; it is also offered to
// plug-ins as a host class.

#include "base/memory/buffer.h"
#include "base/values/uvalue.h"

class FArchive;
class FAttributes;

class UTextEditorBuffer : public CmBuffer
{
public:
    CM_DECLARE_CLASS(UTextEditorBuffer, CmBuffer)

    // What the buffer asks of the view that shows it (the editor view).
    class View
    {
    public:
        // Replaces the view's whole text: UTF-16 units when `wide`, else 8-bit
        // text in the system encoding.
        virtual void setText(const void* text, int32 length, bool wide) = 0;
        // Puts the view's text into the buffer.
        virtual void readInto(UTextEditorBuffer& buffer) = 0;
        // The start of the selection; -1 when the view has no text yet.
        virtual int32 getSelectionStart() = 0;

    protected:
        ~View() = default;
    };

    static constexpr int32 kSystemCodePage = 0;
    static constexpr int32 kUtf8CodePage = 65001;
    // How far into the text the UTF-8 markers are looked for.
    static constexpr uint32 kDetectWindow = 128;

    UTextEditorBuffer() : UTextEditorBuffer(true) {}
    explicit UTextEditorBuffer(bool wide);
    // Bytes, cursor and width; a copy is shown by no view.
    UTextEditorBuffer(const UTextEditorBuffer& other);
    // Bytes and width.
    UTextEditorBuffer& operator=(const UTextEditorBuffer& other);
    ~UTextEditorBuffer() override = default;

    bool toWideString(int32 codePage) override;
    bool toMultiByteString(int32 codePage) override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // 8-bit text that starts with the UTF-8 byte-order mark (dropped) or
    // holds `encoding="utf-8"` (any case) in its first 128 bytes becomes
    // UTF-16 from UTF-8.
    void detectUtf8();
    // Runs detectUtf8 and hands the whole text to the view.
    void refreshView();
    // Reads the view's text back and takes the cursor from its selection.
    int32 updateCursorFromView();
    void resetText(bool wide);
    bool hasLetterOrDigit() const;
    // At most `maximum` characters, line breaks and tabs as blanks, trimmed;
    // true when something is left.
    bool getSingleLineText(Veltraxon::String& out, int32 maximum) const;

    // The text replaced by `length` characters (8-bit or UTF-16 units).
    bool setText(const void* text, int32 length, bool wideText);
    bool setText16(const char16* text, int32 length = -1);
    // The characters held (units of the width held).
    int32 getLength() const { return static_cast<int32>(wide ? getFillSize() / 2 : getFillSize()); }
    const char16* getText16() const { return wide ? reinterpret_cast<const char16*>(data) : nullptr; }
    const char8* getText8() const { return wide ? nullptr : reinterpret_cast<const char8*>(data); }
    // The text as a string in the width held.
    void getText(Veltraxon::String& out) const;

    bool isWide() const { return wide != 0; }
    int32 getCursor() const { return cursor; }
    void setCursor(int32 offset) { cursor = offset; }
    View* getView() const { return view; }
    // Set by the view that binds the buffer, cleared when it unbinds or goes.
    void setView(View* shower) { view = shower; }

private:
    // Room for the terminator after the fill size, written.
    bool terminate();
    // The 8-bit bytes in `block` (code page 0) as the new UTF-16 text.
    bool takeSystemText(const uint8* bytes, uint32 count);
    void giveTextToView();

    View* view = nullptr;
    int32 cursor = 0;
    uint8 wide = 1;
};

class UTextEditorValue : public UValue
{
    CM_DECLARE_CLASS(UTextEditorValue, UValue)

    // With a new empty UTF-16 buffer of its own.
    UTextEditorValue();
    // Takes a reference on the buffer (null allowed).
    explicit UTextEditorValue(UTextEditorBuffer* buffer);
    // The value part and the same buffer, with a reference of its own.
    UTextEditorValue(const UTextEditorValue& other);
    ~UTextEditorValue() override;

    // The buffer's text in its width; nothing without a buffer.
    void toString(Veltraxon::String& out) const override;
    // Reaches the text only through the view that shows the buffer.
    void fromString(const char16* text) override;

    void setBuffer(UTextEditorBuffer* newBuffer);
    UTextEditorBuffer* getBuffer() const { return buffer; }

private:
    UTextEditorBuffer* buffer = nullptr;
};
