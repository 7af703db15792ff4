#include "gui/preferences/ukeycodeedit.h"

#include "base/strings/vstring.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"

#include <gtest/gtest.h>

#include <string>

namespace KeyCodeEditTests
{

std::string keyEditNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

class KeyEditListener : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        if (code == 1) heard.push_back(sender);
    }
    std::vector<CmObject*> heard;
};

TEST(UKeyCodeEdit, TheDialogsOwnKeysAndBareModifiersPassCommandTabIsCaptured)
{
    constexpr uint8 kShift = UKeyCode::kShift;
    constexpr uint8 kCommand = UKeyCode::kCommand;
    struct Case
    {
        const char* what;
        UKeyCode key;
        bool taken;
        const char* shown;
    } cases[] = {
        {"Shift", UKeyCode(0, UKeyCode::kShiftKey, kShift), false, ""},
        {"Command", UKeyCode(0, UKeyCode::kCommandKey, kCommand), false, ""},
        {"Option", UKeyCode(0, UKeyCode::kOptionKey, UKeyCode::kOption), false, ""},
        {"Tab", UKeyCode(0, 2, 0), false, ""},
        {"Shift+Tab", UKeyCode(0, 2, kShift), false, ""},
        {"PgUp", UKeyCode(0, 15, 0), false, ""},
        {"PgDown", UKeyCode(0, 16, 0), false, ""},
        {"F1", UKeyCode(0, 40, 0), false, ""},
        {"Command+Tab", UKeyCode(0, 2, kCommand), true, "Ctrl+Tab"},
        {"Shift+PgUp", UKeyCode(0, 15, kShift), true, "Shift+PgUp"},
        {"F2", UKeyCode(0, 41, 0), true, "F2"},
        {"Command+Shift+a", UKeyCode(u'a', 0, kCommand | kShift), true, "Ctrl+Shift+A"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        auto* field = new UKeyCodeEdit(Veltraxon::Rect(0, 0, 120, 18), 1);
        EXPECT_TRUE(field->wantsFocus());
        KeyEditListener listener;
        field->addDependent(&listener);
        EXPECT_EQ(field->onKeyDown(entry.key), entry.taken);
        Veltraxon::String text;
        field->getText(text);
        EXPECT_EQ(keyEditNarrow(text), entry.shown);
        EXPECT_EQ(listener.heard.size(), entry.taken ? 1u : 0u);
        if (entry.taken)
        {
            EXPECT_EQ(field->getKeyCode().modifiers, entry.key.modifiers);
            EXPECT_NE(field->getKeyCode().character, u'a') << "kept upper-cased";
        }
        else
            EXPECT_TRUE(field->getKeyCode().isEmpty());
        field->removeDependent(&listener);
        field->releaseRef();
    }
}

TEST(UKeyCodeEdit, AFieldThatHoldsAKeyKeepsItWhenAReservedKeyComes)
{
    auto* field = new UKeyCodeEdit(Veltraxon::Rect(0, 0, 120, 18), 1);
    ASSERT_TRUE(field->onKeyDown(UKeyCode(u'q', 0, UKeyCode::kCommand)));
    EXPECT_FALSE(field->onKeyDown(UKeyCode(0, 2, 0)));
    Veltraxon::String text;
    field->getText(text);
    EXPECT_EQ(keyEditNarrow(text), "Ctrl+Q");
    EXPECT_EQ(field->getKeyCode().character, u'Q');
    field->releaseRef();
}

TEST(UKeyCodeEdit, FocusShowsTheFieldInvertedAndLeavingRestoresIt)
{
    auto* field = new UKeyCodeEdit(Veltraxon::Rect(0, 0, 120, 18), 1);
    const UColor text = field->getTextFont().getColor();
    const UColor background = field->getFillBrush().getColor();
    ASSERT_FALSE(text == background) << "a swap must be visible";
    field->onFocusIn();
    EXPECT_TRUE(field->getTextFont().getColor() == background);
    EXPECT_TRUE(field->getFillBrush().getColor() == text);
    field->onFocusOut();
    EXPECT_TRUE(field->getTextFont().getColor() == text);
    EXPECT_TRUE(field->getFillBrush().getColor() == background);
    field->releaseRef();
}

} // namespace KeyCodeEditTests

namespace KeyCodeEditTests
{

// A focused field takes the keys the menus would take first (the key
// equivalents of commands), and only while it has the focus.
TEST(UKeyCodeEdit, WhileFocusedItTakesKeysAheadOfTheMenus)
{
    auto* field = new UKeyCodeEdit(Veltraxon::Rect(0, 0, 120, 18), 1);
    const UKeyCode undo(u'z', 0, UKeyCode::kCommand);
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(undo, true)) << "not focused";
    field->onFocusIn();
    EXPECT_TRUE(field->isHookingKeys());
    EXPECT_TRUE(UPlatformController::dispatchKeyToHooks(undo, true));
    Veltraxon::String text;
    field->getText(text);
    EXPECT_EQ(keyEditNarrow(text), "Ctrl+Z");
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(undo, false)) << "key ups pass";
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(UKeyCode(0, 2, 0), true)) << "Tab still travels";
    field->onFocusOut();
    EXPECT_FALSE(field->isHookingKeys());
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(UKeyCode(u'x', 0, UKeyCode::kCommand), true));
    field->onFocusIn();
    field->releaseRef(); // going while focused lets go of the keys too
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(undo, true));
}

} // namespace KeyCodeEditTests
