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

// Whether Identity may be one of Kept, the first such into *Met.
bool MeetsKept(const FileIdentity &Identity, KeptFiles Kept, std::size_t *Met)
{
    for (*Met = 0; *Met < Kept.Count; ++*Met)
        if (MayBeSameFile(Kept.Files[*Met], Identity))
            return true;
    return false;
}

}  // namespace

bool MayBeSameFile(const FileIdentity &Left, const FileIdentity &Right)
{
    if (Left.Kind >= IdentityKind::NotAFile || Right.Kind >= IdentityKind::NotAFile)
        return false;
    if (Left.Kind != IdentityKind::File || Right.Kind != IdentityKind::File)
        return true;
    return SameBytes(Left.Bytes, Left.Length, Right.Bytes, Right.Length) ||
           (Left.TraitsLength != 0 &&
            SameBytes(Left.Traits, Left.TraitsLength, Right.Traits, Right.TraitsLength));
}

OutputOpen CheckOutputName(const char *Name, KeptFiles Kept, std::size_t *Met, FileIdentity *Named)
{
    Named->Kind = IdentityKind::Absent;
    for (std::size_t Index = 0; Index < Kept.Count; ++Index)
        if (Kept.Files[Index].Kind == IdentityKind::Unresolvable)
            return OutputOpen::Failed;
    // A name that leads to a kept file is refused before anything is opened
    // for writing, whether or not that file could be. This lookup can only
    // lead to a refusal, so a name that changes after it does no harm; the
    // check on the open file is the one that guards.
    const NameLookup Lookup = LookUpName(Name, Named);
    if (Lookup == NameLookup::Refused)
        return OutputOpen::Failed;
    if (Lookup == NameLookup::Found && MeetsKept(*Named, Kept, Met))
        return OutputOpen::IsKept;
    return OutputOpen::Free;
}

OutputOpen OpenCheckedOutputFile(const char *Name, KeptFiles Kept, std::size_t *Met,
                                 FileIdentity *Identity, std::FILE **Output)
{
    // One open, and the checks on what it opened: the name is looked up only
    // once more, so it cannot come to mean another file between the check
    // and the write. The stream is made here, before anything is emptied, so
    // that every failure leaves an old file as it was.
    std::FILE *Stream = OpenForWriting(Name, Identity);
    if (Stream == nullptr)
        return OutputOpen::Failed;
    if (MeetsKept(*Identity, Kept, Met)) {
        std::fclose(Stream);
        return OutputOpen::IsKept;
    }
    *Output = Stream;
    return OutputOpen::ToEmpty;
}

OutputOpen OpenOutputFile(const char *Name, KeptFiles Kept, std::size_t *Met,
                          FileIdentity *Identity, std::FILE **Output)
{
    const OutputOpen Looked = CheckOutputName(Name, Kept, Met, Identity);
    if (Looked != OutputOpen::Free)
        return Looked;
    return OpenCheckedOutputFile(Name, Kept, Met, Identity, Output);
}

bool EmptyOutputFile(std::FILE *Output, const FileIdentity &Identity)
{
    // A device or a pipe is written as it is; only a disk file has a length.
    return !Identity.HasLength || EmptyFile(Output);
}

OutputOpen CreateOutputFile(const char *Name, const FileIdentity &Input, std::FILE **Output)
{
    std::size_t Met = 0;
    FileIdentity Identity{};
    std::FILE *Stream = nullptr;
    const OutputOpen Opening = OpenOutputFile(Name, KeptFiles{&Input, 1}, &Met, &Identity, &Stream);
    if (Opening != OutputOpen::ToEmpty)
        return Opening;
    if (!EmptyOutputFile(Stream, Identity)) {
        std::fclose(Stream);
        return OutputOpen::Failed;
    }
    *Output = Stream;
    return OutputOpen::Created;
}

bool CloseOutputFile(std::FILE *Output)
{
    // A write counts only once the stream has flushed and closed without
    // error.
    const bool Clean = std::ferror(Output) == 0;
    return std::fclose(Output) == 0 && Clean;
}
