// The description's resources: found by name in the resources section and
// made into graphics objects on the first request, from the files of the
// description's source, or from another resource the element's path names.
// Each made object is kept (one reference) in its element.

#include "gui/description/uiresources.h"

#include "base/archive/fattributes.h"
#include "base/files/ffilesystem.h"
#include "base/files/fpath.h"
#include "gui/presets/fpresetpool.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"
#include "gui/colorsets/ucolorthemebitmap.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udynamicbitmap.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uanimation.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <string>
#include <vector>

// Holds its own reference to the bitmap for the shape's lifetime; a null bitmap is accepted, and
// the destructor tests for it again.
UBitmapMaskShape::UBitmapMaskShape(UBitmap* shapeBitmap, const UColor& maskColor)
    : bitmap(shapeBitmap), mask(maskColor)
{
    if (bitmap) bitmap->retain();
}

UBitmapMaskShape::~UBitmapMaskShape()
{
    if (bitmap) bitmap->release();
}

namespace
{

// Works on a copy because toMultiByte() converts in place. Text that is already 8-bit is passed on
// unconverted, and a failed conversion gives an empty string, which the callers here treat as no
// path or no name.
std::string resourceNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    if (copy.isWide() && !copy.toMultiByte(65001)) return std::string();
    return copy.text8() ? copy.text8() : "";
}

// The file a skin path names inside the source; none for a path the skin may
// not reach (absolute, or leaving the source through "..").
FPath* sourceFile(const Veltraxon::String& path)
{
    // A null result makes hasFile() and openFile() behave as if the file did not exist.
    if (path.isEmpty() || !UIDescription::isContainedPath(path)) return nullptr;
    // Steps through "." and ".." are taken here: the source's file systems
    // look names up one by one.
    std::vector<std::string> steps;
    const std::string text = resourceNarrow(path);
    // "images/old/../button.png" collects images and old, drops old at "..", and ends as
    // "images/button.png". The last step sets start to size + 1, which ends the loop; a trailing
    // slash yields one empty step, which is ignored.
    for (size_t start = 0; start <= text.size();)
    {
        size_t slash = text.find_first_of("/\\", start);
        if (slash == std::string::npos) slash = text.size();
        const std::string step = text.substr(start, slash - start);
        if (step == "..")
        {
            if (!steps.empty()) steps.pop_back();
        }
        else if (!step.empty() && step != ".")
            steps.push_back(step);
        start = slash + 1;
    }
    // A path such as "a/.." cancels itself out and names no file.
    if (steps.empty()) return nullptr;
    std::string joined;
    for (const std::string& step : steps)
        joined += (joined.empty() ? "" : "/") + step;
    Veltraxon::String wide(joined.c_str());
    // The joined text is UTF-8 and FPath is given 16-bit text, so a failed conversion means no
    // path. The caller releases the returned FPath.
    if (!wide.toWideString(65001)) return nullptr;
    return new FPath(wide.text16(), FPath::kFile);
}

// getBitmapOfNode() uses this to tell whether an element's path means a file or the name of
// another resource.
bool hasFile(FFileSystem* source, const Veltraxon::String& path)
{
    if (!source) return false;
    FPath* file = sourceFile(path);
    if (!file) return false;
    const bool found = source->exists(file);
    file->release();
    return found;
}

// Gives null without a source, for an unusable path and when opening fails. A stream obtained here
// goes back through source->closeFile(), and getting one proves that source is not null.
FStream* openFile(FFileSystem* source, const Veltraxon::String& path)
{
    if (!source) return nullptr;
    FPath* file = sourceFile(path);
    if (!file) return nullptr;
    FStream* stream = source->openFile(file, FFileSystem::kReadMode, nullptr);
    file->release();
    return stream;
}

