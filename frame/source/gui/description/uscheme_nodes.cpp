// The scheme's side of a skin's scheme nodes: a skin's <scheme> section
// applied to a scheme, and a scheme's colours, fonts and metrics written back
// as nodes. They are UScheme's own functions, defined beside the nodes they
// read and make, so that the scheme itself needs nothing of the description.

#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/ftagnode.h"
#include "gui/graphics/ucursor.h"
#include "gui/schemes/uscheme.h"

#include <cstring>

// Only the node's direct children are read. Metrics and fonts the section does not name keep their
// values, and of two children naming the same metric or font the later one stays.
void UScheme::applySchemeNode(FTagNode* node)
{
    // Set before the null test, so a missing node still marks the scheme as skinned.
    skinned = true;
    if (!node) return;
    for (int32 i = 0, n = node->countChildren(); i < n; ++i)
    {
        FTagNode* child = node->getChild(i);
        const char* name = child->getName().c_str();
        switch (child->getKind())
        {
        case FTagNode::kColorKind:
        {
            const UColor& color = static_cast<FColorNode*>(child)->getColor();
            // A name that belongs to a fixed slot sets that slot; any other name goes to
            // setColorEntry, so a colour with an unknown name is not dropped as an unknown metric
            // or font is.
            int32 slot = colorIndexFromName(name);
            if (slot >= 0)
                setSlotColor(slot, color);
            else
                setColorEntry(name, color);
            break;
        }
        case FTagNode::kSizeKind:
        {
            int32 index = metricIndexFromName(name);
            if (index >= 0) metrics[index] = static_cast<FSizeNode*>(child)->getValue();
            break;
        }
        case FTagNode::kFontKind:
        {
            int32 index = fontIndexFromName(name);
            if (index < 0) break;
            auto* fontNode = static_cast<FFontNode*>(child);
            UFont font;
            // The node's own font is tried first, its reference second. If both fail, the slot
            // keeps the font it had.
            if (fontNode->createFont(font) || fontNode->createFontFromReference(font)) fonts[index] = font;
            break;
        }
        case FTagNode::kCursorKind:
        {
            // Stays -1 for an unknown name, and the cursor is then ignored. setCursor is called on
            // the class, so the change is not confined to this scheme.
            int32 number = -1;
            for (int32 c = 0; c < UCursor::kStandardCount; ++c)
                if (std::strcmp(UCursor::getStandardName(c), name) == 0) number = c;
            UCursor* cursor = static_cast<FCursorNode*>(child)->getCursor();
            if (number >= 0 && cursor) UCursor::setCursor(number, cursor);
            break;
        }
        default:
            break;
        }
    }
}

void UScheme::storeColors(FTagNode* node, bool replace) const
{
    if (!node) return;
    // Only colour children go, so fonts and sizes under the same node survive. Without replace the
    // new nodes are appended behind the old ones, equal names included.
    if (replace) node->removeChildren(FTagNode::kColorKind);
    for (int32 i = 0; i < kColorCount; ++i)
    {
        auto* child = new FColorNode(colorName(i));
        child->getColor() = getColor(i);
        node->appendChild(child);
    }
}

void UScheme::storeFonts(FTagNode* node, bool replace) const
{
    if (!node) return;
    if (replace) node->removeChildren(FTagNode::kFontKind);
    for (int32 i = 0; i < kFontCount; ++i)
    {
        auto* child = new FFontNode(fontName(i));
        child->setFont(getFont(i));
        node->appendChild(child);
    }
}

void UScheme::storeMetrics(FTagNode* node, bool replace) const
{
    if (!node) return;
    if (replace) node->removeChildren(FTagNode::kSizeKind);
    for (int32 i = 0; i < kMetricCount; ++i)
    {
        auto* child = new FSizeNode(metricName(i));
        child->setValue(getMetric(i));
        node->appendChild(child);
    }
}
