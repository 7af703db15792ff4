#pragma once
// The gadget viewer: a small panel next to the overlay's picked gadget that
// names the item, shows the remote control assigned to it (or "Unassigned"),
// lets the user rename or reset that control or choose one from the list of
// the remote's controls, and shows the context remote's messages and
// questions. Its layout is the skin's ("RemoteItemGadgetViewer" with its
// message and question contents); the overlay holds one controller.
//
// A viewer opened by picking closes at the first 2-second tick with the
// pointer outside it, unless it was made sticky (a click into it, Return, a
// message, a question or an assignment).

#include "gui/graphics/ucolor.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/umatrixview.h"

#include <string>
#include <vector>

class FViewNode;
class PRemoteControlDescription;
class UBitmap;
class UBitmapFont;
class PRemoteItem;
class PRemoteItemGadget;
class PRemoteItemGadgetController;
class PRemoteOverlayView;
class PRemoteViewsController;
class UMessageTimer;
class UTextEdit;
class UKeyCode;

// What the gadget viewer's lists draw with, from the description node they
// are made for: the bitmap fonts its properties "bmFontNormal" and
// "bmFontSelect" name, the selection colours its properties "SelectColor"
// and "SelectColorDim" (while the list is disabled) name, and the encoder
// pictures the description holds. The description owns them; a list
// without them draws text in the view's font on the view's selection.
struct PRemoteGadgetListLook
{
    void load(FViewNode* node);
    // The font for a row; null without one.
    UBitmapFont* fontFor(bool selected) const { return selected ? selectFont : normalFont; }
    // The text in the row's font, else in the port's.
    void drawText(UDrawPort& port, const char16* text, const URect& cell, bool selected) const;
    // Fills a selected row in the node's colour; false without one.
    bool drawSelection(UDrawPort& port, const URect& row, bool enabled) const;

    UBitmapFont* normalFont = nullptr;
    UBitmapFont* selectFont = nullptr;
    UBitmap* encoderBlack = nullptr;
    UBitmap* encoderWhite = nullptr;
    UBitmap* undefinedControl = nullptr;
    bool hasSelectColor = false;
    bool hasDimSelectColor = false;
    UColor selectColor;
    UColor dimSelectColor;
};

// The rows of a question's answers; choosing one (Return, a click) or the
// list going unanswered reports the selected row to the context remote.
class PRemoteAnswersListMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteAnswersListMatrixDef, UMatrixDef)
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kRowHeight = 16;

    explicit PRemoteAnswersListMatrixDef(PRemoteItemGadgetController* controller);
    ~PRemoteAnswersListMatrixDef() override;

    void setQuestion(const std::string& identifier, void* attachment, const std::vector<std::string>& answers);
    const std::vector<std::string>& getAnswers() const { return answers; }
    bool isAnswered() const { return answered; }
    // Reports the choice once; -1 when no row is chosen.
    void answer(int32 choice);
    // The view goes: an open question is answered with its selected row.
    void viewGone(int32 selected);

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    bool drawRowSelection(UDrawPort& port, const URect& rowRect, int32 row) override;
    bool keyDown(const UKeyCode& key) override;
    void setView(UMatrixView* newView) override;
    PRemoteGadgetListLook& getLook() { return look; }

private:
    PRemoteItemGadgetController* controller = nullptr;
    PRemoteGadgetListLook look;
    std::vector<std::string> answers;
    bool answered = false;
    std::string identifier;
    void* attachment = nullptr;
};

// The remote's controls by name; Return or a double click assigns the
// selected one to the current item.
class PRemoteAssignListMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteAssignListMatrixDef, UMatrixDef)
    CmObject* clone() const override { return nullptr; }

    explicit PRemoteAssignListMatrixDef(PRemoteItemGadgetController* controller);
    ~PRemoteAssignListMatrixDef() override;

    // "UpdateRemoteObjects", "RemoveRemoteObjects", "ShowRemoteObjectsInfo",
    // "HideRemoteObjectsInfo".
    bool notify(FMessage& message) override;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool drawRowSelection(UDrawPort& port, const URect& rowRect, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    bool keyDown(const UKeyCode& key) override;

    const std::vector<PRemoteControlDescription*>& getObjects() const { return objects; }
    bool isShowingInfo() const { return showInfo; }
    void choose(int32 row);
    PRemoteGadgetListLook& getLook() { return look; }
    // The info column's picture of a row: an endless encoder for a relative
    // control (white on the selection), else the undefined control; null
    // without the skin's pictures.
    UBitmap* infoBitmap(int32 row, bool selected) const;

private:
    void clearObjects();

    PRemoteItemGadgetController* controller = nullptr;
    PRemoteGadgetListLook look;
    std::vector<PRemoteControlDescription*> objects; // retained
    bool showInfo = false;
};