// Takes the file bitmap loadBitmapFile entered into the element out again:
// the element is to hold what is made from it. The caller's reference.
UBitmap* takeLoaded(FBitmapNode* node)
{
    UBitmap* loaded = node->getBitmap();
    if (!loaded) return nullptr;
    // Retained before the element lets go, because the element's reference may be the last one.
    loaded->retain();
    node->setBitmap(nullptr);
    return loaded;
}

// Enters a new object (the caller's reference is given up) into the element.
UBitmap* keep(FBitmapNode* node, UBitmap* made)
{
    if (!made) return nullptr;
    // The element takes its reference before the caller's is dropped; in the other order the
    // object could be gone. What is returned is the element's pointer, which the caller must not
    // release.
    node->setBitmap(made);
    made->release();
    return node->getBitmap();
}

// A film strip, stretchable bitmap or theme bitmap over `source`; none when
// the kind cannot be made from it.
UBitmap* makeDerived(FBitmapNode* node, UBitmap* source)
{
    // The new object carries one reference, meant for keep(). The source stays the caller's to
    // release or leave alone.
    switch (node->getKind())
    {
    case FFilmStripNode::kKind:
    {
        auto* strip = static_cast<FFilmStripNode*>(node);
        return new UFilmStrip(source, strip->getFrameCount(), strip->getFrameAlign(), strip->getInterval(),
                              strip->getDefaultFrame());
    }
    case FDynamicBitmapNode::kKind:
    {
        auto* dynamic = static_cast<FDynamicBitmapNode*>(node);
        // The element and the graphics class have separate flag sets, so each bit is translated by
        // itself; a style with neither bit gives 0.
        const int32 style = dynamic->getRepeatStyle();
        int32 flags = 0;
        if (style & FDynamicBitmapNode::kRepeatHorizontally) flags |= UDynamicBitmap::kRepeatHorizontally;
        if (style & FDynamicBitmapNode::kRepeatVertically) flags |= UDynamicBitmap::kRepeatVertically;
        return new UDynamicBitmap(source, flags, dynamic->getCenterRect());
    }
    case FThemeBitmapNode::kKind:
        // A source of another class yields nothing, and the element then stays without a bitmap.
        if (!source->isA("UDIBitmap")) return nullptr;
        return new UColorThemeBitmap(source, static_cast<FThemeBitmapNode*>(node)->getGroup().c_str());
    default:
        return nullptr;
    }
}

} // namespace

// Lookups.

FBitmapNode* UIDescription::findBitmapNode(const char* name) const
{
    // Asked with the general bitmap kind; the exact kind, such as film strip or section, is told
    // apart later in getBitmapOfNode().
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    if (!resources || !name) return nullptr;
    return static_cast<FBitmapNode*>(resources->findResource(name, FBitmapNode::kKind));
}

FShapeNode* UIDescription::findShapeNode(const char* name) const
{
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    if (!resources || !name) return nullptr;
    return static_cast<FShapeNode*>(resources->findResource(name, FShapeNode::kKind));
}

// The result is borrowed from the element: callers that need it longer must retain it. Unknown
// names and failed loads both give null.
UBitmap* UIDescription::getBitmap(const char* name, bool applyMask)
{
    if (!name || !*name) return nullptr;
    FBitmapNode* node = findBitmapNode(name);
    return node ? getBitmapOfNode(node, applyMask) : nullptr;
}

// Bitmaps.

UBitmap* UIDescription::loadBitmapFile(FBitmapNode* node, bool applyMask)
{
    // Reads the element's own file and enters the result in the element, whatever the element's
    // kind. Callers that want something derived from the file take the bitmap out again with
    // takeLoaded().
    if (!node) return nullptr;
    if (node->getBitmap()) return node->getBitmap();
    FStream* stream = openFile(source, node->getPath());
    if (!stream) return nullptr;
    auto* bitmap = new UDIBitmap(stream, 32);
    source->closeFile(stream);
    // A bitmap without pixels is the sign that the stream could not be read as an image. The
    // element stays empty, so a later request opens the file again.
    if (!bitmap->getPixels())
    {
        bitmap->release();
        return nullptr;
    }
    // The alpha first: the mask colour is baked into the pixels of a bitmap
    // that has one.
    if (node->getAlpha() != -1) bitmap->setOpacity(node->getAlpha());
    if (applyMask && node->getMaskColor()) bitmap->setKeyColor(*node->getMaskColor());
    return keep(node, bitmap);
}

