// The audio editors in the program, on the two-event project of the shared
// fixture: an event opened with a double click ("Edit"/"Open") shows in the
// lower zone's sample editor, where a drag selects a range that Delete
// silences (sox reads the file the edit wrote and the saved clip written out
// afterwards), and Ctrl+Z undoes it after the project was saved and opened
// again; the project window's "Audio" menu opens the fade editor of a
// selected event, and for both events of a crossfade the crossfade editor,
// whose linked curves follow each other into the saved project; the
// preferences list the audio events' display entries.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/curves/minterpolator.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace AudioEditorsProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Audio Editors";
constexpr int64_t kClipFrames = 2 * 44100;
// The silence's fades: 1 % of the rate on either side of the range.
constexpr int64_t kSilenceFade = 441;

struct Spot
{
    int x, y;
};

// The first audio event of the project's track, in a project read as the
// program reads it; null when there is none.
MAudioEvent* firstAudioEvent(PArrangement& document)
{
    MAccessor* tracks = document.getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
    MAudioEvent* found = nullptr;
    while (MEvent* track = tracks->next())
    {
        if (found || !track->isA("MAudioTrackEvent")) continue;
        MDataNode* content = track->getChildNode();
        for (int32 k = 0; content && !found && k < content->count(); ++k)
            if (MEvent* event = content->eventAt(k); event && event->isA("MAudioEvent"))
                found = static_cast<MAudioEvent*>(event);
    }
    tracks->release();
    return found;
}

class AudioEditorsOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    AudioEditorsOnX11() : CrossfadeProjectOnDisplay("audioeditorsprogram", kProjectName) {}

    // The project of the fixture with fades, whose events are no longer
    // partners: the earlier one has a plain fade-out, which opens the fade
    // editor rather than the crossfade editor. Changed in a child.
    ::testing::AssertionResult writeFadedProject()
    {
        if (::testing::AssertionResult written = writeProject(true); !written) return written;
        return inChild(
            [this]() -> std::string
            {
                const FNPath file = FNPath::fromNative(projectFile(), FPath::kFile);
                PArrangement* document = PProjectFile::read(file, nullptr);
                if (!document) return "the project does not read back";
                MAudioEvent* earlier = firstAudioEvent(*document);
                if (earlier) earlier->setCrossfadePartner(nullptr);
                const bool written = earlier && PProjectFile::write(*document, file, {});
                document->releaseRef();
                return written ? "" : "the events' partners were not taken apart";
            });
    }

    // The saved project's first clip with its edits written to `wav`, as the
    // clip's own writer writes an edited clip out. Run in a child.
    ::testing::AssertionResult writeSavedClip(const std::string& wav)
    {
        return inChild(
            [this, wav]() -> std::string
            {
                PArrangement* document =
                    PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
                if (!document) return "the saved project does not read back";
                MAudioEvent* event = firstAudioEvent(*document);
                PAudioClip* clip = event ? event->getAudioClip() : nullptr;
                std::string problem = clip ? "" : "no clip in the saved project";
                if (problem.empty())
                {
                    auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
                    AudioFile* written = clip->writeToNewFile(path, false, nullptr);
                    path->releaseRef();
                    if (written)
                        written->releaseRef();
                    else
                        problem = "the clip was not written out";
                }
                document->releaseRef();
                return problem;
            });
    }

    template <class Work>
    ::testing::AssertionResult inChild(Work work)
    {
        const std::string report = temp.at("child-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            const std::string problem = work();
            if (!problem.empty()) QuivraTesting::writeFile(report, problem);
            _exit(problem.empty() ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << QuivraTesting::readFile(report);
        return ::testing::AssertionSuccess();
    }

    // The first channel of a sound file as sox reads it; empty when sox
    // cannot read it.
    std::vector<double> soxSamples(const std::string& file)
    {
        const std::string dat = file + ".dat";
        if (std::system(("sox '" + file + "' -t dat '" + dat + "'").c_str()) != 0) return {};
        std::istringstream lines(QuivraTesting::readFile(dat));
        std::vector<double> samples;
        std::string line;
        while (std::getline(lines, line))
        {
            double time = 0.0, value = 0.0;
            if (line.empty() || line[0] == ';') continue;
            if (std::sscanf(line.c_str(), "%lf %lf", &time, &value) == 2) samples.push_back(value);
        }
        return samples;
    }

    // The window once two shots half a second apart agree.
    bool settledShot(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) continue;
            if (previous.getWidth() > 0 && sameImage(shot, previous))
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }

    // The window once a pixel of `area` differs from `from`, settled (a
    // busy program may show the old picture for more than half a second, which
    // a settled shot alone would take for the new one).
    bool changedShot(const std::string& window, const Platform::Image& from, const Area& area,
                     Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Platform::Image shot;
            if (QuivraTesting::grabWindow(display(), std::stoul(window), shot) &&
                shot.getWidth() == from.getWidth() && shot.getHeight() == from.getHeight())
                for (int32_t y = area.top; y <= area.bottom; ++y)
                    for (int32_t x = area.left; x <= area.right; ++x)
                        if (shot.getPixel(x, y) != from.getPixel(x, y)) return settledShot(window, out);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The box around the pixels that differ below row `from`; top < 0 when
    // none do.
    static Area changedBelow(const Platform::Image& a, const Platform::Image& b, int32_t from)
    {
        Area box;
        box.left = a.getWidth();
        for (int32_t y = std::max(0, from); y < a.getHeight(); ++y)
            for (int32_t x = 0; x < a.getWidth(); ++x)
                if (a.getPixel(x, y) != b.getPixel(x, y))
                {
                    if (box.top < 0) box.top = y;
                    box.bottom = y;
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                }
        return box;
    }

    bool dragIn(const std::string& window, Spot from, Spot to)
    {
        int x = 0, y = 0;
        if (!origin(window, x, y)) return false;
        const auto at = [&](int px, int py) { return std::to_string(x + px) + " " + std::to_string(y + py); };
        return runWithDisplay(display(), "xdotool mousemove --sync " + at(from.x, from.y) +
                                             " sleep 0.3 mousedown 1 sleep 0.2 mousemove " +
                                             at((from.x + to.x) / 2, to.y) + " sleep 0.2 mousemove " +
                                             at(to.x, to.y) + " sleep 0.3 mouseup 1") == 0;
    }

    // The menu bar's "Audio" menu, opened by a click on its title (which
    // follows "Edit"); empty when none opened.
    std::string openAudioMenu(const std::string& window)
    {
        for (int x = 170; x < 320; x += 10)
        {
            if (!clickAt(window, Spot{x, 9})) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string found;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^Audio$'", &found) == 0 &&
                !found.empty())
                return found.substr(0, found.find('\n'));
            runWithDisplay(display(), "xdotool key Escape");
        }
        return "";
    }

    void quitUnsaved(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
    }

    // The earlier event opened in the lower zone's sample editor by a double
    // click ("Edit"/"Open") inside it, left of the overlap; a drag over a
    // quarter of the viewer's width from its quarter on (inside the clip)
    // selects a range, and Delete silences it.
    void deleteInTheSampleEditor(const std::string& window)
    {
        Area events;
        ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
        Platform::Image before;
        ASSERT_TRUE(settledShot(window, before));
        const Spot earlier{events.left + (events.right - events.left) / 6, (events.top + events.bottom) / 2};
        ASSERT_TRUE(clickAt(window, earlier, 2));
        Platform::Image opened;
        ASSERT_TRUE(settledShot(window, opened));
        const Area editor = changedBelow(before, opened, events.bottom + 40);
        ASSERT_GE(editor.top, 0) << "no sample editor came into the lower zone";
        // The viewer: the tone's waveform across the editor's width.
        const int32_t width = editor.right - editor.left;
        ASSERT_GT(width, 400) << editor.left << ".." << editor.right;
        const int32_t middle = (editor.top + editor.bottom) / 2 + 10;
        ASSERT_TRUE(
            dragIn(window, Spot{editor.left + width / 4, middle}, Spot{editor.left + width / 2, middle}));
        ASSERT_TRUE(keyTo(window, "Delete"));
    }

    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // Ctrl+S, waiting for the save's new file (a save writes the project
    // anew and moves it into place), then Ctrl+Q and the program's end.
    ::testing::AssertionResult saveAndQuit(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return ::testing::AssertionFailure() << "no Ctrl+S";
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (projectInode() == before || projectInode() == 0)
        {
            if (std::chrono::steady_clock::now() >= end) return ::testing::AssertionFailure() << "no save";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!keyTo(window, "ctrl+q")) return ::testing::AssertionFailure() << "no Ctrl+Q";
        if (const int status = waitForExit(); status != 0)
            return ::testing::AssertionFailure() << "the program ended with " << status;
        if (const std::string errors = QuivraTesting::readFile(errorPath()); !errors.empty())
            return ::testing::AssertionFailure() << errors;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(AudioEditorsOnX11, ADraggedRangeInTheSampleEditorIsSilencedByDelete)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    const std::vector<double> tone = soxSamples(projectFolder() + "/Audio/tone.wav");
    ASSERT_EQ(static_cast<int64_t>(tone.size()), kClipFrames) << "sox (./dev deps installs it) read no clip";
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_NO_FATAL_FAILURE(deleteInTheSampleEditor(window));
    ASSERT_TRUE(saveAndQuit(window));

    // The project's own file is left as it was: the edit lives in the clip.
    EXPECT_EQ(soxSamples(projectFolder() + "/Audio/tone.wav"), tone);
    const std::string written = temp.at("edited.wav");
    ASSERT_TRUE(writeSavedClip(written));
    const std::vector<double> edited = soxSamples(written);
    ASSERT_EQ(edited.size(), tone.size());
    // One silent stretch where the drag went (a quarter of the viewer's
    // width, well inside the clip), faded in and out over 10 ms at its
    // edges; the tone sample for sample outside it.
    int64_t silentFrom = 0, silentLength = 0;
    for (int64_t k = 0, run = 0; k < kClipFrames; ++k)
    {
        run = edited[static_cast<size_t>(k)] == 0.0 ? run + 1 : 0;
        if (run > silentLength) silentLength = run, silentFrom = k - run + 1;
    }
    EXPECT_GT(silentLength, kClipFrames / 10) << "no silent stretch";
    EXPECT_LT(silentLength, kClipFrames / 2);
    EXPECT_GT(silentFrom, kSilenceFade);
    const int64_t silentEnd = silentFrom + silentLength;
    EXPECT_LT(silentEnd + kSilenceFade, kClipFrames);
    int64_t changed = 0, louder = 0;
    for (int64_t k = 0; k < kClipFrames; ++k)
    {
        const double now = edited[static_cast<size_t>(k)], was = tone[static_cast<size_t>(k)];
        if (k < silentFrom - kSilenceFade || k >= silentEnd + kSilenceFade)
            changed += now != was ? 1 : 0;
        else
            louder += std::fabs(now) > std::fabs(was) + 1e-4 ? 1 : 0;
    }
    EXPECT_EQ(changed, 0) << "samples changed outside the silence and its fades";
    EXPECT_EQ(louder, 0) << "the fades raise the tone";

    // The file the edit wrote beside the project: the silence between its
    // fades (whose quietest ends may round to zero as well).
    const std::vector<double> edit = soxSamples(projectFolder() + "/Edits/tone.wav");
    const auto editFrames = static_cast<int64_t>(edit.size());
    ASSERT_LE(editFrames, silentLength + 2 * kSilenceFade);
    ASSERT_GT(editFrames, silentLength);
    for (int64_t k = kSilenceFade; k < editFrames - kSilenceFade; ++k)
        ASSERT_EQ(edit[static_cast<size_t>(k)], 0.0) << k;
}

// The Delete stays in the project's undo history when the project is saved
// and opened again: Ctrl+Z in the program started anew brings the tone back,
// sample for sample, in the clip saved after the undo.
TEST_F(AudioEditorsOnX11, ASampleEditorsDeleteIsUndoneAfterTheProjectIsOpenedAgain)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    const std::vector<double> tone = soxSamples(projectFolder() + "/Audio/tone.wav");
    ASSERT_EQ(static_cast<int64_t>(tone.size()), kClipFrames) << "sox (./dev deps installs it) read no clip";
    start();
    std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_NO_FATAL_FAILURE(deleteInTheSampleEditor(window));
    ASSERT_TRUE(saveAndQuit(window));
    const std::string deleted = temp.at("deleted.wav");
    ASSERT_TRUE(writeSavedClip(deleted));
    ASSERT_NE(soxSamples(deleted), tone) << "the Delete was not saved";

    start();
    window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows after the project opened again";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    ASSERT_TRUE(saveAndQuit(window));
    const std::string undone = temp.at("undone.wav");
    ASSERT_TRUE(writeSavedClip(undone));
    EXPECT_EQ(soxSamples(undone), tone) << "the undo did not bring the tone back";
}

