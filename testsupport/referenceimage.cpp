#include "testsupport/referenceimage.h"

#include "platform/imageio/imageio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <sys/stat.h>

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

// The pixels of two pictures of one size that are not within `slack` of
// each other in every channel. Rows that are the same bytes are passed over
// whole: tests compare every few hundred milliseconds while they wait for a
// window, and pixel by pixel the unoptimised, sanitized comparison of a
// project window took longer than the wait between two.
long countPixelsApart(const Platform::Image& a, const Platform::Image& b, int slack)
{
    const size_t rowBytes = size_t(a.getRowBytes());
    if (a.isEmpty() || std::memcmp(a.getData(), b.getData(), rowBytes * size_t(a.getHeight())) == 0) return 0;
    long count = 0;
    std::vector<uint32_t> rowA(size_t(a.getWidth())), rowB(size_t(a.getWidth()));
    for (int32_t y = 0; y < a.getHeight(); ++y)
    {
        if (std::memcmp(a.getRow(y), b.getRow(y), rowBytes) == 0) continue;
        // Whole pixels in the machine's order: what differs in one differs in the other.
        std::memcpy(rowA.data(), a.getRow(y), rowBytes);
        std::memcpy(rowB.data(), b.getRow(y), rowBytes);
        const uint32_t* left = rowA.data();
        const uint32_t* right = rowB.data();
        for (int32_t x = 0; x < a.getWidth(); ++x)
            if (left[x] != right[x] && (slack == 0 || !pixelsNear(left[x], right[x], slack))) ++count;
    }
    return count;
}

// The theme's default button (platform/theme/theme.cpp): a frame of
// kDefaultFrame, a face mixed from kFace towards kDefaultLit by the pulse,
// its left edge white (the focus ring's colour when it has the keys). A lit
// switch has the same frame and a face of kDefaultLit to its edge.
constexpr uint32_t kDefaultFrame = 0x3F5F99;
constexpr uint32_t kFace = 0xE4E4E4;
constexpr uint32_t kDefaultLit = 0x8DB2E3;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kFocusRing = 0x3875D7;

uint32_t rgbAt(const Platform::Image& image, int32_t x, int32_t y)
{
    return image.getPixel(x, y) & 0xFFFFFF;
}

int channel(uint32_t rgb, int shift)
{
    return int((rgb >> shift) & 0xFF);
}

// Whether `rgb` is a mix of the face and the lit blue, as the pulse paints it.
bool isPulseFace(uint32_t rgb)
{
    const double level =
        double(channel(kFace, 16) - channel(rgb, 16)) / double(channel(kFace, 16) - channel(kDefaultLit, 16));
    if (level < 0 || level > 1) return false;
    for (int shift : {8, 0})
    {
        const double mixed =
            channel(kFace, shift) + level * (channel(kDefaultLit, shift) - channel(kFace, shift));
        if (std::abs(mixed - channel(rgb, shift)) > 1.5) return false;
    }
    return true;
}

// Whether the frame of kDefaultFrame with its top left corner at (x, y)
// runs `width` by `height` and is closed. Its bottom line counts at its
// corners: a title's descender may cross it.
bool closedFrame(const Platform::Image& image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < height; ++i)
        if (rgbAt(image, x + width - 1, y + i) != kDefaultFrame) return false;
    return rgbAt(image, x + 1, y + height - 1) == kDefaultFrame &&
           rgbAt(image, x + width - 2, y + height - 1) == kDefaultFrame;
}

void paintInside(Platform::Image& image, const PixelBox& box)
{
    for (int32_t y = box.top; y < box.top + box.height; ++y)
        for (int32_t x = box.left; x < box.left + box.width; ++x)
            image.setPixel(x, y, 0xFF000000u | kFace);
}

} // namespace

std::vector<PixelBox> findDefaultButtons(const Platform::Image& image);

namespace
{

// Copies of `a` and `b` with the inside of every default button both show in
// one place painted over; false (the copies left empty) when there is none.
bool stillThePulse(const Platform::Image& a, const Platform::Image& b, Platform::Image& stillA,
                   Platform::Image& stillB)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    const std::vector<PixelBox> inB = findDefaultButtons(b);
    for (const PixelBox& box : findDefaultButtons(a))
        if (std::find(inB.begin(), inB.end(), box) != inB.end())
        {
            if (stillA.isEmpty())
            {
                stillA = a;
                stillB = b;
            }
            paintInside(stillA, box);
            paintInside(stillB, box);
        }
    return !stillA.isEmpty();
}

} // namespace