// Makes the element's bitmap on the first request and returns the kept one afterwards. The path is
// tried as a file of the source first and as a resource name second, which recurses through
// getBitmap(); a file therefore hides a resource of the same name.
UBitmap* UIDescription::getBitmapOfNode(FBitmapNode* node, bool applyMask)
{
    if (!node) return nullptr;
    if (node->getBitmap()) return node->getBitmap();
    // A path that names the element itself, or a ring of elements naming
    // each other, arrives here again while the first request is still open.
    if (node->isLoading()) return nullptr;
    // Take strips A and B whose paths name each other: A is marked and asks for B, B is marked and
    // asks for A, and A answers null at the test above. B then makes nothing, so A makes nothing
    // either, and both marks are cleared on the way back.
    node->setLoading(true);

    UBitmap* made = nullptr;
    switch (node->getKind())
    {
    case FFilmStripNode::kKind:
    case FDynamicBitmapNode::kKind:
    case FThemeBitmapNode::kKind:
        if (hasFile(source, node->getPath()))
        {
            // The comma runs the load first, which enters the file's bitmap in the element;
            // takeLoaded() then removes it, so that keep() can enter the derived object instead.
            if (UBitmap* loaded = (loadBitmapFile(node, true), takeLoaded(node)))
            {
                // The loaded bitmap is released only after the derived one has been made from it.
                // If makeDerived() gives null, keep() passes it on and the element stays empty.
                made = keep(node, makeDerived(node, loaded));
                loaded->release();
            }
        }
        else if (UBitmap* other = getBitmap(resourceNarrow(node->getPath()).c_str(), true))
            made = keep(node, makeDerived(node, other));
        break;

    case FSectionNode::kKind:
    {
        auto* section = static_cast<FSectionNode*>(node);
        const bool reference = section->isReference();
        UBitmap* cut = nullptr;
        if (hasFile(source, node->getPath()))
        {
            if (UBitmap* loaded = (loadBitmapFile(node, applyMask), takeLoaded(node)))
            {
                // The cut from a file is a copy, so the loaded bitmap can go at once. In the
                // branch below the other bitmap is borrowed from its element and must not be
                // released.
                cut = loaded->copyRect(section->getSectionRect());
                loaded->release();
            }
        }
        else if (UBitmap* other = getBitmap(resourceNarrow(node->getPath()).c_str(), applyMask))
        {
            // A section reaches no further than its source, as a copy does:
            // "*" stands for the largest size, which means "to the edge".
            URect shown = section->getSectionRect();
            // Over a source of 64 by 32, a section from (16, 0) to the largest size ends at (64,
            // 32). When the source reports an empty rectangle, the section is left as it was
            // given.
            URect whole;
            if (!other->getRect(whole).isEmpty()) shown.bound(whole);
            cut = UBitmapSection::fromDescription(other, shown, reference);
        }
        // A section by reference is entered as it was made. Only a copy gets the element's mask
        // colour and its alpha, where -1 means that none was given.
        if (cut && !reference)
        {
            if (node->getMaskColor()) cut->setKeyColor(*node->getMaskColor());
            if (node->getAlpha() != -1 && cut->isA("UDIBitmap"))
                static_cast<UDIBitmap*>(cut)->setOpacity(node->getAlpha());
        }
        made = keep(node, cut);
        break;
    }

    default:
        made = loadBitmapFile(node, true);
        break;
    }

    // The switch has no return, so every way through it reaches this line. A return added above
    // would leave the mark set, and later requests for this element would get null.
    node->setLoading(false);
    return made;
}

