// The outputs of one input: their names, planned before any is opened, the
// checks that keep each from overwriting the input, another output or
// another file of the run, and their creation and writing in each format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "conversion.h"
#include "convert.h"
#include "formats.h"
#include "port.h"

namespace {

constexpr std::size_t TextLength(const char *Text)
{
    std::size_t Length = 0;
    while (Text[Length] != '\0')
        ++Length;
    return Length;
}

// The bytes the longest companion's extension takes, its end included.
constexpr std::size_t CompanionExtensionRoom()
{
    std::size_t Most = 0;
    for (const FontFormat &Format : FontFormats)
        if (Format.WriteCompanion != nullptr && TextLength(Format.Companion.Extension) > Most)
            Most = TextLength(Format.Companion.Extension);
    return Most + 1;
}

// The tallest font kbd's setfont loads: on Linux before 6.2 or with kbd
// before 2.6, and with both newer.
constexpr int SetfontHeightMost = 32;
constexpr int NewerSetfontHeightMost = 128;

unsigned char OutputBuffer[OutputRoomMost];

OutputFile Planned[OutputsMost];
std::size_t PlannedCount = 0;
// Whether the folders the outputs stand in are to be made, as --into's are.
bool FoldersWanted = false;

// Each name of a run takes its folder, its stem and an extension, and a
// stem apart too.
char NameText[(2 * OutputsMost + 1) * (NameRoom + CompanionExtensionRoom())];
std::size_t NameTextUsed = 0;

}  // namespace

void ForgetPlannedOutputs()
{
    PlannedCount = 0;
    NameTextUsed = 0;
    FoldersWanted = false;
}

// Keeps in NameText the Length bytes from Start and Ending after them:
// where, or nullptr when they do not fit.
const char *KeepName(const char *Start, std::size_t Length, const char *Ending)
{
    const std::size_t EndingLength = std::strlen(Ending);
    if (Length + EndingLength >= sizeof NameText - NameTextUsed)
        return nullptr;
    char *Kept = NameText + NameTextUsed;
    std::memcpy(Kept, Start, Length);
    std::memcpy(Kept + Length, Ending, EndingLength + 1);
    NameTextUsed += Length + EndingLength + 1;
    return Kept;
}

// Keeps, as KeepName does, the Length bytes from Start and Ending after
// them, but where the end of the name kept last stands, which they take
// the place of, so that they continue it: false when they do not fit.
bool ExtendKeptName(const char *Start, std::size_t Length, const char *Ending)
{
    --NameTextUsed;
    return KeepName(Start, Length, Ending) != nullptr;
}

// Plans the output Name of Format, named Stem, and the file its format
// brings beside it: the output's name with the companion's extension in
// place of its own. False when the names do not fit.
bool PlanOutput(const char *Name, const FontFormat &Format, const char *Stem)
{
    if (Name == nullptr || Stem == nullptr || PlannedCount + 2 > OutputsMost)
        return false;
    Planned[PlannedCount++] = {Name, &Format, Stem};
    if (Format.WriteCompanion == nullptr)
        return true;
    const char *Companion = KeepName(Name, static_cast<std::size_t>(ExtensionOf(Name) - Name),
                                     Format.Companion.Extension);
    Planned[PlannedCount++] = {Companion, nullptr, Stem};
    return Companion != nullptr;
}

// The stem of Name: its last component up to its extension.
const char *KeepStem(const char *Name)
{
    const char *Base = BaseName(Name);
    return KeepName(Base, static_cast<std::size_t>(ExtensionOf(Name) - Base), "");
}