class PRemoteItemGadgetController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteItemGadgetController, UValueContainer)

    // Value tags.
    static constexpr int32 kItemName = 1000;
    static constexpr int32 kObjectName = 1001;
    static constexpr int32 kAssignedRemote = 1002;
    static constexpr int32 kResetAssignment = 1003;
    static constexpr int32 kStickyViewer = 1004;
    static constexpr int32 kShowInfo = 1005;
    static constexpr int32 kShowList = 1006;
    static constexpr int32 kScrollAssignments = 1007;
    static constexpr int32 kMessage = 1008;
    static constexpr int32 kQuestion = 1009;
    static constexpr int32 kAnswer0 = 1010;

    // Flags.
    static constexpr uint32 kGadgetTop = 0x1;
    static constexpr uint32 kGadgetLeft = 0x2;
    static constexpr uint32 kKeyboardNavigation = 0x4;
    static constexpr uint32 kMessageShown = 0x8;
    static constexpr uint32 kQuestionShown = 0x10;

    static constexpr int32 kOpenDelay = 500;
    static constexpr int32 kCloseTick = 2000;
    static constexpr int32 kMessageTime = 5000;
    static constexpr int32 kListHeight = 141;
    // The list of controls scrolls down in steps of 17 pixels, across by
    // the pixel.
    static constexpr int32 kListScrollStep = 17;

    PRemoteItemGadgetController(PRemoteViewsController* controller, PRemoteOverlayView* overlay);
    PRemoteItemGadgetController(const PRemoteItemGadgetController&) = delete;
    PRemoteItemGadgetController& operator=(const PRemoteItemGadgetController&) = delete;
    ~PRemoteItemGadgetController() override;
    CmObject* clone() const override { return nullptr; }

    // IController, as the skin asks it.
    bool hasProperty(const char8* name) override;
    UView* createView(const char8* name, FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    void update(CmObject* sender, int32 code) override;
    // The timers' messages.
    bool notify(FMessage& message) override;

    void openViewer(PRemoteItemGadget* gadget);
    void closeViewer();
    void startOpenTimer();
    // Keys the overlay offers first; true when taken.
    bool handleKey(const UKeyCode& key);
    void makeSticky();
    // Shows the item's assignment when the viewer is open.
    void showAssignment(PRemoteItem* item);
    void showMessage(const char8* text, int32 seconds);
    void hideMessage();
    bool askQuestion(const char8* identifier, void* attachment, const char8* question, const char8* answer0,
                     const char8* answer1, const char8* answer2);
    void hideQuestion();

    UView* getViewer() const { return viewer; }
    uint32 getFlags() const { return flags; }
    void setFlagBit(uint32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    PRemoteOverlayView* getOverlay() const { return overlay; }
    PRemoteViewsController* getViewsController() const { return controller; }
    UMatrixView* getAnswersList() const { return answersList; }
    UMatrixView* getAssignList() const { return assignList; }
    UTextEdit* getNameField() const { return nameField; }
    UView* getMessageFrame() const { return messageFrame; }
    UView* getQuestionFrame() const { return questionFrame; }
    bool isSticky();
    bool isListShown();
    // The item of the overlay's current gadget.
    PRemoteItem* currentItem() const;
    // Whether a timer is waiting (tests step the clock and run the idle pass).
    bool isCloseTimerPending() const;
    bool isOpenTimerPending() const;
    bool isMessageTimerPending() const;

private:
    enum Timer : int32
    {
        kOpenTimer = 1,
        kCloseTimer,
        kMessageTimer
    };
    void startTimer(Timer which, int32 milliseconds);
    void stopTimer(Timer which);
    UMessageTimer*& timerSlot(Timer which);
    void setNumber(int32 tag, int64 number);
    void setText(int32 tag, const char8* text);
    void setText16(int32 tag, const char16* text);
    int64 number(int32 tag);
    UValue* valueOf(int32 tag);
    void showList(bool on);
    // A section frame to a new height; the viewer grows away from the gadget.
    void resizeSection(UView* frame, int32 height);
    void removeSectionContent(UView* frame);
    void enableViewerControls(bool on);

    PRemoteViewsController* controller = nullptr;
    PRemoteOverlayView* overlay = nullptr;
    UView* viewer = nullptr; // retained
    UTextEdit* nameField = nullptr;
    UView* assignFrame = nullptr;
    UMatrixView* assignList = nullptr;
    UView* messageFrame = nullptr;
    UView* questionFrame = nullptr;
    UMatrixView* answersList = nullptr;
    uint32 flags = 0;
    UMessageTimer* openTimer = nullptr;
    UMessageTimer* closeTimer = nullptr;
    UMessageTimer* messageTimer = nullptr;
    std::vector<UValue*> tagged; // by tag - kItemName, not held (the container holds them)
};
