/*
 * Ties a font's description to a platform face, its metrics and its text layout. A face reference
 * is the library's face index plus 1, which leaves 0 for no face; the standard sets start with 0
 * and get their references from the font table in initStandardFonts, so fonts given a standard
 * face before that have none. Metrics are counted objects that copies of a font share, and they
 * are dropped whenever the face changes. Layouts come from one cache that getTextLayout searches
 * and fills, while the measuring methods set the font on a shared offscreen and ask that.
 */
#include "gui/graphics/ufont.h"

#include "gui/graphics/uscreen.h"

#include "base/containers/cmlinkedlist.h"
#include "gui/graphics/ufonttable.h"
#include "gui/translation/ulanguage.h"
#include "platform/fonts/fontlibrary.h"
#include "platform/fonts/textlayout.h"

#include <cmath>

CM_IMPLEMENT_CLASS(UFont, CmObject, 0);

namespace
{

struct StandardFace
{
    const char16* name;
    uint32 fontID;
};

// Western and Japanese sets; references are filled by initStandardFonts.
StandardFace western[UFont::kStandardCount] = {
    {u"Chicago", 0}, {u"Geneva", 0}, {u"Helvetica", 0}, {u"Courier", 0}, {u"Times Roman", 0}, {u"Symbol", 0},
};
StandardFace japanese[UFont::kStandardCount] = {
    {u"Osaka", 0}, {u"Osaka", 0}, {u"Osaka", 0}, {u"Osaka", 0}, {u"Osaka", 0}, {u"Symbol", 0},
};

// The language is asked on each call, so a change of language reaches a font only when
// setStandardFont runs on it again.
StandardFace* standardSet()
{
    return ULanguage::instance().getLanguage() == ULanguage::kJapanese ? japanese : western;
}

// The layout cache: entries are only ever added and live until exit.
class LayoutCache
{
public:
    LayoutCache() { list.ownership = 1; }
    CmLinkedList list;
};

LayoutCache& layoutCache()
{
    // The font library first, so that it outlives the layouts made from it.
    Platform::FontLibrary::instance();
    static LayoutCache cache;
    return cache;
}

bool sameText(const Veltraxon::String& a, const Veltraxon::String& b)
{
    return a.length() == b.length() && a.compareAt(0, b) == 0;
}

} // namespace

UFont::UFont(int standardFont, int size, int16 style, int16 mode, float scale)
    : size(size), style(style), mode(mode), scale(scale)
{
    setStandardFont(standardFont);
}

UFont::UFont(uint32 fontID, const char16* faceName, int size, int16 style, int16 mode, float scale)
    : size(size), style(style), mode(mode), scale(scale), fontID(fontID)
{
    name.assign(faceName ? faceName : u"");
}

UFont::UFont(const UFont& other)
    : CmObject(other), size(other.size), style(other.style), mode(other.mode), scale(other.scale),
      reserved(other.reserved), color(other.color), metrics(other.metrics), fontID(other.fontID),
      name(other.name)
{
    // The copy points to the same metrics and counts as one more owner; dropMetrics in either font
    // gives up only that font's reference.
    if (metrics) metrics->retain();
}

UFont::UFont(const UFont& other, int newSize) : UFont(other)
{
    // The shared metrics stay valid at the new size, because their values are in units of the
    // point size.
    size = newSize;
}

UFont& UFont::operator=(const UFont& other)
{
    if (this == &other) return *this;
    size = other.size;
    style = other.style;
    mode = other.mode;
    scale = other.scale;
    reserved = other.reserved;
    color = other.color;
    // Retained before the old metrics are released: two copies of one font share a single object,
    // which must not lose its last reference in between.
    if (other.metrics) other.metrics->retain();
    if (metrics) metrics->releaseRef();
    metrics = other.metrics;
    fontID = other.fontID;
    name = other.name;
    return *this;
}

UFont::~UFont()
{
    dropMetrics();
}

void UFont::dropMetrics()
{
    if (metrics) metrics->releaseRef();
    metrics = nullptr;
}

void UFont::setFont(uint32 newFontID, const char16* faceName)
{
    fontID = newFontID;
    name.assign(faceName ? faceName : u"");
    dropMetrics();
}

void UFont::setStandardFont(int index)
{
    dropMetrics();
    if (index < 0 || index >= kStandardCount) index = 0;
    const StandardFace& face = standardSet()[index];
    fontID = face.fontID;
    name.assign(face.name);
    // With no face reference this stores metrics of zeros, which stay until the next dropMetrics.
    getMetrics();
}

