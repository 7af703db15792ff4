/*
 * Holds a plug-in's remote-control layout as a tree of pages, cells and layers, and moves it
 * between the plug-in's parameters and XML. The root keeps the device and the identifying texts;
 * it either builds pages by walking the device's units or is filled from a file through the
 * readXmlAttributes methods. Writing recurses down the tree and stops at the first failed line.
 * Parameter lookups go the other way, from a node up through its parents to the root, which asks
 * the device. Page links are kept as text until resolveLinks turns them into pointers.
 */
#include "audio/plugins/remote/representation.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/remote/representationxml.h"
#include "base/strings/utf8text.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/xml/fxmlentities.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Veltraxon;
using RepresentationXml::fromUtf8Text;
using RepresentationXml::kTagBase;

// These are constant-initialized, so the identifiers are already valid when static initializers in
// other source files run.
constinit const FUID QebPlugDevice::INode::iid = FUID::fromHex("5B0E8C2A7D1446F3A09B6C3E2F81D457");
constinit const FUID QebPlugDevice::ILayer::iid = FUID::fromHex("C4A2193E5F6B4D08B7E1A95D3C0F6E22");
constinit const FUID QebPlugDevice::IDisplay::iid = FUID::fromHex("1E7D4B9C0A3F45E2886C2D5BA9F03E71");
constinit const FUID IXmlImportExport::iid = FUID::fromHex("8F3C6A1D2B9E4C75A4D07E1B5C9A2F38");

CM_IMPLEMENT_CLASS(RepresentationNode, FNode, 1);
CM_IMPLEMENT_CLASS(RepresentationPage, RepresentationNode, 1);
CM_IMPLEMENT_CLASS(RepresentationCell, RepresentationNode, 1);
CM_IMPLEMENT_CLASS(RepresentationLayer, RepresentationNode, 1);
CM_IMPLEMENT_CLASS(RepresentationDisplay, CmObject, 1);

namespace
{

// The position in this table is the layer type number. typeName and typeOf both rely on it, so the
// order must stay in step with the type constants.
const char8* const kTypeNames[RepresentationLayer::kTypeCount] = {
    "knob", "pressedKnob", "switchKnob", "switch", "LED", "link", "display", "fader"};

// "%d" of an attribute; `fallback` when it does not scan.
int32 scanInt(const char8* text, int32 fallback)
{
    if (!text) return fallback;
    char8* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first to keep an older ERANGE from being
    // taken for this call's. Trailing text is ignored: "12abc" gives 12, "abc" gives the fallback,
    // and 3000000000 is held at INT32_MAX.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text) return fallback;
    if (errno == ERANGE || value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32>(value);
}

// "%f" of an attribute as a single-precision number; `fallback` when it does not scan.
double scanFloat(const char8* text, double fallback)
{
    if (!text) return fallback;
    char8* end = nullptr;
    // The number is rounded to single precision before it is widened, so "0.1" gives the float
    // nearest to 0.1 and not the double.
    const float value = std::strtof(text, &end);
    return end == text ? fallback : static_cast<double>(value);
}

// "x;y" as two single-precision numbers; unchanged when it does not scan.
void scanPoint(const char8* text, double& x, double& y)
{
    if (!text) return;
    char8* end = nullptr;
    // Both numbers are scanned before either output is written, so "0.5;" leaves x and y as they
    // were. The semicolon must follow the first number directly.
    const float first = std::strtof(text, &end);
    if (end == text || *end != ';') return;
    const char8* second = end + 1;
    const float other = std::strtof(second, &end);
    if (end == second) return;
    x = first;
    y = other;
}

bool sameName(const String& name, const char16* text)
{
    const String other(text ? text : u"");
    if (name.length() != other.length()) return false;
    for (int32 i = 0; i < name.length(); ++i)
        if (name.getChar16(i) != other.getChar16(i)) return false;
    return true;
}

bool sameIid(const TUID queried, const FUID& iid)
{
    return std::memcmp(queried, iid.toTUID(), 16) == 0;
}

// Returns 0 for success and 1 for failure, as the display methods do. The limit passed on is
// kNameLength, so the caller's buffer must have that much room.
int32 copyName(const String& name, char16* text)
{
    if (!text) return 1;
    name.copyTo16(text, QebPlugDevice::IDisplay::kNameLength);
    return 0;
}

} // namespace

// ----- RepresentationXml -----

namespace RepresentationXml
{

String fromUtf8Text(const char8* text)
{
    String result;
    if (text && *text) result.fromUtf8(text);
    return result;
}

// Adds a leading space, so calls can be chained straight after the element name. Only the value is
// escaped; the attribute name goes out as it is and must already be valid XML.
void appendAttribute(std::string& out, const char8* name, const char8* value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendXmlEscapedUtf8(out, value);
    out += '"';
}

void appendAttribute(std::string& out, const char8* name, const ConstString& value)
{
    appendAttribute(out, name, utf8Of(value).c_str());
}

void appendAttribute(std::string& out, const char8* name, int32 value)
{
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char8 number[16];
    std::snprintf(number, sizeof(number), "%d", value);
    appendAttribute(out, name, number);
}

void appendAttribute(std::string& out, const char8* name, double value)
{
    char8 number[64];
    // Writes six decimals, so 0.5 becomes 0.500000 and finer digits are lost when the file is read
    // back.
    std::snprintf(number, sizeof(number), "%f", value);
    appendAttribute(out, name, number);
}

bool writeLine(IBStream* stream, int32 indent, const std::string& text)
{
    if (!stream) return false;
    // A negative indent counts as none. The line ends with a carriage return alone, and a write
    // that stores fewer bytes than asked for is reported as a failure.
    std::string line(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    line += text;
    line += '\r';
    int32 written = 0;
    return stream->write(line.data(), static_cast<int32>(line.size()), &written) == kResultOk &&
           written == static_cast<int32>(line.size());
}

} // namespace RepresentationXml

using RepresentationXml::appendAttribute;
using RepresentationXml::writeLine;

// ----- RepresentationNode -----

RepresentationNode::RepresentationNode(const char16* text) : name(text ? text : u"") {}

RepresentationNode::RepresentationNode(const RepresentationNode& other)
    : FNode(other), QebPlugDevice::INode(), IXmlImportExport(), name(other.name)
{
}

// Hands out a new reference that the caller must release. The cast matters because each interface
// base has its own address inside the object; other identifiers are left to FNode.
tresult RepresentationNode::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, QebPlugDevice::INode::iid))
    {
        addRef();
        *obj = static_cast<QebPlugDevice::INode*>(this);
        return kResultOk;
    }
    if (sameIid(iid, IXmlImportExport::iid))
    {
        addRef();
        *obj = static_cast<IXmlImportExport*>(this);
        return kResultOk;
    }
    return FNode::queryInterface(iid, obj);
}

