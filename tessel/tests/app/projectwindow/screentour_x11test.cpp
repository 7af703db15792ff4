// A tour of the program as a user takes it: on a project of an audio track
// with two events, a MIDI track with a part and an instrument track, every
// window and dialog the project window's menus and keys open, and the six
// pages of the lower zone, each compared with a reviewed picture once it is
// drawn and has settled. A window that does not open (its template missing),
// a label drawn as a raw help or command name, or a text field drawn without
// its frame shows as a difference from the reviewed picture, and fails on its
// own: the program keeps a record of what it draws and looks up (its
// QUIVRA_DRAW_RECORD file), and the tour holds every drawn text against the
// help topics and the shape of command names, every text field against its
// picture, and every template the program looked up against its skin.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "midi/instrument/minstrumenttrack.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrackevent.h"
#include "platform/imageio/image.h"
#include "tessel/tests/app/programskinnames.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ScreenTourTest
{

using namespace CrossfadeProjectTesting;

// Up to this share of a picture's pixels may differ (a caret, a glyph's
// antialiasing elsewhere) and by this much per channel.
constexpr long kTolerance = 400;
constexpr int kChannelSlack = 24;
// The lower zone: its page buttons and the page, counted up from the
// window's bottom.
constexpr int32_t kLowerZoneRows = 320;
// Where the settings page shows what differs from run to run: the recording
// line (the disk's free space) and the projects folder (below the test's
// temporary home), in rows above the window's bottom.
const struct
{
    int32_t left, top, right, bottom;
} kTourChangingTexts[] = {{0, 239, 412, 211}, {420, 265, 970, 247}};

// The fields of a line of the program's draw record.
std::vector<std::string> tourRecordFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// Whether a drawn text is a name for the program rather than for its user:
// a help topic of the program, a help path ("edit/history") or a command's
// category and name ("Transport/Panel").
bool tourIsRawName(const std::string& text, const std::set<std::string>& topics)
{
    static const std::regex helpPath("[a-z][a-z0-9]*( [a-z0-9]+)*(/[a-z0-9]+( [a-z0-9]+)*)+");
    static const std::regex commandPath("[A-Z][A-Za-z]{2,}/[A-Z][A-Za-z ]{2,}");
    return topics.count(text) || std::regex_match(text, helpPath) || std::regex_match(text, commandPath);
}

int tourLightness(uint32_t pixel)
{
    return (int((pixel >> 16) & 0xFF) * 3 + int((pixel >> 8) & 0xFF) * 6 + int(pixel & 0xFF)) / 10;
}

// What a text field's picture lacks: empty when it shows its frame above
// and below the field (a line apart from the field and from what lies
// further out) and, holding text, marks that stand out of its fill. A field
// not wholly inside the picture is passed over.
std::string tourFieldProblem(const Platform::Image& shot, int left, int top, int right, int bottom, bool framed,
                             bool hasText)
{
    constexpr int kRoom = 12;
    if (left < kRoom || top < kRoom || right + kRoom > shot.getWidth() || bottom + kRoom > shot.getHeight() ||
        right - left < 12 || bottom - top < 8)
        return {};
    std::map<uint32_t, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ++counts[shot.getPixel(x, y) & 0xFFFFFF];
    uint32_t fill = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) fill = colour, most = count;
    const int fillLight = tourLightness(fill);
    std::string problem;
    if (framed)
    {
        const auto rowLight = [&](int y)
        {
            long sum = 0;
            for (int x = left + 3; x < right - 3; ++x)
                sum += tourLightness(shot.getPixel(x, y));
            return int(sum / std::max(1, right - left - 6));
        };
        const auto lineAt = [&](int step, int from)
        {
            for (int d = 1; d <= 5; ++d)
            {
                const int ring = rowLight(from + step * d), out = rowLight(from + step * (d + 5));
                if (std::abs(ring - fillLight) >= 25 && std::abs(ring - out) >= 15) return true;
            }
            return false;
        };
        if (!lineAt(-1, top) || !lineAt(1, bottom - 1)) problem += "no frame";
    }
    if (hasText)
    {
        int marks = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (std::abs(tourLightness(shot.getPixel(x, y)) - fillLight) >= 30) ++marks;
        if (marks < 4) problem += problem.empty() ? "no text" : ", no text";
    }
    return problem;
}

