/*
 * Formats the recording line of the settings text and looks up named sizes in the skin; skinSize
 * is findSkinSize with a fallback for a size the skin does not name.
 */
#include "app/projectwindow/parrangeviewsupport.h"

#include "gui/description/fschemenodes.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"

namespace PArrangeViewSupport
{

Veltraxon::String formatProjectSettings(double sampleRate, int32 bits, int32 minutesLeft)
{
    Veltraxon::String format;
    format.printf("%.0lf Hz - %d Bit", sampleRate, static_cast<int>(bits));
    // A negative time counts as none left. 125 minutes give 125 / 60 = 2 and 125 % 60 = 5, shown
    // as "2h 05min".
    const int32 minutes = minutesLeft > 0 ? minutesLeft : 0;
    Veltraxon::String left;
    left.printf("Max: %dh %02dmin", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    Veltraxon::String text;
    text.printf("Rec: %s - %s", format.text8(), left.text8());
    return text;
}

bool findSkinSize(const char8* name, int32& out, UIDescription* description)
{
    if (!name) return false;
    if (!description) description = UIWizard::instance()->peekDescription();
    FSkinNode* root = description ? description->getRoot() : nullptr;
    FTagNode* scheme = root ? root->peekSection(FSchemeNode::kKind) : nullptr;
    if (!scheme) return false;
    for (int32 i = 0, n = scheme->countChildren(); i < n; ++i)
    {
        FTagNode* child = scheme->getChild(i);
        // The kind is tested first because the cast below holds only for size nodes. The first
        // match wins, and out stays untouched when there is none.
        if (child->getKind() == FTagNode::kSizeKind && child->getName() == name)
        {
            out = static_cast<FSizeNode*>(child)->getValue();
            return true;
        }
    }
    return false;
}

int32 skinSize(const char8* name, int32 fallback, UIDescription* description)
{
    int32 value = fallback;
    return findSkinSize(name, value, description) ? value : fallback;
}

} // namespace PArrangeViewSupport
