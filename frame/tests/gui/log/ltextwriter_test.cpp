/*
 * Checks a log writer from the shape of a single line up to a log file whose writing process is
 * killed. Text passes from write or writef into the writer's list of lines, an optional output
 * stream and a matching log window. The fixture swaps the writer's clock for a counter set by
 * hand, so time stamps compare exactly. The two linesOf overloads bring writer and window into one
 * form for comparison. Clock, start time, desktop windows and stored window sizes outlive a test,
 * so TearDown puts them back.
 */
#include "gui/log/ltextwriter.h"

#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/udesktop.h"
#include "testsupport/killwhilesaving.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace
{

// A document model as the log window knows it: by its exact class name.
class MRoot : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MRoot, CmObject)
};

// Derives from MRoot but has its own class name, which lets a test tell a comparison of exact
// names from an "is a kind of" check.
class MRootPart : public MRoot
{
    CM_DECLARE_CLASS_IDENTITY(MRootPart, MRoot)
};

// Records every flush and the text at that moment.
class RecordingStream : public FMemoryStream
{
public:
    // Each entry holds the whole text so far, not just the part added since the last flush, so
    // tests strip the known beginning before they compare.
    void flush() override { flushedText.push_back(text()); }
    std::string text() const { return std::string(static_cast<const char*>(getData()), getSize()); }
    std::vector<std::string> flushedText;
};

// fakeClock takes no arguments, so the time it reports lives here. Tests set it just before the
// write whose stamp they check, and time stands still in between.
int64 fakeMilliseconds = 0;
int64 fakeClock()
{
    return fakeMilliseconds;
}

std::string logText(const Veltraxon::String& string)
{
    // toMultiByte converts the string in place, so the work is done on a copy and the caller's
    // string keeps its form.
    Veltraxon::String copy(string);
    copy.toMultiByte();
    return copy.isEmpty() ? std::string() : std::string(copy.text8());
}

std::vector<std::string> linesOf(const LTextWriter& writer)
{
    // The cast relies on the writer's array holding CmString objects. Index 0 is the header that
    // the constructor adds, so the written lines start at index 1.
    std::vector<std::string> result;
    for (int32 i = 0; i < writer.getLines().count(); i++)
        result.push_back(logText(*static_cast<CmString*>(writer.getLines().at(i))));
    return result;
}

std::vector<std::string> linesOf(const UStringList& list)
{
    // Returns the same form as the overload for writers, so a window's content can be compared
    // with a writer's lines in one expectation.
    std::vector<std::string> result;
    for (int32 i = 0; i < list.countStrings(); i++)
        result.push_back(logText(list.getString(i)));
    return result;
}

// The log windows in the order they were opened (the desktop lists them
// front to back, the newest in front).
std::vector<LittleWin*> logWindows()
{
    // If A is opened and then B, the desktop gives B, A and the loop from the end returns A, B.
    // The cast holds because the windows are collected by that class name.
    CmArray found;
    UDesktop::collectWindows("LittleWin", found);
    std::vector<LittleWin*> result;
    for (int32 i = found.count() - 1; i >= 0; i--)
        result.push_back(static_cast<LittleWin*>(found.at(i)));
    return result;
}

// As wide as the stamp it replaces: 12 digits plus ": " make 14 characters, so the title of a
// continuation line stands right below the title of the first.
const std::string kIndent(14, ' ');

class LTextWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A start other than zero shows that stamps are differences and not raw clock values: a
        // write at 5234 is stamped 234.
        fakeMilliseconds = 5000;
        previousClock = LTextWriter::setClock(fakeClock);
        // Only forgets the old start time. The next writer to be made sets the new one, so a test
        // may still change fakeMilliseconds before it creates its first writer.
        LTextWriter::resetStartTime();
    }
    void TearDown() override
    {
        // Closing comes before the defaults are removed, because closing is what stores them.
        UDesktop::closeAll();
        // A log window stores its size as it closes: the next one would open
        // at the size a test gave this one.
        FDefaultPool::instance()->removeDefaults("LittleWin");
        LTextWriter::setClock(previousClock);
        // The start time was read from the fake clock and means nothing to the previous one, so it
        // is dropped along with it.
        LTextWriter::resetStartTime();
    }

    LTextWriter::Clock previousClock = nullptr;
};

// ---------------------------------------------------------------------------
// Lines

