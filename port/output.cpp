// The policy for opening an output file, the same on every host, over what
// each host supplies (host.h).
#include <cstring>

#include "host.h"
#include "port.h"

namespace {

bool SameBytes(const unsigned char *Left, std::size_t LeftLength, const unsigned char *Right,
               std::size_t RightLength)
{
    return LeftLength == RightLength && std::memcmp(Left, Right, LeftLength) == 0;
}

bool MayBeSameFile(const FileIdentity &Left, const FileIdentity &Right)
{
    if (Left.Kind == IdentityKind::NotAFile || Right.Kind == IdentityKind::NotAFile)
        return false;
    if (Left.Kind != IdentityKind::File || Right.Kind != IdentityKind::File)
        return true;
    return SameBytes(Left.Bytes, Left.Length, Right.Bytes, Right.Length) ||
           (Left.TraitsLength != 0 &&
            SameBytes(Left.Traits, Left.TraitsLength, Right.Traits, Right.TraitsLength));
}

}  // namespace

OutputOpen CheckOutputName(const char *Name, const FileIdentity &Input)
{
    if (Input.Kind == IdentityKind::Unresolvable)
        return OutputOpen::Failed;
    // A name that leads to the input file is refused before anything is
    // opened for writing, whether or not the input file could be. This
    // lookup can only lead to a refusal, so a name that changes after it
    // does no harm; the check on the open file is the one that guards.
    FileIdentity Named{};
    const NameLookup Lookup = LookUpName(Name, &Named);
    if (Lookup == NameLookup::Refused)
        return OutputOpen::Failed;
    if (Lookup == NameLookup::Found && MayBeSameFile(Input, Named))
        return OutputOpen::IsInput;
    return OutputOpen::Free;
}

OutputOpen CreateOutputFile(const char *Name, const FileIdentity &Input, std::FILE **Output)
{
    const OutputOpen Looked = CheckOutputName(Name, Input);
    if (Looked != OutputOpen::Free)
        return Looked;

    // One open, and the checks on what it opened: the name is looked up only
    // once more, so it cannot come to mean another file between the check
    // and the write. The stream is made before anything is emptied, so that
    // every failure leaves an old file as it was.
    FileIdentity Identity{};
    std::FILE *Opened = OpenForWriting(Name, &Identity);
    if (Opened == nullptr)
        return OutputOpen::Failed;
    if (MayBeSameFile(Input, Identity)) {
        std::fclose(Opened);
        return OutputOpen::IsInput;
    }
    // A device or a pipe is written as it is; only a disk file has a length.
    if (Identity.HasLength && !EmptyFile(Opened)) {
        std::fclose(Opened);
        return OutputOpen::Failed;
    }
    *Output = Opened;
    return OutputOpen::Opened;
}

bool CloseOutputFile(std::FILE *Output)
{
    // A write counts only once the stream has flushed and closed without
    // error.
    const bool Clean = std::ferror(Output) == 0;
    return std::fclose(Output) == 0 && Clean;
}
