/*
 * Holds an editor's document as bytes and moves it between encodings, stored records and the view.
 * Conversions and decoded records end in setText, which sizes the block, sets the width flag and
 * has terminate write a zero unit past the fill size. Loading hands the result to the view, while
 * storing first pulls the view's text back. The value class shares a buffer by reference count and
 * changes its text by way of the view.
 */
#include "gui/text/utexteditorbuffer.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"
#include "platform/text/charclass.h"

#include <algorithm>
#include <cstring>
#include <new>

CM_IMPLEMENT_CLASS(UTextEditorBuffer, CmBuffer, 1);
CM_IMPLEMENT_CLASS(UTextEditorValue, UValue, 0);

namespace
{

// The editor value as a host class: a new value with a new buffer of its
// own; the caller receives the value face's only reference.
constexpr Veltraxon::FUID kTextEditorValueClassId =
    Veltraxon::FUID::fromHex("32EFCFF0C2814E9D942EECED219C4688");

Veltraxon::FUnknown* newTextEditorValue()
{
    auto* value = new (std::nothrow) UTextEditorValue;
    if (!value) return nullptr;
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    // Drops the creation reference once the face has been obtained; done earlier, it would destroy
    // the value before the face could be taken.
    value->releaseRef();
    return face;
}

// The comma expression discards the call's result and yields true, so initialising this constant
// is what hands the registrar over.
const bool textEditorValueRegistered =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(kTextEditorValueClassId, &newTextEditorValue); }),
     true);

// The bytes the stream still holds after its position; -1 when it cannot say.
int64 textBufferBytesLeft(FStream& stream)
{
    // Measures by seeking to the end and back, so the caller's read position is kept. At position
    // 20 of a 100-byte stream the answer is 80.
    const int64 here = stream.tell();
    if (here < 0) return -1;
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end < here ? -1 : end - here;
}

} // namespace

UTextEditorBuffer::UTextEditorBuffer(bool wideText) : wide(wideText ? 1 : 0)
{
    terminate();
}

// The terminator lies outside the fill size, so it is written afresh here and does not depend on
// what the base copy carries over.
UTextEditorBuffer::UTextEditorBuffer(const UTextEditorBuffer& other)
    : CmBuffer(other), cursor(other.cursor), wide(other.wide)
{
    terminate();
}

// The cursor and the view link stay this buffer's own. The view is not told of the new text;
// refreshView does that.
UTextEditorBuffer& UTextEditorBuffer::operator=(const UTextEditorBuffer& other)
{
    if (this == &other) return *this;
    Veltraxon::Buffer::operator=(other);
    wide = other.wide;
    terminate();
    return *this;
}

bool UTextEditorBuffer::terminate()
{
    // The fill size stays as it is, so getLength does not count the terminator. Three UTF-16 units
    // fill 6 bytes and need a block of at least 8.
    const uint32 unit = wide ? 2 : 1;
    if (size < fillSize + unit && !setSize(fillSize + unit)) return false;
    std::memset(data + fillSize, 0, unit);
    return true;
}

bool UTextEditorBuffer::setText(const void* text, int32 length, bool wideText)
{
    const uint32 unit = wideText ? 2 : 1;
    const uint32 bytes = length > 0 ? static_cast<uint32>(length) * unit : 0;
    // Room for text and terminator is made before anything is changed, so a failure here leaves
    // the old text and width in place. A zero or negative length gives empty text.
    if (size < bytes + unit && !setSize(bytes + unit)) return false;
    if (bytes) std::memmove(data, text, bytes);
    fillSize = bytes;
    wide = wideText ? 1 : 0;
    return terminate();
}

bool UTextEditorBuffer::setText16(const char16* text, int32 length)
{
    // A negative length means zero-terminated text, counted here; null then counts as empty.
    if (length < 0)
    {
        length = 0;
        while (text && text[length])
            ++length;
    }
    return setText(text, length, true);
}

void UTextEditorBuffer::getText(Veltraxon::String& out) const
{
    if (wide)
        out.assign(reinterpret_cast<const char16*>(data), getLength(), false);
    else
        out.assign(reinterpret_cast<const char8*>(data), getLength(), false);
}

bool UTextEditorBuffer::toWideString(int32 codePage)
{
    if (wide) return true;
    Veltraxon::String text(reinterpret_cast<const char8*>(data), getLength(), false);
    // Empty text skips the code page conversion and its failure check, yet still goes through
    // setText so that the width flag changes. A failed conversion of real text leaves the buffer
    // untouched.
    if (fillSize && !text.toWideString(static_cast<uint32>(codePage))) return false;
    if (!fillSize) text.toWideString();
    return setText(text.text16(), text.length(), true);
}

