#pragma once
// The project window's small views: the tempo and root-key drop zones, and
// the holders of the window's editor and track inspector.

#include "base/containers/cmarray.h"
#include "gui/views/uview.h"

class IArrangeViewOwner;

// Takes the tempo of a dropped part or clip as the project's tempo.
class PTempoDropView : public UView
{
public:
    PTempoDropView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PTempoDropView") == 0) || UView::isA(name);
    }
    const char* className() const override { return "PTempoDropView"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "PTempoDropView") == 0;
    }
    CmObject* clone() const override { return new PTempoDropView(*this); }

    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    // 2 when the tempo was taken (one undo step), 0 when refused.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

private:
    IArrangeViewOwner* controller;
};

// Takes the root key of a dropped part as the project's root key.
class PRootKeyDropView : public UView
{
public:
    PRootKeyDropView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PRootKeyDropView") == 0) || UView::isA(name);
    }
    const char* className() const override { return "PRootKeyDropView"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "PRootKeyDropView") == 0;
    }
    CmObject* clone() const override { return new PRootKeyDropView(*this); }

    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;
    IArrangeViewOwner* getController() const { return controller; }

private:
    IArrangeViewOwner* controller;
};

// Holds the project window's editor; the controller decides its children.
class PEditorView : public UView
{
public:
    PEditorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    PEditorView(const PEditorView&) = delete;
    PEditorView& operator=(const PEditorView&) = delete;
    ~PEditorView() override;
    CmObject* clone() const override { return nullptr; }

    // Runs the controller's editor-view update (editors removed, none shown).
    void removeAllViews() override;
    CmArray& getEditors() { return editors; }

private:
    IArrangeViewOwner* controller;
    CmArray editors{0, 10};
};

// Holds the project window's track inspector.
class PTrackInspectorView : public UView
{
public:
    PTrackInspectorView(IArrangeViewOwner* controller, const Veltraxon::Rect& frame);
    PTrackInspectorView(const PTrackInspectorView&) = delete;
    PTrackInspectorView& operator=(const PTrackInspectorView&) = delete;
    ~PTrackInspectorView() override;
    CmObject* clone() const override { return nullptr; }

private:
    IArrangeViewOwner* controller;
};