// Passes the question up one parent at a time until RepresentationRoot's override answers it. A
// node that is not below a root gets null.
CmObject* RepresentationNode::parameterValue(int32 id)
{
    RepresentationNode* parent = parentNode();
    return parent ? parent->parameterValue(id) : nullptr;
}

// Gives null both for a missing child and for one of another class, so callers must test the
// result before using it.
RepresentationNode* RepresentationNode::childAt(int32 index)
{
    FNode* child = getChild(index);
    return child && child->isA("RepresentationNode") ? static_cast<RepresentationNode*>(child) : nullptr;
}

RepresentationNode* RepresentationNode::parentNode() const
{
    FNode* parent = getParent();
    return parent && parent->isA("RepresentationNode") ? static_cast<RepresentationNode*>(parent) : nullptr;
}

void RepresentationNode::readXmlAttributes(const char8** attributes)
{
    if (const char8* text = findAttribute(attributes, "name")) name = fromUtf8Text(text);
}

const char8* RepresentationNode::findAttribute(const char8** attributes, const char8* key)
{
    if (!attributes || !key) return nullptr;
    // The array alternates keys and values and ends with a null. With {"name", "A", "type",
    // "knob", null} the loop looks at 0 and 2 and stops at 4. The value is read only after its key
    // proved non-null, so the loop does not run past the terminator.
    for (int32 i = 0; attributes[i] && attributes[i + 1]; i += 2)
        if (std::strcmp(attributes[i], key) == 0) return attributes[i + 1];
    return nullptr;
}

bool RepresentationNode::writeChildren(IBStream* stream, int32 indent)
{
    // Children that are not representation nodes are passed over without failing the write.
    for (int32 i = 0; i < countChildren(); ++i)
        if (RepresentationNode* child = childAt(i))
            if (!child->writeXml(stream, indent + 1)) return false;
    return true;
}

// ----- RepresentationPage, RepresentationCell -----

