// A plug-in module for the value tests: plug-in-side code that creates host
// values through the host classes, binds controllers of its own to them and
// calls the value interfaces through their vtables only. It links nothing of
// the framework: the headers give it the interface layouts and the constant
// identifiers, nothing else.

#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uplugtarget.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/values/umenuvalue.h"

#include <cstring>
#include <string>

using namespace Veltraxon;

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

const char kRootIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
// The interfaces' own identifiers are defined in the host; the module keeps
// copies of the bytes.
constexpr FUID kOptionMenuIid = FUID::fromHex("26288B259C3943DA9C4CA12DB682160E");
constexpr FUID kValueProxyIid = FUID::fromHex("24D943E2145043029D43C3130C41CC2A");

bool same(const TUID a, const char* b)
{
    return std::memcmp(a, b, 16) == 0;
}

template <typename Interface>
Interface* query(FUnknown* object, const FUID& iid)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(iid.toTUID(), &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

// Records every call in order; implements the edit interface on request.
class PlugController : public IPlugController, public IPlugEditNotify
{
public:
    explicit PlugController(bool editInterface) : editInterface(editInterface) {}
    virtual ~PlugController() = default;

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, kRootIid) || same(iid, kIPlugControllerIid.toTUID()))
        {
            *obj = static_cast<IPlugController*>(this);
            ++references;
            return kResultOk;
        }
        if (editInterface && same(iid, kIPlugEditNotifyIid.toTUID()))
        {
            *obj = static_cast<IPlugEditNotify*>(this);
            ++references;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }

    tresult getParameter(const char8*, IParameter** parameter) override
    {
        if (parameter) *parameter = nullptr;
        return kResultFalse;
    }
    tresult valueChanged(IValue2* value, int32 tag) override
    {
        log += "changed " + std::to_string(tag) + " " + std::to_string(value->getIntValue()) + ";";
        return kResultOk;
    }
    tresult beginEdit(IValue2* value) override
    {
        log += "begin " + std::to_string(value->getTag()) + ";";
        return kResultOk;
    }
    tresult endEdit(IValue2* value) override
    {
        log += "end " + std::to_string(value->getTag()) + ";";
        return kResultOk;
    }

    bool editInterface;
    int32 references = 1;
    std::string log;
};

} // namespace

// A value made by the host class with that identifier (32 hex digits): its
// IValue2 face with one reference, or null.
QV_EXPORT FUnknown* qvCreate(IHostClasses* host, const char* hex)
{
    if (!host || !hex || std::strlen(hex) != 32) return nullptr;
    char digits[33];
    std::memcpy(digits, hex, 33);
    const FUID id = FUID::fromHex(digits);
    void* answer = nullptr;
    if (host->createInstance(id.toTUID(), &answer) != kResultOk) return nullptr;
    return static_cast<FUnknown*>(answer);
}

QV_EXPORT IPlugController* qvNewController(int withEditInterface)
{
    return new PlugController(withEditInterface != 0);
}

QV_EXPORT void qvDeleteController(IPlugController* controller)
{
    delete static_cast<PlugController*>(controller);
}

// The calls the controller heard, "changed <tag> <value>;", "begin <tag>;"
// and "end <tag>;" in order; the log is emptied.
QV_EXPORT int qvTakeLog(IPlugController* controller, char* buffer, int size)
{
    auto* plug = static_cast<PlugController*>(controller);
    const int length = static_cast<int>(plug->log.size());
    if (buffer && size > length) std::memcpy(buffer, plug->log.c_str(), static_cast<size_t>(length) + 1);
    plug->log.clear();
    return length;
}

QV_EXPORT int qvControllerReferences(IPlugController* controller)
{
    return static_cast<PlugController*>(controller)->references;
}

// Binds (null unbinds) through the value's IValue2.
QV_EXPORT int qvBind(FUnknown* value, IPlugController* controller, int tag)
{
    auto* face = query<IValue2>(value, kIValue2Iid);
    if (!face) return -1;
    const tresult result = face->setPlugController(controller, tag);
    face->release();
    return static_cast<int>(result);
}