namespace {

// Creates each folder of the output Name, from the first on, that is not
// there yet: false, told, when one cannot be.
bool MakeFoldersOf(const char *Name)
{
    static char Folder[sizeof NameText];
    // The folders of the outputs before, made already: the inputs of one
    // folder all go to one.
    static char Made[sizeof NameText];
    static std::size_t MadeLength = 0;
    const auto End = static_cast<std::size_t>(BaseName(Name) - Name);
    if (End == MadeLength && std::memcmp(Name, Made, End) == 0)
        return true;
    for (std::size_t At = 1; At < End; ++At) {
        if (Name[At] != '/' && Name[At] != '\\')
            continue;
        std::memcpy(Folder, Name, At + 1);
        Folder[At + 1] = '\0';
        // A separator of the host's, not a \\ that a Unix name holds.
        if (BaseName(Folder) != Folder + At + 1)
            continue;
        Folder[At] = '\0';
        if (!MakeFolder(Folder)) {
            Message(FolderCreateErrorFormat, ConvertBell, Folder);
            return false;
        }
    }
    std::memcpy(Made, Name, End);
    MadeLength = End;
    return true;
}

}  // namespace

// The outputs of one input all stand in one folder, the first's, made
// once the input has given a font, so that an input that gives none leaves
// no empty folder behind.
void WantOutputFolders()
{
    FoldersWanted = true;
}

namespace {

bool MakeWantedFolders()
{
    return !FoldersWanted || MakeFoldersOf(Planned[0].Name);
}

}  // namespace

// --- The files of a run -----------------------------------------------------

namespace {

// Every input of a run, and every output written, by a digest of its
// identity, so that no output is written over another file of the run: a
// table of its own size, whatever the number of files.
constexpr std::size_t RunFileRoom = std::size_t{1} << 18;
constexpr std::size_t RunFilesMost = RunFileRoom / 4 * 3;
std::uint64_t RunFiles[RunFileRoom];
std::size_t RunFileCount = 0;

// FNV-1a over the identity's bytes; never 0, which marks a free place.
std::uint64_t DigestOf(const FileIdentity &Identity)
{
    constexpr std::uint64_t Basis = 14695981039346656037ULL;
    constexpr std::uint64_t Prime = 1099511628211ULL;
    std::uint64_t Digest = Basis;
    for (std::size_t Index = 0; Index < Identity.Length; ++Index)
        Digest = (Digest ^ Identity.Bytes[Index]) * Prime;
    return Digest != 0 ? Digest : 1;
}

// Where Digest stands in the table, or the free place it would take.
std::size_t RunFilePlace(std::uint64_t Digest)
{
    std::size_t Place = Digest % RunFileRoom;
    while (RunFiles[Place] != 0 && RunFiles[Place] != Digest)
        Place = (Place + 1) % RunFileRoom;
    return Place;
}

bool IsRunFile(const FileIdentity &Identity)
{
    return Identity.Kind == IdentityKind::File && RunFiles[RunFilePlace(DigestOf(Identity))] != 0;
}

}  // namespace

// Keeps Identity among the run's files: false when the table is full.
bool KeepRunFile(const FileIdentity &Identity)
{
    if (Identity.Kind != IdentityKind::File)
        return true;
    const std::size_t Place = RunFilePlace(DigestOf(Identity));
    if (RunFiles[Place] != 0)
        return true;
    if (RunFileCount == RunFilesMost)
        return false;
    RunFiles[Place] = DigestOf(Identity);
    ++RunFileCount;
    return true;
}

// --- Creating and writing the outputs ---------------------------------------

