// JPEG through libjpeg. The library's error exit must not return, so it jumps
// back to the point set in the functions marked "jump target"; those functions
// and the source and destination callbacks hold only plain data, and the C++
// objects live in their callers. Warnings (corrupt data the library would
// paper over) count as failures, and so does data that ends early.

#include "platform/imageio/imagecodecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#if !defined(JCS_ALPHA_EXTENSIONS)
#error "the JPEG codec needs the A,R,G,B pixel layouts of libjpeg-turbo"
#endif

namespace Platform::ImageCodecs
{

namespace
{

constexpr size_t kBufferSize = 4096;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

struct SourceManager
{
    jpeg_source_mgr base;
    ImageByteSource* source;
    JOCTET buffer[kBufferSize];
};

struct DestinationManager
{
    jpeg_destination_mgr base;
    ImageByteSink* sink;
    JOCTET buffer[kBufferSize];
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Counts warnings and prints nothing; trace messages are dropped.
void emitMessage(j_common_ptr info, int level)
{
    if (level < 0) ++info->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

void initErrors(ErrorManager& errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = emitMessage;
    errors.base.output_message = outputMessage;
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    int64_t n = manager->source->getBytes(manager->buffer, static_cast<int64_t>(kBufferSize));
    if (n <= 0 || static_cast<uint64_t>(n) > kBufferSize) ERREXIT(info, JERR_INPUT_EOF);
    manager->base.next_input_byte = manager->buffer;
    manager->base.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    size_t wanted = static_cast<size_t>(count);
    if (wanted <= manager->base.bytes_in_buffer)
    {
        manager->base.next_input_byte += wanted;
        manager->base.bytes_in_buffer -= wanted;
        return;
    }
    wanted -= manager->base.bytes_in_buffer;
    manager->base.bytes_in_buffer = 0;
    if (!manager->source->skipBytes(static_cast<int64_t>(wanted))) ERREXIT(info, JERR_INPUT_EOF);
}

void termSource(j_decompress_ptr) {}

void initDestination(j_compress_ptr info)
{
    auto* manager = reinterpret_cast<DestinationManager*>(info->dest);
    manager->base.next_output_byte = manager->buffer;
    manager->base.free_in_buffer = kBufferSize;
}

boolean emptyOutput(j_compress_ptr info)
{
    auto* manager = reinterpret_cast<DestinationManager*>(info->dest);
    if (manager->sink->putBytes(manager->buffer, static_cast<int64_t>(kBufferSize)) !=
        static_cast<int64_t>(kBufferSize))
        ERREXIT(info, JERR_FILE_WRITE);
    initDestination(info);
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto* manager = reinterpret_cast<DestinationManager*>(info->dest);
    int64_t count = static_cast<int64_t>(kBufferSize - manager->base.free_in_buffer);
    if (count > 0 && manager->sink->putBytes(manager->buffer, count) != count) ERREXIT(info, JERR_FILE_WRITE);
}

struct ReadContext
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    SourceManager source;
    bool created;
};

struct WriteContext
{
    jpeg_compress_struct info;
    ErrorManager errors;
    DestinationManager destination;
    JDIMENSION width;
    JDIMENSION height;
    bool created;
};

// Jump target: reads the markers up to the first scan.
bool readHeader(ReadContext& c)
{
    if (setjmp(c.errors.jump)) return false;
    jpeg_create_decompress(&c.info);
    c.created = true;
    c.info.src = &c.source.base;
    return jpeg_read_header(&c.info, TRUE) == JPEG_HEADER_OK;
}

// Jump target: decodes every row as A,R,G,B into `pixels`, then reads to the
// end marker.
bool readRows(ReadContext& c, uint8_t* pixels, size_t rowBytes)
{
    if (setjmp(c.errors.jump)) return false;
    c.info.out_color_space = JCS_EXT_ARGB;
    jpeg_start_decompress(&c.info);
    if (c.info.output_components != 4 || c.info.output_width != c.info.image_width ||
        c.info.output_height != c.info.image_height)
        return false;
    while (c.info.output_scanline < c.info.output_height)
    {
        JSAMPROW row = pixels + rowBytes * c.info.output_scanline;
        if (jpeg_read_scanlines(&c.info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&c.info);
    return c.errors.base.num_warnings == 0;
}

// Jump target: compresses every row, given as A,R,G,B.
bool writeRows(WriteContext& c, const uint8_t* pixels, size_t rowBytes)
{
    if (setjmp(c.errors.jump)) return false;
    jpeg_create_compress(&c.info);
    c.created = true;
    c.info.dest = &c.destination.base;
    c.info.image_width = c.width;
    c.info.image_height = c.height;
    c.info.in_color_space = JCS_EXT_ARGB;
    c.info.input_components = 4;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, kJpegQuality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * c.info.next_scanline);
        if (jpeg_write_scanlines(&c.info, &row, 1) != 1) return false;
    }
    jpeg_finish_compress(&c.info);
    return true;
}

// Whether the rest of the source can hold the picture the header claims. In
// Huffman coding every 8x8 block costs at least one bit for its DC value, and
// at least one component must be coded whole (sequential scans all are; a
// progressive file without a DC scan draws a warning, which fails the read).
// Arithmetic coding can spend far less than a bit per block, so its pictures
// are held to the fixed limit, as are those of a source of unknown length.
bool sourceCanHoldBlocks(const ReadContext& c)
{
    int64_t left = c.source.source->bytesLeft();
    if (left < 0 || c.info.arith_code)
        return static_cast<int64_t>(c.info.image_width) * static_cast<int64_t>(c.info.image_height) <=
               Image::kMaxUnprovenPixels;
    uint64_t fewestBlocks = UINT64_MAX;
    for (int i = 0; i < c.info.num_components; ++i)
    {
        const jpeg_component_info& component = c.info.comp_info[i];
        fewestBlocks = std::min(fewestBlocks, static_cast<uint64_t>(component.width_in_blocks) *
                                                  static_cast<uint64_t>(component.height_in_blocks));
    }
    uint64_t bits = (static_cast<uint64_t>(left) + c.source.base.bytes_in_buffer) * 8;
    return c.info.num_components > 0 && fewestBlocks <= bits;
}

} // namespace

bool readJpeg(ImageByteSource& source, Image& image)
{
    ReadContext c{};
    initErrors(c.errors);
    c.info.err = &c.errors.base;
    c.source.source = &source;
    c.source.base.init_source = initSource;
    c.source.base.fill_input_buffer = fillInput;
    c.source.base.skip_input_data = skipInput;
    c.source.base.resync_to_restart = jpeg_resync_to_restart;
    c.source.base.term_source = termSource;
    bool ok = readHeader(c);
    // Colour spaces other than these (CMYK, YCCK) have no conversion to A,R,G,B.
    ok = ok && (c.info.jpeg_color_space == JCS_GRAYSCALE || c.info.jpeg_color_space == JCS_YCbCr ||
                c.info.jpeg_color_space == JCS_RGB);
    ok = ok && sourceCanHoldBlocks(c);
    ok = ok &&
         image.allocate(static_cast<int32_t>(c.info.image_width), static_cast<int32_t>(c.info.image_height));
    ok = ok && readRows(c, image.getData(), static_cast<size_t>(image.getRowBytes()));
    if (c.created) jpeg_destroy_decompress(&c.info);
    if (!ok) image.clear();
    return ok;
}

bool writeJpeg(const Image& image, ImageByteSink& sink)
{
    if (image.isEmpty()) return false;
    WriteContext c{};
    initErrors(c.errors);
    c.info.err = &c.errors.base;
    c.width = static_cast<JDIMENSION>(image.getWidth());
    c.height = static_cast<JDIMENSION>(image.getHeight());
    c.destination.sink = &sink;
    c.destination.base.init_destination = initDestination;
    c.destination.base.empty_output_buffer = emptyOutput;
    c.destination.base.term_destination = termDestination;
    bool ok = writeRows(c, image.getData(), static_cast<size_t>(image.getRowBytes()));
    if (c.created) jpeg_destroy_compress(&c.info);
    return ok;
}

} // namespace Platform::ImageCodecs
