#pragma once
// Shared helpers of the audio tests: a temporary folder with the native file
// system, a raw test format registered under made-up extensions, and a stream
// of frames held in memory.
//
// The raw format: a 24-byte little-endian header "QRAW" (or "QRAX", which the
// content detector does not know), channels (uint16),
// sample size (uint16), sample format (uint16), byte order (uint16), rate
// (float32) and frame count (int64), then the frames. Its handler corrects a
// frame count that does not fit the file, so the parse marks the file changed.
// Registrations are made once per process, like the real formats', and never
// removed.

#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioTesting
{

// Threads of one test, joined within a time limit: a thread that does not
// finish in time ends the test program rather than hanging it.
class ThreadGroup
{
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup() { joinWithin(std::chrono::seconds(120)); }

    template <class Body>
    void start(Body body)
    {
        threads.emplace_back(
            [this, body]
            {
                body();
                std::lock_guard<std::mutex> guard(mutex);
                ++finished;
                done.notify_all();
            });
    }

    void joinWithin(std::chrono::seconds limit)
    {
        {
            std::unique_lock<std::mutex> guard(mutex);
            if (!done.wait_for(guard, limit, [this] { return finished == threads.size(); }))
            {
                std::fprintf(stderr, "threads did not finish within %lld s\n",
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        }
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }

private:
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable done;
    std::size_t finished = 0;
};

// How the raw handler of one extension behaves.
enum class RawKind
{
    plain,      // readable and writable
    readOnly,   // registered without the writable flag
    sequential, // cannot seek
    lenient,    // answers a failed parse as read
    refused,    // the create function answers null
};

// Counts of header writes, to tell whether closing rewrote the header.
inline std::atomic<int> gHeaderUpdates{0};
// While set, header updates fail (a full disk, say).
inline std::atomic<bool> gFailHeaderUpdates{false};

class RawHandler : public AudioFileHandler
{
public:
    RawHandler(AudioFile* file, RawKind kind) : AudioFileHandler(file), kind(kind) {}

    bool readInfo() override
    {
        const bool read = AudioFileHandler::readInfo();
        return kind == RawKind::lenient ? true : read;
    }

    bool readHeader(FStream* stream) override
    {
        stream->setByteOrder(0);
        char magic[4] = {};
        if (stream->readRaw(magic, 4) != 4 ||
            (std::memcmp(magic, "QRAW", 4) != 0 && std::memcmp(magic, "QRAX", 4) != 0))
            return false;
        uint16 channels = 0, size = 0, format = 0, order = 0;
        float rate = 0.0f;
        int64 frames = 0;
        if (!stream->readInt16u(channels) || !stream->readInt16u(size) || !stream->readInt16u(format) ||
            !stream->readInt16u(order) || !stream->readFloat(rate) || !stream->readInt64(frames))
            return false;
        file->resetInfoChanged();
        file->setChannels(channels);
        file->setSampleSize(size);
        file->setSampleFormat(format);
        file->setIntInfo("AudioByteOrder", order, AudioFile::kFormatKey);
        file->setIntInfo("AudioFrameFormat", 0, AudioFile::kFormatKey);
        file->setSampleRate(rate);
        const int64 frameSize = int64((size + 7) / 8) * channels;
        const int64 length = stream->seek(0, 2);
        if (frameSize > 0 && length >= 24 && frames > (length - 24) / frameSize)
        {
            // The header claims more than the file holds: corrected.
            frames = (length - 24) / frameSize;
            file->setFileFlags(AudioFile::kChanged);
        }
        file->setFrameCount(frames);
        AudioFile::finishInfo(&file->getAttributes());
        afterReadHeader();
        return true;
    }

    bool canWrite() override { return kind != RawKind::readOnly; }
    bool canSeek() override { return kind != RawKind::sequential; }
    int64 getDataOffset() override { return 24; }

    bool writeHeader(FStream* stream) override
    {
        stream->setByteOrder(0);
        if (stream->seek(0, 0) != 0 || stream->writeRaw("QRAW", 4) != 4) return false;
        int64 channels = 1, size = 16, format = 1, order = 0, frames = 0;
        double rate = 44100.0;
        file->getIntInfo("AudioChannels", channels);
        file->getIntInfo("AudioSampleSize", size);
        file->getIntInfo("AudioSampleFormat", format);
        file->getIntInfo("AudioByteOrder", order);
        file->getIntInfo("MediaFrameCount", frames);
        file->getFloatInfo("AudioSampleRate", rate);
        return stream->writeInt16u(uint16(channels)) && stream->writeInt16u(uint16(size)) &&
               stream->writeInt16u(uint16(format)) && stream->writeInt16u(uint16(order)) &&
               stream->writeFloat(float(rate)) && stream->writeInt64(frames);
    }

    bool updateHeader(FStream* stream) override
    {
        ++gHeaderUpdates;
        if (gFailHeaderUpdates) return false;
        const int64 kept = stream->tell();
        const bool written = writeHeader(stream);
        stream->seek(kept, 0);
        return written;
    }

private:
    RawKind kind;
};

template <RawKind kind>
AudioFileHandler* makeRawHandler(AudioFile* file)
{
    if (kind == RawKind::refused) return nullptr;
    return new RawHandler(file, kind);
}

inline FFileType gRawType(u"Quivra Raw Test", u"QRWT", u"qraw", u"qraw");
inline FFileType gReadOnlyType(u"Quivra Raw Read Only", u"QRRO", u"qrro", u"qrro");
inline FFileType gSequentialType(u"Quivra Raw Sequential", u"QRSQ", u"qrsq", u"qrsq");
inline FFileType gLenientType(u"Quivra Raw Lenient", u"QRLE", u"qrle", u"qrle");
inline FFileType gRefusedType(u"Quivra Raw Refused", u"QRNL", u"qrnl", u"qrnl");
inline FFileType gDetectedType(u"Quivra Raw Detected", u"QRDT", u"qrdt", u"qrdt");

// Accepts files whose name begins with "detect-", whatever their type.
inline bool detectByName(FPath* path)
{
    Veltraxon::String name(path->getName());
    return name.length() > 7 && name.compareAt(0, Veltraxon::ConstString("detect-"), 7) == 0;
}

// Recognises the raw header in the first bytes of a file.
inline FFileType* detectRawContent(const void* data, int32 size)
{
    return size >= 4 && std::memcmp(data, "QRAW", 4) == 0 ? &gRawType : nullptr;
}

inline void registerRawFormats()
{
    static const bool registered = []
    {
        for (FFileType* type :
             {&gRawType, &gReadOnlyType, &gSequentialType, &gLenientType, &gRefusedType, &gDetectedType})
            FFileType::registerFileType(type);
        FFileType::addDetector(&detectRawContent);
        const int32 rw = AMetaHandler::kReadable | AMetaHandler::kWritable;
        AudioFile::registerHandler(&gRawType, &makeRawHandler<RawKind::plain>, nullptr, rw);
        AudioFile::registerHandler(&gReadOnlyType, &makeRawHandler<RawKind::plain>, nullptr,
                                   AMetaHandler::kReadable);
        AudioFile::registerHandler(&gSequentialType, &makeRawHandler<RawKind::sequential>, nullptr, rw);
        AudioFile::registerHandler(&gLenientType, &makeRawHandler<RawKind::lenient>, nullptr, rw);
        AudioFile::registerHandler(&gRefusedType, &makeRawHandler<RawKind::refused>, nullptr, rw);
        AudioFile::registerHandler(&gDetectedType, &makeRawHandler<RawKind::plain>, &detectByName,
                                   rw | AMetaHandler::kCompressed);
        return true;
    }();
    (void)registered;
}

// The bytes of a raw file.
inline std::string rawFile(uint16 channels, uint16 sampleSize, uint16 sampleFormat, float rate,
                           int64 headerFrames, const std::string& frames)
{
    std::string bytes("QRAW");
    auto put = [&bytes](const void* value, std::size_t size)
    { bytes.append(static_cast<const char*>(value), size); };
    const uint16 order = 0;
    put(&channels, 2);
    put(&sampleSize, 2);
    put(&sampleFormat, 2);
    put(&order, 2);
    put(&rate, 4);
    put(&headerFrames, 8);
    return bytes + frames;
}

// 16-bit samples as bytes.
inline std::string samples16(const std::vector<int16>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
}

// A temporary folder, the native file system, the start-up steps and the
// raw formats.
class AudioFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quivra-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = std::filesystem::canonical(pattern).string();
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        registerRawFormats();
    }

    void TearDown() override
    {
        // Files first: a temporary one is deleted through the file system.
        for (AudioFile* file : files)
            file->releaseRef();
        files.clear();
        for (FNPath* made : paths)
            made->releaseRef();
        paths.clear();
        if (ownSystem) ownSystem->releaseRef();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string at(const std::string& name) const { return root + "/" + name; }

    void writeFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(at(name), std::ios::binary) << bytes;
    }

    std::string readFile(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(at(name)); }

    // A new path object with one reference, released at the end of the test.
    FNPath* path(const std::string& name)
    {
        auto* made = new FNPath(FNPath::fromNative(at(name), FPath::kFile));
        paths.push_back(made);
        return made;
    }

    // An audio file on a path, released at the end of the test unless taken.
    AudioFile* open(const std::string& name, bool newFile = false)
    {
        auto* file = new AudioFile(path(name), newFile);
        files.push_back(file);
        return file;
    }

    // A new WAV file of 32-bit float samples at `rate`, each sample
    // `sample(channel, frame)`.
    template <class Sample>
    AudioFile* floatFile(const std::string& name, int32 channels, int64 frames, double rate, Sample sample)
    {
        AudioFile* file = open(name, true);
        file->setChannels(channels);
        file->setSampleSize(32);
        file->setSampleFormat(AudioCoding::kFloat);
        file->setSampleRate(static_cast<float>(rate));
        std::vector<float> samples(static_cast<size_t>(frames * channels));
        for (int64 f = 0; f < frames; ++f)
            for (int32 c = 0; c < channels; ++c)
                samples[static_cast<size_t>(f * channels + c)] = sample(c, f);
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        EXPECT_NE(access, nullptr);
        if (!access) return file;
        AudioAccessor writer(access, 1, true);
        writer.setSampleSize(32);
        writer.setSampleFormat(AudioCoding::kFloat);
        EXPECT_EQ(writer.writeFrames(static_cast<int32>(frames), samples.data(), true), frames);
        return file;
    }

    std::string root;
    FNFileSystem* ownSystem = nullptr;
    std::vector<FNPath*> paths;
    std::vector<AudioFile*> files;
};

// A stream of frames in memory with a coding set by the test.
class MemoryStream : public AudioStream
{
public:
    struct Coding
    {
        float rate = 44100.0f;
        int32 channels = 2;
        int32 sampleSize = 16;
        int32 sampleFormat = 1;
        int32 frameFormat = 0;
        int32 byteOrder = 0;
    };

    explicit MemoryStream(const Coding& coding, int64 frames = 0)
        : coding(coding), bytes(static_cast<std::size_t>(frames * frameBytes()), 0)
    {
    }
    CmObject* clone() const override { return new MemoryStream(*this); }

    int64 frameBytes() const { return int64((coding.sampleSize + 7) / 8) * coding.channels; }

    class Access : public AudioAccessStream
    {
    public:
        explicit Access(MemoryStream* stream) : AudioAccessStream(stream) {}
        MemoryStream* memory() const { return static_cast<MemoryStream*>(stream); }
        int32 read(int32 frames, void* buffer) override
        {
            const int64 count = std::min<int64>(frames, memory()->getFrameCount() - position);
            if (count <= 0) return 0;
            std::memcpy(buffer, memory()->bytes.data() + position * memory()->frameBytes(),
                        static_cast<std::size_t>(count * memory()->frameBytes()));
            position += count;
            return static_cast<int32>(count);
        }
        int32 write(int32 frames, const void* buffer) override
        {
            const int64 end = (position + frames) * memory()->frameBytes();
            if (static_cast<int64>(memory()->bytes.size()) < end) memory()->bytes.resize(end, 0);
            if (buffer)
                std::memcpy(memory()->bytes.data() + position * memory()->frameBytes(), buffer,
                            static_cast<std::size_t>(frames * memory()->frameBytes()));
            position += frames;
            return frames;
        }
        int64 setPosition(int64 frame) override { return position = frame; }
        int64 getPosition() override { return position; }

    private:
        int64 position = 0;
    };

    AudioAccessStream* createAccessStream(int32) override { return new Access(this); }
    AudioAccessStream* openAccessStream(int32) override { return new Access(this); }
    int32 getFrameFormat() override { return coding.frameFormat; }
    int32 getFrameSize() override { return static_cast<int32>(frameBytes()); }
    int32 getByteOrder() override { return coding.byteOrder; }
    int32 getChannels() override { return coding.channels; }
    float getSampleRate() override { return coding.rate; }
    int64 getFrameCount() override
    {
        return static_cast<int64>(bytes.size()) / std::max<int64>(1, frameBytes());
    }
    int32 getSampleFormat() override { return coding.sampleFormat; }
    int32 getSampleSize() override { return coding.sampleSize; }
    void protect(bool on) { setWriteProtected(on); }

    Coding coding;
    std::vector<uint8> bytes;
};

} // namespace AudioTesting
