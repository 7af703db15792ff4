// The path selectors: the view's layout and its typed and browsed paths, the
// single-path controller and the path-list controller, with the file
// selector played through its runner.

#include "gui/files/upathselectorview.h"

#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/notify/uhostlist.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/text/utextedit.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Takes UTF-8, as the test folder's paths come. A string without a wide buffer becomes an empty
// one, because constructing `std::u16string` from null is not allowed.
std::u16string pathTestWide(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    wide.toWideString();
    return std::u16string(wide.text16() ? wide.text16() : u"");
}

// Gives the path in the form the library itself writes it. The tests compare two such texts, or
// just the beginning, since this form may differ at the end from the plain path it was made from.
std::string pathTestText(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return utf8Of(text);
}

// A changed value informs its dependents later, not within `setString`. Tests call this between
// typing a text and checking the outcome; without it they would still see the state before the
// view reacted.
void pathTestDeliver()
{
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
}

// What the file selector was asked, and the path it answers (empty: cancel).
struct PathTestUser
{
    // The fields are static because `run` is passed on without an object. They keep their values
    // from one test to the next, so `SetUp` resets the two that matter. -1 is none of the modes 0,
    // 2, 3 and 4, so it shows a selector that hasn't run.
    static inline int32 kind = -1;
    static inline bool allowPackages = false;
    static inline bool hadWindow = false;
    static inline std::string start;
    static inline std::string answer;
    static void run(const UFileSelector::Request& request, UFileSelector::Answer& out)
    {
        kind = request.kind;
        allowPackages = request.allowPackages;
        hadWindow = request.window != nullptr;
        start = request.startFolder ? pathTestText(*request.startFolder) : "";
        // With an empty answer nothing is added, and an empty list is how the selector reports a
        // cancel. An answer needn't exist on disk: the tests use that to offer a missing folder.
        if (!answer.empty()) out.paths.add(new FNPath(pathTestWide(answer).c_str(), FPath::kFolder));
    }
};

// Counts the change notices of a subject.
class PathTestNotices : public CmObject
{
public:
    // Just code 1 is counted, so other kinds of notices don't disturb the expected numbers.
    // Instances live on the stack and must be removed as dependents before they go out of scope.
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++count;
    }
    int32 count = 0;
};

// Each test gets fresh settings and a temporary folder, a headless display, default schemes and a
// file selector played by `PathTestUser`.
class PathSelectorTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, because the folders made below lie in its `temp`.
        QuivraTesting::SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        previousRunner = UFileSelector::setRunner(&PathTestUser::run);
        PathTestUser::kind = -1;
        PathTestUser::answer.clear();
        existing = temp.at("existing");
        std::filesystem::create_directories(existing);
        // Exactly two folders exist on disk, "existing" and "other". Names such as "gone",
        // "missing" and "nowhere" are left unmade on purpose, to be refused where a path must
        // exist.
        std::filesystem::create_directories(temp.at("other"));
    }
    void TearDown() override
    {
        UFileSelector::setRunner(previousRunner);
        // Windows are closed while scheme and display are still set, and the display is unset
        // before the member it points to is destroyed. The base class goes last, as it did first
        // in `SetUp`.
        UDesktop::closeAll();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        QuivraTesting::SettingsFolderTest::TearDown();
    }

    // The caller gets a new path with one reference and has to release it.
    FNPath* folderPath(const std::string& text) const
    {
        return new FNPath(pathTestWide(text).c_str(), FPath::kFolder);
    }

    Platform::HeadlessDisplay display;
    UFileSelector::Runner previousRunner = nullptr;
    std::string existing;
};

// The scheme metrics of the layout case, put back afterwards.
class PathTestMetrics
{
public:
    // Must be made before the view under test, which does its layout while it is constructed. Each
    // old value is saved before it is overwritten.
    PathTestMetrics(int32 margin, int32 button, int32 field)
    {
        UScheme* scheme = UScheme::getDefault();
        for (auto [index, value] :
             {std::pair{UScheme::kMargin, margin}, std::pair{UScheme::kButtonHeight, button},
              std::pair{UScheme::kDataFieldHeight, field}})
        {
            saved.emplace_back(index, scheme->getMetric(index));
            scheme->setMetric(index, value);
        }
    }
    ~PathTestMetrics()
    {
        // Writes the saved values into the default scheme again, so the other tests measure with
        // the usual numbers even when an assertion leaves the test early.
        for (auto [index, value] : saved)
            UScheme::getDefault()->setMetric(index, value);
    }
    // A copy would put the metrics back a second time, and possibly too early.
    PathTestMetrics(const PathTestMetrics&) = delete;
    PathTestMetrics& operator=(const PathTestMetrics&) = delete;

private:
    std::vector<std::pair<int32, int32>> saved;
};

} // namespace