bool RepresentationPage::writeXml(IBStream* stream, int32 indent)
{
    std::string line = "<page";
    appendAttribute(line, "name", getName());
    line += '>';
    // The chain stops at the first failed write, so no closing tag follows a child that could not
    // be written.
    return writeLine(stream, indent, line) && writeChildren(stream, indent) &&
           writeLine(stream, indent, "</page>");
}

bool RepresentationCell::writeXml(IBStream* stream, int32 indent)
{
    // Empty cells are written as well, because a cell's position on the page is given only by its
    // order among its siblings. Neither form writes the cell's name.
    if (countChildren() == 0) return writeLine(stream, indent, "<cell/>");
    return writeLine(stream, indent, "<cell>") && writeChildren(stream, indent) &&
           writeLine(stream, indent, "</cell>");
}

void RepresentationCell::readXmlAttributes(const char8** attributes)
{
    RepresentationNode::readXmlAttributes(attributes);
}

// ----- RepresentationSegment -----

tresult RepresentationSegment::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IXmlImportExport::iid))
    {
        addRef();
        *obj = static_cast<IXmlImportExport*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Bends a straight line by raising the relative position to the power of order; order 1 stays
// linear. From 0.5;0.2 to 1;1 with order 2, x = 0.75 gives position 0.5, then 0.25 after the
// power, and 0.2 + 0.8 * 0.25 = 0.4.
double RepresentationSegment::valueAt(double x) const
{
    const double width = endX - startX;
    // A segment of no width holds its start value.
    const double position = width != 0.0 ? (x - startX) / width : 0.0;
    return startY + (endY - startY) * std::pow(position, order);
}

bool RepresentationSegment::writeXml(IBStream* stream, int32 indent)
{
    // Points read from a file come from floats, which need at most 47 characters each in this
    // format, so both fit with the semicolon.
    char8 point[160];
    std::string line = "<segment";
    appendAttribute(line, "index", index);
    appendAttribute(line, "order", order);
    std::snprintf(point, sizeof(point), "%f;%f", startX, startY);
    appendAttribute(line, "startPoint", point);
    std::snprintf(point, sizeof(point), "%f;%f", endX, endY);
    appendAttribute(line, "endPoint", point);
    line += "/>";
    return writeLine(stream, indent, line);
}

void RepresentationSegment::readXmlAttributes(const char8** attributes)
{
    // The defaults, a straight line from 0;0 to 1;1, must be set before the scans, because
    // scanPoint leaves its outputs alone when the text is missing or malformed. The index is not
    // read here; addSegment numbers segments by arrival.
    order = scanFloat(RepresentationNode::findAttribute(attributes, "order"), 1.0);
    startX = startY = 0.0;
    endX = endY = 1.0;
    scanPoint(RepresentationNode::findAttribute(attributes, "startPoint"), startX, startY);
    scanPoint(RepresentationNode::findAttribute(attributes, "endPoint"), endX, endY);
}

// ----- RepresentationCurve -----

RepresentationCurve::RepresentationCurve(const RepresentationCurve& other)
    : CmObject(other), IXmlImportExport(), text(other.text), named(other.named),
      templateReference(other.templateReference)
{
    // Segments are cloned, not shared, since each curve releases its own in the destructor.
    copySegmentsFrom(other);
}

RepresentationCurve::~RepresentationCurve()
{
    clearSegments();
}

tresult RepresentationCurve::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IXmlImportExport::iid))
    {
        addRef();
        *obj = static_cast<IXmlImportExport*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void RepresentationCurve::clearSegments()
{
    for (RepresentationSegment* segment : segments)
        segment->release();
    segments.clear();
}

bool RepresentationCurve::writeXml(IBStream* stream, int32 indent)
{
    std::string line = "<segmentList";
    appendAttribute(line, "length", segmentCount());
    // An empty list becomes a self-closing tag, which is why the closing tag further down is
    // written under the same condition.
    if (segments.empty()) line += '/';
    line += '>';
    if (!writeLine(stream, indent, "<curve type=\"segment\">") || !writeLine(stream, indent + 1, line))
        return false;
    for (RepresentationSegment* segment : segments)
        if (!segment->writeXml(stream, indent + 2)) return false;
    if (!segments.empty() && !writeLine(stream, indent + 1, "</segmentList>")) return false;
    return writeLine(stream, indent, "</curve>");
}

// A name takes precedence over a template when both are given. Each case sets one flag and clears
// the other, so the curve is never both a definition and a reference; with neither attribute
// nothing changes.
void RepresentationCurve::readXmlAttributes(const char8** attributes)
{
    if (const char8* name = RepresentationNode::findAttribute(attributes, "name"))
    {
        text = fromUtf8Text(name);
        named = true;
        templateReference = false;
    }
    else if (const char8* used = RepresentationNode::findAttribute(attributes, "template"))
    {
        text = fromUtf8Text(used);
        templateReference = true;
        named = false;
    }
}

RepresentationSegment* RepresentationCurve::addSegment(const char8** attributes)
{
    auto* segment = new RepresentationSegment;
    // Taken before the segment is appended, so the first segment gets 0. The returned pointer
    // stays the curve's own, and clearSegments ends its validity.
    segment->index = segmentCount();
    segment->readXmlAttributes(attributes);
    segments.push_back(segment);
    return segment;
}

void RepresentationCurve::copySegmentsFrom(const RepresentationCurve& other)
{
    // Copying a curve onto itself would otherwise release the very segments about to be cloned.
    if (&other == this) return;
    clearSegments();
    for (const RepresentationSegment* segment : other.segments)
        segments.push_back(new RepresentationSegment(*segment));
}

const RepresentationSegment* RepresentationCurve::segmentAt(int32 index) const
{
    return index >= 0 && index < segmentCount() ? segments[static_cast<size_t>(index)] : nullptr;
}

double RepresentationCurve::valueAt(double x) const
{
    // The first segment containing x decides, in the order they were added, so on a shared
    // boundary the earlier one wins. An x that no segment covers gives 0.
    for (const RepresentationSegment* segment : segments)
        if (segment->contains(x)) return segment->valueAt(x);
    return 0.0;
}

// ----- RepresentationDisplay -----

RepresentationDisplay::RepresentationDisplay(bool isTitle, int32 id) : parameterId(id), title(isTitle) {}

tresult RepresentationDisplay::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, QebPlugDevice::IDisplay::iid))
    {
        addRef();
        *obj = static_cast<QebPlugDevice::IDisplay*>(this);
        return kResultOk;
    }
    if (sameIid(iid, IXmlImportExport::iid))
    {
        addRef();
        *obj = static_cast<IXmlImportExport*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

int32 RepresentationDisplay::nameAt(int32 index, char16* text)
{
    if (index < 0 || index >= nameCount()) return 1;
    return copyName(names[static_cast<size_t>(index)], text);
}

// Picks the longest name that fits. With "Cutoff" and "Cuto", width 6 gives "Cutoff", width 5
// gives "Cuto", and width 3 returns 1 without touching the text. Empty names are never chosen, and
// of two equally long names the earlier one stays.
int32 RepresentationDisplay::nameForWidth(char16* text, int32 width)
{
    const String* best = nullptr;
    for (const String& name : names)
        if (name.length() >= 1 && name.length() <= width && (!best || name.length() > best->length()))
            best = &name;
    return best ? copyName(*best, text) : 1;
}

bool RepresentationDisplay::writeXml(IBStream* stream, int32 indent)
{
    const char8* element = title ? "titleDisplay" : "valueDisplay";
    std::string line = std::string("<") + element;
    // A parameterId of -1 means that no parameter is set. It is left out of the file, and reading
    // a display without the attribute gives -1 again.
    if (parameterId != -1) appendAttribute(line, "parameterID", parameterId);
    if (names.empty()) return writeLine(stream, indent, line + "/>");
    if (!writeLine(stream, indent, line + ">")) return false;
    for (const String& name : names)
    {
        std::string entry = "<name>";
        appendXmlEscapedUtf8(entry, utf8Of(name).c_str());
        entry += "</name>";
        if (!writeLine(stream, indent + 1, entry)) return false;
    }
    return writeLine(stream, indent, std::string("</") + element + ">");
}

void RepresentationDisplay::readXmlAttributes(const char8** attributes)
{
    parameterId = scanInt(RepresentationNode::findAttribute(attributes, "parameterID"), -1);
}

void RepresentationDisplay::addName(const char16* text)
{
    // A null text still adds an entry, an empty name, so later names keep their index for nameAt.
    names.emplace_back(text ? text : u"");
}

// ----- RepresentationLayer -----

RepresentationLayer::RepresentationLayer(const char16* name, int32 layerType, int32 id)
    : RepresentationNode(name), parameterId(id), type(layerType)
{
}

// Displays and curve are cloned because each layer releases its own in the destructor. The linked
// page is not carried over to the copy.
RepresentationLayer::RepresentationLayer(const RepresentationLayer& other)
    : RepresentationNode(other), QebPlugDevice::ILayer(), parameterId(other.parameterId), type(other.type),
      attributeList(other.attributeList),
      titleDisp(other.titleDisp ? new RepresentationDisplay(*other.titleDisp) : nullptr),
      valueDisp(other.valueDisp ? new RepresentationDisplay(*other.valueDisp) : nullptr),
      curve(other.curve ? new RepresentationCurve(*other.curve) : nullptr)
{
}

RepresentationLayer::~RepresentationLayer()
{
    if (titleDisp) titleDisp->release();
    if (valueDisp) valueDisp->release();
    if (curve) curve->release();
}

tresult RepresentationLayer::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, QebPlugDevice::ILayer::iid))
    {
        addRef();
        *obj = static_cast<QebPlugDevice::ILayer*>(this);
        return kResultOk;
    }
    return RepresentationNode::queryInterface(iid, obj);
}