TEST_F(LTextWriterTest, LinesCarryTheTimeAndTitleOnlyOnTheFirstLineOfAWrite)
{
    LTextWriter writer(u"Engine", nullptr, false);
    ASSERT_EQ(writer.getLines().count(), 1) << "the header";
    // 23 characters are the 12 digits, ": " and the 9 characters of "<Engine> ". The rest of the
    // header holds the current date and is left out.
    EXPECT_EQ(linesOf(writer)[0].substr(0, 23), "000000000000: <Engine> ");

    struct Case
    {
        // An absolute clock value. The writer was made at 5000, so the expected stamp is this
        // value less 5000.
        int64 clock;
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {5234, "one line", {"000000000234: <Engine> one line"}},
        {5235,
         "first\nsecond\nthird",
         {"000000000235: <Engine> first", kIndent + "<Engine> second", kIndent + "<Engine> third"}},
        // A final line feed adds an empty continuation line.
        {6000, "ends\n", {"000000001000: <Engine> ends", kIndent + "<Engine> "}},
        {6001, "\n", {"000000001001: <Engine> ", kIndent + "<Engine> "}},
        // Far beyond what 32 bits of milliseconds hold.
        {5000 + 5000000000LL, "late", {"005000000000: <Engine> late"}},
    };
    for (const Case& c : cases)
    {
        fakeMilliseconds = c.clock;
        // One writer serves all the cases and its lines pile up, so the count taken here marks
        // where the lines of this case begin.
        const int32 before = writer.getLines().count();
        writer.write(c.text);
        std::vector<std::string> all = linesOf(writer);
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.lines) << c.text;
    }

    const int32 count = writer.getLines().count();
    // Null and empty text add no line at all, unlike a lone line feed, which adds two.
    writer.write(nullptr);
    writer.write("");
    EXPECT_EQ(writer.getLines().count(), count);

    LTextWriter untitled(nullptr, nullptr, false);
    untitled.write("x");
    EXPECT_NE(linesOf(untitled).back().find(": <Untitled> x"), std::string::npos);
}

TEST_F(LTextWriterTest, TheStartTimeIsSharedByAllWriters)
{
    // The first writer made after the reset fixes the start at 100. The second is made at 350 and
    // still stamps 350 - 100 = 250, where a start of its own would give 0.
    fakeMilliseconds = 100;
    LTextWriter first(u"A", nullptr, false);
    fakeMilliseconds = 350;
    LTextWriter second(u"B", nullptr, false);
    second.write("b");
    EXPECT_EQ(linesOf(second).back(), "000000000250: <B> b");
}

TEST_F(LTextWriterTest, RawLinesAreTakenUnchanged)
{
    // The test holds one reference from new and the writer takes another. The inner scope destroys
    // the writer, so the count read afterwards must be back at 1.
    RecordingStream* output = new RecordingStream;
    {
        LTextWriter writer(u"Raw", output, true);
        writer.write("alpha\n  beta\n");
        std::vector<std::string> lines = linesOf(writer);
        // The header, "alpha", "  beta" and the empty line after the final line feed.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].substr(0, 11), "========== ");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                  (std::vector<std::string>{"alpha", "  beta", ""}));
        // The empty last line gets a line feed too, so the text ends with two of them.
        EXPECT_EQ(output->text(), lines[0] + "\nalpha\n  beta\n\n");
    }
    EXPECT_EQ(output->getRefCount(), 1) << "the writer gave its reference back";
    output->release();
}