TEST_F(PathSelectorTest, TheButtonSitsAtTheRightAndTheFieldLeavesAMargin)
{
    // Margin 8, button 20, field 16. Round, differing numbers make each one recognisable in the
    // positions checked below.
    PathTestMetrics metrics(8, 20, 16);
    auto* view = new UPathSelectorView(URect(0, 0, 300, 40), 0, nullptr, nullptr, u"Browse...", nullptr);
    ASSERT_NE(view->getButton(), nullptr);
    const URect& button = view->getButton()->getFrameRect();
    const URect& field = view->getTextField()->getFrameRect();
    EXPECT_EQ(button.right, 300);
    EXPECT_EQ(button.left, 300 - button.getWidth());
    EXPECT_EQ(field.left, 0);
    // The field takes what the button leaves, less one margin. With a button 80 wide the button
    // starts at 220 and the field ends at 212.
    EXPECT_EQ(field.right, button.left - 8);
    EXPECT_EQ(field.top, 2) << "(20 - 16) / 2 down";
    EXPECT_EQ(field.getHeight(), 16);
    view->release();

    // Without a text for the button none is made, and the field then runs to the full 300 with no
    // margin at its end.
    auto* above = new UPathSelectorView(URect(0, 0, 300, 60), UPathSelectorView::kLabelAbove, nullptr,
                                        u"Folder", nullptr, nullptr);
    ASSERT_NE(above->getLabel(), nullptr);
    EXPECT_EQ(above->getButton(), nullptr);
    EXPECT_EQ(above->getTextField()->getFrameRect().left, 0);
    // Below the label come 4 and then the same 2 as before. A label ending at 14 puts the field at
    // 20.
    EXPECT_EQ(above->getTextField()->getFrameRect().top, 4 + above->getLabel()->getFrameRect().bottom + 2);
    EXPECT_EQ(above->getTextField()->getFrameRect().right, 300);
    above->release();

    auto* beside = new UPathSelectorView(URect(0, 0, 300, 60), 0, nullptr, u"Folder", nullptr, nullptr);
    // With the label beside it the field starts one margin after the label's end, for example at
    // 58 for a label ending at 50.
    EXPECT_EQ(beside->getTextField()->getFrameRect().left, 8 + beside->getLabel()->getFrameRect().right);
    EXPECT_EQ(beside->getTextField()->getFrameRect().top, 2);
    beside->release();
}

TEST_F(PathSelectorTest, TypedPathsAreTakenOverOrRefusedByTheMustExistFlag)
{
    FNPath* start = folderPath(existing);
    const std::string missing = temp.at("missing/folder");
    auto* strict = new UPathSelectorView(URect(0, 0, 300, 40), UPathSelectorView::kMustExist, start, nullptr,
                                         u"Browse...", nullptr);
    // The view works on the object it was given and doesn't copy it, so changes made through the
    // view show in the caller's path. The tests below count on this.
    EXPECT_EQ(strict->getPath(), start);
    // Setting the text value is how typing is simulated: the view learns of it as a dependent, at
    // the next delivery.
    strict->getTextValue()->setString(pathTestWide(missing).c_str());
    pathTestDeliver();
    EXPECT_EQ(utf8Of(strict->getTextValue()->getString()), pathTestText(*start)) << "the old path came back";
    EXPECT_EQ(pathTestText(*strict->getPath()), pathTestText(*start));
    strict->release();

    // The same `start` goes into a second view. The test holds a reference of its own, so the path
    // survived the release of the first view.
    auto* loose = new UPathSelectorView(URect(0, 0, 300, 40), 0, start, nullptr, u"Browse...", nullptr);
    loose->getTextValue()->setString(pathTestWide(missing).c_str());
    pathTestDeliver();
    EXPECT_EQ(loose->getPath(), start) << "the same path object took the typed path over";
    EXPECT_EQ(utf8Of(start->getName()), "folder");
    EXPECT_TRUE(start->isFolder());
    // `rfind` from position 0 that answers 0 means "begins with". The whole text isn't compared,
    // as a folder's path may end in a separator.
    EXPECT_EQ(pathTestText(*start).rfind(temp.at("missing"), 0), 0u);

    // The same object set again still refreshes the text.
    loose->getTextValue()->setString(u"typed over");
    loose->setPath(start);
    EXPECT_EQ(utf8Of(loose->getTextValue()->getString()), pathTestText(*start));
    EXPECT_TRUE(loose->hasPath());
    loose->release();
    start->release();
}

