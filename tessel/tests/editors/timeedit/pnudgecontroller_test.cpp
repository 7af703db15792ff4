// The nudge controller: what a press of each bound value fires, that a
// release fires nothing, the commands' default keys through the key table,
// and a toolbar control built from a template on the "nudge" controller.

#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/pnudgecontroller.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Takes every "Nudge" command fired and writes down its name.
class NudgeRecorder : public CmObject
{
public:
    // Listens from construction to destruction, so a recorder in a test's scope hears the commands
    // fired during that test and leaves no handler behind.
    NudgeRecorder() { GCommandManager::instance().addHandler(this); }
    ~NudgeRecorder() override { GCommandManager::instance().removeHandler(this); }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        auto* action = static_cast<GAction*>(message.getObject("Action"));
        // Answering false passes commands of other categories on to the other handlers.
        if (!action || action->getCategory() != "Nudge") return false;
        fired.push_back(action->getName().text8());
        // The answer 1 marks the command as carried out, which handleKey in the key test depends
        // on.
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> fired;
};

// A row's place in the table is the tag of its value, since the press test uses the tag as index.
// A new value therefore needs its row at the same place.
struct NudgeRow
{
    const char8* valueName;
    const char8* command;
    int32 virtualKey;
    int32 modifiers;
};

// The bindings by tag, and each command's default key (0: none).
const NudgeRow kNudgeRows[] = {
    {"trimStartLeft", "Start Left", UKeyCode::kLeft, UKeyCode::kOption},
    {"trimStartRight", "Start Right", UKeyCode::kRight, UKeyCode::kOption},
    {"moveLeft", "Left", UKeyCode::kLeft, UKeyCode::kCommand},
    {"moveRight", "Right", UKeyCode::kRight, UKeyCode::kCommand},
    {"trimEndLeft", "End Left", UKeyCode::kLeft, UKeyCode::kShift | UKeyCode::kOption},
    {"trimEndRight", "End Right", UKeyCode::kRight, UKeyCode::kShift | UKeyCode::kOption},
    {"moveUp", "Up", 0, 0},
    {"moveDown", "Down", 0, 0},
    {"moveUpMore", "Up More", 0, 0},
    {"moveDownMore", "Down More", 0, 0},
};

} // namespace

TEST(PNudgeController, APressFiresItsCommandOnceAndAReleaseNothing)
{
    NudgeRecorder recorder;
    auto* nudge = new PNudgeController;
    // Runs over the controller's own count, so the table has to hold at least that many rows.
    for (int32 tag = 0; tag < PNudgeController::kValueCount; ++tag)
    {
        const NudgeRow& row = kNudgeRows[tag];
        UValue* value = nudge->findValue(row.valueName);
        ASSERT_NE(value, nullptr) << row.valueName;
        EXPECT_EQ(value->getTag(), tag) << row.valueName;
        EXPECT_EQ(value, nudge->getValueAt(tag)) << "created in tag order";
        recorder.fired.clear();
        value->editValue(1);
        EXPECT_EQ(recorder.fired, std::vector<std::string>{row.command}) << row.valueName;
        // The list is not cleared between press and release, so the same single entry afterwards
        // shows that the release added nothing.
        value->editValue(0);
        EXPECT_EQ(recorder.fired, std::vector<std::string>{row.command})
            << "the release fired " << row.valueName;
    }
    // Two buttons held at once: one command each.
    recorder.fired.clear();
    // Neither button is released in between: the second press must count although the first is
    // still held.
    nudge->findValue("moveUpMore")->editValue(1);
    nudge->findValue("moveDownMore")->editValue(1);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"Up More", "Down More"}));

    // A copy's values fire through the copy.
    auto* copy = static_cast<PNudgeController*>(nudge->clone());
    // The original goes before the copy is used, so a copied value that still reported to the
    // original would not pass here.
    nudge->releaseRef();
    recorder.fired.clear();
    copy->findValue("trimEndRight")->editValue(1);
    EXPECT_EQ(recorder.fired, std::vector<std::string>{"End Right"});
    copy->releaseRef();
}

