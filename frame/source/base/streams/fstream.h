#pragma once
// FStream, the abstract base of every byte stream.
//
// A stream shows three faces: a reference-counted CmObject; a
// Veltraxon::FStreamer, whose typed reads and writes run over the four raw
// operations (readRaw, writeRaw, seek, tell) that each concrete stream
// implements; and the plug-in face Veltraxon::IBStream, which maps the raw
// operations onto result codes (0 done, 1 not done, 2 invalid argument). The
// interface face is a shared (virtual) base so that a stream class may also
// implement further interfaces that extend it; its reference counting is the
// object's.
//
// The base adds the content's file type and the helpers every stream shares:
// chunked copies through a 1024-byte stack buffer, content comparison, and text
// helpers (C strings, length-prefixed strings, 8-bit text with an optional
// UTF-8 marker, and two line readers). Positions and counts are signed 64-bit;
// seek modes are 0 from the start, 1 from the current position, 2 from the end.

#include "base/files/ffiletype.h"
#include "base/object/cmobject.h"
#include "base/streams/fstreamer.h"

class UProgressHook;
namespace Veltraxon
{
class Buffer;
class String;
} // namespace Veltraxon

class FStream : public CmObject, public Veltraxon::FStreamer, public virtual Veltraxon::IBStream
{
    CM_DECLARE_ABSTRACT_CLASS(FStream, CmObject)

    FStream() = default;
    // Copies the file type and the byte order, nothing else.
    FStream(const FStream& other);
    ~FStream() override;

    // Answers IBStream with the interface face (adding a reference).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // Virtual operations in slot order.
    // Sets the position to the start.
    virtual void rewind() = 0;
    // Writes out what the stream holds back; nothing in the base.
    virtual void flush() {}
    // False once the stream can no longer be trusted (archives report it).
    virtual bool isValid() const { return true; }
    // Copies the whole stream, from its start, into `destination`.
    virtual bool writeTo(FStream& destination);
    // Ignored by the base; streams that report progress keep the hook.
    virtual void setProgress(UProgressHook* progress);

    // The interface face: the raw operations with result codes.
    tresult read(void* buffer, int32 count, int32* countRead = nullptr) override;
    tresult write(const void* buffer, int32 count, int32* countWritten = nullptr) override;
    // Any mode other than 1 and 2 is taken as 0.
    tresult seek(int64 position, int32 mode, int64* newPosition) override;
    // 2 for a null pointer.
    tresult tell(int64* position) override;

    // The raw operations of the typed part.
    using Veltraxon::FStreamer::seek;
    using Veltraxon::FStreamer::tell;

    FFileType& getFileType() { return fileType; }
    const FFileType& getFileType() const { return fileType; }
    void setFileType(const FFileType& type);

    // Counted copies from the current positions; false at the first short read
    // or write, with the bytes read so far written.
    bool copyFrom(FStream& source, uint32 count);
    bool copyTo(FStream& destination, uint32 count);
    // The whole source, from its start, to this stream's position.
    bool copyFrom(FStream& source);
    // Both streams, from their starts, hold the same bytes.
    bool isEqualContent(FStream& other);

    // The text's bytes (and its zero byte); the raw write's result.
    int64 writeString(const char8* text, bool withTerminator);
    // 16-bit text in host order (and a zero character); the raw write's result.
    int64 writeWideString(const char16* text, bool withTerminator);
    // A 32-bit count including the zero byte (0 for null), then the bytes.
    bool writeSizedString(const char8* text);
    // What writeSizedString wrote, in a block the caller frees with delete[],
    // always terminated; null for a missing, empty or short block.
    char8* readSizedString();
    // 8-bit text and a zero byte: the system encoding when every character is
    // ASCII, else UTF-8 behind the marker EF BB BF. False when the text cannot
    // be converted (nothing is written then) or is not written whole.
    bool writeText(const Veltraxon::String& text);
    // Reads what writeText wrote into `buffer` (at most `capacity` characters
    // including the terminator); the length of the text there.
    int32 readText(char16* buffer, int32 capacity);
    // Reads one line into `buffer`, at most `size - 1` bytes and a terminator.
    // A line ending in CR LF comes without both; a lone LF is kept. The length
    // of the text in `buffer`.
    int64 readLine(char8* buffer, int64 size);
    // Reads one line, passing over the whole run of CR and LF bytes behind it.
    // With `trim`, leading and trailing blanks (space, tab) are dropped. The
    // fill size is the text length; a zero byte follows outside it. False at
    // the end of the stream, with `line` unchanged.
    bool readLine(Veltraxon::Buffer& line, bool trim);

private:
    FFileType fileType;
};
