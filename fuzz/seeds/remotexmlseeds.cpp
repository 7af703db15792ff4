// Seeds of the remote-representation harness: a document the writer made
// from a device's parameters, one with every element the reader knows
// (curve templates, links, value displays, styles) written back by the
// writer, and one whose representation does not match.
#include "seeds/seeds.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/remote/representation.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/streams/fmemorystream.h"

#include <cstring>

using namespace Veltraxon;

namespace
{

// The vendor is returned by the override, while the class name and id go through the base
// constructor; the seed function adds one instance to the component registry under the id that
// SeedDevice loads.
class SeedClass : public FComponentDescription
{
public:
    explicit SeedClass(const char* classId)
        : FComponentDescription("Audio Module Class", "My.Synth", nullptr, kManyInstances, classId)
    {
    }
    const char16* getVendor() const override { return u"Acme Inc."; }
};

class SeedDevice : public QebCtrlInternalEffect
{
public:
    // The unit must exist before the first add(), which puts its values into it. The ids 3, 7 and
    // 9 differ from the positions 0, 1 and 2, so a mix-up of id and index shows in the written
    // document.
    explicit SeedDevice(const FUID& classId)
    {
        setLoadedClassId(classId);
        unit = new QebUnitNode("0", u"Synth", 0, this, nullptr);
        addChild(unit);
        add(u"Cutoff", 3, 0, Qeb::ParameterInfo::kCanAutomate);
        add(u"Mode", 7, 1, Qeb::ParameterInfo::kCanAutomate);
        add(u"Meter", 9, 0, Qeb::ParameterInfo::kIsReadOnly);
    }

private:
    void add(const char16* title, int32 id, int32 steps, int32 flags)
    {
        // Value-initialising clears the title and every field not set below. The copy loop stops
        // before the terminating zero, so the title ends properly only because the rest is already
        // zero. It checks no length: a title must fit the array with its terminator.
        Qeb::ParameterInfo info{};
        info.id = static_cast<Qeb::ParamID>(id);
        for (int32 i = 0; title[i]; ++i)
            info.title[i] = title[i];
        info.stepCount = steps;
        info.flags = flags;
        unit->addValue(new QebParamValue(this, info, kTagBase, index++));
    }
    QebUnitNode* unit;
    // Initialised before the constructor body runs, so the first add() there sees 0 and each call
    // takes the next position.
    int32 index = 0;
};

// Copies the XML out of a local stream, so the result outlives both stream and root. The root
// stays the caller's to release.
Seeds::Bytes written(RepresentationRoot& root)
{
    FMemoryStream stream;
    root.writeXml(&stream, 0);
    return Seeds::contentOf(stream);
}

// The references inside have to stay in step: parameterID 3 and 7 are SeedDevice's Cutoff and
// Mode, the curve "Soft" names the template defined above it, and the link "Mixer" names the
// second page. Name, vendor, version and host equal the texts given to the root that reads this;
// change one side and the representation no longer matches.
const char8* kHandMade =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<qebXML version=\"1.0\">\r"
    "<plugin classID=\"00112233445566778899AABBCCDDEEFF\" name=\"My.Synth\" vendor=\"Acme\"/>\r"
    "<date>2026-12-28</date><originator>Veltraxon Quivra</originator><comment>c</comment>\r"
    "<curveTemplate name=\"Soft\"><segmentList length=\"2\">"
    "<segment order=\"2\" startPoint=\"0;0\" endPoint=\"0.5;0.5\"/>"
    "<segment startPoint=\"0.5;0.5\" endPoint=\"1;1\"/></segmentList></curveTemplate>\r"
    "<representation name=\"Pad\" vendor=\"Acme\" version=\"1.0\" host=\"Desk\">\r"
    "<page name=\"Main\"><cell><layer type=\"knob\" parameterID=\"3\" turnsPerFullRange=\"2\">"
    "<titleDisplay><name>Cutoff</name><name>Cuto</name></titleDisplay>"
    "<valueDisplay parameterID=\"3\"><name>Hz</name></valueDisplay>"
    "<curve template=\"Soft\"/></layer>"
    "<layer type=\"LED\" ledStyle=\"red\" style=\"s\"/>"
    "<layer type=\"switch\" switchStyle=\"push\" parameterID=\"7\"/></cell>"
    "<cell><layer type=\"link\" linkedTo=\"Mixer\"/></cell><cell/></page>\r"
    "<page name=\"Mixer\"><cell><layer type=\"fader\">"
    "<curve type=\"segment\"><segmentList length=\"1\"><segment index=\"0\" order=\"0.5\"/>"
    "</segmentList></curve></layer></cell></page>\r"
    "</representation>\r</qebXML>\r";

} // namespace

QUIVRA_SEEDS(remotexml)
{
    FUID classId(0x51454233, 0x52454D4F, 0x54455850, 0x4D4C0001);
    // Uses the same id as the device below, so the registered description and the loaded class
    // agree.
    FComponentRegistry::instance()->addDescription(new SeedClass(classId.toTUID()));
    auto* device = new SeedDevice(classId);
    std::vector<Seeds::Seed> seeds;

    auto* built = new RepresentationRoot(RepresentationRoot::makeTexts("Acme", "Pad", "1.0", ""), device, 2);
    built->buildFromParameters();
    // The bytes must be taken before the release in the next step, since written() works on the
    // live root.
    seeds.push_back({"factory", written(*built)});
    built->release();

    auto* full =
        new RepresentationRoot(RepresentationRoot::makeTexts("Acme", "Pad", "1.0", "Desk"), device, 8);
    FMemoryStream source;
    source.writeRaw(kHandMade, static_cast<int64>(std::strlen(kHandMade)));
    // Writing left the position at the end of the text; without the rewind the reader would start
    // there and find nothing.
    source.rewind();
    full->readFrom(&source);
    // Holds what the writer makes of the parsed tree, so it can differ from the hand-written text,
    // which is a seed of its own below.
    seeds.push_back({"every-element", written(*full)});
    full->release();

    seeds.push_back({"hand-made", Seeds::bytesOf(kHandMade)});
    // The first representation names another vendor and the second names none, so neither carries
    // the "Acme" and "Pad" texts used above.
    seeds.push_back(
        {"other-vendor", Seeds::bytesOf("<qebXML><representation vendor=\"Else\"><page name=\"P\">"
                                        "<cell><layer/></cell></page></representation>"
                                        "<representation><page name=\"Q\"/></representation></qebXML>")});
    // Released last because both roots were built on this device.
    device->release();
    return seeds;
}
