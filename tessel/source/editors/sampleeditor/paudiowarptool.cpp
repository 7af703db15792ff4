#include "editors/sampleeditor/paudiowarptool.h"

PAudioWarpTool::PAudioWarpTool(GViewer* viewer) : GTool(viewer) {}

PAudioWarpTool::PAudioWarpTool(const PAudioWarpTool& other) : GTool(other) {}

PAudioWarpTool::~PAudioWarpTool() = default;

GManipulator* PAudioWarpTool::createManipulator(GViewer* view, const Veltraxon::Point& where)
{
    return GTool::createManipulator(view, where);
}

void PAudioWarpTool::setViewer(GViewer* newViewer)
{
    GTool::setViewer(newViewer);
}

void PAudioWarpTool::mouseMoved(const Veltraxon::Point& where, bool inside)
{
    GTool::mouseMoved(where, inside);
}

UCursor* PAudioWarpTool::getCursor(const Veltraxon::Point& where)
{
    return GTool::getCursor(where);
}

UBitmap* PAudioWarpTool::getIcon()
{
    return GTool::getIcon();
}

const char16* PAudioWarpTool::getTitle()
{
    return GTool::getTitle();
}

void PAudioWarpTool::drawTimeScale(UDrawPort&, PTimeScaleView&) {}

void PAudioWarpTool::drawWarpTabs(UDrawPort&, const TWarpContext&) {}

PAudioClip* PAudioWarpTool::getClip() const
{
    return nullptr;
}

PAudioWarpScale* PAudioWarpTool::getWarpScale() const
{
    return nullptr;
}

PSampleViewer* PAudioWarpTool::getSampleViewer() const
{
    return nullptr;
}

void PAudioWarpTool::registerModifiers() {}

void PAudioWarpTool::drawHover(const Veltraxon::Point&) {}

void PAudioWarpTool::eraseHover() {}
