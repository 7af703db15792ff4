#pragma once
// What the project window's drop zones and editor holders ask of the arrange
// controller that made them. The controller implements it; the views keep a
// plain pointer, since the controller outlives its window's views.

class MEvent;
class MRoot;
class UDragPack;
class PEditorView;
class PTrackInspectorView;

class IArrangeViewOwner
{
public:
    // The event a drag carries in its first item: the item itself when it is
    // an "MEvent", the first object of a "GSelection" when that is one, the
    // first event of an "MTransferMatrix"'s first track; else null.
    static MEvent* getDraggedEvent(UDragPack* drag);

    // The project the controller edits; null while it has none.
    virtual MRoot* getRoot() = 0;
    // The controller's editor-view update step, which the editor holder runs
    // in place of removing its children itself.
    virtual void updateEditorView(bool removeEditors, bool showEditor) = 0;
    // The holders tell the controller they are going.
    virtual void editorViewGone(PEditorView* view) = 0;
    virtual void inspectorViewGone(PTrackInspectorView* view) = 0;
    // The track the inspector shows: the first selected one of the main track
    // list; null while none is selected (an owner without lists has none).
    virtual MEvent* getInspectedTrack() { return nullptr; }

protected:
    ~IArrangeViewOwner() = default;
};
