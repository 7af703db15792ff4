/*
 * Keeps the geometry, texts and options of a view element and works out sizes given as
 * expressions. setAttributes takes plain numbers at once and otherwise stores the text; resolve
 * later evaluates it, when the node is in its tree, because names are looked up through the
 * ancestors. Evaluation runs from resolveSize through evaluateSize to the single terms, and a term
 * naming another view resolves that view first, so the calls recurse with a depth that ends
 * circular references. Beside the fields a node may hold two attribute lists by reference, which
 * answer getAttribute and getOption before the property children are asked.
 */
#include "gui/description/fviewnode.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmtarray.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "base/strings/vstring.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Depths 0 to 10 are evaluated and 11 is refused. Two views that refer to each other therefore
// climb to 11, fail all the way back and keep their old numbers.
constexpr int32 kMaxDepth = 10;

// Text made only of blanks gives the empty string. The casts are needed because isspace is
// undefined for negative char values.
std::string trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// Decides whether a term is a name or a number. Only ASCII letters count, so a view whose name
// starts with a digit or an underscore cannot be used in an expression.
bool isViewNameLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// These characters end a term wherever they stand, so a view name containing "-" is split and
// cannot be referred to.
bool isOperator(char c)
{
    return c == '+' || c == '-' || c == '*' || c == '/';
}

// The decimal integer at the start, saturated to 32 bits; 0 when none.
int64 leadingInteger(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // The value is capped after each digit, so a long row of digits cannot overflow 64 bits.
    // Reading stops at the first other character: "12px" gives 12.
    int64 value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = std::min<int64>(value * 10 + (text[at] - '0'), int64(INT32_MAX) + 1);
    return saturate(value);
}

// A term with a prefix: a scheme metric, a definition or another view's part.
bool prefixedValue(FViewNode* node, const std::string& term, int32 depth, int64& value)
{
    // Splits at the first dot, which the caller has already found; further dots stay in the word.
    const size_t dot = term.find('.');
    const std::string prefix = term.substr(0, dot);
    const std::string word = term.substr(dot + 1);
    // Anything unknown counts as 0 and still succeeds. False is kept for one case, another view
    // whose own size cannot be resolved.
    value = 0;
    // "scheme" and "def" are tested before view names, so views with these names are out of reach.
    if (prefix == "scheme")
    {
        const int32 index = UScheme::metricIndexFromName(word.c_str());
        UScheme* scheme = UScheme::getDefault();
        if (index >= 0 && scheme) value = scheme->getMetric(index);
        return true;
    }
    if (prefix == "def")
    {
        // Definitions belong to the skin above the node; without such an ancestor the term is 0.
        auto* skin = static_cast<FSkinNode*>(node->findAncestor(FSkinNode::kKind));
        if (!skin) return true;
        auto* definition = static_cast<FDefinitionNode*>(
            skin->getDefinitions()->findChild(word.c_str(), FDefinitionNode::kKind, false));
        if (definition) value = definition->getValue();
        return true;
    }
    // Views are searched only inside the node's own template, so equal names in other templates do
    // not interfere.
    FTemplateNode* owner = node->getTemplate();
    FTagNode* found = owner ? owner->findViewByName(prefix.c_str()) : nullptr;
    if (!found) return true;
    auto* view = static_cast<FViewNode*>(found);
    // The other view must have its final numbers before they are read. The node itself is left
    // out, as it is being resolved right now; a reference to itself reads its present numbers.
    if (view != node && !view->resolveSize(depth + 1)) return false;
    value = getComponent(view, word);
    return true;
}

