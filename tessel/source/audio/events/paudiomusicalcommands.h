#pragma once
// The undoable commands of a clip's musical mode: signature, length in bars
// and beats, loop points, root key, time-stretch settings and the quantize
// grid with the warp scale made from it. Each keeps one value and exchanges
// it with the clip's, so undo is do again. A run that changes nothing is not
// undoable and the history drops it. A run of edits of one clip unites into
// one undo step. The clip is not held: it outlives its commands.

#include "model/commands/mcommand.h"

class PAudioClip;
class PAudioWarpScale;

// Shared by the clip's musical commands: the clip goes into the node list,
// and a later command of exactly the same class for the same clip unites.
class PAudioClipValueCommand : public MCommand
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioClipValueCommand, MCommand)

    explicit PAudioClipValueCommand(PAudioClip* clip) : clip(clip) {}
    PAudioClipValueCommand(const PAudioClipValueCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    PAudioClip* getClip() const { return clip; }

protected:
    PAudioClip* clip;
};

// 0 for either part becomes 4.
class PAudioSignatureCommand : public PAudioClipValueCommand
{
    CM_DECLARE_CLASS(PAudioSignatureCommand, PAudioClipValueCommand)

    PAudioSignatureCommand(PAudioClip* clip = nullptr, int32 numerator = 4, int32 denominator = 4)
        : PAudioClipValueCommand(clip), numerator(numerator), denominator(denominator)
    {
    }
    PAudioSignatureCommand(const PAudioSignatureCommand& other) = default;

    void doIt() override;

private:
    int32 numerator;
    int32 denominator;
};

// The length is bars × numerator + beats, at least one beat.
class PAudioBeatsCommand : public PAudioClipValueCommand
{
    CM_DECLARE_CLASS(PAudioBeatsCommand, PAudioClipValueCommand)

    PAudioBeatsCommand(PAudioClip* clip = nullptr, int32 bars = 0, int32 beats = 0)
        : PAudioClipValueCommand(clip), bars(bars), beats(beats)
    {
    }
    PAudioBeatsCommand(const PAudioBeatsCommand& other) = default;

    void doIt() override;

private:
    int32 bars;
    int32 beats;
};

// Frame positions.
class PAudioLoopPointsCommand : public PAudioClipValueCommand
{
    CM_DECLARE_CLASS(PAudioLoopPointsCommand, PAudioClipValueCommand)

    PAudioLoopPointsCommand(PAudioClip* clip = nullptr, int64 left = 0, int64 right = 0)
        : PAudioClipValueCommand(clip), left(left), right(right)
    {
    }
    PAudioLoopPointsCommand(const PAudioLoopPointsCommand& other) = default;

    void doIt() override;

private:
    int64 left;
    int64 right;
};

// Under the clip's write access; the media database hears of the new key.
// Without a class record.
class PAudioRootKeyCommand : public PAudioClipValueCommand
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioRootKeyCommand, PAudioClipValueCommand)

    PAudioRootKeyCommand(PAudioClip* clip, uint16 key) : PAudioClipValueCommand(clip), key(key) {}
    PAudioRootKeyCommand(const PAudioRootKeyCommand& other) = default;

    void doIt() override;

private:
    uint16 key;
};

// The time-stretch preset and the grain settings it goes with.
struct PAudioStretchSettings
{
    int32 preset = -1;
    int32 grainSize = 0;
    double overlap = 0.0;
    double variance = 0.0;

    bool operator==(const PAudioStretchSettings&) const = default;
};

class PAudioStretchPresetCommand : public PAudioClipValueCommand
{
    CM_DECLARE_CLASS(PAudioStretchPresetCommand, PAudioClipValueCommand)

    PAudioStretchPresetCommand(PAudioClip* clip = nullptr, const PAudioStretchSettings& settings = {})
        : PAudioClipValueCommand(clip), settings(settings)
    {
    }
    PAudioStretchPresetCommand(const PAudioStretchPresetCommand& other) = default;

    void doIt() override;

    static PAudioStretchSettings settingsOf(const PAudioClip& clip);

private:
    PAudioStretchSettings settings;
};

// Quantizes the clip's warp scale to a grid and swing: the first run makes
// the scale, later runs exchange it with the one it replaced. A clip without
// a warp scale is not quantized. Commands made during a continuous edit (a
// drag) unite; the united command then holds the scale of the last one, so
// that a redo puts back scale, grid and swing of the last edit together.
class PAudioSetQuantizeCommand : public PAudioClipValueCommand
{
    CM_DECLARE_CLASS(PAudioSetQuantizeCommand, PAudioClipValueCommand)

    PAudioSetQuantizeCommand(PAudioClip* clip = nullptr, int32 grid = 0, double swing = 0.0,
                             bool continuous = false)
        : PAudioClipValueCommand(clip), grid(grid), swing(swing), continuous(continuous)
    {
    }
    PAudioSetQuantizeCommand(const PAudioSetQuantizeCommand& other);
    PAudioSetQuantizeCommand& operator=(const PAudioSetQuantizeCommand&) = delete;
    ~PAudioSetQuantizeCommand() override;

    void doIt() override;
    bool uniteWith(MCommand* newer) override;

    int32 getGrid() const { return grid; }
    double getSwing() const { return swing; }

private:
    int32 grid;
    double swing;
    bool continuous;
    // The scale the next run puts in, and the one the last run replaced.
    PAudioWarpScale* scale = nullptr;
    PAudioWarpScale* previous = nullptr;
};
