#pragma once
// REX2 files: drum loops cut into slices, decoded by the outside REX library
// (audio/files/formats/rex2library.h).
//
// The handler decodes the file into a document, publishes the slices as a
// REX slice list, and plays the file as a stream in which the slices follow
// each other, each with a quarter of a second of silence behind it. Such a
// stream plays only forward from its start. Where the library is missing the
// files cannot be opened. A loop can be previewed at a tempo through the
// library, and exported as an AIFF "REX File" that carries the slice list.

#include "audio/files/audiofilehandler.h"
#include "audio/files/formats/rex2library.h"
#include "audio/streams/audiostream.h"

#include <vector>

class FFileType;

// One decoded file, owned by its handler or previewer.
struct REX2Document
{
    // Loads the library on first need and decodes the stream's whole file;
    // without the library or when it refuses the file the handle stays 0.
    explicit REX2Document(FStream* stream);
    ~REX2Document();
    REX2Document(const REX2Document&) = delete;
    REX2Document& operator=(const REX2Document&) = delete;

    // The silence behind each slice: a quarter of a second.
    int32 gapFrames() const;

    intptr_t handle = 0;
    REX2Info info{};
    std::vector<char> bytes;
    std::vector<float> left;
    std::vector<float> right;
    int32 sliceLength = 0;
    int32 slice = -1;
    int32 inSlice = 0;
    int64 position = 0;
};

class REX2FileAccessStream : public AudioAccessStream
{
public:
    // The document is the handler's; the stream must not outlive it.
    REX2FileAccessStream(AudioStream* stream, REX2Document* document)
        : AudioAccessStream(stream), document(document)
    {
    }

    // Interleaved 32-bit floats; -1 without a document.
    int32 read(int32 frames, void* buffer) override;
    int32 write(int32, const void*) override { return -1; }
    // The current position, or 0 to start again; any other position is -1.
    int64 setPosition(int64 position) override;
    int64 getPosition() override;

private:
    REX2Document* document;
};

class REX2FileHandler : public AudioFileHandler
{
    CM_DECLARE_CLASS_IDENTITY(REX2FileHandler, AudioFileHandler)

    explicit REX2FileHandler(AudioFile* file) : AudioFileHandler(file) {}
    ~REX2FileHandler() override;
    CmObject* clone() const override { return nullptr; }

    AudioAccessStream* openAccessStream(int32 mode) override;
    AudioAccessStream* createAccessStream(int32) override { return nullptr; }
    bool readHeader(FStream* stream) override;
    bool canWrite() override { return false; }
    bool writeHeader(FStream*) override { return false; }
    bool updateHeader(FStream*) override { return false; }
    bool copyInfo(WzMedia::IAttributes*) override { return false; }
    bool hasSlices() override { return true; }
    bool hasREXDocument() override { return document != nullptr; }
    bool startREXPreview() override;
    bool stopREXPreview() override;
    bool renderREXPreview(int32 frames, float** buffers) override;
    int64 getREXLoopLength() override;
    AudioFile* createREXExportFile(FPath* path) override;

    static FFileType& getFileType();

private:
    REX2Document* document = nullptr;
};

class REX2Previewer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(REX2Previewer, CmObject)

    // Decodes the file of the path, when it can be read.
    explicit REX2Previewer(FPath* path = nullptr);
    REX2Previewer(const REX2Previewer&) = delete;
    REX2Previewer& operator=(const REX2Previewer&) = delete;
    ~REX2Previewer() override;
    CmObject* clone() const override { return nullptr; }

    bool startPreview();
    bool stopPreview();
    bool renderPreview(int32 frames, float** buffers);

private:
    REX2Document* document = nullptr;
};

// The loop's length in frames at its export tempo; 0 without a tempo.
int64 rex2LoopLength(const REX2Info& info);