TEST_F(PathSelectorTest, BrowsingRunsTheModeOfTheKindAndTakesTheChoice)
{
    // The mode depends on the kind and on whether the path must exist. A file gives 0 if it must
    // exist and 2 if not; the kind 0x20 gives 4, and 3 as soon as it must exist. The last row adds
    // packages, which changes the request but not the mode.
    const struct
    {
        int32 style;
        int32 mode;
    } cases[] = {{UPathSelectorView::kKindFile | UPathSelectorView::kMustExist, 0},
                 {UPathSelectorView::kKindFile, 2},
                 {UPathSelectorView::kMustExist, 3},
                 {0x20, 4},
                 {0x20 | UPathSelectorView::kMustExist | UPathSelectorView::kAllowPackages, 3}};
    for (const auto& c : cases)
    {
        auto* view =
            new UPathSelectorView(URect(0, 0, 300, 40), c.style, nullptr, nullptr, u"Browse...", nullptr);
        // An empty answer cancels each of the five runs, so the view must be left without a path.
        PathTestUser::answer.clear();
        // Editing the button's value to 1 is the press. The selector runs inside this call, so its
        // request can be checked in the next line.
        static_cast<UControl*>(view->getButton())->getValue()->editValue(1);
        EXPECT_EQ(PathTestUser::kind, c.mode) << c.style;
        EXPECT_EQ(PathTestUser::allowPackages, (c.style & UPathSelectorView::kAllowPackages) != 0);
        EXPECT_FALSE(view->hasPath())
            << "a cancelled choice changes nothing: " << pathTestText(*view->getPath());
        view->release();
    }
    EXPECT_FALSE(PathTestUser::hadWindow) << "no window, no parent";
    auto* window = new UWindow(URect(0, 0, 400, 100), u"Preferences");
    auto* view = new UPathSelectorView(URect(0, 0, 300, 40), 0x21, nullptr, u"Folder", u"Browse...", nullptr);
    window->addView(view);
    // An extra reference keeps the view usable after it has left the window. Two releases at the
    // end match it: one for this `retain`, one for the reference from `new`, which the window held
    // until `removeView`.
    view->retain();
    PathTestUser::answer = temp.at("other");
    static_cast<UControl*>(view->getButton())->getValue()->editValue(1);
    EXPECT_TRUE(PathTestUser::hadWindow) << "the view's window is the dialog's parent";
    EXPECT_EQ(pathTestText(*view->getPath()).rfind(temp.at("other"), 0), 0u);
    EXPECT_EQ(utf8Of(view->getTextValue()->getString()), pathTestText(*view->getPath()));

    // Disabling must reach the text value and the button too, as each of them takes input by
    // itself.
    view->setEnabled(false);
    EXPECT_FALSE(view->getTextValue()->isEnabled());
    EXPECT_FALSE(view->getButton()->isEnabled());
    EXPECT_FALSE(view->isEnabled());
    window->removeView(view);
    view->release();
    view->release();
    window->release();
}

TEST_F(PathSelectorTest, TheConstructionRowMakesTheRealView)
{
    UIClassArguments arguments;
    arguments.className = "UPathSelectorView";
    arguments.rect = URect(0, 0, 300, 40);
    arguments.style = 0x21;
    arguments.title = Veltraxon::String(u"Folder");
    // The browse button's title has no field of its own in the arguments and travels as a named
    // text; the label comes from `title`.
    arguments.texts.emplace_back("button", "Browse...");
    UView* made = UIConstructionTable::makeClass(arguments);
    ASSERT_NE(made, nullptr);
    // Checked before the cast below, since the table answers a plain `UView` pointer and could
    // have made some other view for the name.
    ASSERT_TRUE(made->isA("UPathSelectorView"));
    auto* view = static_cast<UPathSelectorView*>(made);
    EXPECT_EQ(view->getStyle(), 0x21);
    ASSERT_NE(view->getButton(), nullptr);
    EXPECT_EQ(utf8Of(view->getButton()->getTitle()), "Browse...");
    EXPECT_EQ(utf8Of(view->getLabel()->getText()), "Folder");
    made->release();
}