QebPlugDevice::IDisplay* RepresentationLayer::titleDisplay()
{
    return titleDisp;
}

QebPlugDevice::IDisplay* RepresentationLayer::valueDisplay()
{
    return valueDisp;
}

// The result points at a member of this layer and carries no extra reference, so it is valid only
// while the layer lives. An empty list is reported as null.
FUnknown* RepresentationLayer::attributes()
{
    return attributeList.countEntries() > 0 ? static_cast<CmObject*>(&attributeList) : nullptr;
}

int32 RepresentationLayer::curveTable(float* values, int32 count)
{
    if (!curve || !values || count <= 0) return 1;
    for (int32 i = 0; i < count; ++i)
    {
        // Spreads the samples evenly with both ends included: a count of 5 gives 0, 0.25, 0.5,
        // 0.75 and 1. A count of 1 is handled apart because the divisor would be zero.
        const double x = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        values[i] = static_cast<float>(curve->valueAt(x));
    }
    return 1;
}

QebPlugDevice::INode* RepresentationLayer::linkedPage()
{
    return linked;
}

RepresentationDisplay* RepresentationLayer::setDisplay(bool title, const std::vector<String>& names, int32 id)
{
    // A reference to the pointer lets the same lines replace either display. The old one is
    // released, so a pointer fetched earlier must not be used after this call. The layer keeps
    // ownership of the one it returns.
    RepresentationDisplay*& slot = title ? titleDisp : valueDisp;
    if (slot) slot->release();
    slot = new RepresentationDisplay(title, id);
    for (const String& name : names)
        slot->addName(name.text16());
    return slot;
}

