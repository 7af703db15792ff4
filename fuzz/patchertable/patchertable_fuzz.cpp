// The older binary routing table of a patcher: read into the junction of two
// 5.1 patchers whose section operator takes stereo, then the routing is built
// from what was read and one block runs through it.
#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qeboppatcher.h"
#include "storage/archive/fsimplearchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static QebProcessRoot* root = []
    {
        auto* made = new QebProcessRoot(u"fuzz root"); // for the life of the process
        made->prepare();
        return made;
    }();

    const ASpeakerArrangement surround(ASpeakerArrangement::k51);
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    QebOpTestEffect section(u"fuzz section");
    section.setInputArrangement(0, stereo);
    section.setOutputArrangement(0, surround);
    {
        QebOpPatcher first(u"fuzz first");
        QebOpPatcher second(u"fuzz second");
        root->addChild(&first);
        root->addChild(&second);
        first.applyArrangement(surround, false);
        second.applyArrangement(surround, false);
        first.setNext(&second);
        second.setPrevious(&first);
        second.setSectionOperator(&section, false, true);
        section.setLatencySamples(size % 3 == 0 ? 7 : 0);

        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FSimpleArchive archive(&stream, false);
        second.readBinary(archive);
        second.prepare();
        second.rebuildRouting();

        ABufferPool pool;
        pool.beginAssignment(root->getBlockSize());
        for (int pass = 0; pass < 2; ++pass)
        {
            first.connectBuffers(&pool);
            second.connectBuffers(&pool);
            if (pass == 0) pool.settle();
        }
        first.process();
        second.process();

        second.resetRouting();
        first.resetRouting();
        root->removeChild(&first);
        root->removeChild(&second);
    }
    return 0;
}
