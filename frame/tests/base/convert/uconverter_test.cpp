#include "base/convert/uconverter.h"

#include "base/convert/ufilefilter.h"
#include "base/convert/uobjectfilter.h"
#include "base/convert/utextfilter.h"
#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Source classes: a base and a class derived from it.
class ConvSource : public CmObject
{
    CM_DECLARE_CLASS(ConvSource, CmObject)
};
class ConvDerivedSource : public ConvSource
{
    CM_DECLARE_CLASS(ConvDerivedSource, ConvSource)
};
// Target classes: a base and a class derived from it.
class ConvTarget : public CmObject
{
    CM_DECLARE_CLASS(ConvTarget, CmObject)
};
class ConvDerivedTarget : public ConvTarget
{
    CM_DECLARE_CLASS(ConvDerivedTarget, ConvTarget)
};

CM_IMPLEMENT_CLASS(ConvSource, CmObject, 1);
CM_IMPLEMENT_CLASS(ConvDerivedSource, ConvSource, 1);
CM_IMPLEMENT_CLASS(ConvTarget, CmObject, 1);
CM_IMPLEMENT_CLASS(ConvDerivedTarget, ConvTarget, 1);

using Log = std::vector<std::string>;

// An object filter that logs the questions it is asked and yields what it is told.
class LoggingFilter : public UObjectFilter
{
public:
    LoggingFilter(const char* name, Log& log, const char* source, const char* target, bool consents,
                  bool yields)
        : UObjectFilter(source, target), name(name), log(log), consents(consents), yields(yields)
    {
    }
    ~LoggingFilter() override { log.push_back(name + " gone"); }

    bool canConvert(CmObject*) override
    {
        log.push_back(name + " can");
        return consents;
    }
    CmObject* convert(CmObject*) override
    {
        log.push_back(name + " convert");
        if (!yields) return nullptr;
        CmObject* made = FClassRegistry::instance()->createInstance(getTargetClass());
        return made;
    }

private:
    std::string name;
    Log& log;
    bool consents;
    bool yields;
};

// A file filter with a fixed class, type and export ability that records what
// it exports.
class RecordingFileFilter : public UFileFilter
{
public:
    RecordingFileFilter(const char* className, const FFileType& type, bool exports)
        : UFileFilter(nullptr, className, type), exports(exports)
    {
    }
    bool canExport() override { return exports; }
    bool exportObject(CmObject* object) override
    {
        exported = object;
        streamAtExport = stream;
        return true;
    }

    bool exports;
    CmObject* exported = nullptr;
    FStream* streamAtExport = nullptr;
};

// Made on first use rather than by static initialisers of their own.
const FFileType& alphaType()
{
    static const FFileType type(u"Alpha", nullptr, u"alp", u"alp", u"application/x-alpha");
    return type;
}
// Matches the alpha type by its extension.
const FFileType& alphaTooType()
{
    static const FFileType type(u"Alpha Again", nullptr, u"alp");
    return type;
}
const FFileType& betaType()
{
    static const FFileType type(u"Beta", nullptr, u"bet", u"bet", u"application/x-beta");
    return type;
}

std::string typeName(CmObject* type)
{
    return static_cast<FFileType*>(type)->getName().text8();
}

class UConverterTest : public ::testing::Test
{
protected:
    Log log;
    UConverter converter;

