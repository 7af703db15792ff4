/*
 * Builds a small project and drives the track column with direct calls, without a real display or
 * a mixer. Tests add tracks and folders first, then call open(), which puts a track list over the
 * root, shows the column in a window and lets the registered factory build a row for an entry. A
 * row's controls take their values from the controller cached on the track, so that controller
 * must be attached before the row is made. Commands come back to the same controller as messages,
 * which it records and applies to those values. Changes that are announced later reach the column
 * when settle() is called.
 */
#pragma once
// A project built in code for the header column and the track list commands:
// a root whose track list holds test tracks (an "Audio" and a "MIDI" kind)
// and test folders, each track with a test controller (its name, solo, mute,
// record and monitor values; a mute may be linked to another track's, as a
// mixer group links them), an edit-unit factory registered for the test
// classes whose header rows hold a name field and a mute switch, and the
// window: a scroll view around the column, on the headless display.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/ptrackcontrollist.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/events/meventcontroller.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mlistnode.h"
#include "model/project/editunitfactory.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TrackListTesting
{

// The node takes over the caller's reference.
inline bool insertTrack(MDataNode* node, MEvent* track)
{
    // The accessor is released whether or not the insertion worked, and the caller gets the
    // result.
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(track);
    accessor->release();
    return inserted;
}

// The controller a header row binds to: named values, and the header's
// switches as "Interpret" actions that toggle them.
class TestTrackController : public MEventController
{
    CM_DECLARE_CLASS_IDENTITY(TestTrackController, MEventController)

    explicit TestTrackController(MEvent* track) : MEventController(track, nullptr), name(track->getName())
    {
        for (UIntValue* value : {&solo, &mute, &recordEnable, &monitor})
            value->setValue(0);
    }
    TestTrackController(const TestTrackController&) = delete;
    // A controller can't be copied: rows and linked controllers hold the addresses of its values,
    // and a copy would have values of its own.
    CmObject* clone() const override { return nullptr; }

    // Hands out pointers to the members, so they are good only as long as the controller lives. A
    // null key counts as an empty one and, like an unknown key, gives null.
    UValue* getValue(const char8* key) override
    {
        const std::string k(key ? key : "");
        if (k == "name") return &name;
        if (k == "solo") return &solo;
        if (k == "mute") return &mute;
        if (k == "recordEnable") return &recordEnable;
        if (k == "monitor") return &monitor;
        return nullptr;
    }
    // Handles "Interpret" itself and leaves other messages to the base class. An "Interpret"
    // without an action is refused with false.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return MEventController::notify(message);
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return false;
        const Veltraxon::String command(action->getName());
        // Recorded before the name is looked up, so commands without a switch appear in the list
        // too and still count as handled.
        commands.push_back(std::string(command.text8()));
        UIntValue* value = command == "Solo"            ? &solo
                           : command == "Mute"          ? &mute
                           : command == "Record Enable" ? &recordEnable
                           : command == "Monitor"       ? &monitor
                                                        : nullptr;
        if (!value) return true;
        // Nonzero becomes 0 and 0 becomes 1.
        const int32 next = value->getValue() ? 0 : 1;
        value->setValue(next);
        // A linked group switches its members with it.
        if (value == &mute && linkedMute) linkedMute->setValue(next);
        return true;
    }

    UStringValue name;
    UIntValue solo{0, 1};
    UIntValue mute{0, 1};
    UIntValue recordEnable{0, 1};
    UIntValue monitor{0, 1};
    // Points into another controller and is not owned; null means no link.
    UIntValue* linkedMute = nullptr;
    std::vector<std::string> commands;
};

class TestTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(TestTrack, MTrackEvent)

    TestTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    TestTrack(const TestTrack& other) = default;
    // A whole copy: content and data of its own, as a real copy has.
    MEvent* duplicate(int32) override
    {
        // The new track holds its own references to content and data, so the local ones are
        // released once it exists. The copy has no controller attached here, and its duplicable
        // flag is back at true whatever the source's is.
        auto* content = new MListNode(getName());
        auto* data = new MTrack;
        auto* copy = new TestTrack(content, data);
        content->releaseRef();
        data->releaseRef();
        copy->setName(getName());
        return copy;
    }
    bool isDuplicable() override { return duplicable; }

    // A test sets this to false to see how a command treats a track that refuses to be copied.
    bool duplicable = true;
};

