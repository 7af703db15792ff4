// The program's project window on a project the test writes: audio tracks
// "A", "B", "C" ... whose events lie in a staircase, one event a track, each
// starting two bars after the one above. As a user would, the test selects
// events with a click and a Shift+click, drags them down a row, past the last
// row, drags an end, deletes them and takes each step back with Ctrl+Z; the
// wheel scrolls the rows of a project with more tracks than the area shows,
// and the pointer lights the event under it from row to row.
// What the project holds is read from the file Ctrl+S saves; where the rows
// are is read from the window's picture.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

// Named: the test programs compile files together.
namespace EventDragsTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Event Drags";
// A new project plays at 120 beats per minute in 4/4: a bar is 2 s. Each
// event is a bar long and starts on a bar, so that snapping keeps it there.
constexpr double kBar = 2.0;
// The event of track i spans bars 2i + 1 to 2i + 2.
double startOf(int track)
{
    return kBar * (2 * track + 1);
}

// The main event area in the program's skin: right of the header column,
// below the ruler, above the lower zone's page switches.
constexpr int32_t kAreaLeft = 200;
constexpr int32_t kAreaTop = 100;
constexpr int32_t kAreaBottom = 370;

constexpr uint32_t kLitEventBody = 0xFFD1D1D1;
// The tracks' stored height: four rows of 17 pixels and the margin, room for
// the end handle below an event's name, and three rows within the area.
constexpr int32 kStaircaseTrackHeight = 70;

// Where an event of a row is drawn: its columns, and the rows of its body.
struct Drawn
{
    int32_t left = -1, right = -1, top = -1, bottom = -1;
    bool found() const { return left >= 0; }
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
    struct Spot
    {
        int x, y;
    };
    Spot middle() const { return {x(), y()}; }
};

class EventDragsOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    EventDragsOnX11() : CrossfadeProjectOnDisplay("eventdrags", kProjectName) {}

    // Runs `work` in a child process, as the project is written there; its
    // report is empty on success.
    std::string inChild(const std::function<std::string()>& work)
    {
        const std::string report = temp.at("child-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            QuivraTesting::writeFile(report, work());
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the child process failed";
        return QuivraTesting::readFile(report);
    }

    // `tracks` audio tracks "A", "B" ... on a clip of silence: one even body
    // colour, which tells where the events are drawn. Each event plays the
    // clip's first bar of three, so that its end can be dragged on.
    ::testing::AssertionResult writeStaircase(int tracks)
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string wav = projectFolder() + "/Audio/silence.wav";
        const std::string command =
            "sox -n -r 44100 -c 1 -b 16 '" + wav + "' trim 0 " + std::to_string(3 * kBar);
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        const std::string problem = inChild([&]() -> std::string { return writeStaircaseHere(wav, tracks); });
        if (!problem.empty()) return ::testing::AssertionFailure() << problem;
        return rememberProject() ? ::testing::AssertionSuccess()
                                 : ::testing::AssertionFailure() << "the settings were not written";
    }
    std::string writeStaircaseHere(const std::string& wav, int tracks)
    {
        auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        MRoot* root = document->getRoot();
        if (!root || !root->getChildNode()) return "the project has no track list";
        auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
        auto* file = new AudioFile(path, false);
        path->releaseRef();
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        clip->setRoot(root);
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        std::string problem;
        for (int i = 0; i < tracks && problem.empty(); ++i)
        {
            const char16 name[] = {static_cast<char16>(u'A' + i), 0};
            auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name);
            track->setHeight(kStaircaseTrackHeight);
            if (!CrossfadeProjectTesting::insertInto(root->getChildNode(), track))
            {
                problem = "a track did not go into the project";
                break;
            }
            auto* event = new MAudioEvent(clip);
            event->setStart(startOf(i));
            event->setLength(kBar);
            if (!CrossfadeProjectTesting::insertInto(track->getChildNode(), event))
                problem = "an event did not go into its track";
        }
        if (problem.empty() &&
            !PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {}))
            problem = "the project was not written";
        clip->releaseRef();
        document->releaseRef();
        return problem;
    }

    // The saved project's tracks in order, each with its events' spans in
    // seconds: "A 2-4 | B 6-8 | C".
    std::string savedTracks()
    {
        return inChild(
            [&]() -> std::string
            {
                PArrangement* document =
                    PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
                if (!document) return "the project was not read";
                std::string tracks;
                MAccessor* list = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                while (MEvent* track = list->next())
                {
                    // The global tracks the program adds are not the user's.
                    if (!track->isA("MAudioTrackEvent")) continue;
                    if (!tracks.empty()) tracks += " | ";
                    tracks += track->getName() ? FString(track->getName()).text8() : "?";
                    if (!track->getChildNode()) continue;
                    MAccessor* events = track->getChildNode()->createAccessor(MAccessor::kRead);
                    while (MEvent* event = events->next())
                    {
                        char span[64];
                        std::snprintf(span, sizeof span, " %g-%g", event->getStart(),
                                      event->getStart() + event->getLength());
                        tracks += span;
                    }
                    events->release();
                }
                list->release();
                document->releaseRef();
                return tracks;
            });
    }
    // The staircase as written.
    static std::string staircase(int tracks)
    {
        std::string text;
        for (int i = 0; i < tracks; ++i)
        {
            char track[64];
            std::snprintf(track, sizeof track, "%s%c %g-%g", i ? " | " : "", 'A' + i, startOf(i),
                          startOf(i) + kBar);
            text += track;
        }
        return text;
    }

    // The project file's inode: a save writes a new file and renames it over
    // the old one.
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Ctrl+S, then what the saved project holds.
    std::string saveAndRead()
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return "Ctrl+S was not typed";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (projectInode() == before || projectInode() == 0)
        {
            if (std::chrono::steady_clock::now() > end) return "Ctrl+S saved nothing";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return savedTracks();
    }

    // Starts the program on the project and waits for its events to show.
    void open(int tracks)
    {
        ASSERT_TRUE(writeStaircase(tracks));
        start();
        window = findWindow(kProjectName);
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        Area any;
        ASSERT_TRUE(eventArea(window, any)) << "no audio event shows";
        ASSERT_TRUE(origin(window, left, top));
    }

    Platform::Image shot()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Platform::Image image;
        QuivraTesting::grabWindow(display(), std::stoul(window), image);
        return image;
    }
    // The rows a body's own marks may break it for: its name, the line.
    static constexpr int32_t kBodyGap = 14;
    // An event's body, lit or not (under the pointer it is lighter).
    static bool isBody(uint32_t colour) { return colour == kEventBody || colour == kLitEventBody; }
    // The events drawn in the event area, top to bottom: rectangles of the
    // body colour (the clip's silent line across the middle joins the halves),
    // between the ruler and the lower zone's page switches, which share the
    // colour.
    static std::vector<Drawn> eventsDrawn(const Platform::Image& image)
    {
        std::vector<Drawn> found;
        std::vector<Drawn> open;
        for (int32_t y = kAreaTop; y < std::min(kAreaBottom, image.getHeight()); ++y)
        {
            for (int32_t x = kAreaLeft, run = 0; x <= image.getWidth(); ++x)
            {
                if (x < image.getWidth() && isBody(image.getPixel(x, y)))
                {
                    ++run;
                    continue;
                }
                if (run >= 20)
                {
                    const int32_t first = x - run, last = x - 1;
                    Drawn* into = nullptr;
                    // The name across the body's top and the silent line
                    // across its middle break the body's rows for a few rows.
                    for (Drawn& each : open)
                        if (each.left == first && each.right == last && y - each.bottom <= kBodyGap) into = &each;
                    if (into)
                        into->bottom = y;
                    else
                        open.push_back({first, last, y, y});
                }
                run = 0;
            }
            for (auto it = open.begin(); it != open.end();)
                if (y - it->bottom > kBodyGap)
                {
                    found.push_back(*it);
                    it = open.erase(it);
                }
                else
                    ++it;
        }
        found.insert(found.end(), open.begin(), open.end());
        // The rows an event's name or its handles narrow are pieces of it:
        // a piece within its columns and next to it joins it.
        for (bool joined = true; joined;)
        {
            joined = false;
            for (size_t a = 0; a < found.size() && !joined; ++a)
                for (size_t b = 0; b < found.size() && !joined; ++b)
                    if (a != b && found[b].left >= found[a].left && found[b].right <= found[a].right &&
                        found[b].top <= found[a].bottom + kBodyGap && found[b].bottom + kBodyGap >= found[a].top)
                    {
                        found[a].top = std::min(found[a].top, found[b].top);
                        found[a].bottom = std::max(found[a].bottom, found[b].bottom);
                        found.erase(found.begin() + static_cast<std::ptrdiff_t>(b));
                        joined = true;
                    }
        }
        std::erase_if(found, [](const Drawn& each) { return each.bottom - each.top < 8; });
        std::sort(found.begin(), found.end(),
                  [](const Drawn& a, const Drawn& b)
                  { return a.top != b.top ? a.top < b.top : a.left < b.left; });
        return found;
    }
    // The events once the window has settled: at least `count` of them, the
    // same in two pictures in a row.
    std::vector<Drawn> settledEvents(size_t count)
    {
        std::vector<Drawn> events, again;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        events = eventsDrawn(shot());
        while (std::chrono::steady_clock::now() < end)
        {
            again = eventsDrawn(shot());
            if (again.size() >= count && sameDrawn(again, events)) break;
            events = again;
        }
        return again;
    }
    static bool sameDrawn(const std::vector<Drawn>& a, const std::vector<Drawn>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Drawn& x, const Drawn& y) {
                              return x.left == y.left && x.right == y.right && x.top == y.top &&
                                     x.bottom == y.bottom;
                          });
    }

    // The staircase's events of these tracks selected as a user does: a
    // click on the first, a Shift+click on each other one, each where it
    // is drawn after the click before.
    bool select(const std::vector<int>& tracks)
    {
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            const std::vector<Drawn> events = settledEvents(static_cast<size_t>(tracks[i]) + 1);
            if (static_cast<size_t>(tracks[i]) >= events.size()) return false;
            const Drawn event = eventOfTrack(events, tracks[i]);
            const std::string at = "xdotool mousemove --sync " + std::to_string(left + event.x()) + " " +
                                   std::to_string(top + event.y());
            if (runWithDisplay(display(), at + (i ? " keydown shift click 1 keyup shift" : " click 1")) != 0)
                return false;
        }
        return true;
    }
    // The staircase's event of a track among those drawn: the i-th from the
    // left.
    static Drawn eventOfTrack(std::vector<Drawn> events, int track)
    {
        std::sort(events.begin(), events.end(),
                  [](const Drawn& a, const Drawn& b) { return a.left < b.left; });
        return events[static_cast<size_t>(track)];
    }
    // Press at a point of the window, move there in steps, release.
    bool drag(int fromX, int fromY, int toX, int toY)
    {
        const std::string& d = display();
        bool sent =
            QuivraTesting::fakeMotion(d, left + fromX, top + fromY) && QuivraTesting::fakeButton(d, 1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int step = 1; sent && step <= 8; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sent = QuivraTesting::fakeMotion(d, left + fromX + (toX - fromX) * step / 8,
                                             top + fromY + (toY - fromY) * step / 8);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sent = QuivraTesting::fakeButton(d, 1, false) && sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return sent;
    }

    void quitUnsaved()
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
    }

    std::string window;
    int left = 0, top = 0;
};