struct QvValueFacts
{
    int32 value, min, max, type, tag;
    int32 enabled;
    float floatValue, floatMin, floatMax, normalized;
};

// What the value answers through IValue2.
QV_EXPORT int qvFacts(FUnknown* value, QvValueFacts* facts)
{
    auto* face = query<IValue2>(value, kIValue2Iid);
    if (!face || !facts) return -1;
    facts->value = face->getIntValue();
    facts->min = face->getIntMin();
    facts->max = face->getIntMax();
    facts->type = face->getValueType();
    facts->tag = face->getTag();
    facts->enabled = face->isEnabled() ? 1 : 0;
    facts->floatValue = face->getFloatValue();
    facts->floatMin = face->getFloatMin();
    facts->floatMax = face->getFloatMax();
    facts->normalized = face->getNormalized();
    face->release();
    return 0;
}

// An edit through IValue2.
QV_EXPORT int qvEdit(FUnknown* value, int32 number)
{
    auto* face = query<IValue2>(value, kIValue2Iid);
    if (!face) return -1;
    const tresult result = face->editValue(number);
    face->release();
    return static_cast<int>(result);
}

// The value's text through IValue2, as 8-bit (ASCII) text.
QV_EXPORT int qvText(FUnknown* value, char* buffer, int size)
{
    auto* face = query<IValue2>(value, kIValue2Iid);
    if (!face || !buffer || size <= 0) return -1;
    char16 text[128] = {};
    face->getText(text);
    face->release();
    int index = 0;
    for (; index < size - 1 && text[index]; ++index)
        buffer[index] = static_cast<char>(text[index]);
    buffer[index] = 0;
    return index;
}

// The option menu face: switches the mode, updates the range and answers
// whether the value names a menu (1), 0 without, -1 without the interface.
QV_EXPORT int qvOptionMenu(FUnknown* value, int useTags, int* usesTagsAfter)
{
    auto* options = query<IOptionMenu>(value, kOptionMenuIid);
    if (!options) return -1;
    options->setUseTags(useTags != 0);
    options->updateRange();
    options->rebuildMenu();
    if (usesTagsAfter) *usesTagsAfter = options->usesTags() ? 1 : 0;
    const int hasMenu = options->getMenu() ? 1 : 0;
    options->release();
    return hasMenu;
}

// The float face: sets the precision and answers it read back; -1 without
// the interface.
QV_EXPORT int qvFloatPrecision(FUnknown* value, int32 precision)
{
    auto* floating = query<IFloatValue>(value, kIFloatValueIid);
    if (!floating) return -1;
    floating->setPrecision(precision);
    const int32 answer = floating->getPrecision();
    floating->release();
    return answer;
}

// The list face: appends each text of a null-terminated array and answers
// the count; -1 without the interface.
QV_EXPORT int qvAppendStrings(FUnknown* value, const char16* const* texts)
{
    auto* list = query<IStringList>(value, kIStringListIid);
    if (!list) return -1;
    for (const char16* const* text = texts; text && *text; ++text)
        list->appendString(*text);
    const int32 count = list->count();
    list->release();
    return count;
}

// The proxy face: retargets to `target` (any interface of a value, or null)
// and answers the target's and the final target's tags through their value
// faces (-1 for none); -1 without the interface.
QV_EXPORT int qvRetarget(FUnknown* proxy, FUnknown* target, int32* targetTag, int32* finalTag)
{
    auto* forward = query<IValueProxy>(proxy, kValueProxyIid);
    if (!forward) return -1;
    const tresult result = forward->setTargetFromUnknown(target);
    IValue2* now = forward->getTargetInterface();
    IValue2* last = forward->getFinalTargetInterface();
    if (targetTag) *targetTag = now ? now->getTag() : -1;
    if (finalTag) *finalTag = last ? last->getTag() : -1;
    forward->release();
    return static_cast<int>(result);
}

QV_EXPORT int qvRelease(FUnknown* object)
{
    return object ? static_cast<int>(object->release()) : -1;
}