class ScreenTour : public CrossfadeProjectOnDisplay
{
protected:
    ScreenTour() : CrossfadeProjectOnDisplay("screentour", "Tour") {}

    std::string drawRecordPath() { return temp.at("drawn.txt"); }
    // How many recorded fields each window's check held against its picture.
    std::map<std::string, int> fieldsSeen;
    // The lines of the draw record of that kind, each split into its fields.
    std::vector<std::vector<std::string>> recorded(const std::string& kind)
    {
        std::vector<std::vector<std::string>> lines;
        std::ifstream in(drawRecordPath());
        for (std::string line; std::getline(in, line);)
            if (std::vector<std::string> fields = tourRecordFields(line); !fields.empty() && fields[0] == kind)
                lines.push_back(std::move(fields));
        return lines;
    }

    // The text fields the window drew, each held against its picture: what
    // one lacks, with its place and text; empty when none lacks anything.
    std::string fieldsProblem(const std::string& window, const std::string& title)
    {
        Platform::Image shot;
        if (!settled(window, shot)) return title + ": the window never settled";
        // The last record of each place: a field drawn again in the same
        // place with another text is one field.
        std::map<std::string, std::vector<std::string>> fields;
        for (std::vector<std::string>& field : recorded("field"))
            if (field.size() >= 4 && field[1] == title) fields[field[2]] = std::move(field);
        std::string problems;
        for (const auto& [place, field] : fields)
        {
            ++fieldsSeen[title];
            int left = 0, top = 0, right = 0, bottom = 0;
            std::istringstream(place) >> left >> top >> right >> bottom;
            const std::string text = field.size() > 4 ? field[4] : std::string();
            const bool hasText = text.find_first_not_of(' ') != std::string::npos;
            if (const std::string problem =
                    tourFieldProblem(shot, left, top, right, bottom, field[3] == "framed", hasText);
                !problem.empty())
                problems += title + ": the field at " + place + " (\"" + text + "\") shows " + problem + "; ";
        }
        return problems;
    }

    // The crossfade project with a MIDI track holding a part and an
    // instrument track, written in a child as the fixture writes it.
    ::testing::AssertionResult writeTourProject()
    {
        if (::testing::AssertionResult written = writeProject(); !written) return written;
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            _exit(addMidiTracks() ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the MIDI tracks were not added";
        return ::testing::AssertionSuccess();
    }

    bool addMidiTracks()
    {
        PArrangement* document = PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
        if (!document) return false;
        MRoot* root = document->getRoot();
        auto* midi = new MMidiTrackEvent(root, PConnectionInfo(), u"Bass");
        bool in = CrossfadeProjectTesting::insertInto(root->getChildNode(), midi);
        if (in)
        {
            auto* part = new MMidiPartEvent(u"Riff", TTimeDomain::secondsDomain);
            part->setStart(1.0);
            part->setLength(2.0);
            in = CrossfadeProjectTesting::insertInto(midi->getChildNode(), part);
        }
        auto* instrument = new MInstrumentTrackEvent(root, MInstrumentTrack::makeConnection(), u"Keys");
        in = CrossfadeProjectTesting::insertInto(root->getChildNode(), instrument) && in;
        const bool written =
            in && PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        document->releaseRef();
        return written;
    }

    // A window's picture once two shots 400 ms apart agree, up to 20 s.
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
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

    // The window compared with its reviewed picture once it has settled,
    // shot again for up to 10 s while it differs (a default button pulses,
    // a loaded machine draws late); the answer is empty on a match, else
    // what the last shot differed in.
    std::string looksAsReviewed(const std::string& window, const std::string& reference, int32_t bottomRows = 0,
                                bool settingsPage = false)
    {
        Platform::Image shot;
        if (!settled(window, shot)) return reference + ": the window never settled";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const std::string problem = QuivraTesting::compareWithReference(
                tourPart(std::move(shot), bottomRows, settingsPage), QUIVRA_APP_TEST_DATA, reference, kTolerance,
                kChannelSlack);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return reference + ": no picture";
        }
    }

