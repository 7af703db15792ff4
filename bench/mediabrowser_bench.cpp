// One location change of the media browser onto a folder of 5,000 small
// audio files: the tree's path chosen, the query on the file-system cache's
// thread, the result list taken in by the media list on idle, and the
// list's first page drawn into a headless window; beside the same SELECT
// stepped directly through SQLite, the names sorted and the same page drawn
// with plain pango. The folders lie beside the program, since the media scan
// leaves "/tmp" out, and the media database, in the settings folder there,
// is filled by the file-system cache's scan of the folders before any
// browser opens. Each change starts from the browser settled on a folder of
// one file; the first change into the big folder, which also makes its
// tree node, is not timed. The bounds table after the timings gives the
// ratio of the two within each of seven repeats; --bounds_only prints only
// the table.

#include "media/browser/browserthreads.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialist.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"

#include "audio/plugins/presets/mediadialogs.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"

#include "boundstable.h"
#include "locationchangeplain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kBrowserMedia = 5000;
constexpr int kBrowserWidth = 600, kBrowserRowHeight = 16, kBrowserPage = 40;
constexpr int kBrowserHeight = kBrowserPage * kBrowserRowHeight + 40;
constexpr const char* kManyLocation = "Qeb Sound/User Content/Many";
constexpr const char* kFewLocation = "Qeb Sound/User Content/Few";
// Generous: the bound is for a loaded machine.
constexpr auto kBrowserBound = std::chrono::minutes(5);

std::string browserFileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "take %04d.wav", i);
    return name;
}

// A WAV file of 16 frames of 16-bit mono silence.
void writeSmallWav(const fs::path& path)
{
    const uint32_t frames = 16, dataBytes = frames * 2, rate = 44100, byteRate = rate * 2;
    const uint16_t pcm = 1, channels = 1, align = 2, bits = 16;
    const uint32_t riffBytes = 36 + dataBytes, formatBytes = 16;
    std::ofstream out(path, std::ios::binary);
    const auto put = [&out](const void* data, size_t size)
    { out.write(static_cast<const char*>(data), long(size)); };
    out << "RIFF";
    put(&riffBytes, 4);
    out << "WAVEfmt ";
    put(&formatBytes, 4);
    put(&pcm, 2);
    put(&channels, 2);
    put(&rate, 4);
    put(&byteRate, 4);
    put(&align, 2);
    put(&bits, 2);
    out << "data";
    put(&dataBytes, 4);
    const std::string silence(dataBytes, '\0');
    out << silence;
}

