#pragma once
// The program's compression engine on zlib. Its codecs (PZLibComp,
// PZLibDecomp) write and read a plain zlib stream, with no header, magic or
// length of their own around it. The engine registers itself as the component
// "Zlib Compressor" in the category "Compression Engine" at start-up.

#include "storage/compression/fcompressionengine.h"

class PZlibEngine : public FCompressionEngine
{
    CM_DECLARE_CLASS_NO_RECORD(PZlibEngine, FCompressionEngine)

    static constexpr const char* kCategory = "Compression Engine";
    static constexpr const char* kName = "Zlib Compressor";

    PZlibEngine() = default;

    ICompressor* createCompressor() override;
    IDecompressor* createDecompressor() override;
    void getID(Veltraxon::FUID& id) override;

    // The identifier the engine's registration carries.
    static const Veltraxon::FUID& engineId();
    // Adds the engine to the component registry; later calls do nothing. Run
    // by the start-up pre-initializer "PZlibCompressor".
    static void registerEngine();
};