// Two events selected by a click and a Shift+click, dragged by one of them
// one row down: each goes to the track below its own in one step, which one
// Ctrl+Z takes back whole.
TEST_F(EventDragsOnX11, TwoSelectedEventsDraggedOneRowDownMoveInOneStepThatCtrlZRestores)
{
    open(3);
    ASSERT_TRUE(select({0, 1}));
    const std::vector<Drawn> events = settledEvents(2);
    ASSERT_GE(events.size(), 2u);
    ASSERT_TRUE(drag(events[0].x(), events[0].y(), events[0].x(), events[1].y()));
    EXPECT_EQ(saveAndRead(), "A | B 2-4 | C 6-8 10-12");
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(saveAndRead(), staircase(3));
    quitUnsaved();
}

// A drag from the last track into the empty row below it makes a track for
// the event; Ctrl+Z takes the track back with the move. Two tracks, so that
// the empty row below the last shows.
TEST_F(EventDragsOnX11, ADragPastTheLastRowAddsATrackThatCtrlZTakesBack)
{
    open(2);
    ASSERT_TRUE(select({1}));
    const std::vector<Drawn> events = settledEvents(2);
    ASSERT_EQ(events.size(), 2u);
    const Drawn& last = events[1];
    // Below the last row's lower edge (the body ends a few pixels above it).
    ASSERT_TRUE(drag(last.x(), last.y(), last.x(), last.bottom + 15));
    EXPECT_EQ(saveAndRead(), "A 2-4 | B | B 6-8");
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(saveAndRead(), staircase(2));
    quitUnsaved();
}

