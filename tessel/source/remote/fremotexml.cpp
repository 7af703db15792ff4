/*
 * Reads a remote description from XML into one control map and a list of banks, and writes such
 * XML element by element. While parsing, open and close drive a state machine that knows which
 * elements may appear where; an element out of place fails the parse. Leaf text is gathered in
 * pieces, stored by name in texts or numbers, and turned into an object when the enclosing element
 * closes. An object with incomplete leaves is dropped without failing the parse. The control table
 * must come before the banks, which are created on it and find their controls by name. Results
 * stay owned by the parser until they are taken.
 */
#include "remote/fremotexml.h"

#include "audio/channels/qebchannelparameterpaths.h"
#include "base/containers/cmarray.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "storage/xml/fxmlattribute.h"
#include "storage/xml/fxmlentities.h"

#include <cstdio>
#include <cstring>

namespace
{

// The attribute of that name, or null.
const FString* remoteXmlAttribute(CmArray& attributes, const char8* name)
{
    // The result points into the attribute itself, so it may be used only as long as the attribute
    // list lives.
    for (int32 i = 0; i < attributes.count(); ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        if (attribute && attribute->getName() == name) return &attribute->getValue();
    }
    return nullptr;
}

std::string remoteXmlBytes(const FString& text)
{
    // Works on a copy because the conversion to bytes changes the string in place. A string
    // without text gives an empty result, never a null pointer.
    Veltraxon::String copy(text);
    if (copy.isWide()) copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

bool remoteXmlIsOneOf(const std::string& name, std::initializer_list<const char8*> names)
{
    for (const char8* one : names)
        if (name == one) return true;
    return false;
}

// The largest address a control of that kind can send: two 7-bit bytes for
// parameter numbers, one for everything else.
int32 remoteXmlAddressLimit(int32 status)
{
    return status == PUniRemoteControlEntry::kRPN || status == PUniRemoteControlEntry::kNRPN ? 16383 : 127;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

FRemoteXmlParser::FRemoteXmlParser(PUniRemote& remote, FStream* stream) : FXmlParser(stream, true), remote(remote)
{
    banks.reserve(8);
}

FRemoteXmlParser::~FRemoteXmlParser()
{
    // Entries and a current bank are left here only when parsing stopped inside an element, since
    // close hands them on. The map and the finished banks are released unless they were taken
    // before.
    for (PUniDescription* entry : entries)
        entry->releaseRef();
    if (bank) bank->releaseRef();
    for (PUniRemoteBank* one : banks)
        one->releaseRef();
    if (controlMap) controlMap->releaseRef();
}

PUniRemoteControlMap* FRemoteXmlParser::takeControlMap()
{
    // The caller gets the parser's reference. Clearing the member keeps the destructor from
    // releasing it as well.
    PUniRemoteControlMap* map = controlMap;
    controlMap = nullptr;
    return map;
}

std::vector<PUniRemoteBank*> FRemoteXmlParser::takeBanks()
{
    // The swap empties the member, so each bank's reference now belongs to the caller and a second
    // call returns an empty list.
    std::vector<PUniRemoteBank*> taken;
    taken.swap(banks);
    return taken;
}

// Decodes the references and keeps the first line only: "Fader 1" followed by a line end and
// indentation gives "Fader 1". Text that begins with a line end therefore becomes an empty string,
// as does text that fails to decode.
std::string FRemoteXmlParser::leafText(const std::string& raw)
{
    std::string decoded(raw.size(), '\0');
    const int32 n = decodeText(kDecodeReferences, raw.data(), static_cast<int32>(raw.size()), decoded.data(),
                               static_cast<int32>(decoded.size()));
    decoded.resize(std::size_t(n > 0 ? n : 0));
    // decodeText turned every line end into a line feed.
    if (const std::size_t end = decoded.find('\n'); end != std::string::npos) decoded.resize(end);
    return decoded;
}

bool FRemoteXmlParser::startTag(const char8* name, CmArray& attributes, bool isEmpty, void* /*userArgument*/)
{
    const std::string element(name ? name : "");
    if (!open(element, attributes))
    {
        fail();
        return false;
    }
    // An empty element closes at once; the base parser calls no end hook for it.
    if (isEmpty && !close(element))
    {
        fail();
        return false;
    }
    return true;
}

bool FRemoteXmlParser::endTag(const char8* name, void* /*userArgument*/)
{
    if (!close(name ? name : ""))
    {
        fail();
        return false;
    }
    return true;
}

void FRemoteXmlParser::characterData(const char8* text, int32 length, void* /*userArgument*/)
{
    // Text may arrive in several calls. It has to be joined before it is stored, because storeLeaf
    // replaces an earlier value: "Vol" and "ume" stored one by one would leave only "ume". A
    // reference cut in two could not be decoded either.
    if (length > 0)
    {
        pendingElement = getTagName();
        pending.append(text, std::size_t(length));
        return;
    }
    // The run is complete.
    if (!pending.empty()) storeLeaf(pendingElement, pending);
    pending.clear();
}

// Returns false for an element not allowed in the current state, which makes startTag fail the
// parse. Container elements change the state; leaf elements are only checked by name and leave it
// as it is.
bool FRemoteXmlParser::open(const std::string& name, CmArray& attributes)
{
    switch (state)
    {
    case kDocument:
    {
        if (name != "remotedescription") return false;
        const FString* version = remoteXmlAttribute(attributes, "version");
        if (!version || !(*version == "1.0" || *version == "1.1")) return false;
        state = kDescription;
        return true;
    }
    case kDescription:
    {
        if (name == "comment") return true;
        if (name != "ctrltable" && name != "bank") return false;
        // There is one table for the whole description, and it has to exist before the first bank,
        // because newBank is given the map. A second table is refused, so the banks already made
        // keep the map they were created with.
        if (name == "ctrltable" && controlMap) return false;
        if (name == "bank" && !controlMap) return false;
        const FString* title = remoteXmlAttribute(attributes, "name");
        if (!title || title->isEmpty()) return false;
        std::string bytes = remoteXmlBytes(*title);
        // Longer names are cut, not refused: of 300 bytes the first 256 remain.
        if (bytes.size() > 256) bytes.resize(256);
        if (name == "ctrltable")
        {
            controlMap = remote.newControlMap(bytes.c_str());
            if (!controlMap) return false;
            state = kControlTable;
        }
        else
        {
            bank = remote.newBank(controlMap, bytes.c_str());
            if (!bank) return false;
            state = kBank;
        }
        return true;
    }
    case kControlTable:
        if (name != "ctrl") return false;
        // A leaf left from an earlier control would otherwise stand in for one that is missing
        // here and make an incomplete control look complete.
        texts.clear();
        numbers.clear();
        state = kControl;
        return true;
    case kControl: return remoteXmlIsOneOf(name, {"name", "stat", "chan", "addr", "max", "flags"});
    case kBank:
    {
        if (name != "entry") return false;
        const FString* control = remoteXmlAttribute(attributes, "ctrl");
        if (!control || control->isEmpty()) return false;
        // Kept until the entry closes, because the control is looked up only then, for all
        // commands and values gathered inside the entry.
        entryControl = remoteXmlBytes(*control);
        state = kEntry;
        return true;
    }
    case kEntry:
        if (name != "command" && name != "value") return false;
        texts.clear();
        numbers.clear();
        state = name == "command" ? kCommand : kValue;
        return true;
    case kCommand: return remoteXmlIsOneOf(name, {"layer", "category", "action", "flags"});
    case kValue: return remoteXmlIsOneOf(name, {"layer", "device", "chan", "tag", "name", "flags"});
    default: return false;
    }
}

bool FRemoteXmlParser::close(const std::string& name)
{
    // Text still waiting must be stored before the state changes, because storeLeaf chooses the
    // accepted names by state. After the switch the last leaf of an element would be dropped.
    if (!pending.empty())
    {
        storeLeaf(pendingElement, pending);
        pending.clear();
    }
    switch (state)
    {
    case kValue:
        // Leaf ends and the container's own end both arrive in this state. Only the container's
        // name builds the object and leads back to the entry.
        if (name == "value")
        {
            // Null means that a required leaf was missing. The value is skipped and parsing goes
            // on with the next element.
            if (PUniDescription* built = buildValue()) entries.push_back(built);
            texts.clear();
            numbers.clear();
            state = kEntry;
            return true;
        }
        return remoteXmlIsOneOf(name, {"layer", "device", "chan", "tag", "name", "flags"});
    case kCommand:
        if (name == "command")
        {
            if (PUniDescription* built = buildCommand()) entries.push_back(built);
            texts.clear();
            numbers.clear();
            state = kEntry;
            return true;
        }
        return remoteXmlIsOneOf(name, {"layer", "category", "action", "flags"});
    case kEntry:
        if (name != "entry") return false;
        // A control the table does not have loses the entries.
        for (PUniDescription* built : entries)
            if (!bank || !bank->addEntryByControlName(entryControl.c_str(), built)) built->releaseRef();
        // Each entry has by now been accepted by the bank or released, so clearing the list must
        // not release anything again.
        entries.clear();
        state = kBank;
        return true;
    case kBank:
        if (name != "bank") return false;
        // The reference moves into the list. The member is cleared so that the destructor does not
        // release the bank twice.
        banks.push_back(bank);
        bank = nullptr;
        state = kDescription;
        return true;
    case kControl:
        if (name == "ctrl")
        {
            buildControl();
            texts.clear();
            numbers.clear();
            state = kControlTable;
            return true;
        }
        return remoteXmlIsOneOf(name, {"name", "stat", "chan", "addr", "max", "flags"});
    case kControlTable:
        if (name != "ctrltable") return false;
        state = kDescription;
        return true;
    case kDescription:
        if (name == "comment") return true;
        if (name != "remotedescription") return false;
        state = kDocument;
        return true;
    default: return false;
    }
}

void FRemoteXmlParser::storeLeaf(const std::string& element, const std::string& raw)
{
    // The same name can be valid in one state and unknown in another: "chan" counts in a control
    // and in a value but not in a command. Names outside the lists, and text in other states such
    // as a comment's, are ignored.
    const char8* const* strings = nullptr;
    const char8* const* integers = nullptr;
    static const char8* const controlStrings[] = {"name", nullptr};
    static const char8* const controlIntegers[] = {"stat", "chan", "addr", "max", "flags", nullptr};
    static const char8* const valueStrings[] = {"layer", "device", "name", nullptr};
    static const char8* const valueIntegers[] = {"chan", "tag", "flags", nullptr};
    static const char8* const commandStrings[] = {"layer", "category", "action", nullptr};
    static const char8* const commandIntegers[] = {"flags", nullptr};
    switch (state)
    {
    case kControl: strings = controlStrings; integers = controlIntegers; break;
    case kValue: strings = valueStrings; integers = valueIntegers; break;
    case kCommand: strings = commandStrings; integers = commandIntegers; break;
    default: return;
    }
    for (const char8* const* key = strings; *key; ++key)
        if (element == *key)
        {
            // When a leaf is repeated, the last one counts.
            texts[element] = leafText(raw);
            return;
        }
    for (const char8* const* key = integers; *key; ++key)
        if (element == *key)
        {
            // Text that reads as no integer leaves the leaf out.
            int64 read = 0;
            const std::string leaf = leafText(raw);
            // An unreadable repeat also removes the earlier number: "chan" with 1 and then with
            // "x" leaves no channel, and the object is then dropped as incomplete.
            if (Veltraxon::String::scanInt64(leaf.c_str(), read, false))
                numbers[element] = static_cast<int32>(read);
            else
                numbers.erase(element);
            return;
        }
}

const std::string* FRemoteXmlParser::text(const char8* key) const
{
    const auto found = texts.find(key);
    return found == texts.end() ? nullptr : &found->second;
}

// Null stands for a missing leaf, which the build methods must tell apart from a stored 0, a valid
// channel or flag word.
const int32* FRemoteXmlParser::number(const char8* key) const
{
    const auto found = numbers.find(key);
    return found == numbers.end() ? nullptr : &found->second;
}

// All six leaves are required and the name must not be empty. Channels run from 0 to 15, so 16
// drops the control. Address 200 is over the limit of 127 for an ordinary control but is accepted
// for RPN and NRPN.
void FRemoteXmlParser::buildControl()
{
    const std::string* name = text("name");
    const int32* stat = number("stat");
    const int32* chan = number("chan");
    const int32* addr = number("addr");
    const int32* max = number("max");
    const int32* flags = number("flags");
    if (!name || name->empty() || !stat || !chan || !addr || !max || !flags || !controlMap) return;
    UniControlData data;
    data.name.assign(name->c_str());
    data.status = uint8(*stat & 0xFF);
    data.channel = uint8(*chan & 0xFF);
    data.address = uint16(*addr & 0xFFFF);
    data.maxValue = uint32(*max);
    data.flags = uint32(*flags);
    // A control the surface can never send is dropped like an incomplete one:
    // its transmit would put bytes of more than seven bits on the wire.
    if (data.channel > 15 || int32(data.address) > remoteXmlAddressLimit(data.status)) return;
    auto* entry = new PUniRemoteControlEntry(data);
    // The map keeps the reference when it accepts the entry; after a refusal it is still held here
    // and has to be released.
    if (!controlMap->addEntry(entry)) entry->releaseRef();
}

// Gives the layer's index in the current bank and adds the layer on first use. The index is looked
// up again after adding and not assumed. -1 stands for no layer, which is what an empty name or a
// missing bank gives.
int32 FRemoteXmlParser::layerIndex(const std::string& layer)
{
    if (layer.empty() || !bank) return -1;
    if (bank->findLayer(layer.c_str()) < 0) bank->addLayer(layer.c_str());
    return bank->findLayer(layer.c_str());
}

// The leaves are checked before the device and the layer are looked up, because that lookup may
// add them to the bank; a value with missing leaves must not leave a new device behind. The layer
// is optional, and either a tag or a name is enough to address the parameter.
PUniDescription* FRemoteXmlParser::buildValue()
{
    const std::string* layer = text("layer");
    const std::string* device = text("device");
    if (!device || device->empty() || !bank) return nullptr;
    const std::string* name = text("name");
    const int32* chan = number("chan");
    const int32* flags = number("flags");
    const int32* tag = number("tag");
    if (!chan || !flags) return nullptr;
    std::string path = name ? *name : std::string();
    if (!tag && path.empty()) return nullptr;
    int32 deviceIndex = -1;
    for (int32 i = 0; i < bank->deviceCount() && deviceIndex < 0; ++i)
        if (*bank->getDeviceName(i) == device->c_str()) deviceIndex = i;
    if (deviceIndex < 0)
    {
        // A new device is taken to be the last one: with three devices present, the count becomes
        // 4 and the index 3.
        bank->addDevice(device->c_str());
        deviceIndex = bank->deviceCount() - 1;
    }
    if (deviceIndex < 0) return nullptr;
    const int32 layerAt = layerIndex(layer ? *layer : std::string());
    // For this device a tag without a name is translated into the parameter's path, so the entry
    // is made by path. A tag that has no path keeps its number, and a name given in the XML is
    // never replaced.
    if (*device == "QEB Mixer" && path.empty() && tag)
    {
        Veltraxon::String mixerPath;
        if (findChannelParameterPath(*tag, mixerPath))
        {
            mixerPath.toMultiByte();
            if (mixerPath.text8()) path = mixerPath.text8();
        }
    }
    // The path wins over the tag. When it is empty the tag cannot be null, because a value with
    // neither was turned away above.
    if (path.empty())
        return new PUniRemoteBankValueEntry(*tag, *chan, deviceIndex, uint32(*flags), layerAt);
    return new PUniRemoteBankValueEntry(path.c_str(), *chan, deviceIndex, uint32(*flags), layerAt);
}

PUniDescription* FRemoteXmlParser::buildCommand()
{
    const std::string* layer = text("layer");
    const std::string* category = text("category");
    if (!category || category->empty()) return nullptr;
    const std::string* action = text("action");
    if (!action || action->empty()) return nullptr;
    const int32* flags = number("flags");
    if (!flags) return nullptr;
    // The layer is resolved last, once nothing can reject the command any more, so an incomplete
    // command adds no layer to the bank.
    return new PUniRemoteBankCommandEntry(category->c_str(), action->c_str(), uint32(*flags),
                                          layerIndex(layer ? *layer : std::string()));
}

// ---------------------------------------------------------------------------
// Writing

FRemoteXmlWriter::FRemoteXmlWriter(FStream* stream, int32 flags) : FXmlWriter(stream, flags) {}

// The single way to the stream for the writer's methods here. Empty text counts as written without
// a call to the stream, but a missing stream is a failure even then.
bool FRemoteXmlWriter::put(const std::string& bytes)
{
    FStream* stream = getStream();
    if (!stream) return false;
    if (bytes.empty()) return true;
    return stream->write(bytes.data(), static_cast<int32>(bytes.size())) == Veltraxon::kResultOk;
}

// Writes the text as it is, without escaping, so it must already be valid XML. Empty or null text
// writes nothing, not even the line end.
bool FRemoteXmlWriter::writeText(const char8* text, bool lineEnd)
{
    if (!text || !*text) return true;
    std::string line(text);
    if (lineEnd) line += '\r';
    return put(line);
}

bool FRemoteXmlWriter::writeString(const std::string& utf8)
{
    std::string escaped;
    appendXmlEscapedUtf8(escaped, utf8.c_str());
    return put(escaped);
}

bool FRemoteXmlWriter::writeInt(int32 value)
{
    // The longest value, -2147483648, needs 11 characters and the terminator, so 16 are enough.
    char8 digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return put(digits);
}

// No line end follows the tag: the reader keeps only the first line of a leaf, so a break before
// the text would make it read as empty. The name is remembered only after a successful write.
bool FRemoteXmlWriter::openElement(const char8* name)
{
    if (!name || !put(std::string("<") + name + ">")) return false;
    openNames.emplace_back(name);
    return true;
}

bool FRemoteXmlWriter::openElementWithAttributes(const char8* name, const Attributes& attributes)
{
    if (!name) return false;
    std::string tag = std::string("<") + name;
    for (const auto& [key, value] : attributes)
    {
        if (value.empty() && (getFlags() & kSkipEmptyAttributes)) continue;
        tag += ' ';
        tag += key;
        tag += "=\"";
        // Without this flag the values go out unchanged, and the caller has to pass them already
        // escaped.
        if (getFlags() & kEscapeAttributes)
            appendXmlEscapedUtf8(tag, value.c_str());
        else
            tag += value;
        tag += '"';
    }
    tag += ">\r";
    if (!put(tag)) return false;
    openNames.emplace_back(name);
    return true;
}

bool FRemoteXmlWriter::closeElement(const char8* name, bool lineEnd)
{
    // Elements must close in reverse order of opening. A name that is not the innermost open one
    // writes nothing and leaves the stack unchanged.
    if (!name || openNames.empty() || openNames.back() != name) return false;
    openNames.pop_back();
    return put(std::string("</") + name + (lineEnd ? ">\r" : ">"));
}

bool FRemoteXmlWriter::writeIntElement(const char8* name, int32 value)
{
    // The first step that fails ends the chain. If that is the number, the element stays on the
    // stack of open names.
    return openElement(name) && writeInt(value) && closeElement(name, false);
}

// The text is escaped on the way out, and leafText decodes it again on reading. Only text up to
// the first line end survives that round trip.
bool FRemoteXmlWriter::writeStringElement(const char8* name, const std::string& utf8)
{
    return openElement(name) && writeString(utf8) && closeElement(name, false);
}