    LoggingFilter* addFilter(const char* name, const char* source, const char* target, bool consents = true,
                             bool yields = true)
    {
        auto* filter = new LoggingFilter(name, log, source, target, consents, yields);
        converter.addObjectFilter(filter);
        return filter;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Object filters

TEST_F(UConverterTest, FiltersOfOneSourceAreAskedInRegistrationOrderUntilOneYields)
{
    LoggingFilter* first = addFilter("first", "ConvSource", "ConvTarget", true, false);
    addFilter("second", "ConvSource", "ConvTarget");
    addFilter("third", "ConvSource", "ConvTarget");
    ConvSource source;

    CmObject* made = converter.convert(&source, "ConvTarget");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("ConvTarget"));
    EXPECT_EQ(made->getRefCount(), 1);
    made->releaseRef();
    EXPECT_EQ(log, (Log{"first can", "first convert", "second can", "second convert"}));

    // findObjectFilter stops at the first filter that passes steps 1 to 3, even
    // though its conversion would yield nothing.
    log.clear();
    EXPECT_EQ(converter.findObjectFilter(&source, "ConvTarget"), first);
    EXPECT_EQ(log, (Log{"first can"}));
    EXPECT_TRUE(converter.canConvert(&source, "ConvTarget"));
}

TEST_F(UConverterTest, NoObjectIsMadeWhenEveryFilterYieldsNone)
{
    addFilter("first", "ConvSource", "ConvTarget", true, false);
    addFilter("second", "ConvSource", "ConvTarget", false, true);
    ConvSource source;
    EXPECT_EQ(converter.convert(&source, "ConvTarget"), nullptr);
    EXPECT_EQ(log, (Log{"first can", "first convert", "second can"}));
}

TEST_F(UConverterTest, TargetClassFollowsTheInheritanceOfTheFilterTarget)
{
    addFilter("derived", "ConvSource", "ConvDerivedTarget");
    ConvSource source;

    // Asking for the base class uses a filter that makes the derived class.
    CmObject* made = converter.convert(&source, "ConvTarget");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("ConvDerivedTarget"));
    made->releaseRef();
    EXPECT_TRUE(converter.canConvert(&source, "CmObject"));

    // A filter that makes the base class does not serve a request for a derived one.
    UConverter other;
    other.addObjectFilter(new UObjectFilter("ConvSource", "ConvTarget"));
    EXPECT_FALSE(other.canConvert(&source, "ConvDerivedTarget"));
    EXPECT_EQ(other.convert(&source, "ConvDerivedTarget"), nullptr);
}

TEST_F(UConverterTest, FiltersWhoseTargetClassHasNoRecordAreSkipped)
{
    addFilter("unknown", "ConvSource", "NoSuchConvClass");
    addFilter("known", "ConvSource", "ConvTarget");
    ConvSource source;
    CmObject* made = converter.convert(&source, "ConvTarget");
    ASSERT_NE(made, nullptr);
    made->releaseRef();
    EXPECT_EQ(log, (Log{"known can", "known convert"}));
    EXPECT_FALSE(converter.canConvert(&source, "NoSuchConvClass"));
}

