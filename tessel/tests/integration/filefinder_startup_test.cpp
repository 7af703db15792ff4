// After the program's start-up a file is found by name on the finder
// dialog's own thread and handed back when the user accepts it, and the GUI
// description's "pathselector" builds the path selector.

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "frame/tests/gui/files/findertesting.h"
#include "gui/controls/utextbutton.h"
#include "gui/files/ufilefinder.h"
#include "gui/files/ufinderwindow.h"
#include "gui/files/upathselectorview.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/views/umatrixview.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

// Plants two files below a temporary folder and runs a finder dialog whose modal loop is replaced
// by a function that presses the buttons itself. That function starts the search, waits for its
// end, picks the first row and accepts, so the run returns the chosen path. The test then builds a
// path selector from class arguments alone. Both halves need the start-up lists to have run first.
TEST(FileFinderStartUp, TheFinderDialogFindsAFileOnItsThreadAndHandsItBack)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    FinderTesting::HeadlessScope headless;
    FNFileSystem* ownSystem = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    QuivraTesting::TempFolder temp;
    QuivraTesting::writeFile(temp.get() / "Drums" / "missing take.wav", "x");
    QuivraTesting::writeFile(temp.get() / "Drums" / "other.wav", "x");

    // The search starts at the temporary root while both files lie in "Drums", so the single
    // result shows that subfolders are searched and "other.wav" is filtered out.
    auto* filter = new CmFileNameFilter(u"missing take");
    Veltraxon::String folder(temp.get().string().c_str());
    folder.toWideString();
    filter->setSearchFolder(new FNPath(folder.text16(), FPath::kFolder));
    auto* finder = new UFileFinder(filter);
    UModalDialog::setRunner(
        [](UModalDialog& dialog)
        {
            auto& finderDialog = static_cast<UFinderDialog&>(dialog);
            UFinderView& view = *finderDialog.getFinderView();
            UFinderView::press(view.getStartButton());
            // Rows come from the search thread, so row 0 is selected only after the search has
            // ended.
            FinderTesting::waitForSearchEnd(view);
            view.getMatrix()->setSelectedRow(0);
            UFinderView::press(finderDialog.getAcceptButton());
            return dialog.getModalAnswer();
        });
    CmObject* result = UFinderDialog::run(finder, u"Search for File", 26);
    // The runner is static, so it is reset before the first assertion that could leave the test
    // early.
    UModalDialog::setRunner(nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->isA("FNPath"));
    EXPECT_EQ(utf8Of(static_cast<FNPath*>(result)->getName()), "missing take.wav");
    EXPECT_EQ(finder->countResults(), 1);
    finder->release();

    UIClassArguments arguments;
    arguments.className = "UPathSelectorView";
    arguments.rect = URect(0, 0, 300, 40);
    arguments.style = 0x21;
    arguments.texts.emplace_back("button", "Browse...");
    UView* made = UIConstructionTable::makeClass(arguments);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UPathSelectorView"));
    made->release();
    if (ownSystem) ownSystem->releaseRef();
}