    // The part of a shot a reference holds: the lower rows when asked, with
    // the settings page's changing texts painted over.
    static Platform::Image tourPart(Platform::Image shot, int32_t bottomRows, bool settingsPage)
    {
        if (settingsPage)
            for (const auto& area : kTourChangingTexts)
                for (int32_t y = std::max(shot.getHeight() - area.top, 0); y < shot.getHeight() - area.bottom; ++y)
                    for (int32_t x = area.left; x < area.right && x < shot.getWidth(); ++x)
                        shot.setPixel(x, y, 0xFFFFFFFF);
        if (bottomRows <= 0) return shot;
        Platform::Image part;
        const int32_t top = std::max(0, shot.getHeight() - bottomRows);
        part.allocate(shot.getWidth(), shot.getHeight() - top);
        for (int32_t y = top; y < shot.getHeight(); ++y)
            for (int32_t x = 0; x < shot.getWidth(); ++x)
                part.setPixel(x, y - top, shot.getPixel(x, y));
        return part;
    }

    // Opens a menu of the window's bar and clicks one of its items (window
    // coordinates of the title and of the item).
    bool chooseMenuItem(const std::string& window, int titleX, int itemY)
    {
        struct Spot
        {
            int x, y;
        };
        if (!clickAt(window, Spot{titleX, 8})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return clickAt(window, Spot{titleX + 30, itemY});
    }

    // Closes the dialog as its window's close box does and waits until it
    // has gone.
    bool closeDialog(const std::string& title)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) != 0 ||
            out.empty())
            return false;
        QuivraTesting::sendCloseRequest(display(), std::stoul(out.substr(0, out.find('\n'))));
        return waitUntilGone(title);
    }
};

