// The program skin's export dialog: the project mixdown's controller gets a
// progress bar bound to its "progressbar" value, below the options and
// above the buttons, and its "Cancel" reads "Abort" while an export runs;
// the plain mixdown's dialog has no bar. Both dialogs are made in the dialog
// scheme, whatever scheme the application draws its own windows in. In the
// running project mixdown's dialog the file type's options stand in one
// column, and the dialog grows by what they grew.

#include "app/export/ptesselaudioexport.h"

#include "app/scheme/ptesselscheme.h"
#include "audio/export/paudioexport.h"

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controls/ubmptextbutton.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uslider.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/udelegatingscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The controls of the built dialog bound to a value of that name.
int32 tesselSkinControlsOf(UView* dialog, PAudioExportController& controller, const char8* name)
{
    UValue* value = controller.findValue(name);
    if (!value) return 0;
    CmArray controls;
    controls.ownership = 0;
    dialog->findViewsOfClass("UControl", controls, true);
    int32 found = 0;
    for (int32 i = 0; i < controls.count(); ++i)
        if (static_cast<UControl*>(controls.at(i))->getValue() == value) ++found;
    return found;
}

} // namespace

TEST(TesselExportSkin, OnlyTheProjectMixdownsDialogShowsAProgressBar)
{
    FInitializer::runAll();
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    for (bool project : {true, false})
    {
        SCOPED_TRACE(project ? "project mixdown" : "plain mixdown");
        PAudioExportController* controller =
            project ? new PTesselAudioExportController(false) : new PAudioExportController;
        controller->setNoDefaults(true);
        ASSERT_TRUE(controller->initValues());
        UView* dialog = wizard->createView("AudioExportDialog", controller);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(tesselSkinControlsOf(dialog, *controller, "progressbar"), project ? 1 : 0);
        EXPECT_EQ(tesselSkinControlsOf(dialog, *controller, "Cancel"), 1);
        if (project)
        {
            CmArray bars;
            bars.ownership = 0;
            dialog->findViewsOfClass("UControl", bars, true);
            for (int32 i = 0; i < bars.count(); ++i)
            {
                auto* bar = static_cast<UControl*>(bars.at(i));
                if (bar->getValue() != controller->findValue("progressbar")) continue;
                // Inside the dialog, across its width, clear of the buttons.
                const URect frame = bar->getFrameRect();
                EXPECT_GE(frame.left, 0);
                EXPECT_LE(frame.right, dialog->getFrameRect().getWidth());
                EXPECT_GT(frame.getWidth(), 400);
                EXPECT_LE(frame.bottom, 326);
            }
        }
        if (project)
        {
            // The dialog's "Cancel" reads "Abort" while the export runs.
            auto* own = static_cast<PTesselAudioExportController*>(controller);
            ASSERT_NE(own->getCancelButton(), nullptr);
            own->beginExport();
            EXPECT_EQ(utf8Of(own->getCancelButton()->getTitle()), "Abort");
            EXPECT_FALSE(controller->findValue("AudioExportFileName")->isEnabled());
            own->endExport();
            EXPECT_EQ(utf8Of(own->getCancelButton()->getTitle()), "Cancel");
            EXPECT_TRUE(controller->findValue("AudioExportFileName")->isEnabled());
        }
        dialog->release();
        controller->release();
    }
    wizard->setDescription(before);
    if (before) before->release();
}

namespace
{

// The classes of the built dialog's controls bound to the value of that name.
std::vector<std::string> tesselSkinClassesOf(UView* dialog, PAudioExportController& controller,
                                             const char8* name)
{
    std::vector<std::string> classes;
    UValue* value = controller.findValue(name);
    CmArray controls;
    controls.ownership = 0;
    dialog->findViewsOfClass("UControl", controls, true);
    for (int32 i = 0; i < controls.count(); ++i)
        if (value && static_cast<UControl*>(controls.at(i))->getValue() == value)
            classes.emplace_back(controls.at(i)->className());
    return classes;
}

// How many of the built dialog's views are of that class.
int32 tesselSkinCountOf(UView* dialog, const char8* className)
{
    CmArray views;
    views.ownership = 0;
    dialog->findViewsOfClass(className, views, true);
    return views.count();
}

// A plain mixdown whose dialog needs no project.
class TesselSkinPlainExport : public PAudioExport
{
public:
    PAudioExportController* createController() override
    {
        auto* made = new PAudioExportController;
        made->setNoDefaults(true);
        return made;
    }
};

} // namespace