std::vector<PixelBox> findDefaultButtons(const Platform::Image& image)
{
    std::vector<PixelBox> found;
    const int32_t width = image.getWidth(), height = image.getHeight();
    for (int32_t y = 0; y + 1 < height; ++y)
        for (int32_t x = 0; x + 1 < width; ++x)
        {
            if (rgbAt(image, x, y) != kDefaultFrame) continue;
            if ((x > 0 && rgbAt(image, x - 1, y) == kDefaultFrame) ||
                (y > 0 && rgbAt(image, x, y - 1) == kDefaultFrame))
                continue;
            int32_t right = x, bottom = y;
            while (right + 1 < width && rgbAt(image, right + 1, y) == kDefaultFrame)
                ++right;
            while (bottom + 1 < height && rgbAt(image, x, bottom + 1) == kDefaultFrame)
                ++bottom;
            const int32_t w = right - x + 1, h = bottom - y + 1;
            if (w < 6 || h < 6 || !closedFrame(image, x, y, w, h)) continue;
            // The left edge tells it from a lit switch; the face is the
            // pulse's, inside the focus ring when the button has the keys.
            const uint32_t edge = rgbAt(image, x + 1, y + h / 2);
            if (edge != kWhite && edge != kFocusRing) continue;
            const int32_t inset = edge == kFocusRing ? 2 : 1;
            if (!isPulseFace(rgbAt(image, x + 2, y + inset))) continue;
            // The focus ring stays in: it is no part of the pulse.
            found.push_back({x + inset, y + inset, w - 2 * inset, h - 2 * inset});
        }
    return found;
}

long countDifferences(const Platform::Image& a, const Platform::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return -1;
    return countPixelsApart(a, b, 0);
}

bool samePixels(const Platform::Image& a, const Platform::Image& b)
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           (a.isEmpty() ||
            std::memcmp(a.getData(), b.getData(), size_t(a.getRowBytes()) * size_t(a.getHeight())) == 0);
}

bool samePixelsButThePulse(const Platform::Image& a, const Platform::Image& b)
{
    if (samePixels(a, b)) return true;
    Platform::Image stillA, stillB;
    return stillThePulse(a, b, stillA, stillB) && samePixels(stillA, stillB);
}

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

namespace
{

// A file's identity for the pictures kept below: a reference rewritten for
// review (written beside and renamed, so a new file), or a picture a test
// removed, is read or written anew.
struct ReferenceStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t writtenNanoseconds = 0;
    bool operator==(const ReferenceStamp&) const = default;
};

bool stampOf(const std::string& path, ReferenceStamp& stamp)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) return false;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.writtenNanoseconds = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

// Tests that wait for a window compare each new shot with one reference, and
// while nothing changes, the same shot: the reference last read is kept while
// its file stays the same, and the pictures last left for a failed
// comparison are not encoded again for the same shot. Decoding and encoding
// a project window's pictures took longer than the wait between two shots.
struct ReferenceMemory
{
    std::mutex lock;
    std::string referencePath;
    ReferenceStamp referenceStamp;
    Platform::Image reference;
    std::string leftPath;
    std::string leftReference;
    ReferenceStamp leftAgainst;
    ReferenceStamp leftStamp;
    Platform::Image left;
};

ReferenceMemory& referenceMemory()
{
    static ReferenceMemory memory;
    return memory;
}

bool readReference(const std::string& path, Platform::Image& image, ReferenceStamp& stamp)
{
    ReferenceMemory& memory = referenceMemory();
    const std::lock_guard<std::mutex> guard(memory.lock);
    if (!stampOf(path, stamp)) return false;
    if (memory.referencePath != path || !(memory.referenceStamp == stamp))
    {
        memory.referencePath.clear();
        if (!readPng(path, memory.reference)) return false;
        memory.referencePath = path;
        memory.referenceStamp = stamp;
    }
    image = memory.reference;
    return true;
}

