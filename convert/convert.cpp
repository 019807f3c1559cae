// kestrune-convert's entry: checks the command line, takes the font of
// each input (a raw font, or a COM file through kestrune's own transfer),
// creates its outputs (and the files their formats bring beside them),
// writes each in its format, and tells how the run ended.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "formats.h"
#include "kestrune.h"
#include "port.h"

namespace {

// The longest name the program takes apart: the longest a Windows command
// line carries, in WTF-8.
constexpr std::size_t NameRoom = std::size_t{3} * 32768;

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

// Room for the sentences that list the code pages and the extensions.
constexpr std::size_t ListRoom = 256;

unsigned char RawBuffer[RawLengthMost + 1];
unsigned char OutputBuffer[OutputRoomMost];
char CodePageList[ListRoom];
char ExtensionList[ListRoom];

// Where Name's extension starts: its last dot in its last component, or
// its end when it has none.
const char *ExtensionOf(const char *Name)
{
    const char *Base = BaseName(Name);
    const char *Dot = std::strrchr(Base, '.');
    return Dot != nullptr && Dot != Base ? Dot : Base + std::strlen(Base);
}

bool SameIgnoringCase(const char *Left, const char *Right)
{
    for (; *Left != '\0' && *Right != '\0'; ++Left, ++Right) {
        const char L = *Left >= 'A' && *Left <= 'Z' ? static_cast<char>(*Left - 'A' + 'a') : *Left;
        if (L != *Right)
            return false;
    }
    return *Left == *Right;
}

// The raw font as an output: its bytes as they are.
std::size_t WriteRawFont(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    const std::size_t Length = RawGlyphCount * static_cast<std::size_t>(Face.Height);
    if (Length <= Room)
        std::memcpy(Out, Face.Glyphs, Length);
    return Length;
}

constexpr FontFormat RawFontOutput = {
    {".fnt", "Raw font", "application/octet-stream"}, RawFontUse, WriteRawFont, {}, nullptr};

// What the program writes: each format of the table, and the raw font.
constexpr std::size_t OutputKindCount = FontFormatCount + 1;

const FontFormat &OutputKind(std::size_t Index)
{
    return Index < FontFormatCount ? FontFormats[Index] : RawFontOutput;
}

// The index of the kind of output whose extension, its dot on, is
// Extension: OutputKindCount for none.
std::size_t KindOfExtension(const char *Extension)
{
    std::size_t Index = 0;
    while (Index < OutputKindCount && !SameIgnoringCase(Extension, OutputKind(Index).Own.Extension))
        ++Index;
    return Index;
}

// The kind of output Name's extension names, or nullptr for none.
const FontFormat *FormatOf(const char *Name)
{
    const std::size_t Kind = KindOfExtension(ExtensionOf(Name));
    return Kind < OutputKindCount ? &OutputKind(Kind) : nullptr;
}

// Whether Name is a COM file's: its extension .COM in any case.
bool IsComName(const char *Name)
{
    return SameIgnoringCase(ExtensionOf(Name), ".com");
}

// What comes before item Index of Count in a sentence that lists them,
// Last before the last.
const char *ListSeparator(std::size_t Index, std::size_t Count, const char *Last)
{
    if (Index == 0)
        return "";
    return Index + 1 == Count ? Last : ListComma;
}

// Appends to List, of ListRoom bytes with *Length of them taken, the
// Separator and the Item after it, as far as they fit.
void AppendItem(char *List, std::size_t *Length, const char *Separator, const char *Item)
{
    const int Added = std::snprintf(List + *Length, ListRoom - *Length, "%s%s", Separator, Item);
    if (Added > 0)
        *Length += static_cast<std::size_t>(Added);
    if (*Length >= ListRoom)
        *Length = ListRoom - 1;
}

// The code pages known, the default marked, as the messages list them.
const char *KnownCodePages()
{
    std::size_t Count = 0;
    while (KnownCodePage(Count) != 0)
        ++Count;
    std::size_t Length = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        char Item[sizeof DefaultMark + ListRoom];
        const int Number = KnownCodePage(Index);
        std::snprintf(Item, sizeof Item, "%d%s", Number,
                      Number == DefaultCodePage ? DefaultMark : "");
        AppendItem(CodePageList, &Length, ListSeparator(Index, Count, ListAnd), Item);
    }
    return CodePageList;
}