// The program draws its windows in its own scheme, whose text buttons are
// skin buttons with titles for the skin's button pictures; the export
// dialog's buttons, like every dialog's, come from the dialog scheme, also
// those of the options made again for another file type. The scheme in
// force before comes back.
TEST(TesselExportSkin, TheDialogIsMadeInTheDialogScheme)
{
    FInitializer::runAll();
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    UScheme* applicationBefore = UScheme::getApplicationScheme();
    UScheme* dialogBefore = UScheme::getDialogScheme();
    if (applicationBefore) applicationBefore->retain();
    if (dialogBefore) dialogBefore->retain();
    auto* program = new PTesselScheme;
    auto* dialogs = new USystemScheme;
    UScheme::setApplicationScheme(program);
    UScheme::setDialogScheme(dialogs);
    UScheme::setCurrent(nullptr);
    ASSERT_EQ(UScheme::getDefault(), program);

    TesselSkinPlainExport plain;
    ASSERT_NE(plain.ensureController(), nullptr);
    UView* view = plain.createDialogView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(UScheme::getDefault(), program) << "the program's scheme is current again";
    PAudioExportController& controller = *plain.getController();
    for (const char8* name : {"Cancel", "doAudioExport"})
        EXPECT_EQ(tesselSkinClassesOf(view, controller, name), std::vector<std::string>{"UTextButton"})
            << name;
    // The third is the options' "Edit...".
    EXPECT_EQ(tesselSkinCountOf(view, "UTextButton"), 3);
    EXPECT_EQ(tesselSkinCountOf(view, "UBmpTextButton"), 0);

    // Another file type and back: the options are made again.
    auto* formats = controller.findValue("FileFormat");
    ASSERT_NE(formats, nullptr);
    const int32 chosen = formats->getValue();
    formats->setValue(chosen == 0 ? 1 : 0);
    formats->setValue(chosen);
    EXPECT_EQ(tesselSkinCountOf(view, "UTextButton"), 3);
    EXPECT_EQ(tesselSkinCountOf(view, "UBmpTextButton"), 0);
    EXPECT_EQ(UScheme::getDefault(), program);
    view->release();

    UScheme::setApplicationScheme(applicationBefore);
    UScheme::setDialogScheme(dialogBefore);
    if (applicationBefore) applicationBefore->release();
    if (dialogBefore) dialogBefore->release();
    program->release();
    dialogs->release();
    wizard->setDescription(before);
    if (before) before->release();
}

namespace
{

// The views of a container, in order.
std::vector<UView*> tesselSkinChildren(UView* in)
{
    std::vector<UView*> out;
    for (UView* child : in->subViews())
        out.push_back(child);
    return out;
}

} // namespace

// A label, a slider and a value box of one value, a bitmap text button, a
// check box, a plain view (which stays) and a label inside it: one column of
// rows, the two controls of one value side by side, the button across the
// column 40 high, and the labels in the scheme's font 2 and colour 20.
TEST(TesselExportSkin, TheOptionsStandInOneColumnOfRows)
{
    FInitializer::runAll();
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    auto* level = new UValue;
    auto* press = new UValue;
    auto* check = new UValue;
    auto* options = new UView(URect(0, 0, 300, 64));
    auto* label = new ULabel(URect(0, 0, 60, 16), u"Quality");
    auto* slider = new USlider(URect(64, 0, 164, 16), 0, level);
    auto* box = new UValueBox(URect(170, 0, 230, 16), level);
    auto* button =
        new UBmpTextButton(URect(240, 0, 290, 20), u"Edit", press, nullptr, nullptr, nullptr, nullptr);
    auto* checkBox = new UCheckBox(URect(0, 30, 120, 46), check, u"Dither");
    auto* group = new UView(URect(130, 30, 290, 60));
    auto* inner = new ULabel(URect(0, 0, 80, 16), u"Inner");
    options->addView(label);
    options->addView(slider);
    options->addView(box);
    options->addView(button);
    options->addView(checkBox);
    group->addView(inner);
    options->addView(group);

    PTesselAudioExportController::layOutFormatColumn(*options, *scheme);

    EXPECT_EQ(options->getFrameRect().getHeight(), PTesselAudioExportController::kFormatViewHeight);
    const std::vector<UView*> left = tesselSkinChildren(options);
    ASSERT_EQ(left.size(), 2u) << "the plain view and the column";
    EXPECT_EQ(left[0], group);
    EXPECT_TRUE(tesselSkinChildren(group).empty()) << "its label went into the column";
    auto* column = dynamic_cast<URowColumn*>(left[1]);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->getFrameRect(), URect(0, 0, 300, PTesselAudioExportController::kFormatViewHeight));
    EXPECT_EQ(column->getStyle(), 16u);
    EXPECT_EQ(column->getMarginH(), 4);
    EXPECT_EQ(column->getMarginV(), 4);
    EXPECT_EQ(column->getSpacingH(), 8);
    EXPECT_EQ(column->getSpacingV(), 4);

    const std::vector<UView*> rows = tesselSkinChildren(column);
    const std::vector<std::vector<UView*>> expected = {{label}, {slider, box}, {button}, {checkBox}, {inner}};
    ASSERT_EQ(rows.size(), expected.size());
    int32 above = -1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(tesselSkinChildren(rows[i]), expected[i]) << "row " << i;
        EXPECT_EQ(rows[i]->getFrameRect().getWidth(), 292) << "row " << i << " spans the column";
        EXPECT_GT(rows[i]->getFrameRect().top, above) << "row " << i << " lies below the one before";
        above = rows[i]->getFrameRect().top;
    }
    EXPECT_EQ(box->getFrameRect().left, slider->getFrameRect().right + 8);
    EXPECT_EQ(button->getFrameRect(), URect(0, 0, 292, 40));
    EXPECT_EQ(rows[2]->getFrameRect().getHeight(), 40);
    for (ULabel* one : {label, inner})
    {
        EXPECT_EQ(one->getFont().getSize(), scheme->getFont(2).getSize());
        EXPECT_TRUE(one->getFont().getColor() == scheme->getColor(20));
    }
    options->release();
    level->release();
    press->release();
    check->release();
}