bool evaluatePiece(FViewNode* node, const std::string& piece, int32 depth, int32& result)
{
    // A leading minus makes the whole piece one signed number and not an expression; it is 0 if it
    // cannot be scanned.
    if (piece[0] == '-')
    {
        int64 number = 0;
        if (!Veltraxon::ConstString::scanInt64(piece.c_str(), number, true)) number = 0;
        result = saturate(number);
        return true;
    }
    // Works strictly from left to right without precedence: "2+3*4" goes 2, 5, 20. The first term
    // is added to 0.
    int64 accumulator = 0;
    char pending = '+';
    size_t at = 0;
    // Leading operators are skipped, so "+5" and "*5" both give 5.
    while (at < piece.size() && isOperator(piece[at]))
        ++at;
    while (at < piece.size())
    {
        size_t end = at;
        while (end < piece.size() && !isOperator(piece[end]))
            ++end;
        const std::string term = trimmed(piece.substr(at, end - at));
        // Of several operators in a row the first one counts and the loop below skips the rest.
        const char separator = end < piece.size() ? piece[end] : 0;
        while (end < piece.size() && isOperator(piece[end]))
            ++end;
        at = end;
        // A blank term leaves the pending operator alone: in "4 + * 2" the "+" stays in force and
        // the result is 6.
        if (term.empty()) continue;
        int64 value = 0;
        if (isViewNameLetter(term[0]))
        {
            // A name without a dot means a part of the node itself, such as "width".
            if (term.find('.') == std::string::npos)
                value = getComponent(node, term);
            else if (!prefixedValue(node, term, depth, value))
                return false;
        }
        else
            value = leadingInteger(term);
        // Every operand is within 32 bits and the accumulator is kept there,
        // so no step can overflow 64 bits.
        switch (pending)
        {
        case '+':
            accumulator += value;
            break;
        case '-':
            accumulator -= value;
            break;
        case '*':
            accumulator *= value;
            break;
        case '/':
            // Dividing by 0 leaves the accumulator as it is. Other divisions cut off the fraction:
            // 7/2 is 3.
            if (value != 0) accumulator /= value;
            break;
        }
        accumulator = saturate(accumulator);
        // Applies to the next term, not to the one just handled.
        if (separator) pending = separator;
    }
    result = saturate(accumulator);
    return true;
}

} // namespace

// The pieces are left, top, width and height, while the result holds corners: "10, 20, 100, 50"
// gives 10, 20, 110, 70. Missing pieces are 0 and those after the fourth are ignored. The
// rectangle is written only on success.
bool evaluateSize(FViewNode* node, const std::string& expression, URect& rect, int32 depth)
{
    if (!node || expression.empty() || depth > kMaxDepth) return false;
    std::vector<std::string> pieces;
    size_t start = 0;
    // The start may equal the length after a trailing comma; that last round finds an empty piece
    // and ends the loop.
    while (start <= expression.size())
    {
        size_t comma = expression.find(',', start);
        if (comma == std::string::npos) comma = expression.size();
        std::string piece = trimmed(expression.substr(start, comma - start));
        // Empty pieces are dropped and not counted as 0, so in "10,,30" the 30 becomes the top.
        if (!piece.empty()) pieces.push_back(piece);
        start = comma + 1;
    }
    int32 values[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < pieces.size() && i < 4; ++i)
        if (!evaluatePiece(node, pieces[i], depth, values[i])) return false;
    rect.left = values[0];
    rect.top = values[1];
    rect.right = saturate(int64(values[0]) + values[2]);
    rect.bottom = saturate(int64(values[1]) + values[3]);
    return true;
}

// Reads the stored numbers and resolves nothing, so another view has to be resolved before it is
// asked. Unknown words and a missing node give 0.
int32 getComponent(const FViewNode* node, const std::string& word)
{
    if (!node) return 0;
    if (word == "left") return node->getX();
    if (word == "top") return node->getY();
    if (word == "right") return saturate(int64(node->getX()) + node->getWidth());
    if (word == "bottom") return saturate(int64(node->getY()) + node->getHeight());
    if (word == "width") return node->getWidth();
    if (word == "height") return node->getHeight();
    return 0;
}

namespace
{

const UWordEntry kAttachWords[] = {{"left", FViewNode::kAttachLeft, 0},
                                   {"top", FViewNode::kAttachTop, 0},
                                   {"right", FViewNode::kAttachRight, 0},
                                   {"bottom", FViewNode::kAttachBottom, 0},
                                   {nullptr, 0, 0}};

} // namespace

int32 FViewNode::parseAttach(const char* text)
{
    if (!text) return 0;
    // "all" is recognised only as the entire text, since the table has no such word.
    if (std::strcmp(text, "all") == 0) return kAttachAll;
    return parseWords(text, kAttachWords);
}