bool UTextEditorBuffer::toMultiByteString(int32 codePage)
{
    if (!wide) return true;
    Veltraxon::String text(reinterpret_cast<const char16*>(data), getLength(), false);
    if (fillSize && !text.toMultiByte(static_cast<uint32>(codePage))) return false;
    if (!fillSize) text.toMultiByte();
    return setText(text.text8(), text.length(), false);
}

void UTextEditorBuffer::detectUtf8()
{
    if (wide) return;
    const uint32 window = std::min<uint32>(fillSize, kDetectWindow);
    if (window < 4) return;
    if (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    {
        // The mark must go before the conversion, or it would become a character of the text. EF
        // BB BF 68 69 shrinks to two bytes and ends as the two UTF-16 units of "hi".
        std::memmove(data, data + 3, fillSize - 3);
        fillSize -= 3;
        terminate();
        toWideString(kUtf8CodePage);
        return;
    }
    static constexpr char kMarker[] = "encoding=\"utf-8\"";
    constexpr uint32 markerLength = sizeof(kMarker) - 1;
    // The whole 16-character marker must lie inside the window: with 128 bytes the last start
    // tried is 112. The marker is spelled in lower case, so folding the data alone makes the match
    // ignore case.
    for (uint32 at = 0; at + markerLength <= window; ++at)
    {
        uint32 i = 0;
        while (i < markerLength && Platform::toLowerC(static_cast<char>(data[at + i])) == kMarker[i])
            ++i;
        if (i == markerLength)
        {
            toWideString(kUtf8CodePage);
            return;
        }
    }
}

void UTextEditorBuffer::giveTextToView()
{
    if (view) view->setText(data, getLength(), wide != 0);
}

void UTextEditorBuffer::refreshView()
{
    if (!view) return;
    // Detection comes first so that marked UTF-8 reaches the view as UTF-16; unmarked 8-bit text
    // is passed on as system text.
    detectUtf8();
    giveTextToView();
}

int32 UTextEditorBuffer::updateCursorFromView()
{
    if (!view) return cursor;
    view->readInto(*this);
    const int32 start = view->getSelectionStart();
    // A view without text answers -1, which is kept as offset 0.
    cursor = start < 0 ? 0 : start;
    return cursor;
}

void UTextEditorBuffer::resetText(bool wideText)
{
    // The width is set before terminate, which takes the size of the zero unit from it. The block
    // itself is not shrunk.
    wide = wideText ? 1 : 0;
    fillSize = 0;
    terminate();
}

bool UTextEditorBuffer::hasLetterOrDigit() const
{
    const int32 n = getLength();
    for (int32 i = 0; i < n; ++i)
    {
        if (wide)
        {
            const char16 c = reinterpret_cast<const char16*>(data)[i];
            if (Platform::isAlpha16(c) || Platform::isDigit16(c)) return true;
        }
        else
        {
            // 8-bit text is judged byte by byte, without joining the bytes of a multibyte
            // character.
            const char c = static_cast<char>(data[i]);
            if (Platform::isAlphaC(c) || Platform::isDigitC(c)) return true;
        }
    }
    return false;
}

bool UTextEditorBuffer::getSingleLineText(Veltraxon::String& out, int32 maximum) const
{
    if (fillSize == 0) return false;
    // The cut comes before the trimming, so blanks count towards the maximum: "ab", a line break
    // and "cd" with maximum 3 gives "ab". A negative maximum counts as 0.
    const int32 count = std::min(getLength(), std::max(maximum, 0));
    if (wide)
    {
        out.assign(reinterpret_cast<const char16*>(data), count, false);
        out.replaceChars(u"\n\r\t", u' ');
    }
    else
    {
        out.assign(reinterpret_cast<const char8*>(data), count, false);
        out.replaceChars("\n\r\t", ' ');
    }
    out.trim();
    return !out.isEmpty();
}

bool UTextEditorBuffer::takeSystemText(const uint8* bytes, uint32 count)
{
    // The bytes are converted in a separate string, so a failed conversion leaves the buffer's
    // text alone.
    Veltraxon::String text(reinterpret_cast<const char8*>(bytes), static_cast<int32>(count), false);
    if (!text.toWideString(kSystemCodePage)) return false;
    return setText(text.text16(), text.length(), true);
}

bool UTextEditorBuffer::storeAttributes(FAttributes& attributes)
{
    if (view)
    {
        // The view answers UTF-16: an 8-bit buffer takes it wide, so that the
        // stored text keeps every character.
        if (!wide) resetText(true);
        view->readInto(*this);
    }
    attributes.setInt("Cursor", cursor);
    if (wide)
    {
        Veltraxon::String text(reinterpret_cast<const char16*>(data), getLength(), false);
        attributes.setWideString("Text", text.text16());
    }
    else
    {
        Veltraxon::String text(reinterpret_cast<const char8*>(data), getLength(), false);
        attributes.setString("Text", text.text8());
    }
    return true;
}

bool UTextEditorBuffer::restoreAttributes(FAttributes& attributes)
{
    // Bytes under "Data" win over "Text" and are decoded to UTF-16, while "Text" keeps the width
    // it was stored in. An attribute that is absent leaves the present text or cursor as it is.
    const uint32 dataSize = attributes.getBinarySize("Data");
    const void* bytes = dataSize ? attributes.getBinaryPtr("Data") : nullptr;
    if (bytes && dataSize > 0)
        takeSystemText(static_cast<const uint8*>(bytes), dataSize);
    else if (attributes.hasAttribute("Text"))
    {
        Veltraxon::String text;
        if (attributes.getString("Text", text))
        {
            if (text.isWide())
                setText(text.text16(), text.length(), true);
            else
                setText(text.text8(), text.length(), false);
        }
    }
    int32 storedCursor = 0;
    if (attributes.getInt("Cursor", storedCursor)) cursor = storedCursor;
    giveTextToView();
    return true;
}

bool UTextEditorBuffer::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // These five zero words take 20 bytes. They match the field order of the oldest record with an
    // empty block: two sizes, no bytes, the cursor and two words.
    if (!stream->writeInt32u(0) || !stream->writeInt32u(0)) return false;
    for (int i = 0; i < 3; ++i)
        if (!stream->writeInt32(0)) return false;
    FAttributes list;
    storeAttributes(list);
    return list.writeBinary(archive);
}

