#pragma once
// Helpers of the audio format tests: byte builders for crafted files, reading
// back numbers at offsets, the outside tools (sox, libsndfile's programs and
// Debian's Python with soundfile) run with argument vectors, and a fixture
// that opens, writes and reads audio files of the real formats.

#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/audioaccessor.h"
#include "audiotesting.h"
#include "testsupport/perfileanswers.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace FormatTesting
{

// Bytes of a crafted file, numbers in the chosen byte order.
class Bytes
{
public:
    explicit Bytes(bool bigEndian = false) : big(bigEndian) {}

    Bytes& raw(const std::string& bytes)
    {
        data += bytes;
        return *this;
    }
    Bytes& id(const char* text)
    {
        data.append(text, 4);
        return *this;
    }
    Bytes& u8(uint32 value)
    {
        data.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& u16(uint32 value) { return number(value, 2); }
    Bytes& u32(uint64 value) { return number(value, 4); }
    Bytes& u64(uint64 value) { return number(value, 8); }
    Bytes& f32(float value)
    {
        uint32 bits;
        std::memcpy(&bits, &value, 4);
        return number(bits, 4);
    }
    Bytes& zeros(size_t count)
    {
        data.append(count, '\0');
        return *this;
    }
    // A chunk: identifier, 32-bit size and contents, with a pad byte after
    // odd contents when asked.
    Bytes& chunk(const char* name, const std::string& contents, bool pad = true)
    {
        id(name).u32(contents.size()).raw(contents);
        if (pad && (contents.size() & 1)) data.push_back('\0');
        return *this;
    }
    size_t size() const { return data.size(); }
    const std::string& str() const { return data; }
    operator const std::string&() const { return data; }

private:
    Bytes& number(uint64 value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            const int shift = big ? (width - 1 - i) * 8 : i * 8;
            data.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
        return *this;
    }

    std::string data;
    bool big;
};

inline uint64 numberAt(const std::string& bytes, size_t offset, int width, bool big = false)
{
    uint64 value = 0;
    for (int i = 0; i < width && offset + i < bytes.size(); ++i)
    {
        const auto byte = static_cast<uint64>(static_cast<uint8>(bytes[offset + i]));
        value |= big ? byte << ((width - 1 - i) * 8) : byte << (i * 8);
    }
    return value;
}

inline uint32 le32(const std::string& bytes, size_t offset)
{
    return static_cast<uint32>(numberAt(bytes, offset, 4));
}
inline uint32 be32(const std::string& bytes, size_t offset)
{
    return static_cast<uint32>(numberAt(bytes, offset, 4, true));
}

// The offset of the first occurrence of a chunk identifier, or npos.
inline size_t findChunk(const std::string& bytes, const char* name, size_t from = 12)
{
    return bytes.find(std::string(name, 4), from);
}

// What a program printed and how it ended.
struct RunResult
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell), its standard output and
// error into files of the folder.
inline RunResult run(const std::vector<std::string>& arguments, const std::string& folder)
{
    RunResult result;
    const std::string outPath = folder + "/.run-out", errPath = folder + "/.run-err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        if (waitpid(child, &status, 0) == child) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    auto slurp = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

// A tool the checks need; the failure names its package.
inline bool haveTool(const char* path, const char* package)
{
    if (access(path, X_OK) == 0) return true;
    ADD_FAILURE() << path << " is missing: install the Debian package " << package << " (./dev deps)";
    return false;
}

inline bool havePythonSoundfile(const std::string& folder)
{
    if (!haveTool("/usr/bin/python3", "python3")) return false;
    const RunResult probe = run({"/usr/bin/python3", "-c", "import soundfile, numpy"}, folder);
    if (probe.status == 0) return true;
    ADD_FAILURE()
        << "Python's soundfile is missing: install python3-soundfile and python3-numpy (./dev deps)";
    return false;
}

inline std::string scriptPath(const char* name)
{
    return (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / name).string();
}

// 32-bit floats from bytes.
inline std::vector<float> floatsOf(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// libsndfile's decodes of files of the folder (data/decode.py), all in one
// start of Python: each name's interleaved frames. A file it cannot decode
// fails the test, named, and has no frames.
inline std::map<std::string, std::vector<float>> soundfileDecodes(const std::string& folder,
                                                                  const std::vector<std::string>& names)
{
    std::vector<std::string> arguments = {"/usr/bin/python3", scriptPath("decode.py")};
    for (const std::string& name : names)
        arguments.push_back(folder + "/" + name);
    const RunResult result = run(arguments, folder);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const std::map<std::string, std::string> answers = QuivraTesting::answersPerFile(result.out);
    std::map<std::string, std::vector<float>> frames;
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        // A run that failed whole has shown its error once above.
        EXPECT_EQ(QuivraTesting::answerOf(answers, path), "ok\n")
            << name << ": " << (result.status ? "" : result.err);
        frames[name] = floatsOf(QuivraTesting::readFile(path + ".f32"));
        std::remove((path + ".f32").c_str());
    }
    return frames;
}

// Files of the folder written by libsndfile (data/write.py), all in one start
// of Python: each case is the script's fields for one file, its name first.
// Whether every file was written; one that was not fails the test, named.
inline bool soundfileWrite(const std::string& folder, const std::vector<std::vector<std::string>>& cases)
{
    std::string list;
    for (const std::vector<std::string>& fields : cases)
    {
        list += folder + "/" + fields.at(0);
        for (size_t i = 1; i < fields.size(); ++i)
            list += "\t" + fields[i];
        list += "\n";
    }
    const std::string listPath = folder + "/.write-list";
    if (!QuivraTesting::writeFile(listPath, list))
    {
        ADD_FAILURE() << "cannot write " << listPath;
        return false;
    }
    const RunResult result = run({"/usr/bin/python3", scriptPath("write.py"), listPath}, folder);
    std::remove(listPath.c_str());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const std::map<std::string, std::string> answers = QuivraTesting::answersPerFile(result.out);
    bool written = result.status == 0;
    for (const std::vector<std::string>& fields : cases)
    {
        const std::string answer = QuivraTesting::answerOf(answers, folder + "/" + fields.at(0));
        EXPECT_EQ(answer, "ok\n") << fields.at(0) << ": " << (result.status ? "" : result.err);
        written = written && answer == "ok\n";
    }
    return written;
}

// A fixture with the real formats registered.
class FormatTest : public AudioTesting::AudioFileTest
{
protected:
    // A new file of the coding, `frames` interleaved float frames written
    // through an accessor; answers the file (released with the test).
    AudioFile* writeFrames(const std::string& name, int32 channels, int32 sampleSize, float rate,
                           const std::vector<float>& frames, bool close = true)
    {
        AudioFile* file = open(name, true);
        file->setChannels(channels);
        file->setSampleSize(sampleSize);
        file->setSampleFormat(sampleSize == 32
                                  ? AudioCoding::kFloat
                                  : (sampleSize <= 8 ? AudioCoding::kUnsigned : AudioCoding::kSigned));
        file->setSampleRate(rate);
        return close ? appendFrames(file, frames) : file;
    }

    // Writes float frames into a new file through an accessor and closes it.
    AudioFile* appendFrames(AudioFile* file, const std::vector<float>& frames)
    {
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        EXPECT_NE(access, nullptr);
        if (!access) return file;
        const int32 channels = file->getChannels();
        {
            AudioAccessor accessor(access, 1, true);
            accessor.setSampleSize(32);
            accessor.setSampleFormat(AudioCoding::kFloat);
            const auto count = static_cast<int32>(frames.size() / static_cast<size_t>(channels));
            if (count > 0)
            {
                EXPECT_EQ(accessor.writeFrames(count, frames.data(), true), count);
            }
        }
        return file;
    }

    // Every frame of a file as interleaved floats, read through an accessor.
    std::vector<float> readFrames(AudioFile* file)
    {
        const int64 count = file->getFrameCount();
        const int32 channels = file->getChannels();
        std::vector<float> values(static_cast<size_t>(std::max<int64>(count, 0) * channels));
        AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
        EXPECT_NE(access, nullptr);
        if (!access) return {};
        AudioAccessor accessor(access, 1, true);
        accessor.setSampleSize(32);
        accessor.setSampleFormat(AudioCoding::kFloat);
        if (count > 0)
        {
            EXPECT_EQ(accessor.readFrames(static_cast<int32>(count), values.data()), count);
        }
        return values;
    }

    std::string text(AudioFile* file, const char* key)
    {
        std::string value;
        MediaInfo::getText(file->getInfo(), key, value);
        return value;
    }
    int64 integer(AudioFile* file, const char* key, int64 fallback = -999)
    {
        int64 value = fallback;
        MediaInfo::getInt(file->getInfo(), key, value);
        return value;
    }
    double number(AudioFile* file, const char* key, double fallback = -999.0)
    {
        double value = fallback;
        MediaInfo::getNumber(file->getInfo(), key, value);
        return value;
    }
};

} // namespace FormatTesting
