/*
 * Holds a tool's options and finds the current one by comparing tags, which decides the icon and
 * the resting cursor. Changing the option tells the dependents, whereas changing the cursor mode
 * only reports the difference to the caller. Copies duplicate the option objects, so a copy can
 * switch options without touching its source.
 */
#include "gui/application/gtool.h"

#include "base/strings/utranslator.h"
#include "gui/graphics/ucursor.h"

GTool::GTool(const GTool& other)
    : CmObject(other), flags(other.flags), currentTag(other.currentTag), cursorMode(other.cursorMode)
{
    for (GToolOption* option : other.options)
        options.push_back(new GToolOption(*option));
}

GTool::~GTool()
{
    for (GToolOption* option : options)
        option->releaseRef();
}

UCursor* GTool::getCursor(const Veltraxon::Point&)
{
    // A mode from 1 to 5 wins over the option's cursor.
    switch (cursorMode)
    {
    case 1:
        return UCursor::getCursor(UCursor::kSizeHorizontal);
    case 2:
        return UCursor::getCursor(UCursor::kSizeVertical);
    case 3:
        return UCursor::createThemeCursor(8);
    case 4:
        return UCursor::createThemeCursor(7);
    case 5:
        return UCursor::getCursor(11);
    default:
        break;
    }
    if (currentTag >= 0)
        for (GToolOption* option : options)
            if (option->getTag() == currentTag)
            {
                if (UCursor* cursor = option->getCursor())
                {
                    // The option holds no reference to its cursor, so the one the caller will
                    // release is added here.
                    cursor->retain();
                    return cursor;
                }
                // Only the first option with the tag counts; if it has no cursor, the arrow is
                // used.
                break;
            }
    return UCursor::getCursor(UCursor::kArrow);
}

UBitmap* GTool::getIcon()
{
    if (currentTag < 0) return nullptr;
    for (GToolOption* option : options)
        if (option->getTag() == currentTag) return option->getIcon();
    return nullptr;
}

const char16* GTool::getTitle()
{
    return nullptr;
}

void GTool::setOption(int32 tag)
{
    // The tag is not checked against the options. With an unknown one getOptionIndex gives -1 and
    // getIcon gives null.
    currentTag = tag;
    changed(1);
}

void GTool::addOption(const char16* title, int32 tag, UBitmap* icon, UCursor* cursor)
{
    // The first option becomes current without a notice to the dependents.
    if (options.empty()) currentTag = tag;
    options.push_back(new GToolOption(title, tag, icon, cursor));
}

GToolOption* GTool::getOptionAt(int32 index) const
{
    if (index < 0 || index >= countOptions()) return nullptr;
    return options[static_cast<size_t>(index)];
}

int32 GTool::getOptionIndex() const
{
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i]->getTag() == currentTag) return static_cast<int32>(i);
    return -1;
}

void GTool::setOptionIndex(int32 index)
{
    // Goes through the virtual setOption, so overrides and dependents see this change too.
    if (GToolOption* option = getOptionAt(index)) setOption(option->getTag());
}

bool GTool::setCursorMode(int32 mode)
{
    const bool differs = mode != cursorMode;
    cursorMode = mode;
    return differs;
}

// ---------------------------------------------------------------------------

GSelectTool::GSelectTool(bool hover)
{
    flags = kSelecting | (hover ? kHover : 0);
}

const char16* GSelectTool::getTitle()
{
    static const UTranslatedString title(u"Object Selection");
    return title.getText();
}
