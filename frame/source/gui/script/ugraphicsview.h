#pragma once
// A view whose drawing is a skin script: while it draws, the script's "port"
// and "view" are bound to it; its child views draw after the script.

#include "gui/views/uview.h"

class UIScript;

class UGraphicsView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UGraphicsView, UView)

    // References the script (none allowed).
    UGraphicsView(const Veltraxon::Rect& frame, const char16* title, UIScript* script);
    UGraphicsView(const UGraphicsView&) = delete;
    UGraphicsView& operator=(const UGraphicsView&) = delete;
    ~UGraphicsView() override;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    UIScript* getScript() const { return script; }

private:
    UIScript* script;
};
