#pragma once
// A text edit with a small down arrow at its right edge. The user types a
// text, or presses the arrow (or Down Arrow) to pick one of the texts of a
// second value, the list value, from a pop-up; the pick is written into the
// box's own value. The box draws nothing itself: it holds its two children.
//
// The arrow is a momentary single-arrow up/down box whose value the box
// targets with tag 100: that value is at its maximum exactly while the arrow
// is held, so the choices open once per press.

#include "base/strings/vstring.h"
#include "gui/controls/ucontrol.h"

#include <vector>

class FViewNode;
class IController;
class UFont;
class UUpDownBox;

class UComboBox : public UControl
{
    CM_DECLARE_CLASS(UComboBox, UControl)

    static constexpr int32 kArrowWidth = 13;
    static constexpr int32 kArrowTag = 100;
    static constexpr int32 kDefaultListHeight = 100;
    // comboFlags: a pick reaches the value's target.
    static constexpr int32 kTargetUpdateOnSelect = 0x1;
    // The virtual key that opens the choices.
    static constexpr uint8 kDownArrowKey = 14;

    // A text edit over `value` fills the box left of the arrow.
    UComboBox(const Veltraxon::Rect& frame, int32 style, UValue* value, UValue* listValue,
              const char16* title, int32 fieldWidth);
    // The given view shows the text instead (the box takes it as a child).
    UComboBox(const Veltraxon::Rect& frame, UValue* value, UValue* listValue, UView* textView);
    UComboBox() = default;
    // Shares the list value (a reference of its own) and the text view; the
    // arrow is a child of the original, which the copy does not take.
    UComboBox(const UComboBox& other);
    UComboBox& operator=(const UComboBox&) = delete;
    ~UComboBox() override;

    // The index of the chosen entry, -1 when nothing was chosen.
    virtual int32 openChoices();

    void setTextView(UView* view);
    UView* getTextView() const { return textView; }
    void setListValue(UValue* value);
    UValue* getListValue() const { return listValue; }
    UUpDownBox* getArrowButton() const { return arrow; }
    void setFont(const UFont& font);
    void setTextAlignment(uint8 flags);
    int32 getListHeight() const { return listHeight; }
    void setListHeight(int32 height) { listHeight = height; }
    int32 getComboFlags() const { return comboFlags; }
    void setComboFlags(int32 flags) { comboFlags = flags; }

    // The arrow's press; the box's own value is not followed here.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;

    // How a list of texts pops up: the texts, the row shown selected, the
    // pop-up's frame in screen coordinates; answers the chosen row or -1.
    // The default shows a string list in a pop-up window; tests install
    // their own. Answers the one before.
    using ChoicePopup = int32 (*)(UComboBox* box, const std::vector<Veltraxon::String>& texts, int32 selected,
                                  const Veltraxon::Rect& where);
    static ChoicePopup setChoicePopup(ChoicePopup popup);

    // The creator "combobox" of the named control creators: the node's
    // value, the list value its "menu" names, its frame (an empty width or
    // height from the scheme), style, "just" and font; "noTargetUpdateOnSelect"
    // in its "style" keeps a pick from the value's target.
    static UView* createFromDescription(FViewNode* node, IController* controller);

private:
    void bindOwnText();
    void makeArrow();
    int32 openMenuChoices();
    int32 openListChoices();

    UValue* listValue = nullptr;
    UView* textView = nullptr;
    UUpDownBox* arrow = nullptr;
    int32 listHeight = kDefaultListHeight;
    int32 comboFlags = 0;
};
