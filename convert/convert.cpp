// kestrune-convert's entry: checks the command line, reads the raw font,
// creates the output (and the file its format brings beside it), writes
// each in its format, and tells how the run ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "formats.h"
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
char Stem[NameRoom];
char CompanionName[NameRoom + CompanionExtensionRoom()];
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

// The format Name's extension names, or nullptr for none.
const FontFormat *FormatOf(const char *Name)
{
    const char *Dot = ExtensionOf(Name);
    for (const FontFormat &Known : FontFormats)
        // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
        if (SameIgnoringCase(Dot, Known.Own.Extension))
            return &Known;
    return nullptr;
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

// The extensions of the formats, as the messages list them.
const char *KnownExtensions()
{
    std::size_t Length = 0;
    for (std::size_t Index = 0; Index < FontFormatCount; ++Index)
        AppendItem(ExtensionList, &Length, ListSeparator(Index, FontFormatCount, ListOr),
                   FontFormats[Index].Own.Extension);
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

// Copies Length bytes from Start into Into of IntoRoom bytes and ends
// them with Ending: false when they do not fit.
bool CopyPart(const char *Start, std::size_t Length, const char *Ending, char *Into,
              std::size_t IntoRoom)
{
    const std::size_t EndingLength = std::strlen(Ending);
    if (Length + EndingLength >= IntoRoom)
        return false;
    std::memcpy(Into, Start, Length);
    std::memcpy(Into + Length, Ending, EndingLength + 1);
    return true;
}

// The stem, which names the font, and the file the format brings beside
// the output: the output's name with the companion's extension in place
// of its own. False when either does not fit.
bool TakeNamesApart(const char *OutputName, const FontFormat &Format)
{
    const char *Base = BaseName(OutputName);
    const char *Dot = ExtensionOf(OutputName);
    const char *Companion = Format.WriteCompanion != nullptr ? Format.Companion.Extension : "";
    return CopyPart(Base, static_cast<std::size_t>(Dot - Base), "", Stem, sizeof Stem) &&
           CopyPart(OutputName, static_cast<std::size_t>(Dot - OutputName), Companion,
                    CompanionName, sizeof CompanionName);
}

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

// Opens the raw font RawName, tells which file it is, and reads it into
// the raw buffer, its length in *Length: the file, left open so that it
// stays the file told, or nullptr when it could not be read or is no raw
// font, told.
std::FILE *OpenRawFont(const char *RawName, FileIdentity *Identity, long *Length)
{
    std::FILE *Raw = OpenInputFile(RawName, Identity);
    if (Raw == nullptr) {
        Message(RawOpenErrorFormat, ConvertBell, RawName);
        return nullptr;
    }
    *Length = ReadRawFont(Raw);
    if (*Length < 0)
        Message(RawReadErrorFormat, ConvertBell, RawName);
    if (*Length < 0 || !RawFontFits(RawName, *Length)) {
        std::fclose(Raw);
        return nullptr;
    }
    return Raw;
}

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

// Writes Length bytes of the output buffer to Output and closes it: false,
// told, when the file did not take them all.
bool WriteOutput(std::FILE *Output, const char *Name, std::size_t Length)
{
    const bool Written =
        Length <= sizeof OutputBuffer && std::fwrite(OutputBuffer, 1, Length, Output) == Length;
    if (!CloseOutputFile(Output) || !Written) {
        Message(OutputWriteFormat, ConvertBell, Name);
        return false;
    }
    return true;
}

// The outputs of a run: the output, and the file its format brings beside
// it.
constexpr std::size_t OutputsMost = 2;

// Opens each of the Count outputs Names under the same policy kestrune
// creates its font file with, and empties them only once all are open: a
// name that leads to the raw font or to another output is refused before
// anything is opened for writing, and any refusal or failure, told, leaves
// every old file as it was. False then, with nothing left open.
bool CreateOutputs(const char *const *Names, std::size_t Count, const FileIdentity &Raw,
                   const char *RawName, std::FILE **Outputs)
{
    // What no output may be: the raw font, then each output before it.
    FileIdentity Kept[1 + OutputsMost] = {Raw};
    const char *KeptNames[1 + OutputsMost] = {RawName};
    std::size_t Met = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        KeptNames[1 + Index] = Names[Index];
        const OutputOpen Looked =
            CheckOutputName(Names[Index], KeptFiles{Kept, 1 + Index}, &Met, &Kept[1 + Index]);
        if (!OutputAllowed(Looked, Names[Index], KeptNames, Met))
            return false;
    }
    std::size_t Opened = 0;
    while (Opened < Count &&
           OutputAllowed(OpenOutputFile(Names[Opened], KeptFiles{Kept, 1 + Opened}, &Met,
                                        &Kept[1 + Opened], &Outputs[Opened]),
                         Names[Opened], KeptNames, Met))
        ++Opened;
    bool Emptied = Opened == Count;
    for (std::size_t Index = 0; Emptied && Index < Count; ++Index) {
        Emptied = EmptyOutputFile(Outputs[Index], Kept[1 + Index]);
        if (!Emptied)
            Message(OutputCreateFormat, ConvertBell, Names[Index]);
    }
    if (Emptied)
        return true;
    while (Opened > 0)
        std::fclose(Outputs[--Opened]);
    return false;
}

// Creates the output, and the file its format brings beside it, and writes
// the font into each: true when every one was written whole.
bool ConvertFont(const FontFace &Face, int CodePage, const FontFormat &Into, const char *OutputName,
                 const FileIdentity &Raw, const char *RawName)
{
    const char *Names[OutputsMost] = {OutputName, CompanionName};
    const std::size_t Count = Into.WriteCompanion != nullptr ? 2 : 1;
    std::FILE *Outputs[OutputsMost] = {};
    if (!CreateOutputs(Names, Count, Raw, RawName, Outputs))
        return false;

    for (std::size_t Index = 0; Index < Count; ++Index)
        Message(ConvertLineFormat, RawName, Names[Index]);
    Message(FontLineFormat, Face.Height, CodePage);

    bool Complete =
        WriteOutput(Outputs[0], OutputName, Into.Write(Face, OutputBuffer, sizeof OutputBuffer));
    if (Count == 2) {
        const std::size_t Length =
            Into.WriteCompanion(Face, BaseName(OutputName), OutputBuffer, sizeof OutputBuffer);
        Complete = WriteOutput(Outputs[1], CompanionName, Length) && Complete;
    }
    // The font is whole all the same: a newer system, or another loader,
    // takes it.
    if (Complete && Into.Write == WritePsf && Face.Height > SetfontHeightMost)
        Message(SetfontNoteFormat, OutputName, Face.Height, SetfontHeightMost,
                NewerSetfontHeightMost);
    return Complete;
}

// Prints the glyphs to standard output: true when every byte went out.
bool ShowFont(const FontFace &Face)
{
    const std::size_t Length = WriteShow(Face, OutputBuffer, sizeof OutputBuffer);
    const bool Shown = Length <= sizeof OutputBuffer &&
                       PrintText(reinterpret_cast<const char *>(OutputBuffer), Length);
    if (!Shown)
        Message(ShowWriteErrorFormat, ConvertBell);
    return Shown;
}

// What the command line asks for.
struct CommandLine {
    bool Help;
    bool Version;
    bool Show;                  // the glyphs printed, of the one name given
    const char *UnknownOption;  // the first option not known, or nullptr
    bool ValueMissing;          // an option that takes a value came last
    const char *CodePageName;   // nullptr for the default
    const char *FamilyName;     // nullptr for the output's stem
    const char *CellName;       // nullptr for the default
    const char *Names[2];       // the raw font and the output
    int NameCount;              // every name given, counted past two too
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

// Reads the arguments after the program's name: options anywhere before
// --, which ends them, and the names; a lone - is a name.
CommandLine ReadCommandLine(int Count, char *const *Arguments)
{
    CommandLine Line{};
    bool OptionsEnded = false;
    for (int Index = 1; Index < Count; ++Index) {
        const char *Argument = Arguments[Index];
        const char *Value = nullptr;
        const char **Into = nullptr;
        if (OptionsEnded || Argument[0] != '-' || Argument[1] == '\0') {
            if (Line.NameCount < 2)
                Line.Names[Line.NameCount] = Argument;
            ++Line.NameCount;
        } else if (std::strcmp(Argument, "--") == 0) {
            OptionsEnded = true;
        } else if (std::strcmp(Argument, "-h") == 0 || std::strcmp(Argument, "--help") == 0) {
            Line.Help = true;
        } else if (std::strcmp(Argument, "-V") == 0 || std::strcmp(Argument, "--version") == 0) {
            Line.Version = true;
        } else if (std::strcmp(Argument, "--show") == 0) {
            Line.Show = true;
        } else if (IsOption(Argument, "--codepage", &Value)) {
            Into = &Line.CodePageName;
        } else if (IsOption(Argument, "--name", &Value)) {
            Into = &Line.FamilyName;
        } else if (IsOption(Argument, "--cell", &Value)) {
            Into = &Line.CellName;
        } else if (Line.UnknownOption == nullptr) {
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
    for (const FontFormat &Format : FontFormats)
        if (Format.WriteCompanion != nullptr)
            Message(HelpCompanionFormat, Format.Own.Extension, Format.Use, Format.Companion.Label,
                    Format.Companion.Extension);
        else
            Message(HelpFormatFormat, Format.Own.Extension, Format.Use);
    Message(ConvertHelpEndFormat, KnownCodePages(), KnownCells[0], KnownCells[1]);
    return Status;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!PrepareProcess())
        return EXIT_FAILURE;
    int ArgumentCount = argc;
    char **Arguments = ProgramArguments(&ArgumentCount, argv);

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
    // A font needs a name: an empty one is no name.
    const bool FamilyEmpty = Line.FamilyName != nullptr && *Line.FamilyName == '\0';
    if (Line.ValueMissing || Line.NameCount != (Line.Show ? 1 : 2) || FamilyEmpty)
        return Usage(ConvertBellText, EXIT_FAILURE);
    const char *CodePageName = Line.CodePageName;
    const char *RawName = Line.Names[0];
    const char *OutputName = Line.Names[1];

    const int CodePage = CodePageName != nullptr ? CodePageNumber(CodePageName) : DefaultCodePage;
    const char32_t *Points = CodePagePoints(CodePage);
    if (Points == nullptr) {
        Message(CodePageErrorFormat, ConvertBell, CodePageName, KnownCodePages());
        return EXIT_FAILURE;
    }
    const int Cell = Line.CellName != nullptr ? CellWidth(Line.CellName) : GlyphWidth;
    if (Cell == 0) {
        Message(CellErrorFormat, ConvertBell, Line.CellName, KnownCells[0], KnownCells[1]);
        return EXIT_FAILURE;
    }
    if (Line.Show) {
        FileIdentity ShownIdentity{};
        long Length = 0;
        std::FILE *Shown = OpenRawFont(RawName, &ShownIdentity, &Length);
        if (Shown == nullptr)
            return EXIT_FAILURE;
        std::fclose(Shown);
        const FontFace Face{RawBuffer, static_cast<int>(Length / static_cast<long>(RawGlyphCount)),
                            Points, RawName, Cell};
        return ShowFont(Face) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const FontFormat *Into = FormatOf(OutputName);
    if (Into == nullptr) {
        Message(ExtensionErrorFormat, ConvertBell, OutputName, KnownExtensions());
        return EXIT_FAILURE;
    }
    if (!TakeNamesApart(OutputName, *Into)) {
        Message(OutputCreateFormat, ConvertBell, OutputName);
        return EXIT_FAILURE;
    }

    // A name typed as the raw font's own is looked up by no one: another
    // process may rename another file over it between two lookups.
    const bool HasCompanion = Into->WriteCompanion != nullptr;
    const char *Twin = std::strcmp(OutputName, RawName) == 0                      ? OutputName
                       : HasCompanion && std::strcmp(CompanionName, RawName) == 0 ? CompanionName
                                                                                  : nullptr;
    if (Twin != nullptr) {
        Message(OutputOverwriteFormat, ConvertBell, Twin, RawName);
        return EXIT_FAILURE;
    }

    FileIdentity RawIdentity{};
    long RawLength = 0;
    std::FILE *Raw = OpenRawFont(RawName, &RawIdentity, &RawLength);
    if (Raw == nullptr)
        return EXIT_FAILURE;
    const FontFace Face{RawBuffer, static_cast<int>(RawLength / static_cast<long>(RawGlyphCount)),
                        Points, Line.FamilyName != nullptr ? Line.FamilyName : Stem, Cell};

    const bool Complete = ConvertFont(Face, CodePage, *Into, OutputName, RawIdentity, RawName);
    std::fclose(Raw);

    return Complete ? EXIT_SUCCESS : EXIT_FAILURE;
}