TEST_F(AudioEditorsOnX11, TheAudioMenusOpenFadeEditorsOpensTheSelectedEventsFadeEditor)
{
    ASSERT_TRUE(writeFadedProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    // The earlier event alone: left of its fade-out.
    ASSERT_TRUE(clickAt(
        window, Spot{events.left + (events.right - events.left) / 6, (events.top + events.bottom) / 2}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(windowShown("Fade Out: .*"));

    const std::string menu = openAudioMenu(window);
    ASSERT_FALSE(menu.empty()) << "no \"Audio\" menu opened from the menu bar";
    // Its one entry, "Open Fade Editors", in its first row.
    ASSERT_TRUE(clickAt(menu, Spot{30, 10}));
    const std::string fadeEditor = findWindow("Fade Out: .*");
    EXPECT_FALSE(fadeEditor.empty()) << "\"Open Fade Editors\" opened no fade-out editor";
    EXPECT_FALSE(windowShown("Fade In: .*")) << "the later event was not selected";

    quitUnsaved(window);
}

// Both events of the crossfade selected (a click and a Shift+click), "Audio" >
// "Open Fade Editors" opens the crossfade editor. A point dragged into its
// fade-out curve reshapes the left event's fade-out; with "Linked Curves" on
// the fade-in follows as its vertical mirror, and the saved project holds
// both curves so. The editor after the drag is the reviewed picture.
TEST_F(AudioEditorsOnX11, OpenFadeEditorsOnACrossfadeOpensItsEditorWhereADraggedCurvePullsTheLinkedOne)
{
    ASSERT_TRUE(writeProject(true));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    const int width = events.right - events.left;
    const int middle = (events.top + events.bottom) / 2;
    // Each event where the other is not: the earlier one, then the later.
    int left = 0, top = 0;
    ASSERT_TRUE(origin(window, left, top));
    ASSERT_TRUE(clickAt(window, Spot{events.left + width / 6, middle}));
    ASSERT_EQ(runWithDisplay(display(),
                             "xdotool mousemove --sync " + std::to_string(left + events.right - width / 6) +
                                 " " + std::to_string(top + middle) + " keydown shift click 1 keyup shift"),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const std::string menu = openAudioMenu(window);
    ASSERT_FALSE(menu.empty()) << "no \"Audio\" menu opened from the menu bar";
    ASSERT_TRUE(clickAt(menu, Spot{30, 10}));
    const std::string editor = findWindow("Crossfade: tone -> tone");
    ASSERT_FALSE(editor.empty()) << "\"Open Fade Editors\" opened no crossfade editor";
    EXPECT_FALSE(windowShown("Fade Out: .*")) << "a fade editor opened beside the crossfade editor";
    EXPECT_FALSE(windowShown("Fade In: .*")) << "a fade editor opened beside the crossfade editor";

    // The curve panels lie under the 44-pixel tool bar, 140 x 64 each: the
    // fade-out's at 8, the fade-in's at 292, both from row 244. A press
    // above the fade-out's line adds a point there, which the drag lifts.
    const Area fadeOutPanel{244, 307, 8, 147};
    const Area fadeInPanel{244, 307, 292, 431};
    runWithDisplay(display(), "xdotool windowactivate --sync " + editor);
    Platform::Image before;
    ASSERT_TRUE(settledShot(editor, before)) << "the editor never settled";
    int editorLeft = 0, editorTop = 0;
    ASSERT_TRUE(origin(editor, editorLeft, editorTop));
    const auto at = [&](int x, int y)
    { return std::to_string(editorLeft + x) + " " + std::to_string(editorTop + y); };
    // The point the press adds shows while the button is held.
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + at(78, 262) + " mousedown 1"), 0);
    Platform::Image pressed;
    ASSERT_TRUE(changedShot(editor, before, fadeOutPanel, pressed)) << "the press added no point";
    // Released and left at once, as a quick hand does: the drag ends where
    // the button went up, however late the program reads the release.
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + at(78, 258) + " mousemove --sync " +
                                            at(78, 254) + " mouseup 1 mousemove 1279 1023"),
              0);
    Platform::Image after;
    ASSERT_TRUE(changedShot(editor, pressed, fadeOutPanel, after)) << "the dragged point did not move";
    const auto changedIn = [&](const Area& panel)
    {
        for (int32_t y = panel.top; y <= panel.bottom; ++y)
            for (int32_t x = panel.left; x <= panel.right; ++x)
                if (before.getPixel(x, y) != after.getPixel(x, y)) return true;
        return false;
    };
    EXPECT_TRUE(changedIn(fadeOutPanel)) << "the dragged curve did not change";
    EXPECT_TRUE(changedIn(fadeInPanel)) << "the linked curve did not follow";
    EXPECT_EQ(
        QuivraTesting::compareWithReference(after, QUIVRA_APP_TEST_DATA, "crossfade-editor-curve-dragged"),
        "");
    // "OK" closes the editor; the project window saves.
    ASSERT_TRUE(clickAt(editor, Spot{392, 227}));
    ASSERT_TRUE(waitUntilGone("Crossfade: tone -> tone")) << "\"OK\" left the crossfade editor open";
    ASSERT_TRUE(saveAndQuit(window));

    // In the saved project: the fade-out has the added point, and the
    // fade-in the same points mirrored top to bottom, each in its own range.
    EXPECT_TRUE(inChild(
        [this]() -> std::string
        {
            PArrangement* document =
                PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
            if (!document) return "the saved project does not read back";
            MAudioEvent* earlier = firstAudioEvent(*document);
            MAudioEvent* later = earlier ? earlier->getNextPartner() : nullptr;
            MInterpolator* out =
                earlier && earlier->getFadeOut() ? earlier->getFadeOut()->getCurve() : nullptr;
            MInterpolator* in = later && later->getFadeIn() ? later->getFadeIn()->getCurve() : nullptr;
            std::ostringstream problem;
            if (!out || !in)
                problem << "the saved pair has no crossfade curves";
            else if (out->countPoints() != 3 || in->countPoints() != 3)
                problem << "fade-out " << out->countPoints() << " points, fade-in " << in->countPoints()
                        << "; 3 each expected";
            else
                for (int32 i = 0; i < 3; ++i)
                {
                    const auto share = [](double v, double from, double to)
                    { return (v - from) / (to - from); };
                    const MPoint* o = out->getPoint(i);
                    const MPoint* n = in->getPoint(i);
                    const double ox = share(o->x, out->getXMin(), out->getXMax());
                    const double oy = share(o->y, out->getYMin(), out->getYMax());
                    const double nx = share(n->x, in->getXMin(), in->getXMax());
                    const double ny = share(n->y, in->getYMin(), in->getYMax());
                    if (std::fabs(ox - nx) > 1e-6 || std::fabs(oy + ny - 1.0) > 1e-6)
                        problem << "point " << i << ": out (" << ox << ", " << oy << "), in (" << nx << ", "
                                << ny << ") ";
                    if (i == 1 && !(oy > 0.5 && ox > 0.3 && ox < 0.7))
                        problem << "the added point (" << ox << ", " << oy << ") is not above the middle ";
                }
            document->releaseRef();
            return problem.str();
        }));
}

