#pragma once
// The finder's view: the chosen filter's settings in a frame, the filter
// choice (with two filters or more), Start and Stop in a column at the right,
// the results in a matrix and, with flag 16, a location line under them.
//
// Start runs the search with the chosen filter: on the GUI thread (the
// finder serves events after each result), or, with the finder threaded, on
// a UFinderThread that posts "MsgFindFinished" to the view when it is done.
// While a threaded search runs the view's running flag is set; the view must
// not go before the thread posted its end, which is why the finder window and
// dialog refuse to close while a search runs and stop it first.

#include "base/containers/cmtlinkedlist.h"
#include "base/threads/fthread.h"
#include "gui/views/uview.h"

#include <atomic>

class CmObjectFilter;
class UFinder;
class UFrame;
class ULabel;
class UMatrixView;
class UOptionMenu;
class USeparator;
class UStringListValue;
class UTextButton;
class UValue;

class UFinderView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UFinderView, UView)

    // Finder flags, given to the window, the dialog and the view.
    static constexpr int32 kStartAtOnce = 0x1;
    static constexpr int32 kThreadedSearch = 0x2;
    static constexpr int32 kDragResults = 0x4;
    static constexpr int32 kMatrixBit28 = 0x8;
    static constexpr int32 kLocationLine = 0x10;
    static constexpr int32 kNoBit22 = 0x20;

    static constexpr int32 kStartTag = 2000;
    static constexpr int32 kStopTag = 2001;
    static constexpr int32 kChoiceTag = 2002;

    static constexpr const char* kStartMessage = "MsgStart";
    static constexpr const char* kUpdateListMessage = "MsgUpdateList";
    static constexpr const char* kFindFinishedMessage = "MsgFindFinished";

    // The view retains the finder and becomes its view.
    UFinderView(const URect& rect, UFinder* finder, int32 flags);
    UFinderView(const UFinderView&) = delete;
    UFinderView& operator=(const UFinderView&) = delete;
    ~UFinderView() override;
    CmObject* clone() const override { return nullptr; }

    // Start, Stop and the filter choice.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "MsgStart", "MsgUpdateList", "MsgFindFinished".
    bool notify(FMessage& message) override;

    // The matrix shows as many rows as the finder has results.
    void updateList();
    // The search with the chosen filter on the calling thread, without the
    // begin and end steps.
    void findChosen();
    // The chosen filter and its view (null when it has none).
    CmObjectFilter* getChosenFilter() const;
    int32 getChosenIndex() const;

    bool isSearchRunning() const { return (viewFlags.load() & kSearching) != 0; }
    UFinder* getFinder() const { return finder; }
    UMatrixView* getMatrix() const { return matrix; }
    UTextButton* getStartButton() const { return startButton; }
    UTextButton* getStopButton() const { return stopButton; }
    ULabel* getLocationLabel() const { return locationLabel; }
    UOptionMenu* getFilterChoice() const { return filterChoice; }
    UFrame* getFilterFrame() const { return filterFrame; }
    // The settings view of filter `index` (null for one without).
    UView* getFilterView(int32 index) const;
    int32 getFlags() const { return finderFlags; }

    // Presses a button as the user would: its value to 1, told.
    static void press(UTextButton* button);
    // A control follows its value's enabled state: both change.
    static void enableControl(UView* control, bool enable);
    // One main-loop pass: `wait` lets it wait briefly for an event; without
    // it only waiting events and the deferred deliveries are served. Without
    // a running main loop (tools, tests) the controller's idle pass.
    static void serveEvents(bool wait);

    // Used by the search thread.
    void setSearching(bool state);

private:
    friend class UFinderThread;

    void beginSearch();
    void endSearch();
    void chooseFilter(int32 index);

    static constexpr uint16 kSearching = 0x1;

    UFinder* finder;
    UMatrixView* matrix = nullptr;
    UTextButton* startButton = nullptr;
    UTextButton* stopButton = nullptr;
    ULabel* locationLabel = nullptr;
    CmTLinkedList<UView*> filterViews;
    UOptionMenu* filterChoice = nullptr;
    UFrame* filterFrame = nullptr;
    std::atomic<uint16> viewFlags{0};
    // The filter of the running search, fixed when it began: the search
    // thread reads it instead of the GUI's choice.
    std::atomic<int32> searchFilter{0};
    int32 finderFlags;
    int32 margin = 0;
    UValue* startValue = nullptr;
    UValue* stopValue = nullptr;
    UStringListValue* choiceValue = nullptr;
};

// Runs one search of a finder view off the GUI thread, then posts
// "MsgFindFinished" to the view and deletes itself.
class UFinderThread : public Veltraxon::FThread
{
public:
    explicit UFinderThread(UFinderView* view) : FThread("Finder"), view(view) {}
    int32 run() override;

private:
    UFinderView* view;
};