TEST_F(LTextWriterTest, EveryLineIsCutTo2047Characters)
{
    const std::string longText(3000, 'x');
    // The limit counts the whole line with its prefix. Without raw mode "000000000000: <Long> "
    // takes 21 characters and leaves room for 2026 of the text, with raw mode all 2047 are text.
    for (bool raw : {false, true})
    {
        RecordingStream* output = new RecordingStream;
        LTextWriter writer(u"Long", output, raw);
        writer.write((longText + "\n" + longText).c_str());
        std::vector<std::string> lines = linesOf(writer);
        ASSERT_EQ(lines.size(), 3u);
        for (size_t i = 1; i < 3; i++)
        {
            EXPECT_EQ(lines[i].size(), 2047u) << raw;
            EXPECT_EQ(lines[i].back(), 'x');
        }
        EXPECT_EQ(output->text(), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
        // The writer is still alive here and holds its own reference, so the stream lasts until
        // the writer goes at the end of the loop body.
        output->release();
    }
}

TEST_F(LTextWriterTest, EachLineReachesTheOutputWithALineFeedAndIsFlushed)
{
    RecordingStream* output = new RecordingStream;
    LTextWriter writer(u"Out", output, false);
    // The constructor has already written and flushed the header. Dropping that record leaves only
    // the flushes of the write under test.
    output->flushedText.clear();
    // The length of the header text, used below to cut it off the recorded texts.
    const int64 before = output->getSize();
    fakeMilliseconds = 5042;
    writer.write("a\nb");
    const std::string written = output->text().substr(static_cast<size_t>(before));
    EXPECT_EQ(written, "000000000042: <Out> a\n" + kIndent + "<Out> b\n");
    // One flush per line, after its line feed.
    ASSERT_EQ(output->flushedText.size(), 2u);
    // The first flush must show the first line complete and nothing of the second, which proves
    // that lines are flushed one at a time and not together at the end.
    EXPECT_EQ(output->flushedText[0].substr(static_cast<size_t>(before)), "000000000042: <Out> a\n");
    EXPECT_EQ(output->flushedText[1], output->text());
    output->release();
}

TEST_F(LTextWriterTest, ALogCutShortMidLineGoesOnFromALineOfItsOwn)
{
    struct Case
    {
        const char* earlier;
        const char* between; // what comes before the new header
    };
    // An empty stream and one that ends in a line feed get the header directly. Only "cut sh",
    // which has no line feed at its end, gets one added first.
    for (const Case& c : {Case{"", ""}, Case{"whole line\n", "whole line\n"}, Case{"cut sh", "cut sh\n"}})
    {
        auto* output = new RecordingStream;
        output->writeRaw(c.earlier, static_cast<int64>(std::strlen(c.earlier)));
        {
            // Making the writer is enough, as the constructor writes the header.
            LTextWriter writer(u"Out", output, false);
        }
        const std::string text = output->text();
        EXPECT_EQ(text.substr(0, std::strlen(c.between)), c.between) << c.earlier;
        // 25 characters are the 14 of the stamp, the 6 of "<Out> " and the first 5 equals signs,
        // so the date stays out of the comparison.
        EXPECT_EQ(text.substr(std::strlen(c.between), 25), "000000000000: <Out> =====") << c.earlier;
        output->release();
    }
}

TEST_F(LTextWriterTest, WritefFormatsIntoABoundedBuffer)
{
    LTextWriter writer(u"Fmt", nullptr, true);
    writer.writef("%d apples, %s, %.2f", 3, "pears", 1.5);
    EXPECT_EQ(linesOf(writer).back(), "3 apples, pears, 1.50");

    // Longer results are cut at 1023 characters, never written past.
    const std::string longText(5000, 'y');
    // The formatted text would have 5004 characters. The cut at 1023 falls among the first 5000,
    // so nothing of "tail" remains.
    writer.writef("%s%s", longText.c_str(), "tail");
    EXPECT_EQ(linesOf(writer).back(), std::string(1023, 'y'));

    // Formatting comes first and the result is then split like any written text, so a line feed in
    // the format starts a new line.
    writer.writef("%s\n%s", "one", "two");
    std::vector<std::string> lines = linesOf(writer);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"one", "two"}));
}