TEST_F(PathSelectorTest, ThePathControllerSetsItsTextOnlyWhenItDiffers)
{
    FNPath* start = folderPath(existing);
    // The controller takes its folder mode from the path it gets, here one made with `kFolder`.
    auto* controller = new UPathController(start);
    EXPECT_TRUE(controller->isFolderMode());
    auto* text = static_cast<UStringValue*>(controller->findValue("pathString"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getTag(), 100);
    EXPECT_EQ(controller->findValue("browse")->getTag(), 101);
    EXPECT_EQ(utf8Of(text->getString()), pathTestText(*start));
    PathTestNotices notices;
    text->addDependent(&notices);
    // Guards against a loop: text changes lead to `update`, which may set the text again. Delivery
    // follows so that a wrongly sent notice would have arrived before the count is read.
    controller->refreshText();
    pathTestDeliver();
    EXPECT_EQ(notices.count, 0) << "the same text is not set again";

    // Browse in folder mode: mode 3; a missing choice is dropped with the flag.
    controller->setFlags(UPathController::kMustExist);
    // The selector does run and does answer, but "gone" isn't on disk, so with the flag the answer
    // is dropped and the path keeps its name "existing".
    PathTestUser::answer = temp.at("gone");
    controller->findValue("browse")->editValue(1);
    EXPECT_EQ(PathTestUser::kind, 3);
    EXPECT_EQ(pathTestText(*start), pathTestText(*controller->getPath()));
    EXPECT_EQ(utf8Of(start->getName()), "existing");
    PathTestUser::answer = temp.at("other");
    controller->findValue("browse")->editValue(1);
    // Like the view, the controller writes the choice into the path object it was given, so
    // `start` itself now names the other folder.
    EXPECT_EQ(utf8Of(start->getName()), "other");
    EXPECT_EQ(utf8Of(text->getString()), pathTestText(*start));

    // Typed text with the flag: a missing folder puts the old text back.
    text->setString(pathTestWide(temp.at("nowhere")).c_str());
    // Calls the controller directly with the change code 1, so its reaction can be checked at once
    // and doesn't depend on the delivery.
    controller->update(text, 1);
    EXPECT_EQ(utf8Of(text->getString()), pathTestText(*start));
    // Pending notices are delivered while `notices` and the value still exist; then the dependent
    // is removed, and the controller is released after that.
    pathTestDeliver();
    text->removeDependent(&notices);
    controller->release();
    start->release();
}

TEST_F(PathSelectorTest, ThePathListControllerKeepsListAndTextsTogether)
{
    auto* controller = new UPathListController();
    auto* texts = static_cast<UStringListValue*>(controller->findValue("pathList"));
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(controller->findValue("addPath")->getTag(), 0);
    EXPECT_EQ(controller->findValue("removePath")->getTag(), 1);
    EXPECT_EQ(texts->getTag(), 2);
    auto* list = new UHostList;
    FNPath* first = folderPath(existing);
    list->add(static_cast<Veltraxon::FUnknown*>(first));
    // The list holds its own reference, so the test can give up its one here and still read
    // `first` as long as the entry stays in the list.
    first->release();
    PathTestNotices notices;
    texts->addDependent(&notices);
    // The controller works on this very list: later additions and removals show in the test's
    // `list`, not in a copy.
    controller->setPathList(list);
    pathTestDeliver();
    EXPECT_EQ(notices.count, 1) << "one notice for the whole rebuild";
    ASSERT_EQ(texts->count(), 1);
    EXPECT_EQ(utf8Of(Veltraxon::String(texts->getString(0))), pathTestText(*first));

    // A cancelled chooser changes nothing; a new folder is added once.
    controller->findValue("addPath")->editValue(1);
    EXPECT_EQ(PathTestUser::kind, 3);
    EXPECT_EQ(list->getCount(), 1);
    PathTestUser::answer = temp.at("other");
    controller->findValue("addPath")->editValue(1);
    EXPECT_EQ(list->getCount(), 2);
    EXPECT_EQ(texts->count(), 2);
    // The same folder chosen twice, and then the one from the start of the test: both are
    // recognised by their path, as each answer is a new object.
    controller->findValue("addPath")->editValue(1);
    EXPECT_EQ(list->getCount(), 2) << "a folder already listed is not added again";
    PathTestUser::answer = existing;
    controller->findValue("addPath")->editValue(1);
    EXPECT_EQ(list->getCount(), 2);

    // Removing the selected entry takes it out of both.
    texts->setValue(0);
    controller->findValue("removePath")->editValue(1);
    ASSERT_EQ(list->getCount(), 1);
    ASSERT_EQ(texts->count(), 1);
    // The list stores plain interface pointers. The cast checks the class by name and gives null
    // for anything else, which the assertion catches before the path is used.
    CmObject* left = CmObject::castFromUnknown(list->getAt(0), "FNPath");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(utf8Of(static_cast<FNPath*>(left)->getName()), "other");
    EXPECT_EQ(utf8Of(Veltraxon::String(texts->getString(0))), pathTestText(*static_cast<FNPath*>(left)));
    texts->removeDependent(&notices);
    // The controller goes before the list, and the test still holds its own reference from `new
    // UHostList`, so it has to release that one as well.
    controller->release();
    list->release();
}