RepresentationDisplay* RepresentationLayer::displayFor(bool title)
{
    RepresentationDisplay*& slot = title ? titleDisp : valueDisp;
    if (slot) slot->release();
    // Starts without names or parameter, ready to be filled through readXmlAttributes and addName.
    slot = new RepresentationDisplay(title, -1);
    return slot;
}

RepresentationCurve* RepresentationLayer::newCurve()
{
    if (curve) curve->release();
    curve = new RepresentationCurve;
    return curve;
}

const char8* RepresentationLayer::typeName(int32 layerType)
{
    return layerType >= 0 && layerType < kTypeCount ? kTypeNames[layerType] : nullptr;
}

int32 RepresentationLayer::typeOf(const char8* name)
{
    // A null or unknown name falls through to kKnob, so a layer read from a file always has a type
    // that can be written again.
    for (int32 i = 0; name && i < kTypeCount; ++i)
        if (std::strcmp(kTypeNames[i], name) == 0) return i;
    return kKnob;
}

bool RepresentationLayer::writeXml(IBStream* stream, int32 indent)
{
    std::string line = "<layer";
    const char8* name = typeName(type);
    appendAttribute(line, "type", name ? name : kTypeNames[kKnob]);
    // The link is written from the resolved page, not from the stored text, so a link without a
    // target page goes out with no linkedTo.
    if (type == kLink && linked) appendAttribute(line, "linkedTo", linked->getName());
    // Style attributes are written only for the layer types they belong to, even if the list holds
    // them for another type.
    if (type == kLed && attributeList.hasAttribute("ledStyle"))
        appendAttribute(line, "ledStyle", attributeList.getStringPtr("ledStyle"));
    if ((type == kSwitchKnob || type == kSwitch) && attributeList.hasAttribute("switchStyle"))
        appendAttribute(line, "switchStyle", attributeList.getStringPtr("switchStyle"));
    if (attributeList.hasAttribute("turnsPerFullRange"))
    {
        double turns = 0.0;
        if (!attributeList.getFloat("turnsPerFullRange", turns)) turns = 0.0;
        appendAttribute(line, "turnsPerFullRange", turns);
    }
    if (parameterId != -1) appendAttribute(line, "parameterID", parameterId);
    // With no displays and no curve there is nothing to nest, so the tag closes itself.
    if (!titleDisp && !valueDisp && !curve) return writeLine(stream, indent, line + "/>");
    if (!writeLine(stream, indent, line + ">")) return false;
    if (titleDisp && !titleDisp->writeXml(stream, indent + 1)) return false;
    if (valueDisp && !valueDisp->writeXml(stream, indent + 1)) return false;
    if (curve && !curve->writeXml(stream, indent + 1)) return false;
    return writeLine(stream, indent, "</layer>");
}