// Whether the pictures of `actual` against the reference of `stamp` are
// already at `actualPath`, as the last failed comparison left them.
bool alreadyLeft(const std::string& actualPath, const std::string& reference, const ReferenceStamp& against,
                 const Platform::Image& actual)
{
    ReferenceMemory& memory = referenceMemory();
    const std::lock_guard<std::mutex> guard(memory.lock);
    ReferenceStamp now;
    if (memory.leftPath == actualPath && memory.leftReference == reference && memory.leftAgainst == against &&
        stampOf(actualPath, now) && now == memory.leftStamp && samePixels(memory.left, actual))
        return true;
    memory.leftPath.clear();
    return false;
}

void rememberLeft(const std::string& actualPath, const std::string& reference, const ReferenceStamp& against,
                  const Platform::Image& actual)
{
    ReferenceMemory& memory = referenceMemory();
    const std::lock_guard<std::mutex> guard(memory.lock);
    if (!stampOf(actualPath, memory.leftStamp)) return;
    memory.leftPath = actualPath;
    memory.leftReference = reference;
    memory.leftAgainst = against;
    memory.left = actual;
}

} // namespace

std::string compareWithReference(const Platform::Image& actual, const std::string& folder,
                                 const std::string& name, long tolerated, int channelSlack)
{
    std::string reference = folder + "/" + name + ".png";
    const char* update = std::getenv("QUIVRA_UPDATE_REFERENCES");
    if (update && std::strcmp(update, "1") == 0)
        return writePng(reference, actual) ? std::string() : "cannot write " + reference;

    Platform::Image expected;
    ReferenceStamp stamp;
    const std::string actualPath = testPicturePath(name + ".actual.png");
    if (!readReference(reference, expected, stamp))
    {
        writePng(actualPath, actual);
        return "no reference " + reference +
               " (QUIVRA_UPDATE_REFERENCES=1 writes it for review; the picture: " + actualPath + ")";
    }
    long differences = -1;
    if (actual.getWidth() == expected.getWidth() && actual.getHeight() == expected.getHeight())
        differences = countPixelsApart(actual, expected, channelSlack);
    // The pulse of a default button both show in one place does not count.
    Platform::Image stillActual, stillExpected;
    if (differences > tolerated && stillThePulse(actual, expected, stillActual, stillExpected))
        differences = countPixelsApart(stillActual, stillExpected, channelSlack);
    if (differences >= 0 && differences <= tolerated) return {};
    const std::string diffPath = testPicturePath(name + ".diff.png");
    if (!alreadyLeft(actualPath, reference, stamp, actual))
    {
        writePng(actualPath, actual);
        if (differences > 0)
        {
            const Platform::Image& shot = stillActual.isEmpty() ? actual : stillActual;
            const Platform::Image& wanted = stillActual.isEmpty() ? expected : stillExpected;
            Platform::Image diff;
            diff.allocate(actual.getWidth(), actual.getHeight());
            // Grey where the pixels agree, red where they do not (A, R, G, B).
            const uint8_t same[4] = {0xFF, 0x80, 0x80, 0x80}, apart[4] = {0xFF, 0xFF, 0x00, 0x00};
            std::vector<uint8_t> row(size_t(actual.getRowBytes()));
            for (int32_t y = 0; y < actual.getHeight(); ++y)
            {
                const bool equal = std::memcmp(shot.getRow(y), wanted.getRow(y), row.size()) == 0;
                uint8_t* out = row.data();
                for (int32_t x = 0; x < actual.getWidth(); ++x)
                    std::memcpy(out + size_t(x) * 4,
                                equal || pixelsNear(shot.getPixel(x, y), wanted.getPixel(x, y), channelSlack)
                                    ? same
                                    : apart,
                                4);
                std::memcpy(diff.getRow(y), row.data(), row.size());
            }
            writePng(diffPath, diff);
        }
        rememberLeft(actualPath, reference, stamp, actual);
    }
    return differences < 0
               ? name + ": the size differs from the reference (the picture: " + actualPath + ")"
               : name + ": " + std::to_string(differences) + " pixels differ from the reference (see " +
                     actualPath + " and " + diffPath + ")";
}

} // namespace QuivraTesting