class TestFolder : public MFolderTrack
{
    CM_DECLARE_CLASS_NO_RECORD(TestFolder, MFolderTrack)

    TestFolder(MRoot* root, const char16* name) : MFolderTrack(root, name) {}
    TestFolder(const TestFolder& other) = default;
};

// The rows: a template 200 x 36 with the name field at the left and the
// mute switch at the right, built for the track's controller.
class TestControlsFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(TestControlsFactory, EditUnitFactory)

    explicit TestControlsFactory(MTrackEvent* track) : track(track) {}
    TestControlsFactory(const TestControlsFactory& other) = default;
    CmObject* clone() const override { return new TestControlsFactory(*this); }

    bool hasView(int32 index) override { return index == 0 || index == 1; }
    // Builds one row. The controller is looked up at this moment, so one attached later is not
    // seen by the controls already made.
    UView* createControls() override
    {
        auto* content = new UView(URect(0, 0, 200, 36));
        CmObject* object = track ? track->peekController() : nullptr;
        // The class is checked before the cast. Without a fitting controller the row still gets
        // both controls, but with null values.
        auto* controller =
            object && object->isA("MEventController") ? static_cast<MEventController*>(object) : nullptr;
        content->addView(
            new UControl(URect(4, 2, 120, 18), u"name", controller ? controller->getValue("name") : nullptr));
        content->addView(new USwitch(URect(150, 2, 170, 18),
                                     controller ? controller->getValue("mute") : nullptr, nullptr, 0));
        ++made;
        return new PTrackControls(content);
    }

    MTrackEvent* track;
    // Counts the rows made by all factories in the process. Nothing here sets it back, so a test
    // should compare it with the count it took beforehand.
    static inline int32 made = 0;
};

// Creates the factory for one track. The context is first cast to the common object class and then
// checked by class name; anything but a track event gives a factory with a null track, whose rows
// have no values.
inline CmObject* createTestControlsFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    auto* track = object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object) : nullptr;
    return new TestControlsFactory(track);
}

inline void registerTestFactories()
{
    // The registry outlives a single test while SetUp runs for each one, so the flag keeps the
    // classes from being registered again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Tracks and folders share one create function, since a folder passes the same track check and
    // its row looks the same.
    registry->registerComponent(EditUnitFactory::kCategory, "TestTrack", 0x7FFFFFFF,
                                createTestControlsFactory);
    registry->registerComponent(EditUnitFactory::kCategory, "TestFolder", 0x7FFFFFFF,
                                createTestControlsFactory);
}

class TrackListTest : public testing::Test
{
protected:
    static constexpr int32 kColumnWidth = 200;
    static constexpr int32 kVisibleHeight = 300;

    void SetUp() override
    {
        registerTestFactories();
        UPlatformDisplay::set(&display);
        root = new MRoot(&document);
    }

    // The window, on the display installed now; `left` and `top` on the screen.
    void makeWindow(int32 left = 0, int32 top = 0)
    {
        // Made only on the first call, so a derived fixture can install another display and choose
        // the place before open() asks for the window. Later calls keep the existing window and
        // ignore their arguments.
        if (!window)
            window = new UWindow(URect(left, top, left + kColumnWidth, top + kVisibleHeight), u"tracks");
    }

