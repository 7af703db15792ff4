// The stream forms of the condition and action lines, as stored presets
// (".lpr" files, preset list entries, the "LogPreset" attribute) hold them.
// Each field is written by the archive's 32-bit writer unless said otherwise.

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/values/uvalue.h"
#include "midi/logical/letokens.h"

namespace
{

bool leWriteParameter(FArchive& archive, UValue* value)
{
    return archive.writeObject(value, false);
}

// The archive refuses an object that is no value (the read then fails): the
// lines only ever hand their parameters to code that reads them as values.
UValue* leReadParameter(FArchive& archive)
{
    return static_cast<UValue*>(archive.readObject("UValue", false));
}

// Reads both parameters; whatever was read is kept even when the second
// fails, so nothing read leaks.
bool leReadParameters(FArchive& archive, UValue*& first, UValue*& second)
{
    first = leReadParameter(archive);
    if (archive.getError() != 0) return false;
    second = leReadParameter(archive);
    return archive.getError() == 0;
}

} // namespace

bool leToken::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(code);
}

bool leToken::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(code);
}

bool leConditionTarget::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(getCode()) && stream->writeInt32(operatorCode) && stream->writeInt32(word) &&
           leWriteParameter(archive, parameter1) && leWriteParameter(archive, parameter2);
}

bool leConditionTarget::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 number = 0;
    if (!stream || !stream->readInt32(number)) return false;
    setCode(number);
    if (!stream->readInt32(operatorCode) || !stream->readInt32(word)) return false;
    UValue* first = nullptr;
    UValue* second = nullptr;
    const bool ok = leReadParameters(archive, first, second);
    setParameters(first, second);
    return ok;
}

bool leTypesTarget::writeBinary(FArchive& archive)
{
    return leConditionTarget::writeBinary(archive) && text.writeBinary(archive);
}

bool leTypesTarget::readBinary(FArchive& archive)
{
    return leConditionTarget::readBinary(archive) && text.readBinary(archive);
}

bool leActionBase::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt16(flag) && stream->writeInt32(operation) && stream->writeInt32(target) &&
           leWriteParameter(archive, parameter1) && leWriteParameter(archive, parameter2);
}

bool leActionBase::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int16 stored = 0;
    int32 storedTarget = 0;
    if (!stream || !stream->readInt16(stored) || !stream->readInt32(operation) || !stream->readInt32(storedTarget))
        return false;
    flag = stored != 0 ? 1 : 0;
    UValue* first = nullptr;
    UValue* second = nullptr;
    const bool ok = leReadParameters(archive, first, second);
    setParameters(first, second);
    return ok;
}

bool leActionTargetTypes::writeBinary(FArchive& archive)
{
    return leActionBase::writeBinary(archive) && text.writeBinary(archive);
}

bool leActionTargetTypes::readBinary(FArchive& archive)
{
    return leActionBase::readBinary(archive) && text.readBinary(archive);
}
