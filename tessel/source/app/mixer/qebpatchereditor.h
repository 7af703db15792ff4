#pragma once
// The routing editor of an insert slot: a small patch bay over the junction
// a patcher edits. The patcher view draws a connector picture and, per
// speaker, an upper pin for the source's output and a lower pin for the
// patcher's input; each pin's frame tells whether that speaker is connected
// here (source and patcher directly), elsewhere (through the slot's
// operator or another one), both or not at all. The editor dialog holds a
// large view that edits pins, buttons that rotate either row or both, a
// "Link" switch and "Reset".
//
// Every edit goes through the patcher, which suspends nothing itself: the
// enclosing channel rebuilds its chain when told (QebOpPatcher's routing
// owner), and the patcher's change notice rebuilds every view showing it.

#include "base/strings/vstring.h"
#include "gui/controls/ubitmapdisplay.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/views/uimage.h"

#include <array>

class FViewNode;
class IController;
class QebOperator;
class QebOpPatcher;
class UBitmap;
class UIntValue;
class UValue;

// One frame of its picture, chosen by its value; the wheel changes nothing.
class UPinDisplay : public UBitmapDisplay
{
    CM_DECLARE_CLASS_IDENTITY(UPinDisplay, UBitmapDisplay)

    UPinDisplay(const URect& frame, UValue* value, UBitmap* picture);
    UPinDisplay(const UPinDisplay& other) = default;
    CmObject* clone() const override { return new UPinDisplay(*this); }

    bool notify(FMessage& message) override;
};

class QEBPatcherView : public UImage
{
    CM_DECLARE_CLASS_IDENTITY(QEBPatcherView, UImage)

public:
    static constexpr int32 kMaxColumns = 12;
    static constexpr int32 kPinFrames = 10;
    // Frames of the pin picture: the upper row's from 0, the lower row's from 5.
    static constexpr int32 kElsewhereOnly = 0;
    static constexpr int32 kHereAndElsewhere = 1;
    static constexpr int32 kHereOnly = 2;
    static constexpr int32 kUnconnected = 3;
    static constexpr int32 kNoSpeaker = 4;
    static constexpr int32 kLowerRow = 5;
    static constexpr int32 kLabelRow = 24;

    // `connector` is the background; `pins` the ten frames stacked. The view
    // is a dependent of the patcher and of the lock value (neither held).
    QEBPatcherView(const URect& frame, UBitmap* connector, UBitmap* pins, QebOpPatcher* patcher, UValue* lock,
                   int32 slotIndex, const char16* name, bool showsLabels);
    QEBPatcherView(const QEBPatcherView& other);
    QEBPatcherView& operator=(const QEBPatcherView&) = delete;
    ~QEBPatcherView() override;
    CmObject* clone() const override { return new QEBPatcherView(*this); }

    // The lock value's destruction forgets it; any other notice rebuilds,
    // also one of the source (a rotation of its outputs is its own change).
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onMouseDown(const Veltraxon::Point& where) override;

    void rebuildPins();

    int32 getColumnCount() const { return columns; }
    // The frame a pin shows; -1 outside the columns.
    int32 upperFrame(int32 column) const;
    int32 lowerFrame(int32 column) const;
    void setOpensEditor(bool state) { opensEditor = state; }
    void setEditsPins(bool state) { editsPins = state; }
    QebOpPatcher* getPatcher() const { return patcher; }
    int32 getSlotIndex() const { return slotIndex; }
    const Veltraxon::String& getName() const { return name; }

    // The operator whose outputs the upper row shows: the patcher's source,
    // else the slot's operator of the channel unit that holds the patcher
    // (then every upper speaker counts as connected here).
    static QebOperator* sourceOf(QebOpPatcher* patcher, int32 slotIndex, bool& implicit);

    // The skin's control class of an insert slot's small patcher view: built
    // for the slot (its controller) over the slot's patcher, with the
    // node's "bitmap" and "pins" pictures (the small connector and pins
    // when it names none). None for a controller that is no slot with a
    // patcher.
    static constexpr const char8* kSlotViewClass = "QEBPatcherView";
    static constexpr const char8* kSlotConnectorPicture = "bmPatchConnector";
    static constexpr const char8* kSlotPinPicture = "bmPinConnector";
    static UView* makeSlotView(FViewNode* node, IController* controller);

    // Opens the editor on a double click; tests replace the dialog's run.
    using EditorOpener = void (*)(QebOpPatcher* patcher, UValue* lock, int32 slotIndex, const char16* name);
    static void setEditorOpener(EditorOpener opener);

private:
    void forget();
    void watchSource(QebOperator* source);
    void releasePins();
    bool locked() const;

    Veltraxon::String name;
    QebOpPatcher* patcher = nullptr;
    // The source the upper row shows, followed as the patcher is.
    QebOperator* watchedSource = nullptr;
    UBitmap* pinPicture = nullptr;
    std::array<UIntValue*, kMaxColumns> upper{};
    std::array<UIntValue*, kMaxColumns> lower{};
    UValue* lock = nullptr;
    int32 columns = 0;
    int32 slotIndex = 0;
    bool opensEditor = true;
    bool editsPins = false;
    bool showsLabels = false;
};

class QEBPatcherEditor : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(QEBPatcherEditor, UModalDialog)

public:
    static constexpr const char8* kConnectorPicture = "bmPatchConnectorBig";
    static constexpr const char8* kPinPicture = "bmPinConnectorBig";
    static constexpr const char16* kHelpTopic = u"patcher/editor";
    static constexpr int32 kUpperLeftTag = 1000;
    static constexpr int32 kUpperRightTag = 1001;
    static constexpr int32 kLowerLeftTag = 1002;
    static constexpr int32 kLowerRightTag = 1003;
    static constexpr int32 kLinkTag = 1004;
    static constexpr int32 kResetTag = 1005;

    // The caller runs it modally and releases it.
    QEBPatcherEditor(QebOpPatcher* patcher, UValue* lock, int32 slotIndex, const char16* slotName);
    QEBPatcherEditor(const QEBPatcherEditor&) = delete;
    QEBPatcherEditor& operator=(const QEBPatcherEditor&) = delete;
    ~QEBPatcherEditor() override;

    // The dialog's controls by tag.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    QEBPatcherView* getView() const { return view; }
    UIntValue* getLinkValue() const { return link; }
    int32 getSlotIndex() const { return slotIndex; }

    // Made, run modally and released.
    static void run(QebOpPatcher* patcher, UValue* lock, int32 slotIndex, const char16* slotName);

private:
    QebOpPatcher* patcher = nullptr;
    int32 slotIndex = 0;
    Veltraxon::String slotName;
    QEBPatcherView* view = nullptr;
    UIntValue* link = nullptr;
};