bool UTextEditorBuffer::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (archive.getVersion() >= 1)
    {
        uint32 ignored = 0;
        for (int i = 0; i < 5; ++i)
            if (!stream->readInt32u(ignored)) return false;
        FAttributes list;
        // If the list cannot be read, the present text goes to the view and the read still counts
        // as done.
        if (list.readBinary(archive)) return restoreAttributes(list);
        giveTextToView();
        return true;
    }
    // The oldest record: the raw block (allocated size, used size, the
    // allocated bytes), the cursor and two words. Both sizes are bounded by
    // what the stream holds, so a damaged record fails instead of asking for
    // a huge block; the content stays until all of it has arrived.
    uint32 allocated = 0, used = 0;
    if (!stream->readInt32u(allocated) || !stream->readInt32u(used)) return false;
    const int64 left = textBufferBytesLeft(*stream);
    // With used no larger than allocated, the scan for the zero byte below cannot run past the
    // block.
    if (used > allocated || left < 0 || static_cast<int64>(allocated) > left) return false;
    Veltraxon::Buffer block;
    if (allocated && !block.setSize(allocated)) return false;
    if (allocated && stream->readRaw(block.getData(), allocated) != static_cast<int64>(allocated))
        return false;
    int32 storedCursor = 0;
    uint32 ignored = 0;
    if (!stream->readInt32(storedCursor) || !stream->readInt32u(ignored) || !stream->readInt32u(ignored))
        return false;
    // Up to the first zero byte: the block held terminated text.
    const auto* bytes = static_cast<const uint8*>(block.getData());
    uint32 length = 0;
    while (length < used && bytes[length])
        ++length;
    // A block with 40 used bytes and a zero at offset 12 gives 12 bytes of text. If they cannot be
    // taken over, the buffer becomes empty instead of keeping its former text.
    if (!takeSystemText(bytes, length)) resetText(true);
    cursor = storedCursor;
    giveTextToView();
    return true;
}

// The new buffer's creation reference becomes the value's own, so no retain is needed, unlike in
// the constructors that share a buffer.
UTextEditorValue::UTextEditorValue() : buffer(new UTextEditorBuffer(true)) {}

UTextEditorValue::UTextEditorValue(UTextEditorBuffer* given) : buffer(given)
{
    if (buffer) buffer->retain();
}

UTextEditorValue::UTextEditorValue(const UTextEditorValue& other) : UValue(other), buffer(other.buffer)
{
    if (buffer) buffer->retain();
}

UTextEditorValue::~UTextEditorValue()
{
    if (buffer) buffer->releaseRef();
}

void UTextEditorValue::toString(Veltraxon::String& out) const
{
    if (buffer) buffer->getText(out);
}

void UTextEditorValue::fromString(const char16* text)
{
    // Without a view the call changes nothing. With one, the text goes to the view alone, and the
    // buffer receives it when the view is next read back; null clears the view.
    if (!buffer || !buffer->getView()) return;
    int32 length = 0;
    while (text && text[length])
        ++length;
    buffer->getView()->setText(text ? text : u"", length, true);
}

void UTextEditorValue::setBuffer(UTextEditorBuffer* newBuffer)
{
    if (newBuffer == buffer) return;
    // The new buffer is retained before the old one is released, so it stays alive even if the old
    // one held the last link to it.
    if (newBuffer) newBuffer->retain();
    if (buffer) buffer->releaseRef();
    buffer = newBuffer;
}