    void TearDown() override
    {
        // Modifiers and double-click state belong to the shared controller and would otherwise
        // carry over into the next test.
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
        // Null when a test never made a window, or when a derived fixture has already released it.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (column) column->releaseRef();
        if (collection) collection->releaseRef();
        for (TestTrackController* controller : controllers)
            controller->releaseRef();
        // Waiting updates are dropped while the root still exists.
        root->clearUpdateQueue();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    MDataNode* top() { return root->getChildNode(); }

    TestTrack* addTrack(const char16* name, MDataNode* into = nullptr)
    {
        auto* content = new MListNode(name);
        auto* data = new MTrack;
        auto* track = new TestTrack(content, data);
        content->releaseRef();
        data->releaseRef();
        track->setName(name);
        // A null target means the root's track list. The node now owns the track, so the returned
        // pointer is borrowed and must not be released by the test.
        insertTrack(into ? into : top(), track);
        attachController(track);
        return track;
    }
    TestFolder* addFolder(const char16* name, MDataNode* into = nullptr)
    {
        auto* folder = new TestFolder(root, name);
        insertTrack(into ? into : top(), folder);
        attachController(folder);
        return folder;
    }
    TestTrackController* attachController(MTrackEvent* track)
    {
        auto* controller = new TestTrackController(track);
        controller->retain(); // the fixture's, beside the track's cache
        track->setObject(MEvent::kControllerId, controller, 1, 3);
        controllers.push_back(controller);
        return controller;
    }
    static TestTrackController* controllerOf(MTrackEvent* track)
    {
        // The cast is unchecked: use this only for tracks that went through attachController().
        return static_cast<TestTrackController*>(track->peekController());
    }

    // The list over the root (every track), in its collection, and the
    // column in a scroll view of the window.
    void open()
    {
        collection = new PTrackListCollection;
        list = new PTrackList(root, -1);
        // The fixture keeps no reference of its own to the list; TearDown releases just the
        // collection.
        collection->addTrackList(list);
        column = new PTrackControlList(URect(0, 0, kColumnWidth, 0), list);
        column->setHeightScale(list->getHeightScale());
        column->setAttachment(UView::kAttachLeft | UView::kAttachRight);
        // The scroll view takes one reference and this one is the fixture's, so the column
        // outlives the window in TearDown and is released after it.
        column->retain();
        makeWindow();
        scroll = new UScrollView(URect(0, 0, kColumnWidth, kVisibleHeight), column);
        window->addView(scroll);
        window->show();
        // The column is told directly about the list, and settle() then delivers what was
        // deferred, so the rows are there when open() returns.
        column->update(list, 0);
        settle();
    }
    void settle() { FDependencies::instance()->flushDeferred(nullptr); }

    PTrackListEntry* entry(int32 index) { return list->entryAt(index); }
    UView* row(int32 index) { return column->findRowView(entry(index)); }
    // The middle of a row, in the column.
    Veltraxon::Point rowPoint(int32 index, int32 x = 60)
    {
        // A row from 36 to 72 gives y = 54. The default x of 60 stays left of the mute switch,
        // which spans 150 to 170.
        int32 topY = 0, bottomY = 0;
        column->getRowBounds(index, topY, bottomY);
        return Veltraxon::Point(x, (topY + bottomY) / 2);
    }
    std::vector<int32> selectedRows()
    {
        std::vector<int32> out;
        for (int32 i = 0; i < list->count(); ++i)
            if (entry(i)->getTrack()->isSelected()) out.push_back(i);
        return out;
    }
    void selectOnly(int32 index)
    {
        // Cleared first, so that an earlier selection doesn't stay beside the new one.
        list->deselectAll();
        list->setEntrySelected(entry(index), true);
    }
    void click(const Veltraxon::Point& where, int32 modifiers = 0, bool doubleClick = false)
    {
        // The click goes straight to the column, in its own coordinates, without passing through
        // the window. The shared state has to be set before the call and is put back after it, so
        // one click can't affect the next.
        UController::instance().setModifiers(modifiers);
        UController::instance().setDoubleClickState(doubleClick ? 2 : 0);
        column->onMouseDown(where);
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
    }
    std::vector<std::u16string> trackNames(MDataNode* node)
    {
        std::vector<std::u16string> names;
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        // An event without a name still takes its place as an empty string, so positions in the
        // result match the node's order.
        while (MEvent* event = accessor->next())
            names.push_back(event->getName() ? event->getName() : u"");
        accessor->release();
        return names;
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    MRoot* root = nullptr;
    UWindow* window = nullptr;
    UScrollView* scroll = nullptr;
    PTrackListCollection* collection = nullptr;
    PTrackList* list = nullptr;
    PTrackControlList* column = nullptr;
    std::vector<TestTrackController*> controllers;
};

} // namespace TrackListTesting
