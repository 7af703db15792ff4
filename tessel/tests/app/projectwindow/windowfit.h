#pragma once
// The program under openbox on a server of the suite's own, with its draw
// record on: what a window laid out (its size, and the "view" and "field"
// lines of its controls) read back from the record, set against what the
// window manager shows of it (its size and WM_NORMAL_HINTS), and clicks at
// places the server gives (xdotool's window geometry counts openbox's title
// bar twice).

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace WindowFitTesting
{

using QuivraTesting::runWithDisplay;

struct Box
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

// One line of the draw record: its kind, the window (or menu) it names, its
// rectangle, and the words after it (the class or state, then the text).
struct RecordLine
{
    std::string kind, window;
    Box box;
    std::string what, text;
    int width = 0, height = 0; // of a "window" line
};

inline std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    if (!line.empty() && line.back() == '\t') parts.emplace_back();
    return parts;
}

// The record's lines from byte `from` on, of the kinds that carry a place.
inline std::vector<RecordLine> readRecord(const std::string& path, std::size_t from = 0)
{
    std::vector<RecordLine> lines;
    std::ifstream in(path);
    if (!in) return lines;
    in.seekg(static_cast<std::streamoff>(from));
    std::string text;
    while (std::getline(in, text))
    {
        const std::vector<std::string> parts = splitTabs(text);
        if (parts.size() < 3) continue;
        RecordLine line;
        line.kind = parts[0];
        line.window = parts[1];
        std::istringstream numbers(parts[2]);
        if (line.kind == "window")
        {
            if (!(numbers >> line.width >> line.height)) continue;
        }
        else if (line.kind == "view" || line.kind == "field" || line.kind == "focus" || line.kind == "menu" ||
                 line.kind == "item")
        {
            if (!(numbers >> line.box.left >> line.box.top >> line.box.right >> line.box.bottom)) continue;
            if (parts.size() > 3) line.what = parts[3];
            if (parts.size() > 4) line.text = parts[4];
            // A menu title's text is its fourth word.
            if (line.kind == "menu") line.text = line.what;
        }
        else
            continue;
        lines.push_back(line);
    }
    return lines;
}