TEST_F(UConverterTest, SourceClassIsMatchedExactly)
{
    addFilter("base", "ConvSource", "ConvTarget");
    ConvDerivedSource derived;
    EXPECT_EQ(converter.convert(&derived, "ConvTarget"), nullptr);
    EXPECT_EQ(converter.findObjectFilter(&derived, "ConvTarget"), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(UConverterTest, MissingObjectOrTargetFindsNothing)
{
    addFilter("any", "ConvSource", "ConvTarget");
    ConvSource source;
    EXPECT_EQ(converter.convert(nullptr, "ConvTarget"), nullptr);
    EXPECT_EQ(converter.convert(&source, nullptr), nullptr);
    EXPECT_FALSE(converter.canConvert(nullptr, "ConvTarget"));
    EXPECT_FALSE(converter.canConvert(&source, nullptr));
    converter.addObjectFilter(nullptr);
    converter.addFileFilter(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(UConverterLifetime, DestructionReleasesEveryFilter)
{
    Log log;
    {
        UConverter converter;
        converter.addObjectFilter(new LoggingFilter("a", log, "ConvSource", "ConvTarget", true, true));
        converter.addObjectFilter(new LoggingFilter("b", log, "ConvSource", "ConvTarget", true, true));
        auto* fileFilter = new RecordingFileFilter("ConvSource", alphaType(), true);
        fileFilter->retain();
        converter.addFileFilter(fileFilter);
        // Held without a reference while the converter lives.
        EXPECT_EQ(fileFilter->getRefCount(), 2);
        EXPECT_TRUE(log.empty());
        fileFilter->releaseRef();
    }
    EXPECT_EQ(log, (Log{"a gone", "b gone"}));
}

TEST(UObjectFilter, BaseAnswersNothingAndClonesItsNames)
{
    UObjectFilter filter("ConvSource", "ConvTarget");
    ConvSource source;
    EXPECT_FALSE(filter.canConvert(&source));
    EXPECT_EQ(filter.convert(&source), nullptr);
    CmObject* copy = filter.clone();
    ASSERT_TRUE(copy->isTypeOf("UObjectFilter"));
    EXPECT_STREQ(static_cast<UObjectFilter*>(copy)->getSourceClass(), "ConvSource");
    EXPECT_STREQ(static_cast<UObjectFilter*>(copy)->getTargetClass(), "ConvTarget");
    copy->releaseRef();
}

// ---------------------------------------------------------------------------
// File filters

TEST(UConverterFiles, FindFileFilterByObjectTypeOrBoth)
{
    UConverter converter;
    auto* sourceAlpha = new RecordingFileFilter("ConvSource", alphaType(), true);
    auto* targetAlpha = new RecordingFileFilter("ConvTarget", alphaType(), true);
    auto* sourceBeta = new RecordingFileFilter("ConvSource", betaType(), false);
    converter.addFileFilter(sourceAlpha);
    converter.addFileFilter(targetAlpha);
    converter.addFileFilter(sourceBeta);
    ConvSource source;
    ConvTarget target;
    ConvDerivedSource derived;

    struct Case
    {
        CmObject* object;
        const FFileType* type;
        UFileFilter* expected;
    };
    const Case cases[] = {
        {&source, nullptr, sourceAlpha}, // object only: first that accepts
        {&target, nullptr, targetAlpha},
        {&source, &betaType(), sourceBeta}, // both: accepts and matches
        {&target, &betaType(), nullptr},
        {nullptr, &alphaTooType(), sourceAlpha}, // type only: first that matches
        {nullptr, &betaType(), sourceBeta},
        {nullptr, nullptr, nullptr},  // neither
        {&derived, nullptr, nullptr}, // exact class test
    };
    for (const Case& c : cases)
        EXPECT_EQ(converter.findFileFilter((+c.object), c.type), c.expected)
            << (c.object ? c.object->className() : "no object") << " / "
            << (c.type ? c.type->getName().text8() : "no type");

    EXPECT_TRUE(converter.canExport(&source, &alphaType()));
    EXPECT_FALSE(converter.canExport(&source, &betaType())); // found, but cannot export
    EXPECT_FALSE(converter.canExport(&derived, &alphaType()));
    EXPECT_FALSE(converter.canExport(nullptr, nullptr));
}

TEST(UConverterFiles, ExportFileTypesFollowInheritanceAndListASharedTypeOnce)
{
    UConverter converter;
    converter.addFileFilter(new RecordingFileFilter("ConvSource", alphaType(), true));
    converter.addFileFilter(new RecordingFileFilter("ConvSource", betaType(), false)); // cannot export
    converter.addFileFilter(
        new RecordingFileFilter("CmObject", alphaTooType(), true)); // same type as alphaType()
    converter.addFileFilter(new RecordingFileFilter("ConvDerivedSource", betaType(), true));

    ConvDerivedSource derived;
    CmLinkedList* types = converter.getExportFileTypes(&derived);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->ownership, 1);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(typeName(types->at(0)), "Alpha"); // the first filter's copy
    EXPECT_EQ(typeName(types->at(1)), "Beta");
    EXPECT_NE(types->at(0), &alphaType());
    types->releaseRef();

    ConvSource source;
    types = converter.getExportFileTypes(&source);
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(typeName(types->at(0)), "Alpha");
    types->releaseRef();

    // Only the CmObject filter fits, and its type is listed.
    ConvTarget target;
    types = converter.getExportFileTypes(&target);
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(typeName(types->at(0)), "Alpha Again");
    types->releaseRef();

    EXPECT_EQ(converter.getExportFileTypes(nullptr), nullptr);
    UConverter empty;
    EXPECT_EQ(empty.getExportFileTypes(&source), nullptr);
}

TEST(UConverterFiles, ExportHandsTheStreamToTheFilter)
{
    UConverter converter;
    auto* mute = new RecordingFileFilter("ConvTarget", betaType(), false);
    auto* filter = new RecordingFileFilter("ConvSource", alphaType(), true);
    converter.addFileFilter(mute);
    converter.addFileFilter(filter);
    ConvSource source;
    ConvTarget target;
    FMemoryStream stream;

    EXPECT_TRUE(converter.exportObject(&source, &stream));
    EXPECT_EQ(filter->exported, &source);
    EXPECT_EQ(filter->streamAtExport, &stream);
    EXPECT_EQ(filter->getStream(), &stream);

    EXPECT_FALSE(converter.exportObject(&target, &stream)); // its filter cannot export
    EXPECT_EQ(mute->getStream(), nullptr);
    EXPECT_FALSE(converter.exportObject(nullptr, &stream));
    EXPECT_FALSE(converter.exportObject(&source, nullptr));
}

TEST(UConverterFiles, ExportOfAStringThroughTheTextFilter)
{
    UConverter converter;
    converter.addFileFilter(new UTextFilter);
    CmString text(u"Hi");
    FMemoryStream stream;
    ASSERT_TRUE(converter.exportObject(&text, &stream));
    const char16 expected[] = u"Hi";
    ASSERT_EQ(stream.getSize(), 6);
    EXPECT_EQ(std::memcmp(stream.getData(), expected, 6), 0);
}

TEST(UFileFilter, BaseAnswersFalseAcceptsTheExactClassAndClonesItsState)
{
    FMemoryStream stream;
    UFileFilter filter(&stream, "ConvSource", alphaType());
    ConvSource source;
    ConvDerivedSource derived;
    EXPECT_FALSE(filter.importObject(&source));
    EXPECT_FALSE(filter.canImport());
    EXPECT_FALSE(filter.exportObject(&source));
    EXPECT_FALSE(filter.canExport());
    EXPECT_TRUE(filter.accepts(&source));
    EXPECT_FALSE(filter.accepts(&derived));
    EXPECT_FALSE(filter.accepts(nullptr));
    EXPECT_TRUE(filter.getFileType().matches(alphaType()));
    EXPECT_NE(&filter.getFileType(), &alphaType()); // held by value

    CmObject* copy = filter.clone();
    ASSERT_TRUE(copy->isTypeOf("UFileFilter"));
    auto* copied = static_cast<UFileFilter*>(copy);
    EXPECT_EQ(copied->getStream(), &stream);
    EXPECT_STREQ(copied->getClassName(), "ConvSource");
    EXPECT_TRUE(copied->getFileType().matches(alphaType()));
    copy->releaseRef();

    UFileFilter nameless(nullptr, nullptr, betaType());
    EXPECT_STREQ(nameless.getClassName(), "");
    EXPECT_FALSE(nameless.accepts(&source));
}

TEST(UFileFilter, WideClassNameIsAnsweredAs8BitText)
{
    class WideNamed : public UFileFilter
    {
    public:
        WideNamed() : UFileFilter(nullptr, nullptr, alphaType()) { filterClassName.assign(u"ConvSource"); }
    };
    WideNamed filter;
    ConvSource source;
    EXPECT_STREQ(filter.getClassName(), "ConvSource");
    EXPECT_TRUE(filter.accepts(&source));
}

// ---------------------------------------------------------------------------
// The text filter

namespace
{

// A stream that takes at most `room` bytes.
class ShortStream : public FMemoryStream
{
public:
    explicit ShortStream(int64 room) : room(room) {}
    int64 writeRaw(const void* buffer, int64 size) override
    {
        ++writes;
        return FMemoryStream::writeRaw(buffer, size < room ? size : room);
    }
    int64 room;
    int writes = 0;
};

class DerivedString : public CmString
{
    CM_DECLARE_CLASS_NO_RECORD(DerivedString, CmString)
    using CmString::CmString;
};

} // namespace

TEST(UTextFilter, WritesTheWideTextWithItsTerminatorInOneWrite)
{
    ShortStream stream(1000);
    UTextFilter filter(&stream);
    DerivedString text("abc"); // 8-bit text is widened; a derived class is a CmString
    ASSERT_TRUE(filter.exportObject(&text));
    EXPECT_EQ(stream.writes, 1);
    const char16 expected[] = u"abc";
    ASSERT_EQ(stream.getSize(), 8);
    EXPECT_EQ(std::memcmp(stream.getData(), expected, 8), 0);
}

TEST(UTextFilter, RefusesWhatItCannotWrite)
{
    FMemoryStream stream;
    UTextFilter filter(&stream);
    CmString empty;
    ConvSource other;
    EXPECT_FALSE(filter.exportObject(nullptr));
    EXPECT_FALSE(filter.exportObject(&other));
    EXPECT_FALSE(filter.exportObject(&empty));
    EXPECT_EQ(stream.getSize(), 0);

    CmString text(u"abc");
    UTextFilter streamless;
    EXPECT_FALSE(streamless.exportObject(&text));

    // A write that does not take the whole text is a failure.
    ShortStream full(4);
    UTextFilter shortFilter(&full);
    EXPECT_FALSE(shortFilter.exportObject(&text));
}

TEST(UTextFilter, DescribesPlainTextFiles)
{
    UTextFilter filter;
    EXPECT_TRUE(filter.canImport());
    EXPECT_TRUE(filter.canExport());
    CmString text(u"x");
    EXPECT_FALSE(filter.importObject(&text));
    EXPECT_STREQ(filter.getClassName(), "CmString");
    EXPECT_EQ(filter.getStream(), nullptr);

    const FFileType& type = UTextFilter::textFileType();
    EXPECT_EQ(&type, &UTextFilter::textFileType());
    EXPECT_STREQ(type.getName().text8(), "Text File");
    EXPECT_EQ(type.getMacType(), 0x54455854u);
    EXPECT_TRUE(type.matches(FFileType(nullptr, nullptr, u"TXT")));
    EXPECT_TRUE(type.matches(FFileType(u"Plain", nullptr, nullptr, nullptr, u"text/plain")));
    EXPECT_TRUE(filter.getFileType().matches(type));

    CmObject* copy = filter.clone();
    ASSERT_TRUE(copy->isTypeOf("UTextFilter"));
    EXPECT_TRUE(static_cast<UTextFilter*>(copy)->canExport());
    copy->releaseRef();
}

// The start-up records run once per process, so this runs them in a child
// process of its own, leaving them unrun for the other tests.
TEST(UConverterGlobal, StartUpAddsTheTextFilter)
{
    UConverter* global = UConverter::instance();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, UConverter::instance());
    EXPECT_EQ(global->clone(), nullptr);

    EXPECT_EXIT(
        {
            FInitializer::runAll();
            UFileFilter* filter =
                UConverter::instance()->findFileFilter(nullptr, &UTextFilter::textFileType());
            CmString text(u"x");
            const bool added = filter && filter->isTypeOf("UTextFilter") && !filter->getStream() &&
                               UConverter::instance()->canExport(&text, nullptr);
            std::exit(added ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