TEST_F(LTextWriterTest, TheHeaderShowsUniversalTime)
{
    // A zone far from universal time shows which clock the fields follow.
    const char* savedZone = std::getenv("TZ");
    // A copy is needed, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::optional<std::string> zone = savedZone ? std::optional<std::string>(savedZone) : std::nullopt;
    // The sign in such a zone counts westward, so this zone is eleven hours ahead of universal
    // time and a header in local time would show the wrong hour.
    setenv("TZ", "XST-11", 1);
    tzset();

    const std::time_t before = std::time(nullptr);
    LTextWriter writer(u"Head", nullptr, true);
    const std::time_t after = std::time(nullptr);

    // The zone is restored before the first check, so a failing ASSERT, which leaves the test at
    // once, cannot pass the changed zone on to later tests.
    if (zone)
        setenv("TZ", zone->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    auto header = [](std::time_t seconds)
    {
        std::tm fields{};
        gmtime_r(&seconds, &fields);
        char text[96];
        // The fields are padded with spaces and not with zeros, so the third of March appears as
        // "- 3- 3". Years in tm count from 1900 and months from 0.
        std::snprintf(text, sizeof text,
                      "========== %4d-%2d-%2d %2d:%2d:%2d GMT ============", fields.tm_year + 1900,
                      fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
        return std::string(text);
    };
    const std::string line = linesOf(writer)[0];
    // Digits where numbers go, spaces as padding, the rest exactly.
    const std::string pattern = "========== dddd-sd-sd sd:sd:sd GMT ============";
    // Must be an ASSERT, since the loop below uses one index for both strings.
    ASSERT_EQ(line.size(), pattern.size()) << line;
    for (size_t i = 0; i < line.size(); i++)
    {
        const char c = line[i];
        const bool fits = pattern[i] == 'd'   ? c >= '0' && c <= '9'
                          : pattern[i] == 's' ? c == ' ' || (c >= '0' && c <= '9')
                                              : c == pattern[i];
        EXPECT_TRUE(fits) << line << " at " << i;
    }
    // Any second from before to after: a loaded machine may take more than
    // one to make the writer.
    bool known = false;
    // The second in which the header was made lies between before and after, so one of these
    // candidates has to match exactly.
    for (std::time_t second = before; second <= after && !known; ++second)
        known = line == header(second);
    EXPECT_TRUE(known) << line;
}

// ---------------------------------------------------------------------------
// The log window

TEST_F(LTextWriterTest, ShowWindowOpensAFilledWindowThatFollowsNewLines)
{
    LTextWriter writer(u"Trace", nullptr, true);
    writer.write("before");
    writer.showWindow(nullptr);

    std::vector<LittleWin*> windows = logWindows();
    ASSERT_EQ(windows.size(), 1u);
    LittleWin* window = windows[0];
    EXPECT_STREQ(window->className(), "LittleWin");
    // Without an owner the writer itself becomes the key by which the window is found again.
    EXPECT_EQ(window->getOwnerKey(), &writer);
    EXPECT_EQ(logText(window->getTitle()), "Trace");
    EXPECT_EQ(window->getStyle(), 12543 | 0x800); // resizable windows carry 0x800
    EXPECT_EQ(window->getFrameRect(), (URect{20, 20, 900, 400}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getFrontCount(), 0);

    UStringList* list = window->getList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(window->countSubViews(), 1);
    // The list fills the window's 880 by 380 area, less the part row at the bottom: with rows 16
    // high, 380 % 16 = 12 and the list is 368 high. The lower bound of 1 keeps the remainder from
    // dividing by zero.
    EXPECT_EQ(window->getSubView(0), list);
    // Cut to whole rows.
    const int32 rowHeight = std::max(1, UScheme::getDefault()->getMetric(UScheme::kListRowHeight));
    EXPECT_EQ(list->getFrameRect(), (URect{0, 0, 880, 380 - 380 % rowHeight}));
    EXPECT_EQ(list->getAttachment(), 0xF00u);
    EXPECT_EQ(list->getCellLayout(), 13);
    EXPECT_EQ(list->getFontNumber(), 3);
    EXPECT_EQ(list->getFontSize(), 12);
    EXPECT_EQ(linesOf(*list), linesOf(writer));

    // New lines are appended and scrolled to: the last line shows.
    writer.write("after\nmore");
    EXPECT_EQ(linesOf(*list), linesOf(writer));
    EXPECT_EQ(list->getScrollValue(), list->getScrollValue(true)->getMax());

    // Shown again: the same window, brought to the front, moved back and
    // refilled with all lines.
    window->moveTo(300, 200);
    writer.showWindow(nullptr);
    ASSERT_EQ(logWindows().size(), 1u);
    EXPECT_EQ(window->getFrontCount(), 1);
    EXPECT_EQ(window->getFrameRect(), (URect{20, 20, 900, 400}));
    EXPECT_EQ(linesOf(*list), linesOf(writer));
}

TEST_F(LTextWriterTest, WritersWithOneOwnerShareOneWindow)
{
    CmObject owner;
    LTextWriter first(u"First", nullptr, true);
    LTextWriter second(u"Second", nullptr, true);
    LTextWriter other(u"Other", nullptr, true);
    first.write("from first");
    first.showWindow(&owner);
    second.showWindow(&owner);
    other.showWindow(nullptr);

    std::vector<LittleWin*> windows = logWindows();
    ASSERT_EQ(windows.size(), 2u);
    // The oldest window comes first, so this is the one the first two writers share. Only the
    // writer without an owner has opened a second.
    LittleWin* shared = windows[0];
    EXPECT_EQ(shared->getOwnerKey(), &owner);
    EXPECT_EQ(windows[1]->getOwnerKey(), &other);
    // The second writer refilled it with its own lines.
    EXPECT_EQ(linesOf(*shared->getList()), linesOf(second));

    first.write("one");
    second.write("two");
    other.write("elsewhere");
    // Both writers append to the shared window, so its end shows their lines in the order of
    // writing, whichever writer filled it last.
    std::vector<std::string> shown = linesOf(*shared->getList());
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(linesOf(*windows[1]->getList()).back(), "elsewhere");
}

TEST_F(LTextWriterTest, WritesGoToTheLastMatchingWindowAndShowWindowTakesTheFirst)
{
    LTextWriter writer(u"Log", nullptr, true);
    // The desktop lists its windows front to back: the window added last is
    // the first of the list.
    auto* lastWindow = new LittleWin(URect{0, 0, 100, 100}, u"Log", &writer);
    auto* firstWindow = new LittleWin(URect{0, 0, 100, 100}, u"Log", &writer);
    UDesktop::addWindow(lastWindow);
    UDesktop::addWindow(firstWindow);

    // Two windows carry the same key here, which showWindow alone would not bring about, so it
    // becomes visible which of them each operation picks.
    writer.write("line");
    EXPECT_EQ(firstWindow->getList()->countStrings(), 0);
    EXPECT_EQ(linesOf(*lastWindow->getList()), std::vector<std::string>{"line"});

    writer.showWindow(nullptr);
    EXPECT_EQ(firstWindow->getFrontCount(), 1);
    EXPECT_EQ(lastWindow->getFrontCount(), 0);
    // The list was empty until now. showWindow fills it with every line the writer holds,
    // including the header and the line that went to the other window.
    EXPECT_EQ(linesOf(*firstWindow->getList()), linesOf(writer));
}

TEST_F(LTextWriterTest, ADocumentsLogWindowIsAttachedToTheDocumentWindow)
{
    MRoot model;
    auto* documentWindow = new UDocWindow(URect{0, 0, 500, 500}, 0, u"Song");
    // The link the writer has to find: the owner passed to showWindow is an MRoot, and this window
    // shows that very object as its model.
    documentWindow->setModel(&model);
    UDesktop::addWindow(documentWindow);

    LTextWriter writer(u"Song Log", nullptr, true);
    writer.showWindow(&model);
    // An attached window is not counted among the desktop's own, so only the document window
    // remains in this count.
    EXPECT_EQ(UDesktop::countWindows(), 1) << "not a window of its own on the desktop";
    ASSERT_EQ(documentWindow->countAttachedWindows(), 1);
    auto* window = static_cast<LittleWin*>(documentWindow->getAttachedWindow(0));
    EXPECT_STREQ(window->className(), "LittleWin");
    EXPECT_EQ(window->getOwnerKey(), &model);
    EXPECT_TRUE(window->isVisible());

    // Still found for new lines and for the next showWindow.
    writer.write("attached");
    EXPECT_EQ(linesOf(*window->getList()).back(), "attached");
    writer.showWindow(&model);
    EXPECT_EQ(documentWindow->countAttachedWindows(), 1);
    EXPECT_EQ(window->getFrontCount(), 1);
}

TEST_F(LTextWriterTest, OtherOwnersAndModelsWithoutAWindowGetADesktopWindow)
{
    // Each owner misses one of the two conditions: this one has the right class but no window
    // shows it, while part is shown by a window but has the wrong class.
    MRoot lonelyModel;
    MRootPart part;
    auto* documentWindow = new UDocWindow(URect{0, 0, 500, 500}, 0, u"Song");
    documentWindow->setModel(&part);
    UDesktop::addWindow(documentWindow);

    LTextWriter forModel(u"A", nullptr, true);
    LTextWriter forPart(u"B", nullptr, true);
    forModel.showWindow(&lonelyModel);
    // Only the exact class counts as a document model.
    forPart.showWindow(&part);

    EXPECT_EQ(documentWindow->countAttachedWindows(), 0);
    // The document window and one log window for each writer.
    EXPECT_EQ(UDesktop::countWindows(), 3);
    std::vector<LittleWin*> windows = logWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->getOwnerKey(), &lonelyModel);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[1]->getOwnerKey(), &part);
}

TEST_F(LTextWriterTest, AClosedWindowLeavesTheWriterAndIsMadeAgainWithAllLines)
{
    MRoot model;
    auto* documentWindow = new UDocWindow(URect{0, 0, 500, 500}, 0, u"Song");
    documentWindow->setModel(&model);
    UDesktop::addWindow(documentWindow);

    LTextWriter writer(u"Log", nullptr, true);
    LTextWriter attachedWriter(u"Song Log", nullptr, true);
    writer.showWindow(nullptr);
    attachedWriter.showWindow(&model);
    std::vector<LittleWin*> open = logWindows();
    // The search by class name also reaches the log window attached to the document window, so
    // both are found.
    ASSERT_EQ(open.size(), 2u);
    // The loop runs over a copy of the window list, so closing a window does not disturb it.
    for (LittleWin* window : open)
        window->close();
    EXPECT_TRUE(logWindows().empty());
    EXPECT_EQ(documentWindow->countAttachedWindows(), 0);

    // With no window open the lines go only into the writer, and the window made next is filled
    // from there.
    writer.write("kept");
    attachedWriter.write("kept too");
    writer.showWindow(nullptr);
    std::vector<LittleWin*> windows = logWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(linesOf(*windows[0]->getList()), linesOf(writer));
    EXPECT_EQ(linesOf(writer).back(), "kept");
}

} // namespace