TEST_F(ScreenTour, EveryWindowThePageAndTheMenusOpenLooksAsReviewed)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // It opens on the settings page.
    EXPECT_EQ(looksAsReviewed(window, "tour-project-window", 0, true), "");
    EXPECT_EQ(fieldsProblem(window, "Tour"), "");

    // The lower zone's six pages, chosen by their keys.
    for (int page = 1; page <= 6; ++page)
    {
        SCOPED_TRACE(page);
        ASSERT_TRUE(keyTo(window, std::to_string(page)));
        EXPECT_EQ(looksAsReviewed(window, "tour-page" + std::to_string(page), kLowerZoneRows, page == 6), "");
    }

    // What the keys and the menus open: the key or menu item, the window's
    // title, the reviewed picture and the key that closes it (none: the
    // close box). Add Track's Return adds a track, so that History has a
    // step to show.
    struct Stop
    {
        const char* key;   // xdotool's key name, or null for the menu item
        int menuX, itemY;  // the menu's title and the item, in window coordinates
        const char* title; // the window that opens
        const char* reference;
        const char* closeKey;
    };
    const Stop stops[] = {
        {"F2", 0, 0, "Transport", "tour-transport-panel", nullptr},
        {"ctrl+plus", 0, 0, "Add Track", "tour-add-track", "Return"},
        {"ctrl+o", 0, 0, "Open Project", "tour-open-project", nullptr},
        {"ctrl+shift+m", 0, 0, "Manage Projects", "tour-manage-projects", nullptr},
        {"ctrl+shift+s", 0, 0, "Save Project", "tour-save-project", "Escape"},
        {nullptr, 22, 26, "Quivra", "tour-about", nullptr},
        {nullptr, 22, 47, "Preferences", "tour-preferences", nullptr},
        {nullptr, 68, 127, "Key Commands", "tour-key-commands", nullptr},
        {nullptr, 158, 59, "Edit History", "tour-history", nullptr},
        {nullptr, 462, 117, "Windows", "tour-windows", nullptr},
    };
    for (const Stop& stop : stops)
    {
        SCOPED_TRACE(stop.title);
        if (stop.key)
            ASSERT_TRUE(keyTo(window, stop.key));
        else
            ASSERT_TRUE(chooseMenuItem(window, stop.menuX, stop.itemY));
        const std::string opened = findWindow(stop.title);
        ASSERT_FALSE(opened.empty()) << "nothing opened";
        EXPECT_EQ(looksAsReviewed(opened, stop.reference), "");
        EXPECT_EQ(fieldsProblem(opened, stop.title), "");
        if (stop.closeKey)
        {
            ASSERT_TRUE(keyTo(opened, stop.closeKey));
            EXPECT_TRUE(waitUntilGone(stop.title));
        }
        else
            EXPECT_TRUE(closeDialog(stop.title));
    }

    // The fields of the windows where they once drew as black bars or
    // without a frame were among them.
    for (const char* title : {"Save Project", "Key Commands"})
        EXPECT_GT(fieldsSeen[title], 0) << title << " recorded no text field";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");

    // No text the tour saw drawn is a name for the program: a help topic, a
    // help path or a command's category and name.
    std::set<std::string> topics;
    for (const std::vector<std::string>& topic : recorded("topic"))
        if (topic.size() > 1) topics.insert(topic[1]);
    EXPECT_FALSE(topics.empty()) << "the record holds the help buttons' topics";
    const std::vector<std::vector<std::string>> texts = recorded("text");
    EXPECT_GT(texts.size(), 100u) << "the record holds the drawn texts";
    for (const std::vector<std::string>& text : texts)
        if (text.size() > 2) EXPECT_FALSE(tourIsRawName(text[2], topics)) << text[1] << " draws \"" << text[2] << "\"";

    // Every template the program looked up is in its skin, or is one of the
    // names listed as none of its templates; and the skin test's table
    // knows each of them.
    const std::set<std::string> table(std::begin(kProgramTemplates), std::end(kProgramTemplates));
    const std::vector<std::vector<std::string>> templates = recorded("template");
    EXPECT_FALSE(templates.empty()) << "the record holds the template lookups";
    for (const std::vector<std::string>& lookup : templates)
    {
        if (lookup.size() < 3) continue;
        const std::string& name = lookup[1];
        if (lookup[2] == "missing")
            EXPECT_TRUE(kProgramSkinOtherNames.count(name))
                << "the program looked up \"" << name << "\", which its skin lacks";
        else
            EXPECT_TRUE(table.count(name) || kProgramSkinOtherNames.count(name))
                << "the program looked up \"" << name
                << "\": add it to the template table in tessel/tests/app/programskinnames.h";
    }
}