int UFont::standardFontIndex(const char16* faceName)
{
    if (!faceName) return -1;
    // These are the names to look up, not the names the faces carry: "System" is index 0, whose
    // western face is named "Chicago", and "Times" is index 4, named "Times Roman".
    static const char16* const names[kStandardCount] = {u"System",  u"Geneva", u"Helvetica",
                                                        u"Courier", u"Times",  u"Symbol"};
    Veltraxon::String text(faceName);
    for (int i = 0; i < kStandardCount; ++i)
    {
        Veltraxon::String candidate(names[i]);
        if (text.length() == candidate.length() && text.compareAt(0, candidate, -1, true) == 0) return i;
    }
    return -1;
}

UFontMetrics* UFont::getMetrics()
{
    if (metrics) return metrics;
    metrics = new UFontMetrics;
    Platform::FontFaceMetrics face;
    // The object is stored even when there is no face or the lookup fails, so the result is never
    // null and the values simply stay zero.
    if (fontID != 0 && Platform::FontLibrary::instance().getMetrics(int32(fontID) - 1, face))
        for (int i = 0; i < UFontMetrics::kCount; ++i)
            metrics->values[i] = face.values[i];
    return metrics;
}

Platform::TextLayout* UFont::getTextLayout()
{
    // The fallback is written into this font, so it keeps the default's face and name from now on,
    // with its own size, style and colour. Metrics fetched for no face are zeros and have to go.
    if (fontID == 0)
        if (UFont* fallback = UFontTable::instance()->getDefaultFont())
        {
            fontID = fallback->fontID;
            name = fallback->name;
            dropMetrics();
        }
    CmLinkedList& cache = layoutCache().list;
    for (CmLinkedListIterator walk(&cache); !walk.done();)
    {
        auto* entry = static_cast<ATSUITextLayout*>(walk.next());
        const UFont& f = entry->getFont();
        // The face is compared by name and not by reference. This runs after the fallback above,
        // so fonts that took the default face also find its layout.
        if (f.size == size && f.style == style && sameText(f.name, name) && f.color == color)
            return entry->getLayout();
    }
    Platform::TextStyle textStyle;
    textStyle.bold = style & kBold;
    textStyle.italic = style & kItalic;
    textStyle.underline = style & kUnderline;
    textStyle.condensed = style & kCondensed;
    textStyle.extended = style & kExtended;
    auto* layout = new Platform::TextLayout(int32(fontID) - 1, size, textStyle, color.getRed(),
                                            color.getGreen(), color.getBlue());
    if (!layout->isValid())
    {
        delete layout;
        // A failed layout is not cached, so the next request for this font tries again. Until then
        // the oldest cached layout stands in, with the face, size and colour of the font it was
        // made for.
        return cache.count() > 0 ? static_cast<ATSUITextLayout*>(cache.at(0))->getLayout() : nullptr;
    }
    // The entry copies the font, so later changes to this one do not alter the key, and it owns
    // the layout: callers must not delete what they get.
    cache.append(new ATSUITextLayout(*this, layout));
    return layout;
}

int32 UFont::countTextLayouts()
{
    return layoutCache().list.count();
}

// Text is measured on the shared measuring offscreen, so that fonts measure
// alike with or without a window.
int32 UFont::getStringWidth(const char16* text)
{
    if (!text) return 0;
    UOffscreen* offscreen = UOffscreen::getMeasuringOffscreen();
    // The offscreen is shared, so the font has to be set before each measurement; it may still
    // hold another one.
    offscreen->setFont(*this);
    return offscreen->getStringWidth(text);
}

void UFont::getFontMetrics(TextMetrics& out)
{
    UOffscreen* offscreen = UOffscreen::getMeasuringOffscreen();
    offscreen->setFont(*this);
    offscreen->getFontMetrics(out);
}

void UFont::getStringRect(const char16* text, Veltraxon::Rect& out)
{
    UOffscreen* offscreen = UOffscreen::getMeasuringOffscreen();
    offscreen->setFont(*this);
    offscreen->getStringRect(text, out);
}

void UFont::initStandardFonts()
{
    UFontTable* table = UFontTable::instance();
    // The system's interface face stands in for entry 0 whatever its name.
    Veltraxon::String system(Platform::FontLibrary::systemFaceName());
    system.toWideString();
    // A face that is not found keeps the reference it had, at first 0.
    if (UFont* font = table->findByName(system.text16())) western[0].fontID = font->getFontID();
    for (int i = 1; i < kStandardCount; ++i)
        if (UFont* font = table->findByName(western[i].name)) western[i].fontID = font->getFontID();
    for (int i = 0; i < kStandardCount; ++i)
        if (UFont* font = table->findByName(japanese[i].name)) japanese[i].fontID = font->getFontID();
}

ATSUITextLayout::~ATSUITextLayout()
{
    delete layout;
}