// The end of one of two selected events on two tracks dragged a bar to the
// right: both end a bar later, in one step.
TEST_F(EventDragsOnX11, AnEndDragSizesTheSelectedEventsOfTwoTracksTogether)
{
    open(3);
    ASSERT_TRUE(select({0, 1}));
    const std::vector<Drawn> events = settledEvents(2);
    ASSERT_GE(events.size(), 2u);
    // A bar's width: the events start two bars apart.
    const int bar = (events[1].left - events[0].left) / 2;
    ASSERT_GT(bar, 20);
    // The end's handle is the body's lower right corner.
    const int x = events[0].right - 2, y = events[0].bottom - 2;
    ASSERT_TRUE(drag(x, y, x + bar, y));
    EXPECT_EQ(saveAndRead(), "A 2-6 | B 6-10 | C 10-12");
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(saveAndRead(), staircase(3));
    quitUnsaved();
}

// Delete removes the selected events of two tracks; Ctrl+Z brings both back.
TEST_F(EventDragsOnX11, DeleteRemovesTheSelectedEventsAndCtrlZBringsThemBack)
{
    open(3);
    ASSERT_TRUE(select({0, 2}));
    ASSERT_TRUE(keyTo(window, "Delete"));
    EXPECT_EQ(saveAndRead(), "A | B 6-8 | C");
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_EQ(saveAndRead(), staircase(3));
    quitUnsaved();
}

// The event under the pointer is drawn lit; moved on to the next row's
// event, the first goes back to its plain look, and over an empty spot of a
// row neither is lit.
TEST_F(EventDragsOnX11, ThePointerLightsTheEventUnderItFromRowToRow)
{
    open(3);
    const std::vector<Drawn> events = settledEvents(3);
    ASSERT_EQ(events.size(), 3u);
    auto hoverAt = [&](int x, int y)
    {
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y)) == 0;
    };
    // Above the silent line across the body's middle, below its name.
    auto colourOf = [](const Platform::Image& image, const Drawn& event)
    { return image.getPixel(event.x(), event.y() - 3); };
    struct Step
    {
        const char* where;
        int x, y;
        uint32_t first, second;
    };
    const Step steps[] = {
        {"over A's event", events[0].x(), events[0].y(), kLitEventBody, kEventBody},
        {"over B's event", events[1].x(), events[1].y(), kEventBody, kLitEventBody},
        {"over B's row, left of its event", events[0].x(), events[1].y(), kEventBody, kEventBody},
    };
    for (const Step& step : steps)
    {
        ASSERT_TRUE(hoverAt(step.x, step.y)) << step.where;
        const Platform::Image image = shot();
        EXPECT_EQ(colourOf(image, events[0]), step.first) << step.where;
        EXPECT_EQ(colourOf(image, events[1]), step.second) << step.where;
    }
    quitUnsaved();
}

// With more tracks than the area shows, the wheel over the event area
// scrolls its rows: the first row shown is a later track's (its event lies
// further right), and the wheel back shows the first track again.
TEST_F(EventDragsOnX11, TheWheelOverTheEventAreaScrollsTheRows)
{
    constexpr int kTracks = 12;
    open(kTracks);
    const std::vector<Drawn> before = eventsDrawn(shot());
    ASSERT_FALSE(before.empty());
    ASSERT_LT(before.size(), static_cast<size_t>(kTracks)) << "all rows show: nothing to scroll";
    // Over the area, right of every event shown.
    const int x = before.back().right + 10;
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                            std::to_string(top + before.front().y()) + " click --repeat 3 5"),
              0);
    const std::vector<Drawn> scrolled = eventsDrawn(shot());
    ASSERT_FALSE(scrolled.empty());
    EXPECT_GT(scrolled.front().left, before.front().left) << "the wheel did not scroll the rows";
    EXPECT_LT(scrolled.front().top, before.front().top + 40);
    ASSERT_EQ(runWithDisplay(display(), "xdotool click --repeat 3 4"), 0);
    const std::vector<Drawn> back = eventsDrawn(shot());
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front().left, before.front().left) << "the wheel back did not show the first track";
    EXPECT_EQ(back.front().top, before.front().top);
    quitUnsaved();
}

} // namespace EventDragsTest
