// A plug-in module whose GUI the host draws: its content, made by
// `QvHostDrawnContent`, draws through the draw context it is handed (a
// green box outlined in red, a blue diagonal and a label) and counts the
// clicks it takes. Built only on the plug-in headers.

#include "audio/plugins/editor/ihostview.h"

#include <atomic>

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

namespace
{

class HostDrawnContent final : public IHostViewContent
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override
    {
        const int left = --references;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }
    void draw(IDrawContext* context, ViewRect*) override
    {
        context->setFill(0xFFFFFF, 1.0f);
        ViewRect all{0, 0, 120, 80};
        context->drawRect(&all, 1);
        context->setPen(0xFF0000, 2, 1.0f);
        context->setFill(0x00FF00, 1.0f);
        ViewRect box{10, 10, 60, 50};
        context->drawRect(&box, 2);
        context->setPen(0x0000FF, 1, 1.0f);
        PlugPoint from{70, 10}, to{110, 50};
        context->drawLine(&from, &to);
        context->setFontByName(nullptr, 10, 0, 1.0f);
        context->setFontColor(0x000000);
        ViewRect label{0, 60, 120, 80};
        context->drawString(u"Host drawn", &label, 0, 0);
    }
    tresult onMouseDown(int32, int32, int32) override
    {
        ++clicks;
        return kResultOk;
    }

    std::atomic<int> references{1};
    int clicks = 0;
};

} // namespace

extern "C"
{
    // A new content object, one reference for the caller.
    __attribute__((visibility("default"))) FUnknown* QvHostDrawnContent()
    {
        return new HostDrawnContent;
    }
}