void RepresentationLayer::readXmlAttributes(const char8** attributes)
{
    RepresentationNode::readXmlAttributes(attributes);
    parameterId = scanInt(findAttribute(attributes, "parameterID"), -1);
    type = typeOf(findAttribute(attributes, "type"));
    // These stay as plain text. For linkedTo that is needed, because the page it names may come
    // later in the file; resolveLinks looks it up once the pages exist.
    for (const char8* key : {"linkedTo", "style", "ledStyle", "switchStyle"})
        if (const char8* text = findAttribute(attributes, key)) attributeList.setString(key, text);
    if (const char8* turns = findAttribute(attributes, "turnsPerFullRange"))
        attributeList.setFloat("turnsPerFullRange", scanFloat(turns, 0.0));
}

// ----- RepresentationRoot -----

RepresentationRoot::RepresentationRoot(const Texts& block, QebCtrlEffect* owner, int32 cells)
    : texts{}, device(owner), cellsPerPage(cells)
{
    // Copies are cut to the size of the fields, and the node's name is then taken from the cut
    // text, so both agree.
    copyText(texts.vendor, block.vendor);
    copyText(texts.name, block.name);
    copyText(texts.version, block.version);
    copyText(texts.host, block.host);
    setName(fromUtf8Text(texts.name).text16());
    // The root holds its own reference, which keeps the device alive for parameterValue until
    // releaseDevice gives it back. A null owner is allowed.
    if (device) device->addRef();
}

RepresentationRoot::~RepresentationRoot()
{
    // The pages go first: their links point into one another, never out.
    removeAllChildren();
    releaseDevice();
}

// Fills a field of kTextSize bytes and always terminates it; a null text gives an empty field.
void RepresentationRoot::copyText(char8* field, const char8* text)
{
    size_t length = 0;
    if (text)
        while (length < static_cast<size_t>(kTextSize - 1) && text[length])
            ++length;
    // Never end in the middle of a UTF-8 sequence.
    if (text && text[length] && length > 0)
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    if (length > 0) std::memcpy(field, text, length);
    field[length] = 0;
}

RepresentationRoot::Texts RepresentationRoot::makeTexts(const char8* vendor, const char8* name,
                                                        const char8* version, const char8* host)
{
    Texts result{};
    copyText(result.vendor, vendor);
    copyText(result.name, name);
    copyText(result.version, version);
    copyText(result.host, host);
    return result;
}

// Returns 0 on success, 1 without an owner, and otherwise the result of saveToFile. The preview is
// shown only after a successful save, and its reference is dropped at once because nothing here
// needs it.
int32 RepresentationRoot::exportFromFactory(QebCtrlEffect* owner, const Texts& block, int32 cells)
{
    if (!owner) return 1;
    auto* root = new RepresentationRoot(block, owner, cells);
    root->buildFromParameters();
    const int32 result = root->saveToFile();
    if (result == 0)
        if (CmObject* preview = root->showPreview()) preview->release();
    root->release();
    return result;
}

CmObject* RepresentationRoot::parameterValue(int32 id)
{
    // Adds back the offset that buildUnit takes off, so files hold plug-in parameter numbers while
    // the device is asked by tag.
    return device ? device->getParameterByTag(id + kTagBase) : nullptr;
}

void RepresentationRoot::readXmlAttributes(const char8** attributes)
{
    const char8* keys[] = {"vendor", "name", "version", "host"};
    char8* fields[] = {texts.vendor, texts.name, texts.version, texts.host};
    // An attribute that is missing leaves the text the root already had, so a file may give just
    // some of them.
    for (int32 i = 0; i < 4; ++i)
        if (const char8* text = findAttribute(attributes, keys[i])) copyText(fields[i], text);
    setName(fromUtf8Text(texts.name).text16());
}