// The folders, the settings with the database, a mount table of the
// machine's root only and a headless display; the user content holds the
// folder of many files and one of a single file.
struct BrowserWorld
{
    BrowserWorld() : display({{24, 32, {0, 0, kBrowserWidth, kBrowserHeight}}})
    {
        std::error_code ignored;
        fs::path base = fs::read_symlink("/proc/self/exe", ignored).parent_path();
        if (base.empty() || base.string().rfind("/tmp", 0) == 0)
            base = fs::path(getenv("HOME") ? getenv("HOME") : ".") / ".cache" / "quivra-bench";
        root = base / ("mediabrowser-bench-" + std::to_string(getpid()));
        for (const char* name : {"settings", "xdg/data", "xdg/config", "sys", "content/Many", "content/Few"})
            fs::create_directories(root / name);
        for (int i = 0; i < kBrowserMedia; ++i)
            writeSmallWav(root / "content/Many" / browserFileName(i));
        writeSmallWav(root / "content/Few/one.wav");
        setenv("XDG_DATA_HOME", (root / "xdg/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "xdg/config").c_str(), 1);
        Platform::setStandardFolder(Platform::kSettingsFolder, (root / "settings").c_str());
        std::ofstream(root / "mountinfo") << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        Platform::setVolumeSources((root / "mountinfo").string(), (root / "sys").string());
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // The scans run where the cache's look-up asks for them.
        WzMedia::ScanStates::setScanRequester(nullptr);
        WzMedia::ContentManager::instance().userContent = {(root / "content").string()};
        if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance())
            states->includeFolder((root / "content").string(), false);
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        WzMedia::createMediaResultLimit();
        // The cache's threads keep the program's pacing.
        WzMedia::FileSystemCache::getInstance();
        WzMedia::MediaBase::defaultPath().toNative(databaseFile);
    }
    ~BrowserWorld()
    {
        WzMedia::waitForMediaBrowserThreads();
        UPlatformDisplay::set(nullptr);
        WzMedia::FileSystemCache::releaseInstance();
        WzMedia::MediaBase::destroy();
        Platform::setVolumeSources("", "");
        if (files) files->releaseRef();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    BrowserWorld(const BrowserWorld&) = delete;
    BrowserWorld& operator=(const BrowserWorld&) = delete;

    static void pump()
    {
        UController::instance().idle();
        FDependencies::instance()->flushDeferred();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        FDependencies::instance()->flushDeferred();
    }

    fs::path root;
    Platform::HeadlessDisplay display;
    FNFileSystem* files = nullptr;
    std::string databaseFile;
};

BrowserWorld* gBrowserWorld = nullptr;

BrowserWorld& browserWorld()
{
    if (!gBrowserWorld) gBrowserWorld = new BrowserWorld;
    return *gBrowserWorld;
}

// A browser over the user content with its tree and list made as the GUI
// builder makes them, the list in a window of the headless display.
struct ShownBrowser
{
    ShownBrowser()
    {
        browserWorld();
        WzMedia::MediaBrowserConfiguration configuration("mediaBrowserBench");
        configuration.flags = WzMedia::MediaBrowserConfiguration::kDefaultFlags |
                              WzMedia::MediaBrowserController::kContentLocationsFlag;
        configuration.location = kFewLocation;
        browser = new WzMedia::MediaBrowserController;
        browser->setConfiguration(configuration);
        FViewNode treeNode(FViewNode::kView, WzMedia::MediaTreeController::kTreeViewName, nullptr,
                           URect(0, 0, 200, kBrowserHeight));
        tree = browser->getTree()->createView(WzMedia::MediaTreeController::kTreeViewName, &treeNode);
        FViewNode listNode(0, "MediaList", "", URect(0, 0, kBrowserWidth, kBrowserHeight));
        list = static_cast<UMatrixView*>(browser->getMediaList()->createView("MediaList", &listNode));
        list->setRowHeight(kBrowserRowHeight);
        window = new UWindow(URect(0, 0, kBrowserWidth, kBrowserHeight), u"media browser");
        window->addView(list);
        window->show();
        window->setUpdateLocked(false);
    }
    ~ShownBrowser()
    {
        // The look-up and any scan after it end before the browser goes.
        waitIdle();
        window->hide();
        window->release();
        if (tree) tree->releaseRef();
        browser->releaseRef();
        BrowserWorld::pump();
    }
    ShownBrowser(const ShownBrowser&) = delete;
    ShownBrowser& operator=(const ShownBrowser&) = delete;

    int32 listed() const
    {
        WzMedia::MediaList* shown = browser->getMediaList()->getMediaList();
        return shown ? shown->count() : 0;
    }
    // The GUI thread's work as its idle handling does it, until the list
    // shows `count` rows and has none pending; false after the bound.
    bool fillUntil(int32 count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kBrowserBound;
        FMessage idle("Idle");
        for (;;)
        {
            BrowserWorld::pump();
            browser->getMediaList()->notify(idle);
            if (listed() == count &&
                !(browser->getMediaList()->getFlags() & WzMedia::MediaListController::kListPending) &&
                list->getRowCount() == count)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf(stderr, "mediabrowser_bench: the list holds %d media and %d rows of %d\n",
                             listed(), list->getRowCount(), count);
                return false;
            }
            std::this_thread::yield();
        }
    }
    void waitIdle()
    {
        const auto deadline = std::chrono::steady_clock::now() + kBrowserBound;
        while (browser->findValue("isBusy")->getValue() != 0 && std::chrono::steady_clock::now() < deadline)
        {
            BrowserWorld::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (WzMedia::MediaBase* base = WzMedia::MediaBase::existingInstance())
            base->getWriter()->waitIdle(300000);
    }
    void drawFirstPage()
    {
        list->getMatrixClient()->invalidate();
        window->updateNow(false);
    }
    // Chooses the folder in the tree, as the user's click does.
    void choose(const char* location) { browser->getTree()->selectPath(Veltraxon::String(location), false); }
    // The small folder, listed and settled: the next change starts from
    // a browser at rest.
    bool restOnFew()
    {
        choose(kFewLocation);
        const bool listedOne = fillUntil(1);
        waitIdle();
        return listedOne;
    }
    // The measured change; false when the list did not fill.
    bool changeToMany()
    {
        choose(kManyLocation);
        const bool filled = fillUntil(kBrowserMedia);
        drawFirstPage();
        return filled;
    }

    WzMedia::MediaBrowserController* browser = nullptr;
    UView* tree = nullptr;
    UMatrixView* list = nullptr;
    UWindow* window = nullptr;
};

// The content scanned into the database on this thread, as the cache's
// scan of the folders does it; then a first browser lists both folders.
bool browserDatabaseFilled()
{
    static const bool filled = []
    {
        BrowserWorld& world = browserWorld();
        WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
        WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
        if (!cache || !base) return false;
        WzMedia::ScanFileSysArgs request;
        request.addLocation(
            new FNPath(FNPath::fromNative((world.root / "content").string(), FPath::kFolder)));
        request.forced = true;
        cache->scanPaths(request);
        if (!base->getWriter()->waitIdle(300000)) return false;
        ShownBrowser shown;
        if (!shown.fillUntil(1)) return false;
        shown.choose(kManyLocation);
        const bool many = shown.fillUntil(kBrowserMedia);
        shown.waitIdle();
        return many;
    }();
    return filled;
}

LocationChangePlain plainReference()
{
    BrowserWorld& world = browserWorld();
    return LocationChangePlain(world.databaseFile, "/content/Many/" + browserFileName(0), kBrowserWidth,
                               kBrowserHeight, kBrowserRowHeight, kBrowserPage);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MediaBrowserLocationChange(benchmark::State& state)
{
    if (!browserDatabaseFilled())
    {
        state.SkipWithError("the scan did not list every file");
        return;
    }
    ShownBrowser shown;
    // The first change into the folder also makes its tree node.
    if (!shown.restOnFew() || !shown.changeToMany())
    {
        state.SkipWithError("the list did not fill");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool rested = shown.restOnFew();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool filled = shown.changeToMany();
        state.SetIterationTime(secondsSince(start));
        if (!rested || !filled)
        {
            state.SkipWithError("the list did not fill");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBrowserMedia);
}
BENCHMARK(MediaBrowserLocationChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void MediaBrowserPlainSelectAndPango(benchmark::State& state)
{
    if (!browserDatabaseFilled())
    {
        state.SkipWithError("the scan did not list every file");
        return;
    }
    LocationChangePlain plain = plainReference();
    if (!plain.ready())
    {
        state.SkipWithError("the database holds no row of the folder");
        return;
    }
    for (auto _ : state)
        if (plain.run() != kBrowserMedia)
        {
            state.SkipWithError("the SELECT did not give every file");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kBrowserMedia);
}
BENCHMARK(MediaBrowserPlainSelectAndPango)->Unit(benchmark::kMillisecond)->Iterations(10);

// The change against the plain side, back to back in each of seven repeats.
void printLocationChangeBound()
{
    BenchSupport::BoundRows rows;
    if (!browserDatabaseFilled())
    {
        rows.add("location change, 5,000 media", "plain SELECT and pango", true, 0.0,
                 "the scan did not list every file");
        BenchSupport::printBoundRows(rows, 30);
        return;
    }
    // No target: the figure is for reading, the machine is shared.
    BenchSupport::BoundRow& ratio =
        rows.add("location change, 5,000 media", "plain SELECT and pango", true, 0.0, "no target");
    std::vector<double> changeMs, plainMs;
    {
        ShownBrowser shown;
        LocationChangePlain plain = plainReference();
        const bool warm = shown.restOnFew() && shown.changeToMany();
        for (int repeat = 0; repeat < 7 && warm && plain.ready(); ++repeat)
        {
            if (!shown.restOnFew()) break;
            auto start = std::chrono::steady_clock::now();
            if (!shown.changeToMany()) break;
            const double change = secondsSince(start);
            start = std::chrono::steady_clock::now();
            if (plain.run() != kBrowserMedia) break;
            const double reference = secondsSince(start);
            ratio.samples.push_back(change / reference);
            changeMs.push_back(change * 1e3);
            plainMs.push_back(reference * 1e3);
        }
    }
    BenchSupport::printBoundRows(rows, 30);
    std::printf(
        "location change of 5,000 media: %.1f ms, plain SELECT and pango %.1f ms (medians, ratio %.2f)\n",
        BenchSupport::medianOf(changeMs), BenchSupport::medianOf(plainMs),
        BenchSupport::medianOf(ratio.samples));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int status = BenchSupport::runWithBounds(argc, argv, printLocationChangeBound);
    delete gBrowserWorld;
    gBrowserWorld = nullptr;
    return status;
}
