// The start-up pass over the track pictures' thumbnail cache. Once every
// picture has its thumbnail the pass only lists the folders and compares
// modification times, so a start with 100 pictures should cost about as much
// as listing the same folders with std::filesystem and stat (the floor); a
// picture without a thumbnail is loaded and scaled, which the second pair
// measures per picture (1000 x 1000 and 200 x 100, the sizes users drop).

#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/udibitmap.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "platform/graphics/surface.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct PictureFolders
{
    explicit PictureFolders(int pictures, int32 width, int32 height)
    {
        root = fs::temp_directory_path() / ("quivra-trackpictures-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "content" / MTrackIconController::kPictureFolderName);
        fs::create_directories(root / "cache");
        Platform::Image image;
        image.allocate(width, height);
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x)
                image.setPixel(x, y, 0xFF000000u | uint32(x * 7 + y * 13));
        auto* bitmap = new UDIBitmap;
        bitmap->setFromImage(image);
        for (int i = 0; i < pictures; ++i)
        {
            const fs::path path = root / "content" / MTrackIconController::kPictureFolderName /
                                  ("Picture " + std::to_string(i) + ".png");
            const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
            FNPath native(text.c_str(), FPath::kFile);
            UDIBitmap::saveToFile(bitmap, &native, false, 0);
        }
        bitmap->releaseRef();
        content = {(root / "content").string()};
    }
    ~PictureFolders()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
    PictureFolders(const PictureFolders&) = delete;
    PictureFolders& operator=(const PictureFolders&) = delete;

    std::string cache() const { return (root / "cache").string(); }
    void emptyCache() const
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root / "cache", error))
            fs::remove(entry.path(), error);
    }

    fs::path root;
    std::vector<std::string> content;
};

void BM_StartUpPassWithEveryThumbnailMade(benchmark::State& state)
{
    PictureFolders folders(100, 64, 64);
    MTrackIconController::updateThumbnailCache(folders.content, folders.cache());
    for (auto _ : state)
        MTrackIconController::updateThumbnailCache(folders.content, folders.cache());
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StartUpPassWithEveryThumbnailMade)->Unit(benchmark::kMicrosecond);

// The floor: the same folders listed and every picture and its thumbnail
// stat'ed.
void BM_ListAndStatTheSameFolders(benchmark::State& state)
{
    PictureFolders folders(100, 64, 64);
    MTrackIconController::updateThumbnailCache(folders.content, folders.cache());
    const fs::path pictures = fs::path(folders.content[0]) / MTrackIconController::kPictureFolderName;
    for (auto _ : state)
    {
        long newest = 0;
        for (const fs::path& folder : {fs::path(folders.cache()), pictures})
            for (const auto& entry : fs::directory_iterator(folder))
            {
                struct stat info = {};
                ::stat(entry.path().c_str(), &info);
                newest = std::max(newest, long(info.st_mtim.tv_nsec));
            }
        benchmark::DoNotOptimize(newest);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ListAndStatTheSameFolders)->Unit(benchmark::kMicrosecond);

// One new picture per run: loaded, scaled into its thumbnail and written.
void BM_ThumbnailOfANewPicture(benchmark::State& state)
{
    PictureFolders folders(1, int32(state.range(0)), int32(state.range(1)));
    for (auto _ : state)
    {
        state.PauseTiming();
        folders.emptyCache();
        state.ResumeTiming();
        MTrackIconController::updateThumbnailCache(folders.content, folders.cache());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThumbnailOfANewPicture)->Args({1000, 1000})->Args({200, 100})->Unit(benchmark::kMillisecond);

} // namespace