void FViewNode::writeAttach(std::string& out, int32 flags)
{
    // Tested first, so that the full set becomes the single word parseAttach accepts and not four
    // words.
    if (flags == kAttachAll)
        out = "all";
    else
        writeWords(out, flags, kAttachWords);
}

FViewNode::FViewNode() = default;

// For nodes made by code instead of from an element. The corners become a position and an extent:
// 10, 20, 110, 70 is stored with width 100 and height 50.
FViewNode::FViewNode(int32 kind, const char* name, const char* className, const URect& rect, int32 style)
    : FTagNode(name), x(rect.left), y(rect.top), width(rect.right - rect.left),
      height(rect.bottom - rect.top), viewClass(className ? className : ""), style(style), standInKind(kind)
{
}

FViewNode::~FViewNode()
{
    // Both lists are optional and each is held by one reference.
    if (kept) kept->releaseRef();
    if (options) options->releaseRef();
}

void FViewNode::setSize(int32 newX, int32 newY, int32 newWidth, int32 newHeight)
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
}

URect FViewNode::getRect() const
{
    return rectFromSize(UPoint(x, y), width, height);
}

void FViewNode::setTitle(const Veltraxon::String& text)
{
    title = text;
}

std::string FViewNode::getClassName() const
{
    // A class set on the node wins; otherwise "class" is looked up in the kept list at each call,
    // so a later setAttribute is seen.
    if (!viewClass.empty() || !kept) return viewClass;
    const char* text = getAttributeText(*kept, "class");
    return text ? text : "";
}

void FViewNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    UPoint position;
    int32 w = 0, h = 0;
    URect rect;
    // An old expression would win over new numbers, both in the next resolve and when writing.
    sizeExpression.clear();
    // "size" holds position and extent, "rect" holds corners: size 10, 20, 100, 50 equals rect 10,
    // 20, 110, 70. If neither can be read as numbers, the text of "size" is kept for resolveSize.
    if (getAttributeSize(attributes, "size", position, w, h))
        setSize(position.x, position.y, w, h);
    else if (getAttributeRect(attributes, "rect", rect))
        setSize(rect.left, rect.top, saturate(int64(rect.right) - rect.left),
                saturate(int64(rect.bottom) - rect.top));
    else
        sizeExpression = getAttributeString(attributes, "size");
    attach = parseAttach(getAttributeText(attributes, "attach"));
    translateTitle(attributes, "title", title);
    translateTitle(attributes, "tip", tooltip);
    cursorName = getAttributeString(attributes, "cursor");
    const char* focus = getAttributeText(attributes, "focus");
    // Any text containing "no" switches the focus off; a missing attribute switches it back on.
    noFocus = focus && std::strstr(focus, "no");
    // A plain view element is made by its controller, which reads its own
    // options from it (getOption).
    if (getKind() == kView)
    {
        // Released first because attributes may be set more than once on the same node.
        if (options) options->releaseRef();
        options = cloneAttributeList(attributes);
    }
}

const char* FViewNode::getOption(const char* key) const
{
    // The element's own list comes first, then the kept list and the property children through
    // getAttribute.
    if (options)
        if (const char* text = getAttributeText(*options, key)) return text;
    return getAttribute(key);
}

void FViewNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    // An expression that could not be evaluated yet is written as it was
    // read, so that writing a description back does not lose the view's size.
    if (!sizeExpression.empty())
        ::setAttribute(attributes, "size", sizeExpression.c_str());
    else if (x != 0 || y != 0 || width != 0 || height != 0)
        setAttributeSize(attributes, "size", UPoint(x, y), width, height);
    else
        ::setAttribute(attributes, "size", "");
    std::string words;
    writeAttach(words, attach);
    ::setAttribute(attributes, "attach", words.c_str());
    setAttribute16(attributes, "title", title);
    setAttribute16(attributes, "tip", tooltip);
    ::setAttribute(attributes, "cursor", cursorName.c_str());
    // Written only when set, as a missing "focus" already reads as false.
    if (noFocus) ::setAttribute(attributes, "focus", "no");
}

void FViewNode::resolve()
{
    // The result is not needed: a view that fails keeps its expression, and the rest of the tree
    // is still resolved.
    resolveSize(0);
    FTagNode::resolve();
}