inline std::size_t recordSize(const std::string& path)
{
    std::ifstream in(path, std::ios::ate);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

// What the server and the window manager hold of a window.
struct ShownWindow
{
    int x = -1, y = -1, width = -1, height = -1;
    int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};

inline bool shownWindow(const std::string& display, const std::string& window, ShownWindow& out)
{
    std::string info, hints;
    if (runWithDisplay(display, "xwininfo -id " + window, &info) != 0) return false;
    runWithDisplay(display, "xprop -id " + window + " WM_NORMAL_HINTS", &hints);
    std::istringstream lines(info + hints);
    std::string line;
    const auto after = [](const std::string& text, const std::string& key) { return text.substr(text.find(key) + key.size()); };
    while (std::getline(lines, line))
    {
        if (line.find("Absolute upper-left X:") != std::string::npos) out.x = std::stoi(after(line, ":"));
        if (line.find("Absolute upper-left Y:") != std::string::npos) out.y = std::stoi(after(line, ":"));
        if (line.find("  Width:") != std::string::npos) out.width = std::stoi(after(line, ":"));
        if (line.find("  Height:") != std::string::npos) out.height = std::stoi(after(line, ":"));
        int w = 0, h = 0;
        if (line.find("minimum size:") != std::string::npos &&
            std::sscanf(after(line, "minimum size:").c_str(), " %d by %d", &w, &h) == 2)
            out.minWidth = w, out.minHeight = h;
        if (line.find("maximum size:") != std::string::npos &&
            std::sscanf(after(line, "maximum size:").c_str(), " %d by %d", &w, &h) == 2)
            out.maxWidth = w, out.maxHeight = h;
    }
    return out.width > 0 && out.height > 0;
}

// Whether the window holds every control and label it laid out (the record's
// lines for its title from `from` on, all of them when that part has none):
// the program's size is the one the server shows, the hints let the window
// be that large, and no control lies beyond an edge. The failure names each
// control that is cut off.
inline ::testing::AssertionResult holdsItsControls(const std::string& display, const std::string& window,
                                                   const std::string& title, const std::string& record,
                                                   std::size_t from)
{
    std::vector<RecordLine> lines = readRecord(record, from);
    const auto ofTitle = [&](const RecordLine& line)
    { return line.window == title && (line.kind == "view" || line.kind == "field" || line.kind == "window"); };
    if (std::none_of(lines.begin(), lines.end(), [&](const RecordLine& l) { return ofTitle(l) && l.kind == "window"; }))
        lines = readRecord(record);
    int laidOutWidth = -1, laidOutHeight = -1;
    std::vector<RecordLine> controls;
    for (const RecordLine& line : lines)
    {
        if (!ofTitle(line)) continue;
        if (line.kind == "window")
            laidOutWidth = line.width, laidOutHeight = line.height;
        else
            controls.push_back(line);
    }
    ShownWindow shown;
    if (!shownWindow(display, window, shown)) return ::testing::AssertionFailure() << "no window " << window;
    std::ostringstream problems;
    if (laidOutWidth < 0) problems << "\n  the record has no size of the window";
    if (laidOutWidth >= 0 && (laidOutWidth != shown.width || laidOutHeight != shown.height))
        problems << "\n  laid out at " << laidOutWidth << " x " << laidOutHeight << ", shown at " << shown.width
                 << " x " << shown.height;
    int width = shown.width, height = shown.height;
    if (shown.maxWidth > 0) width = std::min(width, shown.maxWidth);
    if (shown.maxHeight > 0) height = std::min(height, shown.maxHeight);
    for (const RecordLine& control : controls)
        if (control.box.left < 0 || control.box.top < 0 || control.box.right > width || control.box.bottom > height)
            problems << "\n  " << control.what << " \"" << control.text << "\" at " << control.box.left << ","
                     << control.box.top << " to " << control.box.right << "," << control.box.bottom;
    if (problems.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << title << "\" (" << shown.width << " x " << shown.height
                                         << ", hints " << shown.minWidth << " x " << shown.minHeight << " to "
                                         << shown.maxWidth << " x " << shown.maxHeight << ") cuts off:"
                                         << problems.str();
}

// The last line of that kind, window and text in the record; false when none.
inline bool lastLine(const std::string& record, const std::string& kind, const std::string& window,
                     const std::string& text, RecordLine& out)
{
    bool found = false;
    for (const RecordLine& line : readRecord(record))
        if (line.kind == kind && line.window == window && line.text == text)
        {
            out = line;
            found = true;
        }
    return found;
}

// A click at a point of the window's content, where the server has it.
inline bool clickInWindow(const std::string& display, const std::string& window, int x, int y)
{
    ShownWindow shown;
    if (!shownWindow(display, window, shown)) return false;
    // Without --sync: over a window, xdotool's --sync waits about 15 s for a
    // motion that never comes when the pointer is already there (a menu title
    // clicked again once its menu was read). The server takes the move and
    // the click in the order they are sent.
    return runWithDisplay(display, "xdotool mousemove " + std::to_string(shown.x + x) + " " +
                                       std::to_string(shown.y + y) + " click 1") == 0;
}

// A fixture base with a server of the suite's own that openbox manages: the
// manager must not reach the other tests' windows.
template <class Base>
class UnderOpenbox : public Base
{
protected:
    using Base::Base;

    static void SetUpTestSuite()
    {
        ownServer = new QuivraTesting::XvfbServer;
        problem = ownServer->start();
        if (!problem.empty()) return;
        manager = new QuivraTesting::DisplayProgram;
        problem = QuivraTesting::startWindowManager(*manager, ownServer->getDisplayName());
    }
    static void TearDownTestSuite()
    {
        delete manager;
        manager = nullptr;
        delete ownServer;
        ownServer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(problem.empty()) << problem;
        this->server = ownServer;
        this->addedVariables.push_back("QUIVRA_DRAW_RECORD=" + recordPath());
    }

    std::string recordPath() { return this->temp.at("drawrecord.txt"); }

    // Waits until the record holds a line of that kind, window and text
    // (from byte `from` on), as long as a window may take to show.
    bool waitForLine(const std::string& kind, const std::string& window, const std::string& text,
                     RecordLine& out, std::size_t from = 0)
    {
        const auto end = std::chrono::steady_clock::now() + QuivraTesting::ProgramOnDisplay::kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            for (const RecordLine& line : readRecord(recordPath(), from))
                if (line.kind == kind && line.window == window && line.text == text)
                {
                    out = line;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Opens a menu of the window's menu bar by a click on its title, and
    // chooses the entry of that title by a click on it once it is drawn.
    ::testing::AssertionResult chooseMenuEntry(const std::string& window, const std::string& windowTitle,
                                               const std::string& menu, const std::string& entry)
    {
        RecordLine title, item;
        if (!waitForLine("menu", windowTitle, menu, title))
            return ::testing::AssertionFailure() << "no menu \"" << menu << "\" in the bar";
        const auto end = std::chrono::steady_clock::now() + QuivraTesting::ProgramOnDisplay::kWindowDeadline;
        std::string popup;
        while (popup.empty() && std::chrono::steady_clock::now() < end)
        {
            // A window still being built answers no click: given again.
            if (!clickInWindow(this->display(), window, title.box.centreX(), title.box.centreY()))
                return ::testing::AssertionFailure() << "the click was not sent";
            for (int wait = 0; wait < 40 && popup.empty(); ++wait)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::string found;
                if (runWithDisplay(this->display(), "xdotool search --onlyvisible --name '^" + menu + "$'", &found) ==
                        0 &&
                    !found.empty())
                    popup = found.substr(0, found.find('\n'));
            }
        }
        if (popup.empty()) return ::testing::AssertionFailure() << "the menu \"" << menu << "\" did not open";
        if (!waitForLine("item", menu, entry, item, 0))
            return ::testing::AssertionFailure() << "no entry \"" << entry << "\" in \"" << menu << "\"";
        // Its last line: a state that changed since an earlier opening.
        lastLine(recordPath(), "item", menu, entry, item);
        if (item.what != "enabled")
            return ::testing::AssertionFailure() << "\"" << entry << "\" is " << item.what;
        if (!clickInWindow(this->display(), popup, item.box.centreX(), item.box.centreY()))
            return ::testing::AssertionFailure() << "the click on the entry was not sent";
        return ::testing::AssertionSuccess();
    }

    static inline QuivraTesting::XvfbServer* ownServer = nullptr;
    static inline QuivraTesting::DisplayProgram* manager = nullptr;
    static inline std::string problem;
};

} // namespace WindowFitTesting