// Laid out when the dialog runs: the options' placeholder takes the
// column's height, what lies below it moves down by as much, and the dialog
// grows by as much; the file type made again keeps that size.
TEST(TesselExportSkin, TheRunningDialogGrowsByWhatItsOptionsGrew)
{
    FInitializer::runAll();
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    auto* controller = new PTesselAudioExportController(false);
    controller->setNoDefaults(true);
    ASSERT_TRUE(controller->initValues());
    UView* view = wizard->createView("AudioExportDialog", controller);
    ASSERT_NE(view, nullptr);
    UView* placeholder = controller->getFormatView();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(tesselSkinChildren(placeholder).empty()) << "nothing before the dialog runs";
    const URect placeholderBefore = placeholder->getFrameRect();
    UControl* cancel = controller->getCancelButton();
    ASSERT_NE(cancel, nullptr);
    const URect cancelBefore = cancel->getFrameRect();
    CmArray labels;
    labels.ownership = 0;
    view->findViewsOfClass("ULabel", labels, false);
    ASSERT_GT(labels.count(), 0);
    auto* fileName = static_cast<UView*>(labels.at(0));
    const URect aboveBefore = fileName->getFrameRect();

    auto* dialog = new UStandardDialog(view, 0, false, u"Write Project to Audio File", nullptr, controller);
    const int32 dialogHeight = dialog->getFrameRect().getHeight();
    FMessage begin("Window beginModal");
    begin.setUnknown("UWindow", static_cast<CmObject*>(dialog));
    controller->notify(begin);

    const int32 grows = PTesselAudioExportController::kFormatViewHeight - placeholderBefore.getHeight();
    ASSERT_GT(grows, 0);
    EXPECT_EQ(placeholder->getFrameRect().getHeight(), PTesselAudioExportController::kFormatViewHeight);
    EXPECT_EQ(tesselSkinChildren(placeholder).size(), 1u) << "the options";
    CmArray columns;
    columns.ownership = 0;
    placeholder->findViewsOfClass("URowColumn", columns, true);
    EXPECT_EQ(columns.count(), 1);
    URect moved = cancelBefore;
    moved.offset(0, grows);
    EXPECT_EQ(cancel->getFrameRect(), moved) << "below the options: down by what they grew";
    EXPECT_EQ(fileName->getFrameRect(), aboveBefore) << "above them: where it was";
    EXPECT_EQ(dialog->getFrameRect().getHeight(), dialogHeight + grows);

    // Another file type and back: laid out again, nothing grows twice.
    auto* formats = controller->findValue("FileFormat");
    ASSERT_NE(formats, nullptr);
    const int32 chosen = formats->getValue();
    formats->setValue(chosen == 0 ? 1 : 0);
    formats->setValue(chosen);
    EXPECT_EQ(placeholder->getFrameRect().getHeight(), PTesselAudioExportController::kFormatViewHeight);
    EXPECT_EQ(tesselSkinChildren(placeholder).size(), 1u);
    EXPECT_EQ(cancel->getFrameRect(), moved);
    EXPECT_EQ(dialog->getFrameRect().getHeight(), dialogHeight + grows);

    FMessage end("Window endModal");
    controller->notify(end);
    dialog->setController(static_cast<IController*>(nullptr));
    dialog->release();
    controller->release();
    wizard->setDescription(before);
    if (before) before->release();
}
