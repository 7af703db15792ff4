#pragma once
// A floating panel that lists the remote item model for whoever debugs a
// skin's remote regions: title, user path, view path and value path of every
// item, the items whose control is not shown drawn dimmed. Control held while
// the remote setup mode is switched opens it; Shift held closes it and forgets
// where it stood.

#include "gui/views/umatrixview.h"
#include "gui/windows/upanel.h"

class PRemoteViewsController;
class PRemoteViewsModel;

class PRemoteItemDebugBrowserMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteItemDebugBrowserMatrixDef, UMatrixDef)
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kRowHeight = 16;

    // Retains the model and follows its changes.
    explicit PRemoteItemDebugBrowserMatrixDef(PRemoteViewsModel* model);
    PRemoteItemDebugBrowserMatrixDef(const PRemoteItemDebugBrowserMatrixDef&) = delete;
    PRemoteItemDebugBrowserMatrixDef& operator=(const PRemoteItemDebugBrowserMatrixDef&) = delete;
    ~PRemoteItemDebugBrowserMatrixDef() override;

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // A cell's text: the paths with every "/" as a blank.
    Veltraxon::String cellText(int32 column, int32 row) const;
    // One row per item; the window grows to show them all, within the screen.
    void refresh();

private:
    PRemoteViewsModel* model;
};

class PRemoteItemDebugBrowserPanel : public UPanel
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteItemDebugBrowserPanel, UPanel)
    CmObject* clone() const override { return nullptr; }

    explicit PRemoteItemDebugBrowserPanel(PRemoteViewsController* controller);
    PRemoteItemDebugBrowserPanel(const PRemoteItemDebugBrowserPanel&) = delete;
    PRemoteItemDebugBrowserPanel& operator=(const PRemoteItemDebugBrowserPanel&) = delete;
    ~PRemoteItemDebugBrowserPanel() override;

    // The one panel, none while it is closed.
    static PRemoteItemDebugBrowserPanel* peek();
    UMatrixView* getList() const { return list; }

private:
    UMatrixView* list = nullptr;
};