// The extensions of the outputs, as the messages list them.
const char *KnownExtensions()
{
    std::size_t Length = 0;
    for (std::size_t Index = 0; Index < OutputKindCount; ++Index)
        AppendItem(ExtensionList, &Length, ListSeparator(Index, OutputKindCount, ListOr),
                   OutputKind(Index).Own.Extension);
    return ExtensionList;
}

// The code page a decimal number names: 0 for anything else.
int CodePageNumber(const char *Text)
{
    constexpr int Base = 10;
    // Beyond every code page, and far enough below int's greatest that one
    // digit more cannot overflow it.
    constexpr int NumberMost = 99999;
    int Number = 0;
    for (const char *At = Text; *At != '\0'; ++At) {
        if (*At < '0' || *At > '9' || Number > NumberMost)
            return 0;
        Number = Number * Base + (*At - '0');
    }
    return Number;
}

// The cell's width a decimal number names: 0 for one not known.
int CellWidth(const char *Text)
{
    for (const int Known : KnownCells) {
        char Decimal[sizeof "-2147483648"];
        std::snprintf(Decimal, sizeof Decimal, "%d", Known);
        if (std::strcmp(Text, Decimal) == 0)
            return Known;
    }
    return 0;
}

// --- The outputs of one input -----------------------------------------------

// The files one input is written to: each format's own file, and the file
// it brings beside it, if any. Their names are kept in NameText, which each
// input takes from its start.
struct OutputFile {
    const char *Name;
    const FontFormat *Format;  // of the own file; nullptr for a companion
    const char *Stem;          // the own file's stem, the font's name by default
};
constexpr std::size_t OutputsMost = 2 * OutputKindCount;
OutputFile Planned[OutputsMost];
std::size_t PlannedCount = 0;

// Each name of a run takes its folder, its stem and an extension, and a
// stem apart too.
char NameText[(2 * OutputsMost + 1) * (NameRoom + CompanionExtensionRoom())];
std::size_t NameTextUsed = 0;