// ---------------------------------------------------------------------------
// A log file when the program dies

namespace
{

// Shared by the run that writes and the checker that reads. Numbers up to 199 fit the three digits
// that both of them format.
constexpr int kLogEntries = 200;

// One run of a program: opens the log file, adds its lines and closes it.
bool writeLogRun(const std::string& file, int32 mode)
{
    FNFileSystem* files = FNFileSystem::instance();
    // The path is needed only for opening and is released before the result is checked, so a
    // failed open does not leak it.
    auto* path = new FNPath(Veltraxon::String(file.c_str()).text16(), FPath::kFile);
    FStream* stream = files ? files->openFile(path, mode, nullptr) : nullptr;
    path->releaseRef();
    if (!stream) return false;
    // The position is set before the writer exists, because its constructor already writes the
    // header and that must follow the earlier runs.
    stream->seek(0, 2);
    {
        // The writer's scope ends before closeFile, so its reference to the stream has been given
        // back by then.
        LTextWriter writer(u"Crash Log", stream, false);
        // Each entry has its number and 80 copies of a letter that follows from it, such as 'b'
        // for entry 27, so a lost or mixed up line shows.
        for (int entry = 0; entry < kLogEntries; ++entry)
            writer.writef("entry %03d %s", entry, std::string(80, char('a' + entry % 26)).c_str());
    }
    return files->closeFile(stream);
}

// What is wrong with the log's text: each run a header and then its entries
// in order, as far as it came; each line whole and ended, but for a line a
// kill cut short, after which the next run starts on a line of its own.
std::string logFault(const std::string& text)
{
    if (text.empty()) return "the log is empty";
    // The stamp is all zeros in every run, because the fake clock does not move during the file
    // tests.
    const std::string stamp = "000000000000: <Crash Log> ";
    const std::string headerStart = stamp + "========== ";
    const std::string headerEnd = " GMT ============";
    // 47 is the header without its prefix: 11 for the opening signs and space, 10 for the date, 1
    // for a space, 8 for the time and 17 for the ending.
    const size_t headerLength = stamp.size() + 47;
    // The number of the entry due next. -1 means that a header has to come first, and kLogEntries
    // that the run is complete and no further whole entry may follow.
    int expected = -1;
    size_t start = 0;
    int number = 0;
    while (start < text.size())
    {
        // find returns npos for a last line without a line feed, and min turns that into the
        // text's end. start then moves past the size and ends the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const bool ended = end < text.size();
        start = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        char mark[12] = {};
        std::snprintf(mark, sizeof mark, "%03d", expected);
        // Built on every pass, but it means something only once a header has set expected to 0 or
        // more, which both of its uses check.
        const std::string due =
            stamp + "entry " + std::string(mark) + " " + std::string(80, char('a' + expected % 26));
        // Length, beginning and ending identify a header. Its date differs from run to run and is
        // not compared.
        if (line.size() == headerLength && line.rfind(headerStart, 0) == 0 &&
            line.compare(line.size() - headerEnd.size(), headerEnd.size(), headerEnd) == 0)
        {
            if (!ended) return where + "the header has no end";
            expected = 0;
            continue;
        }
        if (expected >= 0 && expected < kLogEntries && line == due)
        {
            if (!ended) return where + "the entry has no end";
            ++expected;
            continue;
        }
        // Cut short by a kill: what there is matches the line due, and only a
        // new run's header may follow.
        const bool cutHeader = line.size() < headerLength &&
                               (headerStart.rfind(line, 0) == 0 || line.rfind(headerStart, 0) == 0);
        // rfind with position 0 asks whether one text begins with the other. "000000000000: <Crash
        // Log> entry 01" passes as the start of entry 10 to 19, but not when entry 20 is due.
        const bool cutEntry = expected >= 0 && line.size() < due.size() && due.rfind(line, 0) == 0;
        if (!cutHeader && !cutEntry) return where + "neither a whole line nor the start of the line due";
        // After a cut line no entry is accepted until a whole header has started a new run.
        expected = -1;
    }
    return "";
}

class LogFileTest : public LTextWriterTest
{
protected:
    void SetUp() override
    {
        LTextWriterTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        // Made only if the process has none yet. files stays null otherwise, so TearDown releases
        // just what this fixture created.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
    }
    void TearDown() override
    {
        if (files) files->releaseRef();
        files = nullptr;
        LTextWriterTest::TearDown();
    }

