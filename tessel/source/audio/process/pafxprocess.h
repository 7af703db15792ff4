#pragma once
// PAFxProcess applies an effect plug-in to a range of a clip offline. The
// process loads the plug-in as a device of its own (never a mixer insert),
// feeds its processing operator block by block from the clip, compensates
// its latency by feeding that many frames more and dropping as many at the
// start, can let a tail ring out after the range, and mixes the result with
// the dry audio like every process. The plug-in's program and the mix
// settings are kept per plug-in in the preference group "AudioProcess\" +
// its identifier, for the next use.
//
// The name field holds the plug-in's class identifier as 32 hexadecimal
// digits. A copy keeps the program and settings but loads a plug-in of its
// own on first use: the original terminates the one it loaded.

#include "audio/process/paudioprocess.h"
#include "base/streams/fmemorystream.h"

class QebCtrlEffect;
class QebOpEffect;

class PAFxProcess : public PAudioProcess
{
    CM_DECLARE_CLASS(PAFxProcess, PAudioProcess)

    static constexpr int32 kMixMode = kMixWetDry | kMixTail | kMixCrossfades | 16;
    static constexpr int32 kDefaultBlockSize = 1024;

    PAFxProcess();
    // Reads the stored settings and loads the plug-in.
    explicit PAFxProcess(const char16* classIdText);
    PAFxProcess(const PAFxProcess& other);
    ~PAFxProcess() override;

    // Whether the plug-in info manager knows the class as installed.
    static bool isInstalled(const char16* classIdText);

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    bool runDialog(int32 flags) override;
    bool canProcess(FString* feedback) override;
    CmObject* createEditorView() override;
    void rememberSettings() override;
    bool beginRun() override;
    bool endRun() override;
    bool prepare() override;
    bool endProcess() override;
    bool process(AudioAccessor& reader, AudioAccessor* writer) override;
    void setTailLength(int32 milliseconds) override;
    void setTailEnabled(bool on) override;

    // ----- Own virtual operations, in slot order -----
    virtual void loadSettings();
    virtual void reserved() {}
    virtual const FString& getTitle() const { return title; }

    bool loadPlugin();
    // Rate and block size to the operator; with the arrangement, the clip's
    // speaker arrangement for both main buses.
    bool setupPlugin(bool withArrangement);
    int32 getLatency() const;
    void applyProgram();
    void storeProgram();
    void updateTitle();

    QebCtrlEffect* getPlugin() const { return plugin; }
    FMemoryStream& getProgram() { return program; }
    // The preference group's name: "AudioProcess\" and the identifier.
    void getSettingsName(std::string& out) const;

private:
    QebOpEffect* effectOperator() const;
    // Terminates and releases the plug-in.
    void unloadPlugin();

    QebCtrlEffect* plugin = nullptr;
    FMemoryStream program;
    FString title;
};