// Looks at the direct children of the resources section and stops at the first match; bitmaps
// inside a collection are not searched.
bool UIDescription::forgetBitmap(UBitmap* bitmap)
{
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    // A null argument has to be refused: it would equal the bitmap of the first element that has
    // not been made yet.
    if (!resources || !bitmap) return false;
    for (int32 i = 0, n = resources->countChildren(); i < n; ++i)
    {
        FTagNode* child = resources->getChild(i);
        if (child->isKind(FBitmapNode::kKind) && static_cast<FBitmapNode*>(child)->getBitmap() == bitmap)
        {
            static_cast<FBitmapNode*>(child)->forgetBitmap();
            return true;
        }
    }
    return false;
}

UBitmap* UIDescription::getPreviewBitmap()
{
    FTagNode* header = root->peekSection(FHeaderNode::kKind);
    if (!header) return nullptr;
    // The parser puts bitmaps of the header section into the header node, so getBitmap(), which
    // searches the resources, does not find this one.
    auto* node = static_cast<FBitmapNode*>(header->findChild("Preview-Bitmap", FBitmapNode::kKind, false));
    return node ? getBitmapOfNode(node, true) : nullptr;
}

// Cursors.

UCursor* UIDescription::getCursor(const char* name)
{
    if (!name || !*name) return nullptr;
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    // An element of that name decides the matter: if its file cannot be loaded, the result is null
    // and no standard cursor is tried.
    if (FTagNode* node = resources ? resources->findResource(name, FCursorNode::kKind) : nullptr)
        return loadCursor(static_cast<FCursorNode*>(node));
    // Three requests for one standard cursor bring three references: the first is stored in
    // standardCursors and the next two are released at once.
    UCursor* standard = UCursor::getCursorByName(name);
    if (!standard) return nullptr;
    // The cache hands out a reference with every request, and callers here
    // get none: the description keeps one per cursor, released with it.
    if (std::find(standardCursors.begin(), standardCursors.end(), standard) != standardCursors.end())
        standard->release();
    else
        standardCursors.push_back(standard);
    return standard;
}

UCursor* UIDescription::loadCursor(FCursorNode* node)
{
    if (!node) return nullptr;
    if (node->getCursor()) return node->getCursor();
    FStream* stream = openFile(source, node->getPath());
    if (!stream) return nullptr;
    auto* cursor = new UCursor(stream);
    source->closeFile(stream);
    // A cursor without an image is dropped and not remembered, so the next request reads the file
    // again.
    if (!cursor->getImage())
    {
        cursor->release();
        return nullptr;
    }
    // The element holds its reference before this one is released, and the caller gets a borrowed
    // pointer, as with bitmaps.
    node->setCursor(cursor);
    cursor->release();
    return node->getCursor();
}

// Collections, shapes, animations, fonts.

UBitmapCollection* UIDescription::getCollection(const char* name)
{
    // Collects the bitmaps of the element's children in their order and keeps the result in the
    // element.
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    auto* node = resources && name
                     ? static_cast<FCollectionNode*>(resources->findResource(name, FCollectionNode::kKind))
                     : nullptr;
    if (!node) return nullptr;
    if (node->getCollection()) return static_cast<UBitmapCollection*>(node->getCollection());
    UBitmapCollection* collection = nullptr;
    for (int32 i = 0, n = node->countChildren(); i < n; ++i)
    {
        FTagNode* child = node->getChild(i);
        if (!child->isKind(FBitmapNode::kKind)) continue;
        UBitmap* bitmap = getBitmapOfNode(static_cast<FBitmapNode*>(child), true);
        // A bitmap that cannot be made gets no entry, so the collection may hold fewer bitmaps
        // than the element has children. It is created with the first usable one.
        if (!bitmap) continue;
        if (!collection)
            collection = new UBitmapCollection(bitmap);
        else
            collection->add(bitmap);
    }
    // Nothing is stored when no child gave a bitmap, and a later request goes through the children
    // again.
    if (!collection) return nullptr;
    node->setCollection(collection);
    // The pointer stays valid for the return because the element now holds the collection.
    collection->release();
    return collection;
}