// The preferences, opened from the Quivra menu as a user opens them: the
// tree's "Event Display" - "Audio" page holds the six display entries of the
// audio events (with another subsystem's "Interpolate Audio Images"),
// "Editing" - "Audio" the mouse wheel's, each page as the reviewed picture.
TEST_F(AudioEditorsOnX11, ThePreferencesListTheAudioEventDisplayEntries)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(clickAt(window, Spot{20, 9}));
    const std::string menu = findWindow("Quivra");
    ASSERT_FALSE(menu.empty()) << "no Quivra menu";
    // "Preferences...", its second row.
    ASSERT_TRUE(clickAt(menu, Spot{30, 28}));
    const std::string preferences = findWindow("Preferences");
    ASSERT_FALSE(preferences.empty()) << "no preferences window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The rows of the tree, and the page beside it, in the window.
    const struct
    {
        const char* reference;
        Spot row;
    } pages[] = {{"preferences-event-display-audio", {80, 176}}, {"preferences-editing-audio", {80, 96}}};
    constexpr Area kPage{18, 302, 205, 537};
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.reference);
        ASSERT_TRUE(clickAt(preferences, page.row));
        std::string problem;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Platform::Image shot, cut;
            if (!QuivraTesting::grabWindow(display(), std::stoul(preferences), shot) ||
                shot.getHeight() <= kPage.bottom || shot.getWidth() <= kPage.right ||
                !cut.allocate(kPage.right - kPage.left + 1, kPage.bottom - kPage.top + 1))
            {
                problem = "no picture of the preferences";
                continue;
            }
            for (int32_t y = 0; y < cut.getHeight(); ++y)
                for (int32_t x = 0; x < cut.getWidth(); ++x)
                    cut.setPixel(x, y, shot.getPixel(kPage.left + x, kPage.top + y));
            problem = QuivraTesting::compareWithReference(cut, QUIVRA_APP_TEST_DATA, page.reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(problem, "");
    }

    ASSERT_TRUE(keyTo(preferences, "Escape"));
    EXPECT_TRUE(waitUntilGone("Preferences"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace AudioEditorsProgramTest
