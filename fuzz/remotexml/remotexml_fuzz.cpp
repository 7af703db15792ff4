// The remote-representation XML file: the representation parser with its
// matching, curve templates and texts, then what remote devices and the
// writer ask of the tree it built (links, curve tables, display names, the
// elements written back).
#include "audio/plugins/remote/representation.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "support/fuzzing.h"

namespace
{

void visit(RepresentationNode* node, FMemoryStream& sink)
{
    for (int32 i = 0; i < node->childCount(); ++i)
    {
        RepresentationNode* child = node->childAt(i);
        if (!child) continue;
        if (child->isA("RepresentationLayer"))
        {
            auto* layer = static_cast<RepresentationLayer*>(child);
            float table[17];
            layer->curveTable(table, 17);
            char16 name[Veltraxon::QebPlugDevice::IDisplay::kNameLength];
            for (Veltraxon::QebPlugDevice::IDisplay* display : {layer->titleDisplay(), layer->valueDisplay()})
                if (display)
                {
                    display->nameForWidth(name, 6);
                    display->nameAt(0, name);
                }
            if (Veltraxon::QebPlugDevice::INode* page = layer->linkedPage()) page->nodeName();
        }
        visit(child, sink);
    }
    if (node->isA("RepresentationPage")) node->writeXml(&sink, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* stream = new FMemoryStream;
    Fuzzing::fill(*stream, data, size);
    auto* device = new QebCtrlEffect;
    auto* root = new RepresentationRoot(RepresentationRoot::makeTexts("Acme", "", "", ""), device, 8);
    root->readFrom(stream);
    auto* sink = new FMemoryStream;
    visit(root, *sink);
    sink->release();
    root->release();
    device->release();
    stream->release();
    return 0;
}
