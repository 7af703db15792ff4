#pragma once
// PInspectorInfoView, the inspector panel of a track or device: it builds
// the inspected object's "Inspector View" and remembers which of its
// sections (the expand views inside) are open, per object class in a state
// store kept for the program's run and in the object's own attributes under
// 'Insp', so a panel for a class seen before opens the same sections. The
// "Inspector" commands open, close and step through the sections.

#include "gui/graphics/upen.h"
#include "gui/views/uview.h"

#include <vector>

class FAttributes;
class PInspectorCommandsHandler;
class UExpandView;

class PInspectorInfoView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PInspectorInfoView, UView)

    static constexpr const char8* kCommandCategory = "Inspector";
    static constexpr const char8* kViewCategory = "Inspector View";
    static constexpr uint32 kStateId = 0x496E7370; // 'Insp'

    explicit PInspectorInfoView(const URect& frame);
    PInspectorInfoView(const PInspectorInfoView&) = delete;
    PInspectorInfoView& operator=(const PInspectorInfoView&) = delete;
    ~PInspectorInfoView() override;
    CmObject* clone() const override { return nullptr; }

    // The object to inspect (held), and the panel built for it.
    void setObject(CmObject* object);
    CmObject* getObject() const { return object; }
    void rebuild();
    // Told (update with this panel, 1) before every rebuild; not held.
    void setLayoutObserver(CmObject* observer) { layoutObserver = observer; }
    // A copy is kept; null removes it.
    void setBackgroundBrush(const UBrush* brush);
    // The store of the section states; held.
    void setStateStore(FAttributes* store);
    FAttributes* getStateStore() const { return stateStore; }

    // "Interpret"/"CanInterpret" of the "Inspector" actions.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;

    UView* getPanel() const { return panel; }
    // The sections of the panel, in order.
    std::vector<UExpandView*> collectSections() const;
    // The section of that title, or null.
    UExpandView* findSection(const char16* title) const;
    PInspectorCommandsHandler* getCommandsHandler() const { return handler; }

    // What follows "Toggle " and precedes " Section" in a command name; false
    // when the name has not that form or names nothing.
    static bool sectionOfToggle(const char8* name, Veltraxon::String& section);

private:
    void saveState();
    void restoreState();
    FAttributes* classState(bool create);
    int32 interpret(const char8* name, bool checkOnly);

    CmObject* object = nullptr;
    CmObject* layoutObserver = nullptr;
    UBrush* background = nullptr;
    FAttributes* stateStore = nullptr;
    PInspectorCommandsHandler* handler = nullptr;
    UView* panel = nullptr;
};
