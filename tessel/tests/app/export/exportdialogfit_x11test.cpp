// "Write Project to Audio File" as a user meets it under openbox: the dialog
// grows to its options column once it is on the screen, so the window
// manager must show it at that size with every control (Start and End, the
// import switches, "Close Dialog after Export", Cancel and Export) inside
// it; its file name is the project's; Tab reaches its text fields and its
// switches below the options; and Return, typed in the file name as a user
// ends the name, presses Export.

#include "tessel/tests/app/export/projectexportmenu.h"
#include "tessel/tests/app/projectwindow/windowfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Named: the test programs compile files together.
namespace ExportDialogFitTest
{

namespace fs = std::filesystem;
using WindowFitTesting::RecordLine;

class ExportDialogUnderOpenbox : public WindowFitTesting::UnderOpenbox<ProjectExportTesting::ProjectExportMenuOnDisplay>
{
protected:
    ExportDialogUnderOpenbox() : UnderOpenbox("exportfit", "Concert") {}

    // The program on the project, and the dialog the project menu's entry
    // opens once it shows its buttons; empty when it did not come.
    std::string openDialog()
    {
        EXPECT_TRUE(writeProject());
        EXPECT_TRUE(rememberProject());
        // The dialog offers the user's music folder.
        fs::create_directories(temp.at("home/Music"));
        start();
        window = findWindow(projectName);
        if (window.empty()) return {};
        EXPECT_TRUE(chooseMenuEntry(window, projectName, "Project", "Export Project as Audio File..."));
        const std::string dialog = findWindow(kTitle);
        RecordLine button;
        if (dialog.empty() || !waitForLine("view", kTitle, "Export", button)) return {};
        // Shown at its last size once its picture stops changing.
        Platform::Image shot;
        EXPECT_TRUE(settledShot(dialog, shot));
        return dialog;
    }
    // The record's lines of the dialog of that kind.
    std::vector<RecordLine> linesOf(const std::string& kind)
    {
        std::vector<RecordLine> out;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == kind && line.window == kTitle) out.push_back(line);
        return out;
    }

    std::string window;
};

TEST_F(ExportDialogUnderOpenbox, TheDialogHoldsEveryControlAndNamesTheFileAfterTheProject)
{
    const std::string dialog = openDialog();
    ASSERT_FALSE(dialog.empty()) << QuivraTesting::readFile(errorPath());
    EXPECT_TRUE(WindowFitTesting::holdsItsControls(display(), dialog, kTitle, recordPath(), 0));
    // The controls below the options column are among them.
    for (const char* below : {"Real-Time Export", "Close Dialog after Export", "Cancel", "Export"})
    {
        RecordLine line;
        EXPECT_TRUE(WindowFitTesting::lastLine(recordPath(), "view", kTitle, below, line)) << below;
    }
    // The file name field: the topmost field, with the project's name.
    std::vector<RecordLine> fields = linesOf("field");
    ASSERT_FALSE(fields.empty());
    const auto top = std::min_element(fields.begin(), fields.end(),
                                      [](const RecordLine& a, const RecordLine& b) { return a.box.top < b.box.top; });
    EXPECT_EQ(top->text, projectName);
}

TEST_F(ExportDialogUnderOpenbox, TabReachesTheTextFieldsAndSwitchesAndReturnInTheNamePressesExport)
{
    const std::string dialog = openDialog();
    ASSERT_FALSE(dialog.empty()) << QuivraTesting::readFile(errorPath());
    // The text fields, and the switches below the options column (the
    // value boxes take no focus while they are dragged, the program's mode).
    std::set<std::pair<int, int>> stops;
    const std::vector<RecordLine> views = linesOf("view");
    for (const RecordLine& line : views)
        if (line.what == "UTextEdit" || line.text == "Real-Time Export" || line.text == "Update Display" ||
            line.text == "Pool" || line.text == "Audio Track" || line.text == "Close Dialog after Export")
            stops.insert({line.box.left, line.box.top});
    ASSERT_EQ(stops.size(), 7u) << "the name, the path and five switches";
    // Around once and more: no more stops than controls.
    ASSERT_TRUE(waitForFocus(dialog));
    for (std::size_t i = 0; i <= views.size(); ++i)
        ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Tab"));
    // Each Tab is noted once it moved the focus: the last has moved it when
    // a key typed after it has come, which a Shift+Tab shows.
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Tab", "Shift_L"));
    const auto reached = [&]
    {
        std::set<std::pair<int, int>> focused;
        for (const RecordLine& line : linesOf("focus"))
            focused.insert({line.box.left, line.box.top});
        return std::includes(focused.begin(), focused.end(), stops.begin(), stops.end());
    };
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!reached() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(reached()) << QuivraTesting::readFile(recordPath());

    // A click in the name field (the topmost), and Return as the name is typed.
    std::vector<RecordLine> fields = linesOf("field");
    ASSERT_FALSE(fields.empty());
    const RecordLine name = *std::min_element(fields.begin(), fields.end(), [](const RecordLine& a, const RecordLine& b)
                                              { return a.box.top < b.box.top; });
    ASSERT_TRUE(WindowFitTesting::clickInWindow(display(), dialog, name.box.centreX(), name.box.centreY()));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    const std::string written = waitForExport();
    EXPECT_FALSE(written.empty()) << "Return wrote no file";
    EXPECT_EQ(fs::path(written).stem().string(), projectName);
}

} // namespace ExportDialogFitTest