Veltraxon::IWindowShape* UIDescription::getShape(const char* name)
{
    FShapeNode* node = findShapeNode(name);
    if (!node) return nullptr;
    if (node->getWindowShape()) return node->getWindowShape();
    // An element without children has no shape. Once there are children, a shape is kept even if
    // the loop below skips them all.
    if (node->countChildren() == 0) return nullptr;
    auto* shape = new UComplexWindowShape;
    for (int32 i = 0, n = node->countChildren(); i < n; ++i)
    {
        FTagNode* child = node->getChild(i);
        if (child->getKind() != FAreaNode::kKind) continue;
        auto* area = static_cast<FAreaNode*>(child);
        FBitmapNode* bitmapNode = findBitmapNode(area->getBitmapName().c_str());
        // The area's shape is built from the bitmap and its mask colour, so an area whose bitmap
        // element is missing or names no mask colour is left out.
        if (!bitmapNode || !bitmapNode->getMaskColor()) continue;
        UBitmap* bitmap = getBitmapOfNode(bitmapNode, false);
        if (!bitmap) continue;
        const UPoint offset = area->getOffset();
        shape->addArea(new UBitmapMaskShape(bitmap, *bitmapNode->getMaskColor()), uint16(area->getAttach()),
                       &offset);
    }
    node->setWindowShape(shape);
    shape->release();
    return node->getWindowShape();
}

// Nothing is stored in the element here: each call asks UAnimation for an animation. The element
// supplies the mode and the name of the film strip.
UAnimation* UIDescription::createAnimation(const char* name, CmObject* parameter, UBitmap* target)
{
    if (!name) return nullptr;
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    if (auto* node = resources
                         ? static_cast<FAnimationNode*>(resources->findResource(name, FAnimationNode::kKind))
                         : nullptr)
    {
        std::string bitmapName;
        node->getBitmapName(bitmapName);
        UBitmap* bitmap = getBitmap(bitmapName.c_str(), true);
        // Anything but a film strip is passed over, and the request falls through to the animation
        // made for the target bitmap. Only the low byte of the mode is used, so 0x0102 gives 2.
        if (bitmap && bitmap->isA("UFilmStrip"))
            return UAnimation::fromDescription(name, uint16(node->getMode() & 0xFF), parameter, bitmap);
    }
    return UAnimation::createForBitmap(name, parameter, target);
}

UBitmapFont* UIDescription::getBitmapFont(const char* name)
{
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    auto* node =
        resources && name
            ? static_cast<FBitmapFontNode*>(resources->findChild(name, FBitmapFontNode::kKind, false))
            : nullptr;
    if (!node) return nullptr;
    // A font made earlier already has its metrics and fallback, so the steps below run once per
    // element.
    if (node->getBitmapFont()) return node->getBitmapFont();
    UBitmap* bitmap = getBitmap(node->getBitmapName().c_str(), true);
    if (!bitmap) return nullptr;
    auto* font = UBitmapFont::createFont(bitmap, node->getChars().c_str(), int16(node->getColumns()),
                                         int16(node->getGivenWidth()));
    if (!font) return nullptr; // no cells to cut: columns, set or bitmap size unusable
    // The font is entered before applyMetrics() and makeFallbackFont(), which take no arguments
    // and work from what the element holds. The fallback has to be made before it can be handed to
    // the font.
    node->setBitmapFont(font);
    font->release();
    node->applyMetrics();
    node->makeFallbackFont();
    if (const UFont* fallback = node->getFallbackFont()) font->setFallbackFont(*fallback);
    return font;
}

// Presets.