namespace {

// Tells why Name cannot be an output, as Opening says: Met is the file it
// met, of those named in Kept. True when nothing stands against it.
bool OutputAllowed(OutputOpen Opening, const char *Name, const char *const *Kept, std::size_t Met)
{
    if (Opening == OutputOpen::IsKept) {
        Message(OutputOverwriteFormat, ConvertBell, Name, Kept[Met]);
        return false;
    }
    if (Opening == OutputOpen::Failed) {
        Message(OutputCreateFormat, ConvertBell, Name);
        return false;
    }
    return true;
}

// As OutputAllowed, and the file Identity, that Name leads to, none of the
// run's own.
bool OutputFree(OutputOpen Opening, const char *Name, const char *const *Kept, std::size_t Met,
                const FileIdentity &Identity)
{
    if (!OutputAllowed(Opening, Name, Kept, Met))
        return false;
    if (IsRunFile(Identity)) {
        Message(OutputMeetsRunFormat, ConvertBell, Name);
        return false;
    }
    return true;
}

// Writes Length bytes of Buffer, of Room bytes, to Output and closes it:
// true when the file took them all.
bool WriteOutput(std::FILE *Output, const unsigned char *Buffer, std::size_t Room,
                 std::size_t Length)
{
    // The whole output is in one buffer already: it goes in one write.
    std::setvbuf(Output, nullptr, _IONBF, 0);
    const bool Written = Length <= Room && std::fwrite(Buffer, 1, Length, Output) == Length;
    return CloseOutputFile(Output) && Written;
}

// Opens each planned output under the same policy kestrune creates its
// font file with, and empties them only once all are open: a name that
// leads to the input, to another output or to another file of the run is
// refused before anything is opened for writing, and any refusal or
// failure, told, leaves every old file as it was. False then, with nothing
// left open; the outputs are the run's files once open.
bool CreateOutputs(const FileIdentity &Input, const char *InputName, std::FILE **Outputs)
{
    // What no output may be: the input, then each output before it.
    FileIdentity Kept[1 + OutputsMost] = {Input};
    const char *KeptNames[1 + OutputsMost] = {InputName};
    const std::size_t Count = PlannedCount;
    std::size_t Met = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        const char *Name = Planned[Index].Name;
        KeptNames[1 + Index] = Name;
        const OutputOpen Looked =
            CheckOutputName(Name, KeptFiles{Kept, 1 + Index}, &Met, &Kept[1 + Index]);
        if (!OutputFree(Looked, Name, KeptNames, Met, Kept[1 + Index]))
            return false;
    }
    // Each name looked up once: the check on each file opened, against the
    // input and the outputs opened before it, refuses a name that has come
    // to lead to one of them since.
    std::size_t Opened = 0;
    while (Opened < Count &&
           OutputFree(OpenCheckedOutputFile(Planned[Opened].Name, KeptFiles{Kept, 1 + Opened}, &Met,
                                            &Kept[1 + Opened], &Outputs[Opened]),
                      Planned[Opened].Name, KeptNames, Met, Kept[1 + Opened]))
        ++Opened;
    bool Emptied = Opened == Count;
    for (std::size_t Index = 0; Emptied && Index < Count; ++Index) {
        Emptied = EmptyOutputFile(Outputs[Index], Kept[1 + Index]);
        if (!Emptied)
            Message(OutputCreateFormat, ConvertBell, Planned[Index].Name);
    }
    for (std::size_t Index = 0; Emptied && Index < Count; ++Index)
        KeepRunFile(Kept[1 + Index]);
    if (Emptied)
        return true;
    while (Opened > 0)
        std::fclose(Outputs[--Opened]);
    return false;
}

}  // namespace

// Writes the font into each output of Job through Buffer, of Room bytes,
// and closes them all, telling nothing: which were written whole is in Job.
void WriteJob(OutputJob &Job, unsigned char *Buffer, std::size_t Room)
{
    const char32_t *Points = CodePagePoints(Job.With.CodePage);
    for (std::size_t Index = 0; Index < Job.Count; ++Index) {
        const OutputFile &Own = Job.Outputs[Index];
        const char *Family = Job.With.FamilyName != nullptr ? Job.With.FamilyName : Own.Stem;
        const FontFace Face{Job.Glyphs, Job.Height, Points, Family, Job.With.Cell};
        Job.Written[Index] =
            WriteOutput(Job.Files[Index], Buffer, Room, Own.Format->Write(Face, Buffer, Room));
        if (Own.Format->WriteCompanion == nullptr)
            continue;
        ++Index;
        const std::size_t Length =
            Own.Format->WriteCompanion(Face, BaseName(Own.Name), Buffer, Room);
        Job.Written[Index] = WriteOutput(Job.Files[Index], Buffer, Room, Length);
    }
}

