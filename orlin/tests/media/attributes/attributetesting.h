#pragma once
// The registry as the start-up leaves it, made afresh for each test, and an
// attribute set that counts its writes.

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"

#include "audio/media/attributedeclarations.h"
#include "audio/media/pattributes.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <gtest/gtest.h>

#include <string>

namespace AttributeTesting
{

class StandardRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
    }
    void TearDown() override
    {
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        WzMedia::AttributeRegistry::destroy();
    }
    // The standard attributes alone: what the lower layers declared at a
    // start-up an earlier test ran would join them as hidden handlers. Made
    // before the registry and put back after it went.
    WzMedia::AttributeDeclarationsTestScope noDeclarations;
    WzMedia::AttributeHandler* handler(const char* id)
    {
        WzMedia::AttributeHandler* found = WzMedia::AttributeRegistry::instance().findHandler(id, false);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
};

class CountingAttributes : public WzMedia::PAttributes
{
public:
    tresult setAttribute(const char* id, const Variant& value, uint32 flags) override
    {
        ++writes;
        return WzMedia::PAttributes::setAttribute(id, value, flags);
    }
    int writes = 0;
};

inline std::string utf8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

inline std::string variantText(const Variant& value)
{
    Veltraxon::String text;
    if (!text.fromVariant(value)) return "<not text>";
    return utf8(text);
}

// The attribute's text as the set holds it; "<none>" when missing.
inline std::string textOf(WzMedia::IAttributes& attributes, const char* id)
{
    Variant value;
    if (attributes.getAttribute(id, value) != 0) return "<none>";
    Veltraxon::String text;
    if (!text.fromVariant(value)) return "<object>";
    return utf8(text);
}

} // namespace AttributeTesting