namespace
{

// Compares the text and not the pointers, and letter case counts. Entries without a name are
// passed over.
bool listHolds(FPresetList& list, const char16* name)
{
    for (int32 i = 0, n = list.count(); i < n; ++i)
        if (const char16* held = list.getName(i); held && std::u16string_view(held) == name)
            return true;
    return false;
}

} // namespace

// Reads each preset element's file and enters the object in the pool list named by the element's
// data. The result counts the presets added; files that cannot be opened or read and names already
// in the list are skipped without ending the loop.
int32 UIDescription::loadPresets()
{
    FTagNode* resources = root->peekSection(FResourcesNode::kKind);
    if (!source || !resources) return 0;
    int32 added = 0;
    for (int32 i = 0, n = resources->countChildren(); i < n; ++i)
    {
        FTagNode* child = resources->getChild(i);
        if (child->getKind() != FPresetNode::kKind) continue;
        auto* node = static_cast<FPresetNode*>(child);
        FStream* stream = openFile(source, node->getPath());
        if (!stream) continue;
        auto* list = new FAttributes;
        // With the data "Filter", the file's root element must be "FilterPreset", while the object
        // inside it is looked up as plain "Preset".
        const std::string rootElement = node->getData() + "Preset";
        bool read;
        {
            // The inner block destroys the archive before the stream it reads from is closed.
            FXmlArchive archive(stream, false);
            read = archive.readAttributes(rootElement.c_str(), *list);
        }
        source->closeFile(stream);
        // getXmlObject() gives a pointer that depends on the list, so the object is retained
        // before the list is released.
        CmObject* object = read ? list->getXmlObject("Preset") : nullptr;
        // Kept beyond the list, which goes now.
        if (object) object->retain();
        list->release();
        if (!object) continue;

        Veltraxon::String name(node->getName().c_str());
        // The list is searched and filled by 16-bit names, which text16() offers only after this
        // conversion.
        name.toWideString();
        FPresetList* presets =
            FPresetPool::instance().findList(node->getData().c_str(), FPresetPool::kCreate);
        // The pool keeps what it was given across runs: adding a skin preset
        // at every load would grow the list by one copy a run.
        if (!presets || listHolds(*presets, name.text16()))
        {
            // Leaving the object out means giving back the reference taken above.
            object->release();
            continue;
        }
        // The last argument is true unless the element is marked temporary.
        presets->addPreset(object, name.text16(), (node->getPresetFlags() & FPresetNode::kTemporary) == 0);
        ++added;
    }
    return added;
}

// Everything at once.

void UIDescription::loadAllResources()
{
    // Fills the elements ahead of use through the same methods single requests go through. Results
    // are ignored, so one resource that fails does not stop the others.
    if (FTagNode* resources = root->peekSection(FResourcesNode::kKind))
    {
        // Temporary bitmaps are only collected here and cleared after the loop: a later element
        // may name one as its source, and clearing it earlier would make that element load it
        // again and leave it in place.
        std::vector<FBitmapNode*> temporary;
        for (int32 i = 0, n = resources->countChildren(); i < n; ++i)
        {
            FTagNode* child = resources->getChild(i);
            if (child->isKind(FBitmapNode::kKind))
            {
                auto* node = static_cast<FBitmapNode*>(child);
                getBitmapOfNode(node, true);
                if (node->isTemporary()) temporary.push_back(node);
            }
            else if (child->getKind() == FCursorNode::kKind)
                loadCursor(static_cast<FCursorNode*>(child));
            else if (child->getKind() == FBitmapFontNode::kKind)
                getBitmapFont(child->getName().c_str());
            else if (child->getKind() == FCollectionNode::kKind)
                getCollection(child->getName().c_str());
        }
        for (FBitmapNode* node : temporary)
            node->setBitmap(nullptr);
    }
    // Outside the block because the preview belongs to the header and is wanted even when there is
    // no resources section.
    getPreviewBitmap();
}