// Tells, output by output, each that was not written whole, and each PSF
// font too tall for an older setfont: true when every one was written
// whole.
bool TellJob(const OutputJob &Job)
{
    bool Complete = true;
    for (std::size_t Index = 0; Index < Job.Count; ++Index) {
        const OutputFile &Output = Job.Outputs[Index];
        if (!Job.Written[Index])
            Message(OutputWriteFormat, ConvertBell, Output.Name);
        // The font is whole all the same: a newer system, or another
        // loader, takes it.
        else if (Output.Format != nullptr && Output.Format->Write == WritePsf &&
                 Job.Height > SetfontHeightMost)
            Message(SetfontNoteFormat, Output.Name, Job.Height, SetfontHeightMost,
                    NewerSetfontHeightMost);
        Complete = Job.Written[Index] && Complete;
    }
    return Complete;
}

namespace {

// --- One input --------------------------------------------------------------

// A name typed as the input's own, or as another output's, is looked up by
// no one: another process may rename another file over it between two
// lookups. True when there is none such, or told.
bool NoNameTypedTwice(const char *InputName)
{
    for (std::size_t Index = 0; Index < PlannedCount; ++Index) {
        const char *Name = Planned[Index].Name;
        const char *Twin = std::strcmp(Name, InputName) == 0 ? InputName : nullptr;
        for (std::size_t Before = 0; Twin == nullptr && Before < Index; ++Before)
            if (std::strcmp(Name, Planned[Before].Name) == 0)
                Twin = Planned[Before].Name;
        if (Twin != nullptr) {
            Message(OutputOverwriteFormat, ConvertBell, Name, Twin);
            return false;
        }
    }
    return true;
}

}  // namespace

// Converts the input InputName to the outputs planned: true when every one
// was written whole.
bool ConvertInput(const char *InputName, const Conversion &With)
{
    if (!NoNameTypedTwice(InputName))
        return false;
    FileIdentity Identity{};
    std::FILE *Input = OpenInputFile(InputName, &Identity);
    if (Input == nullptr) {
        Message(RawOpenErrorFormat, ConvertBell, InputName);
        return false;
    }
    // A buffer of the program's own, which the C library then need not
    // size by a look at the file.
    static char InputBuffer[BUFSIZ];
    std::setvbuf(Input, InputBuffer, _IOFBF, sizeof InputBuffer);
    const int Height = TakeFont(Input, InputName);
    std::FILE *Outputs[OutputsMost] = {};
    const bool Created =
        Height != 0 && MakeWantedFolders() && CreateOutputs(Identity, InputName, Outputs);
    std::fclose(Input);
    if (!Created)
        return false;
    for (std::size_t Index = 0; Index < PlannedCount; ++Index)
        Message(ConvertLineFormat, InputName, Planned[Index].Name);
    Message(FontLineFormat, Height, With.CodePage);
    OutputJob Job{TakenGlyphs(), Height, With, Planned, Outputs, PlannedCount, {}};
    if (HandOffJob(Job))
        return true;
    WriteJob(Job, OutputBuffer, sizeof OutputBuffer);
    return TellJob(Job);
}

// Prints the glyphs of the input InputName to standard output: true when
// every byte went out.
bool ShowInput(const char *InputName, const Conversion &With)
{
    FileIdentity Identity{};
    std::FILE *Input = OpenInputFile(InputName, &Identity);
    if (Input == nullptr) {
        Message(RawOpenErrorFormat, ConvertBell, InputName);
        return false;
    }
    const int Height = TakeFont(Input, InputName);
    std::fclose(Input);
    if (Height == 0)
        return false;
    const FontFace Face{TakenGlyphs(), Height, CodePagePoints(With.CodePage), InputName, With.Cell};
    const std::size_t Length = WriteShow(Face, OutputBuffer, sizeof OutputBuffer);
    const bool Shown = Length <= sizeof OutputBuffer &&
                       PrintText(reinterpret_cast<const char *>(OutputBuffer), Length);
    if (!Shown)
        Message(ShowWriteErrorFormat, ConvertBell);
    return Shown;
}