// The media list's preference as a user finds it: Quivra > Preferences...,
// the "Karnbox" page chosen in the tree shows "Show File Extensions", a
// click on its box and OK switch it on, and the program keeps it.
TEST_F(ScreenTour, TheKarnboxPageSwitchesFileExtensionsOn)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(chooseMenuItem(window, 22, 47));
    const std::string preferences = findWindow("Preferences");
    ASSERT_FALSE(preferences.empty()) << "nothing opened";

    struct Spot
    {
        int x, y;
    };
    const auto drawn = [&](const std::string& text)
    {
        for (const std::vector<std::string>& line : recorded("text"))
            if (line.size() > 2 && line[2] == text) return true;
        return false;
    };
    // The tree's "Karnbox" entry, then its page's first box.
    ASSERT_TRUE(clickAt(preferences, Spot{66, 224}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!drawn("Show File Extensions") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(drawn("Show File Extensions")) << "the Karnbox page never drew its preference";
    EXPECT_EQ(looksAsReviewed(preferences, "tour-preferences-karnbox"), "");
    ASSERT_TRUE(clickAt(preferences, Spot{222, 70}));
    ASSERT_TRUE(clickAt(preferences, Spot{485, 329}));
    EXPECT_TRUE(waitUntilGone("Preferences"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    // The settings the program wrote at its end hold the switch in its group.
    const std::string settings = QuivraTesting::readFile(temp.at("config/Quivra 2/Defaults.xml"));
    const size_t group = settings.find("<string name=\"Group\" value=\"Karnbox\"/>");
    ASSERT_NE(group, std::string::npos) << settings;
    const size_t next = settings.find("class=\"FDefaults\"", group);
    const std::string values = settings.substr(group, next == std::string::npos ? std::string::npos : next - group);
    EXPECT_NE(values.find("<int name=\"show Extensions\" value=\"1\"/>"), std::string::npos) << values;
}

// The scanner's preference as a user finds it: the "Karnbox" page shows
// "Stop scanning folders when closing Karnbox" switched on; a click on its
// box and OK switch it off, and the settings keep the choice.
TEST_F(ScreenTour, TheKarnboxPageSwitchesScanningWhenClosedOff)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(chooseMenuItem(window, 22, 47));
    const std::string preferences = findWindow("Preferences");
    ASSERT_FALSE(preferences.empty()) << "nothing opened";

    struct Spot
    {
        int x, y;
    };
    const auto drawn = [&](const std::string& text)
    {
        for (const std::vector<std::string>& line : recorded("text"))
            if (line.size() > 2 && line[2] == text) return true;
        return false;
    };
    ASSERT_TRUE(clickAt(preferences, Spot{66, 224}));
    const std::string title = "Stop scanning folders when closing Karnbox";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!drawn(title) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(drawn(title)) << "the Karnbox page never drew the scanner's preference";
    EXPECT_EQ(looksAsReviewed(preferences, "tour-preferences-karnbox"), "") << "on at first";
    ASSERT_TRUE(clickAt(preferences, Spot{222, 124}));
    ASSERT_TRUE(clickAt(preferences, Spot{485, 329}));
    EXPECT_TRUE(waitUntilGone("Preferences"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    const std::string settings = QuivraTesting::readFile(temp.at("config/Quivra 2/Defaults.xml"));
    const size_t group = settings.find("<string name=\"Group\" value=\"Karnbox\"/>");
    ASSERT_NE(group, std::string::npos) << settings;
    const size_t next = settings.find("class=\"FDefaults\"", group);
    const std::string values = settings.substr(group, next == std::string::npos ? std::string::npos : next - group);
    EXPECT_NE(values.find("<int name=\"stop scanning when closing\" value=\"0\"/>"), std::string::npos) << values;
}

// The result limit of the media lists as a user changes it: Quivra >
// Preferences..., the "Karnbox" page shows "Maximum Number of Results in
// Viewer" at 100000; 5000 typed into its field and OK keep it, the settings
// hold it under "max Results", and after a restart the page shows 5000.
TEST_F(ScreenTour, TheKarnboxPageKeepsTheResultLimitAcrossARestart)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    struct Spot
    {
        int x, y;
    };
    const auto drawn = [&](const std::string& text)
    {
        for (const std::vector<std::string>& line : recorded("text"))
            if (line.size() > 2 && line[2] == text) return true;
        return false;
    };
    // Quivra > Preferences... and the tree's "Karnbox" entry; the window.
    const auto openKarnboxPage = [&](const std::string& window) -> std::string
    {
        if (!chooseMenuItem(window, 22, 47)) return {};
        const std::string preferences = findWindow("Preferences");
        if (preferences.empty() || !clickAt(preferences, Spot{66, 224})) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!drawn("Maximum Number of Results in Viewer") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return drawn("Maximum Number of Results in Viewer") ? preferences : std::string();
    };

    start();
    std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::string preferences = openKarnboxPage(window);
    ASSERT_FALSE(preferences.empty()) << "the Karnbox page never drew the result limit";
    EXPECT_EQ(looksAsReviewed(preferences, "tour-preferences-karnbox"), "");
    // The number field: every digit replaced, the edit taken with Tab, then OK.
    ASSERT_TRUE(clickAt(preferences, Spot{250, 97}, 2));
    ASSERT_TRUE(keyTo(preferences, "ctrl+a BackSpace 5 0 0 0 Tab"));
    EXPECT_EQ(looksAsReviewed(preferences, "tour-preferences-karnbox-limit"), "");
    ASSERT_TRUE(clickAt(preferences, Spot{485, 329}));
    EXPECT_TRUE(waitUntilGone("Preferences"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    const std::string settings = QuivraTesting::readFile(temp.at("config/Quivra 2/Defaults.xml"));
    const size_t group = settings.find("<string name=\"Group\" value=\"Karnbox\"/>");
    ASSERT_NE(group, std::string::npos) << settings;
    const size_t next = settings.find("class=\"FDefaults\"", group);
    const std::string values = settings.substr(group, next == std::string::npos ? std::string::npos : next - group);
    EXPECT_NE(values.find("<int name=\"max Results\" value=\"5000\"/>"), std::string::npos) << values;

    // The next start reads the limit back.
    fs::remove(drawRecordPath());
    start();
    window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    preferences = openKarnboxPage(window);
    ASSERT_FALSE(preferences.empty()) << "the Karnbox page never drew the result limit";
    EXPECT_EQ(looksAsReviewed(preferences, "tour-preferences-karnbox-limit"), "");
    ASSERT_TRUE(keyTo(preferences, "Escape"));
    EXPECT_TRUE(waitUntilGone("Preferences"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The note name style as a user finds it: Quivra > Preferences..., the
// "MIDI" page under "Event Display" shows "Note Name Style" set to "MIDI";
// the program writes the style into its settings ("Note Values" in the group
// "MIDI").
TEST_F(ScreenTour, TheEventDisplayMidiPageShowsTheNoteNameStyle)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(chooseMenuItem(window, 22, 47));
    const std::string preferences = findWindow("Preferences");
    ASSERT_FALSE(preferences.empty()) << "nothing opened";

    struct Spot
    {
        int x, y;
    };
    const auto drawn = [&](const std::string& text)
    {
        for (const std::vector<std::string>& line : recorded("text"))
            if (line.size() > 2 && line[2] == text) return true;
        return false;
    };
    // The tree's "MIDI" entry below "Event Display".
    ASSERT_TRUE(clickAt(preferences, Spot{76, 192}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!drawn("Note Name Style") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(drawn("Note Name Style")) << "the MIDI page never drew the note name style";
    EXPECT_EQ(looksAsReviewed(preferences, "tour-preferences-midi"), "");
    ASSERT_TRUE(clickAt(preferences, Spot{485, 329}));
    EXPECT_TRUE(waitUntilGone("Preferences"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    const std::string settings = QuivraTesting::readFile(temp.at("config/Quivra 2/Defaults.xml"));
    const size_t group = settings.find("<string name=\"Group\" value=\"MIDI\"/>");
    ASSERT_NE(group, std::string::npos) << settings;
    const size_t next = settings.find("class=\"FDefaults\"", group);
    const std::string values = settings.substr(group, next == std::string::npos ? std::string::npos : next - group);
    EXPECT_NE(values.find("<int name=\"Note Values\" value=\"0\"/>"), std::string::npos) << values;
}

// Tapping the tempo on a MIDI keyboard: with "Tap" on, four note-ons 0.6 s
// apart arrive on the loopback MIDI input (which the project's MIDI track
// listens to as well); 4 s of silence end the series, and the program writes
// the tapped tempo, 100 beats a minute, into the tempo track, which the tempo
// field shows, and switches "Tap" off.
TEST_F(ScreenTour, TappedNotesSetTheTempoTheTempoFieldShows)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    const std::string pipes = temp.at("midi");
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes);
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    const auto waitFor = [](const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(pipes + "/in"); })) << "the program made no pipes";
    // The tempo field draws its tempo with one decimal: 120.0 at first.
    const auto tempoTexts = [&]
    {
        static const std::regex tempoText("[0-9]{2,3}\\.[0-9]");
        std::vector<std::string> texts;
        for (const std::vector<std::string>& line : recorded("text"))
            if (line.size() > 2 && line[1] == "Tour" && std::regex_match(line[2], tempoText))
                texts.push_back(line[2]);
        return texts;
    };
    ASSERT_TRUE(waitFor(
        [&]
        {
            const std::vector<std::string> texts = tempoTexts();
            return std::find(texts.begin(), texts.end(), "120.0") != texts.end();
        }))
        << "no tempo was drawn";
    const std::vector<std::string> before = tempoTexts();

    // "Tap" on: the switch draws pressed.
    struct Spot
    {
        int x, y;
    };
    constexpr Spot kTap{424, 39};
    const auto tapSwitch = [&](Platform::Image& out)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return false;
        out.allocate(36, 22);
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 36; ++x)
                out.setPixel(x, y, shot.getPixel(406 + x, 28 + y));
        return true;
    };
    Platform::Image off;
    ASSERT_TRUE(settled(window, off));
    ASSERT_TRUE(tapSwitch(off));
    ASSERT_TRUE(clickAt(window, kTap));
    ASSERT_TRUE(runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0);
    ASSERT_TRUE(waitFor(
        [&]
        {
            Platform::Image now;
            return tapSwitch(now) && !sameImage(now, off);
        }))
        << "\"Tap\" never showed on";

    // The taps, each a note-on and its note-off, on the steady clock.
    const int in = ::open((pipes + "/in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
    {
        std::this_thread::sleep_until(first + std::chrono::milliseconds(600 * i));
        const uint8_t on[] = {0x90, 60, 100};
        ASSERT_EQ(::write(in, on, sizeof on), ssize_t(sizeof on));
        std::this_thread::sleep_until(first + std::chrono::milliseconds(600 * i + 100));
        const uint8_t up[] = {0x80, 60, 0};
        ASSERT_EQ(::write(in, up, sizeof up), ssize_t(sizeof up));
    }
    ::close(in);

    // The series ends by itself: the field shows the tapped tempo.
    std::string shown;
    EXPECT_TRUE(waitFor(
        [&]
        {
            for (const std::string& text : tempoTexts())
                if (std::find(before.begin(), before.end(), text) == before.end()) shown = text;
            return !shown.empty();
        }))
        << "no other tempo was drawn: " << QuivraTesting::readFile(errorPath());
    if (!shown.empty()) EXPECT_NEAR(std::stod(shown), 100.0, 5.0) << shown;
    EXPECT_TRUE(waitFor(
        [&]
        {
            Platform::Image now;
            return tapSwitch(now) && sameImage(now, off);
        }))
        << "\"Tap\" stayed on";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// Step input from the docked editor: with the MIDI part chosen and "Step
// Input" on, a key played on the loopback MIDI input goes into the part as
// the undoable action "Step Input", and the song position moves on a step.
TEST_F(ScreenTour, AKeyPlayedWithStepInputOnGoesIntoThePart)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    const std::string pipes = temp.at("midi");
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes);
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    const auto waitFor = [](const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    };
    const auto drawn = [&](const std::string& text)
    {
        for (const std::vector<std::string>& line : recorded("text"))
            if (line.size() > 2 && line[2] == text) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(pipes + "/in"); })) << "the program made no pipes";
    struct Spot
    {
        int x, y;
    };
    // The part on the "Bass" row, then the editor page.
    Platform::Image shot;
    ASSERT_TRUE(settled(window, shot));
    ASSERT_TRUE(clickAt(window, Spot{300, 216}));
    ASSERT_TRUE(keyTo(window, "4"));
    ASSERT_TRUE(waitFor([&] { return drawn("Step Input"); })) << "the MIDI editor shows no step input switch";

    // The switch on: the song position goes to the part's start.
    const auto area = [&](Platform::Image& out, int left, int top, int width, int height)
    {
        Platform::Image whole;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), whole)) return false;
        out.allocate(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.setPixel(x, y, whole.getPixel(left + x, top + y));
        return true;
    };
    Platform::Image off;
    ASSERT_TRUE(settled(window, shot));
    ASSERT_TRUE(area(off, 220, 405, 80, 20));
    ASSERT_TRUE(clickAt(window, Spot{259, 415}));
    ASSERT_TRUE(runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0);
    ASSERT_TRUE(waitFor(
        [&]
        {
            Platform::Image now;
            return area(now, 220, 405, 80, 20) && !sameImage(now, off);
        }))
        << "\"Step Input\" never showed on";
    Platform::Image before;
    ASSERT_TRUE(settled(window, shot));
    ASSERT_TRUE(area(before, 200, 60, 800, 280));

    // A key, down and up: the song position moves on.
    const int in = ::open((pipes + "/in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const uint8_t key[] = {0x90, 64, 100, 0x80, 64, 0};
    ASSERT_EQ(::write(in, key, sizeof key), ssize_t(sizeof key));
    ::close(in);
    EXPECT_TRUE(waitFor(
        [&]
        {
            Platform::Image now;
            return area(now, 200, 60, 800, 280) && !sameImage(now, before);
        }))
        << "the song position did not move";

    // The edit menu offers to undo it.
    ASSERT_TRUE(clickAt(window, Spot{158, 8}));
    EXPECT_TRUE(waitFor([&] { return drawn("Undo Step Input"); })) << "no step input to undo";
    // An Escape typed before the menu takes the keys leaves it open, and
    // the quit's keys would go to it.
    ASSERT_TRUE(escapeUntilGone([&] { return !namelessWindow().empty(); })) << "the edit menu stayed open";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The record's reader: what counts as a raw name, and what a field's picture
// must show.
TEST(ScreenTourRecord, RawNamesAndFieldPicturesAreToldApart)
{
    const std::set<std::string> topics = {"preferences", "edit/history"};
    const struct
    {
        const char* text;
        bool raw;
    } names[] = {{"edit/history", true}, {"preferences", true}, {"audio/fade in", true}, {"Transport/Panel", true},
                 {"Help", false},        {"Preferences", false}, {"1/4", false},          {"L/R", false},
                 {"/tmp/Quivra Projects", false}, {"Audio 01", false}, {"Edit History", false}};
    for (const auto& name : names)
        EXPECT_EQ(tourIsRawName(name.text, topics), name.raw) << name.text;

    // A white field with dark text on a grey dialog, with and without its
    // dark frame two pixels outside; a black bar.
    const auto picture = [](uint32_t fill, uint32_t text, bool frame)
    {
        Platform::Image image;
        image.allocate(100, 60);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                image.setPixel(x, y, 0xFFE0E0E0);
        for (int y = 20; y < 40; ++y)
            for (int x = 20; x < 80; ++x)
                image.setPixel(x, y, 0xFF000000 | fill);
        for (int x = 24; x < 34; ++x)
            image.setPixel(x, 30, 0xFF000000 | text);
        if (frame)
            for (int x = 17; x < 83; ++x)
            {
                image.setPixel(x, 18, 0xFF808080);
                image.setPixel(x, 41, 0xFF808080);
            }
        return image;
    };
    EXPECT_EQ(tourFieldProblem(picture(0xFFFFFF, 0x000000, true), 20, 20, 80, 40, true, true), "");
    EXPECT_EQ(tourFieldProblem(picture(0xFFFFFF, 0x000000, false), 20, 20, 80, 40, true, true), "no frame");
    EXPECT_EQ(tourFieldProblem(picture(0x000000, 0x000000, false), 20, 20, 80, 40, true, true), "no frame, no text");
    EXPECT_EQ(tourFieldProblem(picture(0xFFFFFF, 0xFFFFFF, true), 20, 20, 80, 40, true, false), "")
        << "an empty field shows no text";
    EXPECT_EQ(tourFieldProblem(picture(0xFFFFFF, 0x000000, false), 20, 20, 80, 40, false, true), "")
        << "a plain field has no frame to show";
}

} // namespace ScreenTourTest
