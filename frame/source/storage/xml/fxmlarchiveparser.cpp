#include "storage/xml/fxmlarchiveparser.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fxmlobject.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "storage/xml/fxmlattribute.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// The attributes the archive's elements carry, found in one pass over a tag's
// attributes; where a name occurs twice the last one counts.
struct FXmlArchiveParser::TagAttributes
{
    explicit TagAttributes(CmArray& attributes) : count(attributes.count())
    {
        for (int32 i = 0; i < count; ++i)
        {
            auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
            const FString& attributeName = attribute->getName();
            if (attributeName.isWide()) continue; // names are 8-bit text
            const char8* text = attributeName.text8();
            const FString* found = &attribute->getValue();
            switch (text[0])
            {
            case 'n':
                if (std::strcmp(text, "name") == 0) name = found;
                break;
            case 'v':
                if (std::strcmp(text, "value") == 0) value = found;
                break;
            case 't':
                if (std::strcmp(text, "type") == 0) type = found;
                break;
            case 'w':
                if (std::strcmp(text, "wide") == 0) wide = found;
                break;
            case 'c':
                if (std::strcmp(text, "class") == 0) className = found;
                break;
            case 'I':
                if (std::strcmp(text, "ID") == 0) identifier = found;
                break;
            default:
                break;
            }
        }
    }

    int32 count;
    const FString* name = nullptr;
    const FString* value = nullptr;
    const FString* type = nullptr;
    const FString* wide = nullptr;
    const FString* className = nullptr;
    const FString* identifier = nullptr;
};

namespace
{

const char8* textOf(const FString* value)
{
    return value ? value->text8() : nullptr;
}

int64 readInt(const FString* value)
{
    int64 number = 0;
    if (value) Veltraxon::ConstString::scanInt64(value->text8(), number, true);
    return number;
}

uint64 readIdentifier(const FString* value)
{
    uint64 number = 0;
    if (value) Veltraxon::ConstString::scanUInt64(value->text8(), number, true);
    return number;
}

// A double from the start of the text as "%lf" reads it, in any locale.
double readFloat(const FString* value)
{
    if (!value) return 0.0;
    const char8* text = value->text8();
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    if (*text == '+') ++text;
    double number = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), number);
    return result.ec == std::errc() ? number : 0.0;
}