TEST(PNudgeController, IgnoresOtherSendersAndTagsBeyondItsTable)
{
    NudgeRecorder recorder;
    auto* nudge = new PNudgeController;
    // A value added later with tag 10, and one of another owner reporting here.
    UValue* extra = nudge->addBoolValue(nudge, PNudgeController::kValueCount, "extra");
    // The tags of the table run from 0 to 9, so 10 is the first one beyond it.
    extra->editValue(1);
    auto* stranger = new UValue;
    // Tag 2 is the tag of "moveLeft", so the tag alone would fire "Left". The value is not one of
    // the controller's own, and that is why it must be ignored.
    stranger->setController(nudge, 2, false);
    stranger->editValue(1);
    // Detached before its release, so that it no longer refers to the controller.
    stranger->setController(nullptr, 0, false);
    stranger->releaseRef();
    // Not a value at all.
    auto* other = new CmObject;
    // Calls update directly with an object that is no value, so the sender's type has to be
    // checked before a tag is read from it.
    nudge->update(other, 1);
    other->releaseRef();
    EXPECT_TRUE(recorder.fired.empty());
    nudge->releaseRef();
}

TEST(PNudgeController, RegistersItsCommandsWithTheirDefaultKeys)
{
    PNudgeController::registerCommands();
    GCommandManager& manager = GCommandManager::instance();
    // Created before the keys are pressed, since it is the handler that receives what they fire.
    NudgeRecorder recorder;
    for (const NudgeRow& row : kNudgeRows)
    {
        GCommand* command = manager.findCommand("Nudge", row.command);
        ASSERT_NE(command, nullptr) << row.command;
        std::vector<GKeyCommand*> keys;
        manager.findKeyCommands("Nudge", row.command, keys);
        // The four up and down commands have no default key, so there is nothing to press for
        // them.
        if (row.virtualKey == 0)
        {
            EXPECT_TRUE(keys.empty()) << row.command << " has no default key";
            continue;
        }
        // Built from the virtual key alone, with no character, because arrows are told apart by
        // key code and modifiers.
        const UKeyCode key(0, static_cast<uint8>(row.virtualKey), static_cast<uint8>(row.modifiers));
        ASSERT_EQ(keys.size(), 1u) << row.command;
        EXPECT_EQ(keys[0]->getPackedKey(), GCommandManager::keyHash(key)) << row.command;
        // The key fires the command.
        recorder.fired.clear();
        // Goes the whole way from the key through the table to the recorder, which shows that the
        // binding leads to this command and not just that it exists.
        EXPECT_TRUE(manager.handleKey(key)) << row.command;
        EXPECT_EQ(recorder.fired, std::vector<std::string>{row.command});
    }
    // The arrows without a modifier are left to the editors.
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, UKeyCode::kLeft, 0)), nullptr);
}

TEST(PNudgeController, EveryEditUnitOffersTheOneInstanceToItsTemplates)
{
    PEditUnitController unit;
    PEditUnitController other;
    // Shared by both units, so a button in any editor's toolbar works on the same values.
    PNudgeController* instance = PNudgeController::getInstance();
    EXPECT_EQ(unit.findSubController("nudge"), instance);
    EXPECT_EQ(other.findSubController("nudge"), instance);
    EXPECT_EQ(unit.findSubController("nudges"), nullptr);

    // A toolbar button bound inside the "nudge" controller element.
    QuivraTesting::SkinTemplate bar("NudgeTestBar", "size='0,0,60,20'",
                                    "<controller name='nudge'><switch name='moveUpMore' style='push' "
                                    "size='0,0,20,20'/></controller>");
    // The unit is the view's controller. The "nudge" element asks it for the sub controller, and
    // the switch inside finds its value there, which is why the button ends up on the shared
    // instance.
    UView* view = UIWizard::instance()->createView("NudgeTestBar", &unit);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->countSubViews(), 1);
    ASSERT_TRUE(view->getSubView(0)->isA("UControl"));
    UValue* bound = static_cast<UControl*>(view->getSubView(0))->getValue();
    EXPECT_EQ(bound, instance->findValue("moveUpMore"));
    NudgeRecorder recorder;
    bound->editValue(1);
    bound->editValue(0);
    EXPECT_EQ(recorder.fired, std::vector<std::string>{"Up More"});
    // The view goes before the instance does, because its button is still bound to one of the
    // instance's values.
    view->releaseRef();

    // After the terminator's release a new instance comes.
    PNudgeController::releaseInstance();
    // The second call finds no instance left and must do nothing.
    PNudgeController::releaseInstance();
    // The old pointers are not to be used from here on. The new instance is judged by its values
    // and not by its address, which may be the old one again.
    PNudgeController* fresh = PNudgeController::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->countValues(), PNudgeController::kValueCount);
}