bool FViewNode::load(Veltraxon::FStreamer& stream)
{
    // Everything is read into locals first, so a failure leaves the fields of this class
    // unchanged.
    int32 v[5];
    Veltraxon::String readTitle, readTooltip;
    std::string readCursor;
    if (!FTagNode::load(stream) || !stream.readInt32Array(v, 5) || !readText16(stream, readTitle) ||
        !readText16(stream, readTooltip) || !readText(stream, readCursor))
        return false;
    setSize(v[0], v[1], v[2], v[3]);
    attach = v[4];
    title = readTitle;
    tooltip = readTooltip;
    cursorName = readCursor;
    // The record holds neither an expression nor the focus word, so leftovers from earlier
    // attributes are cleared.
    sizeExpression.clear();
    noFocus = false;
    return true;
}

bool FViewNode::save(Veltraxon::FStreamer& stream) const
{
    // Stores the present numbers and not a pending expression, so a description has to be resolved
    // before it is saved. The order is the one load unpacks.
    const int32 v[5] = {x, y, width, height, attach};
    return FTagNode::save(stream) && stream.writeInt32Array(v, 5) && FString::writeString(stream, title) &&
           FString::writeString(stream, tooltip) && writeText(stream, cursorName);
}

bool FViewNode::readText16(Veltraxon::FStreamer& stream, Veltraxon::String& text)
{
    if (!FString::readFromStreamer(text, stream, true)) return false;
    text.toWideString();
    return true;
}

URect FViewNode::getBounds() const
{
    URect bounds = getRect();
    // A view with an area of its own answers with it; only an empty one is measured by its child
    // views, recursively.
    if (!bounds.isEmpty()) return bounds;
    CmTArray<FViewNode*> views;
    collectViews(views);
    for (int32 i = 0; i < views.count(); ++i)
    {
        const URect child = (*views.at(i))->getBounds();
        // The first child replaces the empty rectangle instead of being joined to it, so the
        // view's own position does not stretch the result.
        if (i == 0)
            bounds = child;
        else
            bounds.join(child);
    }
    return bounds;
}

bool FViewNode::getFont(UFont& out) const
{
    auto* font = static_cast<const FFontNode*>(findAncestor(FFontNode::kKind));
    // The nearest enclosing font element decides; without one the answer is false.
    return font && font->getFont(out);
}

FTemplateNode* FViewNode::getTemplate() const
{
    // None for a view outside a template, which callers have to check.
    return static_cast<FTemplateNode*>(findAncestor(FTemplateNode::kKind));
}

bool FViewNode::resolveSize(int32 depth)
{
    // Tested before the depth, so a view that already has numbers can be referred to at any depth.
    if (sizeExpression.empty()) return true;
    if (depth > kMaxDepth) return false;
    URect rect;
    // A failed evaluation is answered as such: answering true would let the
    // view that asked go on with this one's unresolved zeros, so that views
    // referring to each other would be moved after all.
    if (!evaluateSize(this, sizeExpression, rect, depth)) return false;
    setSize(rect.left, rect.top, saturate(int64(rect.right) - rect.left),
            saturate(int64(rect.bottom) - rect.top));
    // An empty expression marks the view as resolved, so further references to it return at once.
    sizeExpression.clear();
    return true;
}

// Holds a clone of the list and drops the previous one, together with changes made to it by
// setAttribute.
void FViewNode::keepAttributes(const CmArray& attributes)
{
    if (kept) kept->releaseRef();
    kept = cloneAttributeList(attributes);
}

void FViewNode::setAttribute(const char* key, const char* text)
{
    if (!key) return;
    // The list is created on first use. Only the list changes: fields such as the position or the
    // title keep their values.
    if (!kept) kept = newAttributeList();
    ::setAttribute(*kept, key, text);
}

const char* FViewNode::getAttribute(const char* key, int32 index) const
{
    // The kept list answers only index 0, where it hides a property child of the same name; higher
    // indexes go straight to the property children.
    if (index == 0 && kept)
        if (const char* text = getAttributeText(*kept, key)) return text;
    return FTagNode::getAttribute(key, index);
}
