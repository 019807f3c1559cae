// kestrune-convert's entry: checks the command line, takes the font of
// each input (a raw font, or a COM file through kestrune's own transfer),
// creates its outputs (and the files their formats bring beside them),
// writes each in its format, and tells how the run ended.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversion.h"
#include "convert.h"
#include "formats.h"
#include "port.h"

namespace {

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
