// Loading a skin's resources at once: a generated skin of 200 PNG pictures
// (64 x 64, with alpha), a section of each (every other one referring to its
// source, the rest copying it) and 50 film strips over them, turned into
// bitmaps by UIDescription::loadAllResources (file reads through the skin's
// folder, decoding, premultiplying, cutting the sections). The description is
// parsed outside the timing. Beside it the floor: libpng decoding the same 200
// files straight into cairo image surfaces, premultiplied as cairo wants.

#include "base/files/fnpath.h"
#include "base/strings/vstring.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "platform/imageio/imageio.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Pictures are generated once into a temporary folder, along with a skin file that refers to them,
// and both timed functions then read those same picture files. One goes through a parsed
// description, which is made anew and dropped in each iteration outside the timing; the other
// decodes file by file into a surface that it frees at once. Both report 200 items per iteration,
// so the sections and strips add to the time of the first without adding to its item count.
constexpr int kPictures = 200;
// Strip i uses picture i * 4, so the last one, 49, needs picture 196. Four times this count must
// not exceed the number of pictures.
constexpr int kStrips = 50;
constexpr int kSide = 64;

// Owns the open file. Closing it in the destructor flushes what is buffered, so the picture is
// complete only once the sink is gone.
class FileSink : public Platform::ImageByteSink
{
public:
    explicit FileSink(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {}
    ~FileSink() override
    {
        if (file) std::fclose(file);
    }
    // A copy would close the same file a second time.
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    int64_t putBytes(const void* buffer, int64_t count) override
    {
        // With an element size of 1, fwrite returns a number of bytes. A short write shows as a
        // smaller result, and a file that did not open gives 0.
        return file ? int64_t(std::fwrite(buffer, 1, size_t(count), file)) : 0;
    }

private:
    std::FILE* file;
};

struct Skin
{
    std::filesystem::path folder;
    std::vector<std::string> pictures;

    Skin()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quivra-resbench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        folder = mkdtemp(buffer.data());
        // fopen creates no directories, so the images folder must exist before the first picture
        // is written.
        std::filesystem::create_directories(folder / "images");
        std::string resources;
        for (int i = 0; i < kPictures; ++i)
        {
            const std::string file = "images/p" + std::to_string(i) + ".png";
            writePicture((folder / file).string(), i);
            // This list holds full paths for libpng, while the skin text gets the path relative to
            // its folder.
            pictures.push_back((folder / file).string());
            const std::string name = "p" + std::to_string(i);
            resources += "  <bitmap name=\"" + name + "\" path=\"" + file + "\"/>\n";
            // A section's path is the name of a bitmap resource, not a file. Odd numbers get the
            // reference attribute: s1 refers to p1, while s0 has no data attribute. The
            // parentheses around the choice are needed because + binds more tightly than ?:.
            resources += "  <section name=\"s" + std::to_string(i) + "\" path=\"" + name +
                         "\" size=\"8,8,32,24\"" + (i % 2 ? " data=\"reference\"" : "") + "/>\n";
        }
        for (int i = 0; i < kStrips; ++i)
            resources += "  <filmstrip name=\"f" + std::to_string(i) + "\" path=\"p" + std::to_string(i * 4) +
                         "\" framecount=\"4\"/>\n";
        std::ofstream(folder / "skin.xml", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<resources>\n"
            << resources << "</resources>\n</skin>\n";
    }
    ~Skin() { std::filesystem::remove_all(folder); }

    static void writePicture(const std::string& path, int seed)
    {
        Platform::Image image;
        image.allocate(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                image.setPixel(x, y,
                               uint32_t((x * 4 + seed) & 0xFF) << 24 | uint32_t(x * 3) << 16 |
                                   uint32_t(y * 3) << 8 | uint32_t(seed & 0xFF));
        FileSink sink(path);
        Platform::writeImage(image, "png", sink);
    }
};

Skin& skin()
{
    static Skin made;
    return made;
}

void BM_LoadAllResources(benchmark::State& state)
{
    Veltraxon::String text(skin().folder.c_str());
    text.toWideString(65001);
    FNPath* path = new FNPath(text.text16(), FPath::kFolder);
    UIWizard wizard;
    for (auto _ : state)
    {
        // Each iteration needs a newly parsed description; on one that had already been through
        // loadAllResources the call would not measure a first load.
        state.PauseTiming();
        if (!wizard.loadSkin(path)) state.SkipWithError("the generated skin did not load");
        UIDescription* description = wizard.getDescription();
        state.ResumeTiming();
        description->loadAllResources();
        state.PauseTiming();
        // Samples one referring section (s1) and one strip (f3, over p12) while the timer is
        // stopped.
        if (!description->getBitmap("s1", true) || !description->getBitmap("f3", true))
            state.SkipWithError("a resource did not load");
        // Drops the description untimed. The local pointer must not be used after this.
        wizard.setDescription(nullptr);
        // The library stops the timer itself when the loop ends, and the next iteration pauses it
        // again, so it has to be running here.
        state.ResumeTiming();
    }
    path->release();
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_LoadAllResources)->Unit(benchmark::kMillisecond);

// libpng's simplified reader into a cairo surface's own rows.
cairo_surface_t* decodeIntoSurface(const std::string& file)
{
    png_image image{};
    // libpng checks the version, so it must be set before the first call; the other fields have to
    // start at zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return nullptr;
    // The first call has filled in the size from the file's header. Setting the format between the
    // two calls makes libpng convert to this layout while it reads.
    image.format = PNG_FORMAT_BGRA; // cairo's ARGB32 byte order on little-endian machines
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image.width), int(image.height));
    // Cairo chooses the row length, so both libpng and the loop below use the stride rather than
    // width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // libpng releases its own state when this fails, which leaves only the surface to free.
    if (!png_image_finish_read(&image, nullptr, data, stride, nullptr))
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    for (uint32_t y = 0; y < image.height; ++y)
    {
        unsigned char* p = data + size_t(y) * size_t(stride);
        for (uint32_t x = 0; x < image.width; ++x, p += 4)
        {
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = (unsigned char)((p[c] * a + 127) / 255);
        }
    }
    // The pixels were written without cairo's knowledge, so it has to be told before the surface
    // is used for drawing.
    cairo_surface_mark_dirty(surface);
    return surface;
}

void BM_LibpngToCairoFloor(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& file : skin().pictures)
        {
            cairo_surface_t* surface = decodeIntoSurface(file);
            if (!surface)
            {
                state.SkipWithError("libpng refused a generated picture");
                break;
            }
            benchmark::DoNotOptimize(surface);
            // Freed inside the timing, so the floor includes making and destroying one surface per
            // picture.
            cairo_surface_destroy(surface);
        }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_LibpngToCairoFloor)->Unit(benchmark::kMillisecond);

} // namespace