    QuivraTesting::TempFolder temp{"quivra-log"};
    FNFileSystem* files = nullptr;
};

} // namespace

TEST_F(LogFileTest, ProgramsKilledWhileLoggingLeaveWholeLines)
{
    // Buffered streams and plain descriptors alike.
    for (const int32 mode :
         {FNFileSystem::kModeRead | FNFileSystem::kModeUpdate,
          FNFileSystem::kModeRead | FNFileSystem::kModeUpdate | FNFileSystem::kModeUnbuffered})
    {
        SCOPED_TRACE(mode);
        const std::string file = temp.at("run" + std::to_string(mode) + ".log");
        ASSERT_TRUE(QuivraTesting::writeFile(file, ""));
        ASSERT_TRUE(writeLogRun(file, mode));
        const std::string before = QuivraTesting::readFile(file);
        // A complete run must pass the checker first, otherwise the faults found after the kills
        // would say nothing about the kills.
        ASSERT_EQ(logFault(before), "");

        int cutRuns = 0;
        QuivraTesting::KillWhileSaving killing;
        // Two hundred kills in all.
        killing.kills = 100;
        killing.save = [&](int) { return writeLogRun(file, mode); };
        // Each child starts from the log of one earlier run.
        killing.prepare = [&] { QuivraTesting::writeFile(file, before); };
        // Returns an empty string when the log is in order. It also counts the cut runs, which are
        // no fault but show that the kills hit their mark.
        killing.inspect = [&]
        {
            std::string text = QuivraTesting::readFile(file);
            // What the earlier run wrote stays as it was.
            if (text.compare(0, before.size(), before) != 0) return std::string("earlier lines changed");
            std::string fault = logFault(text);
            // A line cut short does not swallow the next run's first one.
            if (fault.empty() && text.back() != '\n')
            {
                // Logs once more onto the cut line. The new header has to start on a line of its
                // own, so the checker then accepts the cut line and the full run after it.
                if (!writeLogRun(file, mode)) return std::string("the log cannot be continued");
                fault = logFault(QuivraTesting::readFile(file));
                if (!fault.empty()) fault = "continued: " + fault;
            }
            // Looks for entry 199 after the last header. If the kill came before the new run wrote
            // its header, the last header is that of the complete earlier run, the entry is found
            // and the run does not count as cut.
            const size_t lastHeader = text.rfind("==========");
            if (fault.empty() &&
                text.find("entry " + std::to_string(kLogEntries - 1), lastHeader) == std::string::npos)
                ++cutRuns;
            return fault;
        };
        const auto report = killing.run();
        EXPECT_EQ(report.broken, "");
        EXPECT_EQ(report.killed, killing.kills);
        EXPECT_EQ(report.faults, std::vector<std::string>{});
        // Kills fell while lines were written.
        EXPECT_GT(cutRuns, 0);
    }
}