bool RepresentationRoot::matches(const char8** attributes) const
{
    const char8* keys[] = {"vendor", "name", "version", "host"};
    const char8* fields[] = {texts.vendor, texts.name, texts.version, texts.host};
    for (int32 i = 0; i < 4; ++i)
    {
        // An empty field accepts any text, and an attribute the file leaves out does not count
        // against it either. With vendor "A" and no name set, a file with vendor "A" and name "X"
        // matches, while one with vendor "B" does not.
        if (!fields[i][0]) continue;
        const char8* text = findAttribute(attributes, keys[i]);
        if (text && std::strcmp(text, fields[i]) != 0) return false;
    }
    return true;
}

void RepresentationRoot::releaseDevice()
{
    if (device) device->release();
    // Clearing the pointer makes a second call harmless; from then on parameterValue gives null.
    device = nullptr;
}

void RepresentationRoot::buildFromParameters()
{
    // The page loop in buildUnit counts down by cellsPerPage, so a value below 1 would never let
    // it end.
    if (!device || cellsPerPage < 1) return;
    FNode* first = device->countChildren() > 0 ? device->getChild(0) : nullptr;
    if (first && first->isA("QebUnitNode")) buildUnit(first);
}

// The caller must have checked that the node is a QebUnitNode, since the cast does not. Pages are
// cut from the parameter count: 10 parameters with 8 cells take two passes, with remaining going
// from 10 to 2 to -6. The unit's own pages come before those of its child units.
void RepresentationRoot::buildUnit(FNode* node)
{
    auto* unit = static_cast<QebUnitNode*>(node);
    int32 remaining = unit->countParameters();
    int32 index = 0;
    while (remaining > 0)
    {
        auto* page = new RepresentationPage(unit->getTitleString().text16());
        bool used = false;
        for (int32 cell = 0; cell < cellsPerPage; ++cell)
        {
            int32 tag = unit->getParameterTag(index);
            // The index moves on with the tag, so the skipped parameter is not looked at again by
            // the next cell.
            if (!device->isPluginParameterTag(tag)) tag = unit->getParameterTag(++index);
            char16 cellName[32];
            char8 number[32];
            // The number follows the parameter index and not the place on the page: with 8 cells
            // and nothing skipped, the second page starts at Cell9.
            std::snprintf(number, sizeof(number), "Cell%d", index + 1);
            for (int32 i = 0; i < 32; ++i)
                if (!(cellName[i] = static_cast<char16>(number[i]))) break;
            auto* target = new RepresentationCell(cellName);
            // The cell is added even when no parameter is left for it, so every page built here
            // has cellsPerPage cells.
            page->addNode(target);
            if (tag != -1)
            {
                used = true;
                UValue* value = device->getParameterByTag(tag);
                if (value && value->isA("QebParamValue"))
                {
                    auto* parameter = static_cast<QebParamValue*>(value);
                    int32 type =
                        parameter->isEnabled() ? RepresentationLayer::kKnob : RepresentationLayer::kLed;
                    // Checked last, so kind 1 makes a switch whether or not the parameter is
                    // enabled.
                    if (parameter->getKind() == 1) type = RepresentationLayer::kSwitch;
                    auto* layer = new RepresentationLayer(u"Layer", type, tag - kTagBase);
                    const String& title = parameter->getTitle();
                    std::vector<String> names{title};
                    // Offers a short form next to the full title, so that nameForWidth has
                    // something for narrow displays: "Cutoff" also gets a name of 4 characters,
                    // while "Gain" needs none.
                    if (title.length() > 4) names.emplace_back(title, 4);
                    layer->setDisplay(true, names, -1);
                    if (type == RepresentationLayer::kSwitch)
                        layer->getAttributes().setString("switchStyle", "pushIncLooped");
                    target->addNode(layer);
                }
            }
            ++index;
        }
        // A page counts as used once a cell found a tag, even if that tag led to no layer. A page
        // without any tag never joins the tree and must be released here.
        if (used)
            addNode(page);
        else
            page->release();
        remaining -= cellsPerPage;
    }
    for (int32 i = 0; i < unit->countChildren(); ++i)
        if (FNode* child = unit->getChild(i); child && child->isA("QebUnitNode")) buildUnit(child);
}