void ForgetPlannedOutputs()
{
    PlannedCount = 0;
    NameTextUsed = 0;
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

// --- The files of a run -----------------------------------------------------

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

// Writes Length bytes of the output buffer to Output and closes it: false,
// told, when the file did not take them all.
bool WriteOutput(std::FILE *Output, const char *Name, std::size_t Length)
{
    // The whole output is in one buffer already: it goes in one write.
    std::setvbuf(Output, nullptr, _IONBF, 0);
    const bool Written =
        Length <= sizeof OutputBuffer && std::fwrite(OutputBuffer, 1, Length, Output) == Length;
    if (!CloseOutputFile(Output) || !Written) {
        Message(OutputWriteFormat, ConvertBell, Name);
        return false;
    }
    return true;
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

// What every input of a run is converted with.
struct Conversion {
    int CodePage;
    const char *FamilyName;  // nullptr for each output's stem
    int Cell;                // the glyph's cell's width
};

// Writes the font, of Height rows, into each output created and closes
// them all: true when every one was written whole.
bool WriteOutputs(std::FILE **Outputs, int Height, const Conversion &With)
{
    const char32_t *Points = CodePagePoints(With.CodePage);
    bool Complete = true;
    for (std::size_t Index = 0; Index < PlannedCount; ++Index) {
        const OutputFile &Own = Planned[Index];
        const FontFace Face{RawBuffer, Height, Points,
                            With.FamilyName != nullptr ? With.FamilyName : Own.Stem, With.Cell};
        const bool Written = WriteOutput(
            Outputs[Index], Own.Name, Own.Format->Write(Face, OutputBuffer, sizeof OutputBuffer));
        // The font is whole all the same: a newer system, or another
        // loader, takes it.
        if (Written && Own.Format->Write == WritePsf && Height > SetfontHeightMost)
            Message(SetfontNoteFormat, Own.Name, Height, SetfontHeightMost, NewerSetfontHeightMost);
        Complete = Written && Complete;
        if (Own.Format->WriteCompanion == nullptr)
            continue;
        const OutputFile &Companion = Planned[++Index];
        const std::size_t Length =
            Own.Format->WriteCompanion(Face, BaseName(Own.Name), OutputBuffer, sizeof OutputBuffer);
        Complete = WriteOutput(Outputs[Index], Companion.Name, Length) && Complete;
    }
    return Complete;
}

// --- Taking the font in -----------------------------------------------------

// Where the font of a COM file goes from the transfer on its way to the
// formats: made once, used for every COM file of the run.
unsigned char ScratchMemory[RawLengthMost + 1];
std::FILE *Scratch = nullptr;

// Reads the whole raw font, one byte past the longest there is so that a
// longer file shows: its length, or -1 when reading failed.
long ReadRawFont(std::FILE *Raw)
{
    const std::size_t Got = std::fread(RawBuffer, 1, sizeof RawBuffer, Raw);
    return std::ferror(Raw) != 0 ? -1 : static_cast<long>(Got);
}

// The raw font's fault told, or true when it has none.
bool RawFontFits(const char *RawName, long Length)
{
    const auto Bytes = static_cast<std::size_t>(Length);
    switch (CheckRawFont(Bytes)) {
    case RawFontFault::Empty:
        Message(RawEmptyFormat, ConvertBell, RawName);
        return false;
    case RawFontFault::TooTall:
        Message(RawTooTallFormat, ConvertBell, RawName, static_cast<unsigned long>(RawLengthMost));
        return false;
    case RawFontFault::PartialGlyphs:
        Message(RawPartialFormat, ConvertBell, RawName, static_cast<unsigned long>(Bytes));
        return false;
    case RawFontFault::None:
        break;
    }
    return true;
}

// Takes the raw font Raw into the raw buffer: its height, or 0, told, when
// it has none.
int TakeRawFont(std::FILE *Raw, const char *RawName)
{
    const long Length = ReadRawFont(Raw);
    if (Length < 0) {
        Message(RawReadErrorFormat, ConvertBell, RawName);
        return 0;
    }
    if (!RawFontFits(RawName, Length))
        return 0;
    return static_cast<int>(Length / static_cast<long>(RawGlyphCount));
}

// Takes the font out of the COM file Com into the raw buffer, as kestrune
// does, its height line told: its height, or 0, told, when it has none or
// its table is cut short, since a font padded with zeros is of no use
// converted.
int TakeComFont(std::FILE *Com, const char *ComName)
{
    if (Scratch == nullptr)
        Scratch = OpenScratchStream(ScratchMemory, sizeof ScratchMemory);
    if (Scratch == nullptr) {
        Message(ScratchErrorFormat, ConvertBell, ComName);
        return 0;
    }
    std::rewind(Scratch);
    const TransferResult Result = TransferFont(Com, Scratch);
    if (!Result.FontFound || Result.CharHeight == 0) {
        Message(ComNoFontFormat, ConvertBell, ComName);
        return 0;
    }
    if (Result.GlyphBytesFound < Result.GlyphBytesWanted) {
        Message(ComShortFormat, ConvertBell, ComName, Result.GlyphBytesFound,
                Result.GlyphBytesWanted);
        return 0;
    }
    const auto Wanted = static_cast<std::size_t>(Result.GlyphBytesWanted);
    std::rewind(Scratch);
    if (Result.WriteFailed || std::fread(RawBuffer, 1, Wanted, Scratch) != Wanted) {
        Message(ScratchErrorFormat, ConvertBell, ComName);
        return 0;
    }
    return Result.CharHeight;
}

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
    const int Height =
        IsComName(InputName) ? TakeComFont(Input, InputName) : TakeRawFont(Input, InputName);
    std::FILE *Outputs[OutputsMost] = {};
    const bool Created = Height != 0 && CreateOutputs(Identity, InputName, Outputs);
    std::fclose(Input);
    if (!Created)
        return false;
    for (std::size_t Index = 0; Index < PlannedCount; ++Index)
        Message(ConvertLineFormat, InputName, Planned[Index].Name);
    Message(FontLineFormat, Height, With.CodePage);
    return WriteOutputs(Outputs, Height, With);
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
    const int Height =
        IsComName(InputName) ? TakeComFont(Input, InputName) : TakeRawFont(Input, InputName);
    std::fclose(Input);
    if (Height == 0)
        return false;
    const FontFace Face{RawBuffer, Height, CodePagePoints(With.CodePage), InputName, With.Cell};
    const std::size_t Length = WriteShow(Face, OutputBuffer, sizeof OutputBuffer);
    const bool Shown = Length <= sizeof OutputBuffer &&
                       PrintText(reinterpret_cast<const char *>(OutputBuffer), Length);
    if (!Shown)
        Message(ShowWriteErrorFormat, ConvertBell);
    return Shown;
}

// --- Many inputs ------------------------------------------------------------

// What a run of the folder form does with each input it finds.
struct FolderRun {
    Conversion With;
    bool Chosen[OutputKindCount];  // the kinds of output asked for
    const char *Into;              // the folder of the outputs, or nullptr
    bool Recursive;
    bool Converting;    // false in the first pass, which counts the inputs
    bool Progress;      // a line of progress shown on a terminal
    int ProgressWidth;  // its columns now, 0 when none is shown
    unsigned long Total;
    unsigned long Done;
    bool Full;  // the run's files did not all fit in the table
    bool Failed;
};

// The input's name: a folder walked, a name below it; from RelativeAt on
// the part that --into keeps.
char InputPath[NameRoom];
std::size_t RelativeAt = 0;

// Appends Text to InputPath at Length, and for a folder a separator after
// it, unless it ends in one: the new length, or 0 when it does not fit.
std::size_t AppendToPath(std::size_t Length, const char *Text, bool IsFolder)
{
    const std::size_t Added = std::strlen(Text);
    if (Length + Added + 2 > sizeof InputPath)
        return 0;
    std::memcpy(InputPath + Length, Text, Added + 1);
    Length += Added;
    if (IsFolder && *BaseName(InputPath) != '\0') {
        InputPath[Length++] = '/';
        InputPath[Length] = '\0';
    }
    return Length;
}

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

// Keeps in NameText the name of an output's place and stem: the --into
// folder and the part of the input's name kept below it, or the input's
// folder, then its stem.
const char *KeepPlace(const FolderRun &Run, const char *Stem)
{
    const char *Base = BaseName(InputPath);
    if (Run.Into == nullptr)
        return KeepName(InputPath, static_cast<std::size_t>(Base - InputPath), Stem);
    const char *Into =
        KeepName(Run.Into, std::strlen(Run.Into), *BaseName(Run.Into) != '\0' ? "/" : "");
    if (Into == nullptr)
        return nullptr;
    // The next name kept starts where the folder's end stands, which it
    // takes the place of.
    --NameTextUsed;
    const char *Relative = InputPath + RelativeAt;
    return KeepName(Relative, static_cast<std::size_t>(Base - Relative), Stem) != nullptr ? Into
                                                                                          : nullptr;
}

// Plans the outputs of the input in InputPath for each kind chosen, named
// after its stem, beside it or under the --into folder: false when a name
// does not fit.
bool PlanFolderOutputs(const FolderRun &Run)
{
    ForgetPlannedOutputs();
    const char *Stem = KeepStem(InputPath);
    const char *Place = Stem != nullptr ? KeepPlace(Run, Stem) : nullptr;
    if (Place == nullptr)
        return false;
    for (std::size_t Index = 0; Index < OutputKindCount; ++Index)
        if (Run.Chosen[Index] &&
            !PlanOutput(KeepName(Place, std::strlen(Place), OutputKind(Index).Own.Extension),
                        OutputKind(Index), Stem))
            return false;
    return true;
}

// Clears the line of progress, if shown, so that a message starts where it
// stood.
void ClearProgress(FolderRun &Run)
{
    if (Run.ProgressWidth > 0)
        Message(ProgressClearFormat, Run.ProgressWidth, "");
    Run.ProgressWidth = 0;
}

void ShowProgress(FolderRun &Run)
{
    if (!Run.Progress)
        return;
    // The carriage return takes no column.
    Run.ProgressWidth = std::snprintf(nullptr, 0, ProgressFormat, Run.Done, Run.Total) - 1;
    Message(ProgressFormat, Run.Done, Run.Total);
}

// Converts the input in InputPath to the kinds chosen: true when every
// output was written whole.
bool ConvertFound(const FolderRun &Run)
{
    if (Run.Full) {
        Message(RunFilesFullFormat, ConvertBell, InputPath);
        return false;
    }
    if (!PlanFolderOutputs(Run)) {
        Message(OutputCreateFormat, ConvertBell, InputPath);
        return false;
    }
    return (Run.Into == nullptr || MakeFoldersOf(Planned[0].Name)) &&
           ConvertInput(InputPath, Run.With);
}

// The input in InputPath: counted and kept among the run's files in the
// first pass, converted in the second.
void TakeInput(FolderRun &Run)
{
    if (!Run.Converting) {
        ++Run.Total;
        FileIdentity Named{};
        std::size_t Met = 0;
        CheckOutputName(InputPath, KeptFiles{nullptr, 0}, &Met, &Named);
        Run.Full = !KeepRunFile(Named) || Run.Full;
        return;
    }
    ClearProgress(Run);
    if (!ConvertFound(Run))
        Run.Failed = true;
    ++Run.Done;
    ShowProgress(Run);
    std::fflush(stderr);
}

// A name too long to take: told in the second pass.
void TellTooLong(FolderRun &Run, const char *Name)
{
    if (!Run.Converting)
        return;
    ClearProgress(Run);
    Message(RawOpenErrorFormat, ConvertBell, Name);
    Run.Failed = true;
}

// A folder's walk: the run, and where the entry's name goes in InputPath.
struct FolderVisit {
    FolderRun *Run;
    std::size_t Length;
};

void VisitEntry(const char *Name, bool IsFolder, void *Context);

// Takes each COM file of the folder in InputPath, whose name is Length
// long, and with -r each of its folders' too.
void WalkFolder(FolderRun &Run, std::size_t Length)
{
    FolderVisit Visit{&Run, Length};
    if (ListFolder(InputPath, VisitEntry, &Visit) || !Run.Converting)
        return;
    ClearProgress(Run);
    InputPath[Length] = '\0';
    Message(FolderReadErrorFormat, ConvertBell, InputPath);
    Run.Failed = true;
}

void VisitEntry(const char *Name, bool IsFolder, void *Context)
{
    FolderVisit &Visit = *static_cast<FolderVisit *>(Context);
    if (IsFolder && !Visit.Run->Recursive)
        return;
    if (!IsFolder && !IsComName(Name))
        return;
    const std::size_t Length = AppendToPath(Visit.Length, Name, IsFolder);
    if (Length == 0)
        TellTooLong(*Visit.Run, Name);
    else if (IsFolder)
        WalkFolder(*Visit.Run, Length);
    else
        TakeInput(*Visit.Run);
}

// An input as typed, or as its pattern expands: a folder stands for its COM
// files, which --into keeps below it as they stand below the folder.
void VisitTyped(const char *Name, bool IsFolder, void *Context)
{
    FolderRun &Run = *static_cast<FolderRun *>(Context);
    const std::size_t Length = AppendToPath(0, Name, IsFolder);
    if (Length == 0) {
        TellTooLong(Run, Name);
    } else if (IsFolder) {
        RelativeAt = Length;
        WalkFolder(Run, Length);
    } else {
        RelativeAt = static_cast<std::size_t>(BaseName(InputPath) - InputPath);
        TakeInput(Run);
    }
}

// Marks in Chosen each kind of output that List names by its extension
// without the dot, the names parted by commas: false, told, for a name not
// known.
bool ChooseKinds(const char *List, bool *Chosen)
{
    static char Item[NameRoom + 1] = ".";
    for (const char *At = List;; ++At) {
        const char *End = std::strchr(At, ',');
        const std::size_t Length =
            End != nullptr ? static_cast<std::size_t>(End - At) : std::strlen(At);
        const std::size_t Kept = Length < NameRoom ? Length : NameRoom - 1;
        std::memcpy(Item + 1, At, Kept);
        Item[1 + Kept] = '\0';
        const std::size_t Kind = KindOfExtension(Item);
        if (Kind == OutputKindCount) {
            Message(FormatErrorFormat, ConvertBell, Item + 1, KnownExtensions());
            return false;
        }
        Chosen[Kind] = true;
        if (End == nullptr)
            return true;
        At = End;
    }
}

// What the command line asks for.
struct CommandLine {
    bool Help;
    bool Version;
    const char *UnknownOption;  // the first option not known, or nullptr
    bool ValueMissing;          // an option that takes a value came last
    const char *CodePageName;   // nullptr for the default
    const char *FamilyName;     // nullptr for the output's stem
    const char *Formats;        // --to's list, or nullptr for the outputs named
    const char *Into;           // --into's folder, or nullptr
    const char *CellName;       // nullptr for the default
    bool Recursive;
    bool Show;     // the glyphs printed, of the one name given
    char **Names;  // the inputs and outputs, in the order typed
    int NameCount;
};

// Whether Argument is the option Long, alone (its value then the next
// argument, *Value nullptr) or with its value after an = (*Value that).
bool IsOption(const char *Argument, const char *Long, const char **Value)
{
    const std::size_t Length = std::strlen(Long);
    if (std::strncmp(Argument, Long, Length) != 0 ||
        (Argument[Length] != '\0' && Argument[Length] != '='))
        return false;
    *Value = Argument[Length] == '=' ? Argument + Length + 1 : nullptr;
    return true;
}

// Where the value of the option Argument goes, if it is one that takes a
// value: nullptr for any other.
const char **ValueOf(CommandLine &Line, const char *Argument, const char **Value)
{
    if (IsOption(Argument, "--codepage", Value))
        return &Line.CodePageName;
    if (IsOption(Argument, "--name", Value))
        return &Line.FamilyName;
    if (IsOption(Argument, "--to", Value))
        return &Line.Formats;
    if (IsOption(Argument, "--into", Value))
        return &Line.Into;
    if (IsOption(Argument, "--cell", Value))
        return &Line.CellName;
    return nullptr;
}

// Reads the arguments after the program's name: options anywhere before
// --, which ends them, and the names, which it gathers at the start of
// Arguments, after the program's name; a lone - is a name.
CommandLine ReadCommandLine(int Count, char **Arguments)
{
    CommandLine Line{};
    Line.Names = Arguments + 1;
    bool OptionsEnded = false;
    for (int Index = 1; Index < Count; ++Index) {
        char *Argument = Arguments[Index];
        const char *Value = nullptr;
        const char **Into = nullptr;
        if (OptionsEnded || Argument[0] != '-' || Argument[1] == '\0') {
            Line.Names[Line.NameCount++] = Argument;
        } else if (std::strcmp(Argument, "--") == 0) {
            OptionsEnded = true;
        } else if (std::strcmp(Argument, "-h") == 0 || std::strcmp(Argument, "--help") == 0) {
            Line.Help = true;
        } else if (std::strcmp(Argument, "-V") == 0 || std::strcmp(Argument, "--version") == 0) {
            Line.Version = true;
        } else if (std::strcmp(Argument, "-r") == 0) {
            Line.Recursive = true;
        } else if (std::strcmp(Argument, "--show") == 0) {
            Line.Show = true;
        } else if ((Into = ValueOf(Line, Argument, &Value)) == nullptr &&
                   Line.UnknownOption == nullptr) {
            Line.UnknownOption = Argument;
        }
        if (Into == nullptr)
            continue;
        if (Value == nullptr && Index + 1 < Count)
            Value = Arguments[++Index];
        if (Value == nullptr)
            Line.ValueMissing = true;
        else
            *Into = Value;
    }
    return Line;
}

// The usage and the help, Bell before them, and Status as the run's.
int Usage(const char *Bell, int Status)
{
    Message(ConvertUsageFormat, Bell);
    Message(ConvertHelpLine);
    for (std::size_t Index = 0; Index < OutputKindCount; ++Index) {
        const FontFormat &Kind = OutputKind(Index);
        if (Kind.WriteCompanion != nullptr)
            Message(HelpCompanionFormat, Kind.Own.Extension, Kind.Use, Kind.Companion.Label,
                    Kind.Companion.Extension);
        else
            Message(HelpFormatFormat, Kind.Own.Extension, Kind.Use);
    }
    Message(ConvertHelpEndFormat, KnownCodePages(), KnownCells[0], KnownCells[1]);
    return Status;
}

// The first form: one input, to each output named.
int ConvertNamed(const CommandLine &Line, const Conversion &With)
{
    const auto OutputCount = static_cast<std::size_t>(Line.NameCount - 1);
    if (OutputCount > OutputKindCount) {
        Message(TooManyOutputsFormat, ConvertBell, static_cast<unsigned long>(OutputKindCount));
        return EXIT_FAILURE;
    }
    for (std::size_t Index = 1; Index <= OutputCount; ++Index) {
        const char *Name = Line.Names[Index];
        const FontFormat *Kind = FormatOf(Name);
        if (Kind == nullptr) {
            Message(ExtensionErrorFormat, ConvertBell, Name, KnownExtensions());
            return EXIT_FAILURE;
        }
        if (!PlanOutput(Name, *Kind, KeepStem(Name))) {
            Message(OutputCreateFormat, ConvertBell, Name);
            return EXIT_FAILURE;
        }
    }
    return ConvertInput(Line.Names[0], With) ? EXIT_SUCCESS : EXIT_FAILURE;
}

// The folder form: each input, or each COM file of a folder, to the kinds
// --to names; the inputs are found twice, first to count them and keep
// them among the run's files, then to convert each.
int ConvertFolders(const CommandLine &Line, const Conversion &With)
{
    FolderRun Run{};
    Run.With = With;
    if (!ChooseKinds(Line.Formats, Run.Chosen))
        return EXIT_FAILURE;
    Run.Into = Line.Into;
    Run.Recursive = Line.Recursive;
    Run.Progress = ErrorIsTerminal();
    for (int Pass = 0; Pass < 2; ++Pass) {
        Run.Converting = Pass == 1;
        for (int Index = 0; Index < Line.NameCount; ++Index)
            ExpandPattern(Line.Names[Index], VisitTyped, &Run);
    }
    ClearProgress(Run);
    return Run.Failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!PrepareProcess())
        return EXIT_FAILURE;
    int ArgumentCount = argc;
    char **Arguments = ProgramArguments(&ArgumentCount, argv);

    // The messages of an input are written together once it is done (and
    // the last at the exit), in one write where the host allows: a run of
    // many inputs would otherwise make several writes an input.
    static char Messages[BUFSIZ];
    std::setvbuf(stderr, Messages, _IOFBF, sizeof Messages);
    Message(ConvertBannerLine);

    const CommandLine Line = ReadCommandLine(ArgumentCount, Arguments);
    if (Line.Help)
        return Usage("", EXIT_SUCCESS);
    if (Line.Version) {
        Message(ConvertVersionFormat, KESTRUNE_VERSION);
        return EXIT_SUCCESS;
    }
    if (Line.UnknownOption != nullptr) {
        Message(UnknownOptionFormat, ConvertBell, Line.UnknownOption);
        return EXIT_FAILURE;
    }
    // A font needs a name: an empty one is no name. --into and -r belong to
    // the folder form alone.
    const bool FamilyEmpty = Line.FamilyName != nullptr && *Line.FamilyName == '\0';
    const bool FolderForm = Line.Formats != nullptr;
    const bool Misplaced = !FolderForm && (Line.Into != nullptr || Line.Recursive);
    const bool ShowWrong = Line.Show && (FolderForm || Line.NameCount != 1);
    const int NamesLeast = FolderForm || Line.Show ? 1 : 2;
    if (Line.ValueMissing || FamilyEmpty || Misplaced || ShowWrong || Line.NameCount < NamesLeast)
        return Usage(ConvertBellText, EXIT_FAILURE);

    const char *CodePageName = Line.CodePageName;
    const int CodePage = CodePageName != nullptr ? CodePageNumber(CodePageName) : DefaultCodePage;
    if (CodePagePoints(CodePage) == nullptr) {
        Message(CodePageErrorFormat, ConvertBell, CodePageName, KnownCodePages());
        return EXIT_FAILURE;
    }
    const int Cell = Line.CellName != nullptr ? CellWidth(Line.CellName) : GlyphWidth;
    if (Cell == 0) {
        Message(CellErrorFormat, ConvertBell, Line.CellName, KnownCells[0], KnownCells[1]);
        return EXIT_FAILURE;
    }
    const Conversion With{CodePage, Line.FamilyName, Cell};
    if (Line.Show)
        return ShowInput(Line.Names[0], With) ? EXIT_SUCCESS : EXIT_FAILURE;
    return FolderForm ? ConvertFolders(Line, With) : ConvertNamed(Line, With);
}
