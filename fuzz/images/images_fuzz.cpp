// PNG and JPEG loading: recognition from the first bytes, then decoding.
#include "platform/imageio/image.h"
#include "platform/imageio/imageio.h"

#include <algorithm>
#include <cstring>

namespace
{

// Serves the input from memory without copying or owning it; the position stays between 0 and
// size.
class FuzzImageSource : public Platform::ImageByteSource
{
public:
    FuzzImageSource(const uint8_t* data, size_t size) : data(data), size(static_cast<int64_t>(size)) {}
    int64_t getBytes(void* buffer, int64_t count) override
    {
        // Near the end the read is short: with 3 bytes left, a request for 8 moves 3 and the next
        // returns 0.
        const int64_t moved = std::min(count, size - position);
        if (moved <= 0) return 0;
        std::memcpy(buffer, data + position, static_cast<size_t>(moved));
        position += moved;
        return moved;
    }
    bool skipBytes(int64_t count) override
    {
        // Comparing with the remainder avoids overflow in position + count; a refused skip leaves
        // the position unchanged.
        if (count < 0 || count > size - position) return false;
        position += count;
        return true;
    }
    bool rewind() override
    {
        position = 0;
        return true;
    }
    int64_t bytesLeft() override { return size - position; }

private:
    const uint8_t* data;
    int64_t size;
    int64_t position = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The result is ignored, so decoding is attempted even on unrecognised bytes.
    Platform::recogniseImageFormat(data, static_cast<int64_t>(size));
    FuzzImageSource source(data, size);
    Platform::Image image;
    Platform::readImage(source, image);
    return 0;
}
