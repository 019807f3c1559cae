// The folder form: each input, or each COM file of a folder and with -r of
// its folders', converted to the kinds --to names, beside it or under the
// --into folder, with a line of progress on a terminal.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversion.h"
#include "convert.h"
#include "port.h"

namespace {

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
        InputPath[Length++] = *FolderSeparator();
        InputPath[Length] = '\0';
    }
    return Length;
}

// Keeps among the outputs' names the name of an output's place and stem:
// the --into folder and the part of the input's name kept below it, or the
// input's folder, then its stem.
const char *KeepPlace(const FolderRun &Run, const char *Stem)
{
    const char *Base = BaseName(InputPath);
    if (Run.Into == nullptr)
        return KeepName(InputPath, static_cast<std::size_t>(Base - InputPath), Stem);
    const char *Into = KeepName(Run.Into, std::strlen(Run.Into),
                                *BaseName(Run.Into) != '\0' ? FolderSeparator() : "");
    if (Into == nullptr)
        return nullptr;
    const char *Relative = InputPath + RelativeAt;
    return ExtendKeptName(Relative, static_cast<std::size_t>(Base - Relative), Stem) ? Into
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
    if (Run.Into != nullptr)
        WantOutputFolders();
    return ConvertInput(InputPath, Run.With);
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

}  // namespace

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
        if (Run.Converting)
            StartWriters();
        for (int Index = 0; Index < Line.NameCount; ++Index)
            ExpandPattern(Line.Names[Index], VisitTyped, &Run);
    }
    ClearProgress(Run);
    const bool Written = FinishWriters();
    return Run.Failed || !Written ? EXIT_FAILURE : EXIT_SUCCESS;
}
