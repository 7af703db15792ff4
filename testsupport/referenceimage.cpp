#include "testsupport/referenceimage.h"

#include "platform/imageio/imageio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace QuivraTesting
{

namespace
{

class FileSource : public Platform::ImageByteSource
{
public:
    explicit FileSource(FILE* file) : file(file) {}
    int64_t getBytes(void* buffer, int64_t count) override
    {
        return int64_t(fread(buffer, 1, size_t(count), file));
    }
    bool skipBytes(int64_t count) override { return fseek(file, long(count), SEEK_CUR) == 0; }
    bool rewind() override { return fseek(file, 0, SEEK_SET) == 0; }
    int64_t bytesLeft() override
    {
        long position = ftell(file);
        if (position < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
        long end = ftell(file);
        if (fseek(file, position, SEEK_SET) != 0 || end < position) return -1;
        return int64_t(end - position);
    }

private:
    FILE* file;
};

class FileSink : public Platform::ImageByteSink
{
public:
    explicit FileSink(FILE* file) : file(file) {}
    int64_t putBytes(const void* buffer, int64_t count) override
    {
        return int64_t(fwrite(buffer, 1, size_t(count), file));
    }

private:
    FILE* file;
};

} // namespace

bool readPng(const std::string& path, Platform::Image& image)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    FileSource source(file);
    bool ok = Platform::readImage(source, image);
    fclose(file);
    return ok;
}

bool writePng(const std::string& path, const Platform::Image& image)
{
    // Written beside, then renamed, so that a reference is never half written.
    std::string temporary = path + ".part";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) return false;
    FileSink sink(file);
    bool ok = Platform::writeImage(image, "png", sink);
    ok = fclose(file) == 0 && ok;
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

long countDifferences(const Platform::Image& a, const Platform::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return -1;
    long count = 0;
    for (int32_t y = 0; y < a.getHeight(); ++y)
        for (int32_t x = 0; x < a.getWidth(); ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y)) ++count;
    return count;
}

namespace
{

bool pixelsNear(uint32_t a, uint32_t b, int slack)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (x - y > slack || y - x > slack) return false;
    }
    return true;
}

} // namespace

std::string testPicturePath(const std::string& name)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error || folder.empty()) folder = std::filesystem::temp_directory_path(error);
    folder /= "test-pictures";
    std::filesystem::create_directories(folder, error);
    return (folder / name).string();
}

std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name)
{
    return compareWithReference(actual, folder, name, 0, 0);
}

std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name, long tolerated, int channelSlack)
{
    std::string reference = folder + "/" + name + ".png";
    const char* update = std::getenv("QUIVRA_UPDATE_REFERENCES");
    if (update && std::strcmp(update, "1") == 0)
        return writePng(reference, actual) ? std::string() : "cannot write " + reference;

    Platform::Image expected;
    const std::string actualPath = testPicturePath(name + ".actual.png");
    if (!readPng(reference, expected))
    {
        writePng(actualPath, actual);
        return "no reference " + reference +
               " (QUIVRA_UPDATE_REFERENCES=1 writes it for review; the picture: " + actualPath + ")";
    }
    long differences = -1;
    if (actual.getWidth() == expected.getWidth() && actual.getHeight() == expected.getHeight())
    {
        differences = 0;
        for (int32_t y = 0; y < actual.getHeight(); ++y)
            for (int32_t x = 0; x < actual.getWidth(); ++x)
                if (!pixelsNear(actual.getPixel(x, y), expected.getPixel(x, y), channelSlack)) ++differences;
    }
    if (differences >= 0 && differences <= tolerated) return {};
    writePng(actualPath, actual);
    const std::string diffPath = testPicturePath(name + ".diff.png");
    if (differences > 0)
    {
        Platform::Image diff;
        diff.allocate(actual.getWidth(), actual.getHeight());
        for (int32_t y = 0; y < actual.getHeight(); ++y)
            for (int32_t x = 0; x < actual.getWidth(); ++x)
                diff.setPixel(x, y,
                              pixelsNear(actual.getPixel(x, y), expected.getPixel(x, y), channelSlack)
                                  ? 0xFF808080
                                  : 0xFFFF0000);
        writePng(diffPath, diff);
    }
    return differences < 0
               ? name + ": the size differs from the reference (the picture: " + actualPath + ")"
               : name + ": " + std::to_string(differences) + " pixels differ from the reference (see " +
                     actualPath + " and " + diffPath + ")";
}

} // namespace QuivraTesting