int32 hexDigit(char8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

FXmlArchiveParser::FXmlArchiveParser(FStream* stream, FAttributes& rootObjects, FAttributes& inlineRoots,
                                     FAttributes* target, const char8* wantedRoot)
    : FXmlParser(stream, true), rootObjects(rootObjects), inlineRoots(inlineRoots), target(target),
      wantedRoot(wantedRoot)
{
}

FXmlArchiveParser::~FXmlArchiveParser()
{
    for (InstanceSlot& slot : instances)
        if (slot.instance) slot.instance->releaseRef();
    for (FXmlReference* reference : pendingReferences)
        reference->releaseRef();
}

FAttributes* FXmlArchiveParser::valueTarget(const ReadContext& context) const
{
    if (context.kind == kDocumentContent) return target;
    if (context.target && context.target->isA("FAttributes"))
        return static_cast<FAttributes*>(context.target);
    return nullptr;
}

bool FXmlArchiveParser::parseContent(int32 kind, CmObject* contentTarget, bool isEmpty)
{
    // An empty element has no content: a nested parse would run on through
    // its siblings.
    if (isEmpty) return true;
    ReadContext context{kind, contentTarget, nullptr};
    return parse(&context);
}

FXmlArchiveParser::InstanceSlot& FXmlArchiveParser::slotOf(uint64 identifier)
{
    // Never more than half full, so that a probe soon meets a free slot.
    if ((instancesUsed + 1) * 2 > instances.size())
    {
        std::vector<InstanceSlot> old(std::max<size_t>(64, instances.size() * 2));
        old.swap(instances);
        for (const InstanceSlot& slot : old)
            if (slot.identifier != 0) probe(slot.identifier) = slot;
    }
    return probe(identifier);
}

FXmlArchiveParser::InstanceSlot& FXmlArchiveParser::probe(uint64 identifier)
{
    const size_t mask = instances.size() - 1;
    // Fibonacci hashing spreads the small consecutive identifiers writers use.
    size_t index = static_cast<size_t>((identifier * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (instances[index].identifier != 0 && instances[index].identifier != identifier)
        index = (index + 1) & mask;
    return instances[index];
}

// The caller gets the new reference's first count; the pending list holds a second.
FXmlReference* FXmlArchiveParser::newReference(uint64 identifier)
{
    auto* reference = new FXmlReference(identifier);
    reference->retain();
    pendingReferences.push_back(reference);
    referenceOwners.push_back(openInstances.empty() ? 0 : openInstances.back());
    return reference;
}

bool FXmlArchiveParser::startTag(const char8* name, CmArray& tagAttributes, bool isEmpty, void* userArgument)
{
    if (skipFlag || stopFlag) return true;
    auto* context = static_cast<ReadContext*>(userArgument);
    if (!context) return false;
    const TagAttributes attributes(tagAttributes);

    if (std::strcmp(name, "bin") == 0)
    {
        FAttributes* list = valueTarget(*context);
        const char8* key = textOf(attributes.name);
        if (!key || !list) return false;
        auto* stream = new FMemoryStream;
        const bool ok = parseContent(kBinaryContent, stream, isEmpty);
        list->setObject(key, stream, 1);
        return ok;
    }
    if (std::strcmp(name, "float") == 0 || std::strcmp(name, "int") == 0)
    {
        FAttributes* list = valueTarget(*context);
        if (!list) return false;
        const char8* key = textOf(attributes.name);
        if (!key) return true;
        const FString* value = attributes.value;
        if (name[0] == 'f')
            list->setFloat(key, readFloat(value));
        else
            list->setInt(key, readInt(value));
        return true;
    }
    if (std::strcmp(name, "string") == 0)
    {
        FAttributes* list = valueTarget(*context);
        if (!list) return false;
        return readString(attributes, list);
    }
    if (std::strcmp(name, "member") == 0)
    {
        FAttributes* list = valueTarget(*context);
        const char8* key = textOf(attributes.name);
        if (!key || !list) return false;
        auto* member = new FAttributes;
        const bool ok = parseContent(kMemberContent, member, isEmpty);
        list->setObject(key, member, 1);
        return ok;
    }
    if (std::strcmp(name, "list") == 0)
    {
        FAttributes* list = valueTarget(*context);
        const char8* key = textOf(attributes.name);
        const char8* type = textOf(attributes.type);
        if (!list || !key || !type) return false;
        CmObject* queued;
        int32 kind;
        if (std::strcmp(type, "obj") == 0)
        {
            queued = new FObjectList(true);
            kind = kObjectListContent;
        }
        else if (std::strcmp(type, "list") == 0)
        {
            queued = new FSubList;
            kind = kSubListContent;
        }
        else if (std::strcmp(type, "int") == 0)
        {
            queued = new FIntList;
            kind = kIntListContent;
        }
        else if (std::strcmp(type, "float") == 0)
        {
            queued = new FFloatList;
            kind = kFloatListContent;
        }
        else if (std::strcmp(type, "string") == 0)
        {
            queued = new FStringList(true);
            kind = kStringListContent;
        }
        else
            return true; // unknown type: the content is read where the list stands
        const bool ok = parseContent(kind, queued, isEmpty);
        list->setObject(key, queued, 1);
        return ok;
    }
    if (std::strcmp(name, "item") == 0) return readItem(*context, attributes, isEmpty);
    if (std::strcmp(name, "obj") == 0) return readObject(*context, attributes, isEmpty);
    if (std::strcmp(name, "rootObjects") == 0) return true;
    if (std::strcmp(name, "root") == 0) return readRoot(attributes, isEmpty);

    if (context->kind == kDocumentContent && context->rootElement &&
        std::strcmp(name, context->rootElement) == 0)
    {
        rootSeen = true;
        return true;
    }
    if (context->kind == kDocumentContent) error = kErrorMalformed;
    return false;
}

bool FXmlArchiveParser::readString(const TagAttributes& attributes, FAttributes* list)
{
    const char8* wide = textOf(attributes.wide);
    const bool isUtf8 = wide && (std::strcmp(wide, "true") == 0 || std::strcmp(wide, "1") == 0);
    const char8* key = textOf(attributes.name);
    const FString* value = attributes.value;
    if (!key || !value || value->isEmpty()) return true;
    if (isUtf8)
    {
        Veltraxon::String text;
        if (text.fromUtf8(value->text8()) && text.toWideString(65001))
            list->setWideString(key, text.text16());
        return true;
    }
    if (value->isAsciiString())
    {
        list->setString(key, value->text8());
        return true;
    }
    // Bytes of 0x80 and above came from references: system text, kept 16-bit.
    Veltraxon::String text(value->text8());
    if (text.toWideString(0)) list->setWideString(key, text.text16());
    return true;
}

bool FXmlArchiveParser::readItem(const ReadContext& context, const TagAttributes& attributes, bool isEmpty)
{
    const FString* value = attributes.value;
    switch (context.kind)
    {
    case kIntListContent:
        if (!context.target || !context.target->isTypeOf("FIntList") || !isEmpty) return false;
        static_cast<FIntList*>(context.target)->add(readInt(value));
        return true;
    case kFloatListContent:
        if (!context.target || !context.target->isTypeOf("FFloatList") || !isEmpty) return false;
        static_cast<FFloatList*>(context.target)->add(readFloat(value));
        return true;
    case kStringListContent:
    {
        if (!context.target || !context.target->isTypeOf("FStringList") || !isEmpty) return false;
        if (!value) return true;
        Veltraxon::String text(value->text8());
        if (text.toWideString(codePage == 65001 ? 65001 : 0))
            static_cast<FStringList*>(context.target)->add(text.text16());
        return true;
    }
    case kObjectListContent:
    {
        if (!context.target || !context.target->isTypeOf("FObjectList") || !isEmpty) return false;
        const uint64 identifier = readIdentifier(value);
        if (identifier == 0) return false;
        FXmlReference* reference = newReference(identifier);
        if (!static_cast<FObjectList*>(context.target)->add(reference)) reference->releaseRef();
        return true;
    }
    case kSubListContent:
    {
        if (!context.target || !context.target->isTypeOf("FSubList") || isEmpty) return false;
        auto* item = new FAttributes;
        const bool ok = parseContent(kSubListItemContent, item, isEmpty);
        if (!static_cast<FSubList*>(context.target)->add(item)) item->releaseRef();
        return ok;
    }
    default:
        return true;
    }
}

bool FXmlArchiveParser::readObject(const ReadContext& context, const TagAttributes& attributes, bool isEmpty)
{
    if (attributes.count == 0) return false;
    const char8* className = textOf(attributes.className);
    const uint64 identifier = readIdentifier(attributes.identifier);
    const char8* key = textOf(attributes.name);
    if (identifier == 0) return false;
    FAttributes* list = valueTarget(context);
    FObjectList* objects = nullptr;
    if (!list && context.kind == kObjectListContent && context.target &&
        context.target->isTypeOf("FObjectList"))
        objects = static_cast<FObjectList*>(context.target);

    if (!className)
    {
        if (!key || (!list && !objects)) return false;
        FXmlReference* reference = newReference(identifier);
        if (list)
            list->setObject(key, reference, 1);
        else if (!objects->add(reference))
            reference->releaseRef();
        return true;
    }

    if (wantedIdentifier != 0 && wantedIdentifier != identifier)
    {
        if (!isEmpty) skipElement();
        return error == kNoError;
    }
    auto* state = new FAttributes;
    const uint64 owner = openInstances.empty() ? 0 : openInstances.back();
    const uint64 number = ++instanceCount;
    openInstances.push_back(number);
    const bool ok = parseContent(kObjectContent, state, isEmpty);
    openInstances.pop_back();
    auto* instance = new FXmlInstance(identifier, state, className);
    // The first instance of an identifier wins; the table holds its own reference.
    InstanceSlot& slot = slotOf(identifier);
    if (slot.identifier == 0)
    {
        slot = {identifier, number, instance};
        ++instancesUsed;
        instance->retain();
    }
    if (owner != 0) instanceOwners.emplace_back(owner, number);
    if (list && key)
        list->setObject(key, instance, 1);
    else if (objects)
    {
        if (!objects->add(instance)) instance->releaseRef();
    }
    else
        instance->releaseRef();
    if (ok && wantedIdentifier != 0 && wantedIdentifier == identifier && pendingReferences.size() == 1)
        stopFlag = true;
    return ok;
}

bool FXmlArchiveParser::readRoot(const TagAttributes& attributes, bool isEmpty)
{
    const char8* key = textOf(attributes.name);
    const uint64 identifier = readIdentifier(attributes.identifier);
    if (!key) return false;
    if (!isEmpty)
    {
        auto* state = new FAttributes;
        const bool ok = parseContent(kObjectContent, state, false);
        inlineRoots.setObject(key, state, 1);
        return ok;
    }
    if (identifier == 0) return false;
    if (wantedRoot)
    {
        if (std::strcmp(wantedRoot, key) != 0) return true;
        wantedIdentifier = identifier;
    }
    FXmlReference* reference = newReference(identifier);
    rootObjects.setObject(key, reference, 1);
    return true;
}

bool FXmlArchiveParser::endTag(const char8*, void*)
{
    return true;
}

void FXmlArchiveParser::characterData(const char8* text, int32 length, void* userArgument)
{
    auto* context = static_cast<ReadContext*>(userArgument);
    if (!context || context->kind != kBinaryContent || !context->target ||
        !context->target->isA("FMemoryStream"))
        return;
    auto* stream = static_cast<FMemoryStream*>(context->target);
    if (length == 0)
    {
        stream->compact();
        stream->seek(0, 0);
        context->hasDigit = false;
        return;
    }
    uint8 bytes[512];
    int32 count = 0;
    for (int32 i = 0; i < length; ++i)
    {
        const int32 digit = hexDigit(text[i]);
        if (digit < 0) continue;
        if (!context->hasDigit)
        {
            context->highDigit = static_cast<uint8>(digit);
            context->hasDigit = true;
            continue;
        }
        bytes[count++] = static_cast<uint8>((context->highDigit << 4) | digit);
        context->hasDigit = false;
        if (count == static_cast<int32>(sizeof(bytes)))
        {
            stream->writeRaw(bytes, count);
            count = 0;
        }
    }
    if (count > 0) stream->writeRaw(bytes, count);
}

bool FXmlArchiveParser::resolveReferences()
{
    FXmlReferenceGraph graph;
    for (const auto& [owner, child] : instanceOwners)
        graph.addHolding(owner, child);
    for (size_t i = 0; i < pendingReferences.size(); ++i)
    {
        FXmlReference* reference = pendingReferences[i];
        if (instances.empty()) break;
        const InstanceSlot& slot = probe(reference->getIdentifier());
        if (slot.identifier != 0 && graph.allow(referenceOwners[i], slot.number))
            reference->setTarget(slot.instance);
    }
    return true;
}