RepresentationPage* RepresentationRoot::findPage(const char16* text) const
{
    for (int32 i = 0; i < countChildren(); ++i)
    {
        FNode* child = getChild(i);
        if (child && child->isA("RepresentationPage"))
        {
            auto* page = static_cast<RepresentationPage*>(child);
            // If several pages share a name, the first one is returned, and links by that name
            // lead to it.
            if (sameName(page->getName(), text)) return page;
        }
    }
    return nullptr;
}

namespace
{

// The first link layer of the page that still carries "linkedTo".
RepresentationLayer* nextUnresolved(RepresentationPage& page)
{
    // Searches from the start of the page on each call and keeps no position, so the caller must
    // remove linkedTo from the layer it gets before asking again.
    for (int32 c = 0; c < page.countChildren(); ++c)
    {
        RepresentationNode* cell = page.childAt(c);
        for (int32 l = 0; cell && l < cell->countChildren(); ++l)
        {
            FNode* child = cell->getChild(l);
            if (!child || !child->isA("RepresentationLayer")) continue;
            auto* layer = static_cast<RepresentationLayer*>(child);
            if (layer->getType() == RepresentationLayer::kLink &&
                layer->getAttributes().hasAttribute("linkedTo"))
                return layer;
        }
    }
    return nullptr;
}

} // namespace

// Must run after all pages have been added, since a link may name a page that comes later. A
// second run finds nothing left to do.
void RepresentationRoot::resolveLinks()
{
    for (int32 i = 0; i < countChildren(); ++i)
    {
        FNode* child = getChild(i);
        if (!child || !child->isA("RepresentationPage")) continue;
        auto* page = static_cast<RepresentationPage*>(child);
        while (RepresentationLayer* layer = nextUnresolved(*page))
        {
            const char8* text = layer->getAttributes().getStringPtr("linkedTo");
            RepresentationPage* target = findPage(fromUtf8Text(text).text16());
            // A link to its own page, or to a name no page has, is set to null and not treated as
            // an error.
            layer->setLinkedPage(target != page ? target : nullptr);
            // This is what lets the loop end: with the attribute still there, nextUnresolved would
            // return the same layer forever. It comes last because text was fetched from that
            // attribute.
            layer->removeAttribute("linkedTo");
        }
    }
}

// ----- The plug-in device's representation -----

FUnknown* QebCtrlInternalEffect::makeRepresentation(FUnknown* info)
{
    CmObject* object = CmObject::castFromUnknown(info, "RepresentationInfo");
    if (!object) return nullptr;
    auto* root = new RepresentationRoot(static_cast<RepresentationInfo*>(object)->texts, this, 8);
    if (root->loadFromFiles() != 0)
    {
        // Releasing the root also gives back the reference it took on this device.
        root->release();
        return nullptr;
    }
    // The root's own reference passes to the caller. The cast names one interface base, because
    // the root inherits from more than one.
    return static_cast<QebPlugDevice::INode*>(root);
}

// ----- The plug-in file menu's representation entries -----

namespace
{

// "Create Rerur XML File from Factory" builds the representation from the
// plug-in's parameters and writes it; "Load Rerur XML File" reads the class's
// file with 8 cells per page and shows it when it was read.
bool handleRemoteFile(QebCtrlInternalEffect& device, const QebCtrlInternalEffect::RemoteFileRequest& request)
{
    // The converted strings are held in locals so that the c_str pointers stay valid while
    // makeTexts copies them.
    const std::string vendor = utf8Of(request.vendor), name = utf8Of(request.name),
                      version = utf8Of(request.version);
    const RepresentationRoot::Texts texts =
        RepresentationRoot::makeTexts(vendor.c_str(), name.c_str(), version.c_str(), "");
    if (request.createFromFactory)
        return RepresentationRoot::exportFromFactory(&device, texts, request.cellsPerPage) == 0;
    auto* root = new RepresentationRoot(texts, &device, 8);
    const bool loaded = root->loadFromFiles() == 0;
    if (loaded)
        if (CmObject* preview = root->showPreview()) preview->release();
    // The root is needed only for loading and showing, so it is released whether or not the file
    // could be read.
    root->release();
    return loaded;
}

// The constant exists for its side effect: initializing it installs the handler during static
// initialization, and the comma expression supplies the value true.
const bool remoteFileHandlerInstalled =
    (QebCtrlInternalEffect::setRemoteFileHandler(&handleRemoteFile), true);

} // namespace
