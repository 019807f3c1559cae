// Runs kestrune-convert as a user runs it, in a folder of its own, and
// compares its standard error, standard output, exit status and files byte
// for byte, the files against what the formats layer writes.
//
// The environment names another build, as for kestrune's own tests:
//   KESTRUNE_CONVERT_PROGRAM  the program (by default, the one this build made)
//   KESTRUNE_RUNNER           a program that runs it, such as wine
//   KESTRUNE_TARGET           windows: its behaviour and CR LF line ends
// kestrune itself, which gives the fonts of COM files that the program's
// are held against, is this build's, run natively.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "com_pattern.h"
#include "formats.h"
#include "work_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Environment(const char *Name)
{
    const char *Value = std::getenv(Name);
    return Value != nullptr ? Value : "";
}

bool OnWindows()
{
    return Environment("KESTRUNE_TARGET") == "windows";
}

// A name that the program joined, of a folder and an entry in it, spelt
// here with /: as the program shows it, with \ on Windows.
std::string Joined(std::string Name)
{
    if (OnWindows())
        std::replace(Name.begin(), Name.end(), '/', '\\');
    return Name;
}

// Standard error as the program writes it on the target: CR LF on Windows.
std::string Lines(const std::string &Text)
{
    std::string Written;
    for (const char C : Text)
        Written += C == '\n' && OnWindows() ? "\r\n" : std::string(1, C);
    return Written;
}

std::string Contents(const fs::path &Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void Store(const fs::path &Path, const std::string &Bytes)
{
    std::ofstream(Path, std::ios::binary) << Bytes;
}

const std::string Banner = "\nKestrune-convert - raw font converter, by the Kestrune developers\n";
const std::string Syntax =
    "\nSyntax: kestrune-convert [--codepage <N>] [--name <Family>] [--cell <N>] [--]\n"
    "                        <Input> <Output>...\n"
    "        kestrune-convert --to <Formats> [--into <Folder>] [-r] [options] [--] <Input>...\n"
    "        kestrune-convert --show [--codepage <N>] [--cell <N>] [--] <Input>\n";
const std::string Help =
    "\nTakes the font of a raw font, or of a COM file (a name ending in .COM),\n"
    "and writes it in the format each output's extension names:\n"
    "  .psf  PSF 2 with its Unicode table, for the Linux console\n"
    "  .bdf  BDF 2.1, for X (bdftopcf)\n"
    "  .ttf  TrueType, for Windows, macOS, Linux and web pages\n"
    "  .otb  bitmap-only OpenType, for GTK, VTE and Pango\n"
    "  .png  a PNG atlas, with its BMFont file beside it as .bmfont.fnt\n"
    "  .fnt  the raw font, 256 glyphs of one byte a row\n"
    "Code pages: 437 (the default), 850, 852, 857, 865 and 866.\n"
    "\nWith --to, each input's outputs are named by the program: STEM.EXT beside\n"
    "it, or in the folder --into names, for each format (extension) listed;\n"
    "a folder stands for its COM files.\n"
    "\nOptions, anywhere before --, each value after a blank or an =:\n"
    "  --codepage <N>    the code page the glyphs are drawn for\n"
    "  --cell <N>        the cell's width: 8 (the default), or 9 with the VGA card's\n"
    "                    ninth column, blank but for the line-drawing glyphs\n"
    "  --name <Family>   the font's name, by default the output's stem\n"
    "  --to <Formats>    the formats of each input, as psf,ttf,fnt\n"
    "  --into <Folder>   where those go, instead of beside each input\n"
    "  -r                the folders' subfolders too, kept under --into's\n"
    "  --show            prints the input's glyphs to standard output, two pixel\n"
    "                    rows a line, and writes nothing\n"
    "  -h, --help        this help;  -V, --version  the version\n"
    "\nFor example:  kestrune-convert MyFont.Com MyFont.psf MyFont.ttf\n"
    "              kestrune-convert --to psf,ttf --into Fonts ComFiles\n";

// What follows a PSF written of Height rows: a note when setfont may
// refuse it.
std::string SetfontNote(const std::string &Output, int Height)
{
    if (Height <= 32)
        return "";
    return "\nNote: `" + Output + "' has " + std::to_string(Height) +
           " rows; setfont loads at most 32 on Linux before 6.2 or with kbd\n"
           "before 2.6 (\"Bad character height\"), and at most 128 with both newer.\n";
}

// A raw font of Height rows, each byte unlike its neighbours.
std::string RawFont(int Height)
{
    std::string Font(256 * static_cast<std::size_t>(Height), '\0');
    for (std::size_t I = 0; I < Font.size(); ++I)
        Font[I] = static_cast<char>((I * 37 + 11) & 0xFF);
    return Font;
}

using Writer = std::size_t (*)(const FontFace &, unsigned char *, std::size_t);

// What the layer writes of Raw, named Stem, under CodePage, in cells of Cell.
std::string Expected(Writer Write, const std::string &Raw, int CodePage, const std::string &Stem,
                     int Cell = GlyphWidth)
{
    const FontFace Face{reinterpret_cast<const unsigned char *>(Raw.data()),
                        static_cast<int>(Raw.size() / 256), CodePagePoints(CodePage), Stem.c_str(),
                        Cell};
    std::string Out(Write(Face, nullptr, 0), '\0');
    Write(Face, reinterpret_cast<unsigned char *>(Out.data()), Out.size());
    return Out;
}

// What the layer writes beside the file OwnName with Write.
std::string ExpectedCompanion(CompanionWriter Write, const std::string &Raw, int CodePage,
                              const std::string &Stem, const std::string &OwnName)
{
    const FontFace Face{reinterpret_cast<const unsigned char *>(Raw.data()),
                        static_cast<int>(Raw.size() / 256), CodePagePoints(CodePage), Stem.c_str()};
    std::string Out(Write(Face, OwnName.c_str(), nullptr, 0), '\0');
    Write(Face, OwnName.c_str(), reinterpret_cast<unsigned char *>(Out.data()), Out.size());
    return Out;
}

std::string ExpectedBmFont(const std::string &Raw, int CodePage, const std::string &Stem,
                           const std::string &Png)
{
    return ExpectedCompanion(WriteBmFont, Raw, CodePage, Stem, Png);
}

// The extension of every kind of output: each format's, then the raw
// font's.
std::vector<std::string> OutputExtensions()
{
    std::vector<std::string> Extensions;
    for (const FontFormat &Format : FontFormats)
        Extensions.emplace_back(Format.Own.Extension);
    Extensions.emplace_back(".fnt");
    return Extensions;
}

// Every kind of output as --to lists them.
std::string EveryKind()
{
    std::string List;
    for (const std::string &Extension : OutputExtensions())
        List += (List.empty() ? "" : ",") + Extension.substr(1);
    return List;
}

// The files an output of Stem brings, each kind's own and its companion.
std::vector<std::string> OutputsOf(const std::string &Stem)
{
    std::vector<std::string> Names;
    for (const std::string &Extension : OutputExtensions())
        Names.push_back(Stem + Extension);
    for (const FontFormat &Format : FontFormats)
        if (Format.WriteCompanion != nullptr)
            Names.push_back(Stem + Format.Companion.Extension);
    return Names;
}

// How a run is started, when not plainly.
struct RunSetup {
    std::vector<std::string> Prefix;  // words that run the program, such as prlimit's
    int Closed = 0;                   // bit N set: descriptor N is closed when it starts
    std::string Program;              // run natively instead of the program, such as kestrune
};

class Convert : public WorkFolder {
protected:
    // Runs the program in Work, its standard output and error kept beside
    // Work: how it ended, as waitpid tells. Under a runner such as wine,
    // once in some thousands of runs the program never starts: status 1
    // and not a byte on either stream, where the program itself writes its
    // banner before it does anything else. Such a run is made again, once.
    int Run(const std::vector<std::string> &Args, const RunSetup &Setup = {})
    {
        const int WaitStatus = RunOnce(Args, Setup);
        const bool Plain = !Environment("KESTRUNE_RUNNER").empty() && Setup.Program.empty() &&
                           Setup.Prefix.empty() && Setup.Closed == 0;
        const bool NeverStarted = Plain && WIFEXITED(WaitStatus) && WEXITSTATUS(WaitStatus) == 1 &&
                                  Contents(OutPath()).empty() && Contents(ErrPath()).empty();
        return NeverStarted ? RunOnce(Args, Setup) : WaitStatus;
    }

    int RunOnce(const std::vector<std::string> &Args, const RunSetup &Setup)
    {
        std::vector<std::string> Words = Setup.Prefix;
        const std::string Program = Environment("KESTRUNE_CONVERT_PROGRAM");
        if (!Setup.Program.empty())
            Words.push_back(Setup.Program);
        else if (!Environment("KESTRUNE_RUNNER").empty())
            Words.push_back(Environment("KESTRUNE_RUNNER"));
        if (Setup.Program.empty())
            Words.push_back(Program.empty() ? KESTRUNE_CONVERT_DEFAULT_PROGRAM : Program);
        Words.insert(Words.end(), Args.begin(), Args.end());
        std::vector<char *> Argv;
        for (std::string &Word : Words)
            Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addchdir_np(&Actions, Work.c_str());
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, OutPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&Actions, 2, ErrPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int Stream = 0; Stream < 3; ++Stream)
            if ((Setup.Closed & (1 << Stream)) != 0)
                posix_spawn_file_actions_addclose(&Actions, Stream);
        // The program starts with the standard streams alone, as from a
        // shell, whatever runs the tests has left open.
        posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
        pid_t Child = -1;
        const int Spawned = posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        EXPECT_EQ(Spawned, 0) << Argv[0];
        int WaitStatus = -1;
        if (Spawned == 0) {
            EXPECT_EQ(waitpid(Child, &WaitStatus, 0), Child);
        }
        return WaitStatus;
    }

    // Runs the program and checks what it tells: the exit status, standard
    // error to the byte, and an empty standard output.
    void ExpectRun(const std::vector<std::string> &Args, int Status, const std::string &Err,
                   const RunSetup &Setup = {})
    {
        const int WaitStatus = Run(Args, Setup);
        ASSERT_TRUE(WIFEXITED(WaitStatus));
        EXPECT_EQ(WEXITSTATUS(WaitStatus), Status);
        EXPECT_EQ(Contents(ErrPath()), Lines(Err));
        EXPECT_EQ(Contents(OutPath()), "");
    }

    // Writes into Folder (made here) what kestrune takes out of the COM
    // file Com, as Stem.fnt, and what kestrune-convert makes of that in each
    // format, one run a format: an input's outputs as the two programs give
    // them one after the other.
    void Reference(const std::string &Com, const std::string &Folder, const std::string &Stem)
    {
        fs::create_directories(Work / Folder);
        const std::string Raw = Folder + "/" + Stem + ".fnt";
        RunSetup Kestrune;
        Kestrune.Program = KESTRUNE_NATIVE_PROGRAM;
        Run({Com, Raw}, Kestrune);
        for (const FontFormat &Format : FontFormats)
            ASSERT_EQ(Run({Raw, Folder + "/" + Stem + Format.Own.Extension}), 0) << Com;
    }

    std::string ErrPath() const { return (Root / "stderr").string(); }
    std::string OutPath() const { return (Root / "stdout").string(); }
};

// --- The command line -------------------------------------------------------

TEST_F(Convert, WrongCommandLinesPrintUsageAndTouchNoFile)
{
    Store(Work / "A.FNT", RawFont(8));
    const std::vector<std::vector<std::string>> Lines = {{},
                                                         {"A.FNT"},
                                                         {"--codepage"},
                                                         {"--codepage", "850"},
                                                         {"--codepage", "850", "A.FNT"},
                                                         {"A.FNT", "B.psf", "--codepage"},
                                                         {"--name=", "A.FNT", "B.psf"},
                                                         {"--", "--codepage=850"},
                                                         {"--to", "psf"},
                                                         {"A.FNT", "--to"},
                                                         {"--into", "out", "A.FNT", "B.psf"},
                                                         {"-r", "A.FNT", "B.psf"},
                                                         {"A.FNT", "B.psf", "--cell"},
                                                         {"--show"},
                                                         {"--show", "A.FNT", "B.psf"},
                                                         {"--show", "--to", "psf", "A.FNT"}};
    for (const auto &Args : Lines) {
        SCOPED_TRACE(Args.size());
        ExpectRun(Args, 1, Banner + "\a" + Syntax + Help);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"A.FNT"});
    }
}

// The help and the version, asked for anywhere, in either spelling, are
// all a run does.
TEST_F(Convert, HelpAndVersionPrintAndSucceed)
{
    Store(Work / "A.FNT", RawFont(8));
    const std::string Version = "\nkestrune-convert " KESTRUNE_VERSION "\n";
    const struct {
        std::vector<std::string> Args;
        std::string Told;
    } Cases[] = {
        {{"--help"}, Syntax + Help},
        {{"-h"}, Syntax + Help},
        {{"A.FNT", "B.psf", "--help"}, Syntax + Help},
        {{"--version"}, Version},
        {{"-V"}, Version},
        {{"--version", "A.FNT", "B.psf"}, Version},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args[0]);
        ExpectRun(Case.Args, 0, Banner + Case.Told);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"A.FNT"});
    }
}

// Options stand anywhere before --, which ends them, their values after a
// blank or an =; an option not known is named.
TEST_F(Convert, OptionsAreTakenAsUsersExpect)
{
    const std::string Raw = RawFont(8);
    Store(Work / "A.FNT", Raw);
    Store(Work / "-A.FNT", Raw);
    const struct {
        std::vector<std::string> Args;
        std::string RawName;
        std::string Output;
        Writer Write;
        int CodePage;
        std::string Family;
        int Cell = GlyphWidth;
    } Cases[] = {
        {{"--codepage=850", "A.FNT", "B.psf"}, "A.FNT", "B.psf", WritePsf, 850, "B"},
        {{"A.FNT", "--codepage", "866", "B.psf"}, "A.FNT", "B.psf", WritePsf, 866, "B"},
        {{"A.FNT", "B.psf", "--codepage=852"}, "A.FNT", "B.psf", WritePsf, 852, "B"},
        {{"--name", "My Font", "A.FNT", "B.ttf"}, "A.FNT", "B.ttf", WriteTrueType, 437, "My Font"},
        {{"A.FNT", "--name=Другой", "B.bdf"}, "A.FNT", "B.bdf", WriteBdf, 437, "Другой"},
        {{"--codepage", "850", "--", "-A.FNT", "B.psf"}, "-A.FNT", "B.psf", WritePsf, 850, "B"},
        {{"--cell", "9", "A.FNT", "B.psf"}, "A.FNT", "B.psf", WritePsf, 437, "B", 9},
        {{"A.FNT", "B.otb", "--cell=9"}, "A.FNT", "B.otb", WriteOtb, 437, "B", 9},
        {{"--cell=8", "A.FNT", "B.ttf"}, "A.FNT", "B.ttf", WriteTrueType, 437, "B", 8},
        {{"--to=psf", "A.FNT"}, "A.FNT", "A.psf", WritePsf, 437, "A"},
        {{"A.FNT", "--to", "TTF", "--codepage=850"}, "A.FNT", "A.ttf", WriteTrueType, 850, "A"},
        {{"--into=out", "--to", "psf", "A.FNT"}, "A.FNT", "out/A.psf", WritePsf, 437, "A"},
        {{"--to", "bdf", "--name", "N", "--", "-A.FNT"}, "-A.FNT", "-A.bdf", WriteBdf, 437, "N"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args[0] + " " + Case.Output);
        ExpectRun(Case.Args, 0,
                  Banner + "\n" + Case.RawName + " --> " + Joined(Case.Output) +
                      "\n\n8x8 Font, Code Page " + std::to_string(Case.CodePage) + "\n");
        EXPECT_TRUE(Contents(Work / Case.Output) ==
                    Expected(Case.Write, Raw, Case.CodePage, Case.Family, Case.Cell));
        fs::remove(Work / Case.Output);
        fs::remove(Work / "out");
    }
    for (const std::string Unknown :
         {"--bogus", "-x", "--codepages=850", "--name-of=X", "-R", "--into-x=out", "--tooth"}) {
        SCOPED_TRACE(Unknown);
        ExpectRun({"A.FNT", Unknown, "B.psf"}, 1,
                  Banner + "\a\nError: Option `" + Unknown +
                      "' is not known; -h tells those known.\n");
    }
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"-A.FNT", "A.FNT"}));
}

TEST_F(Convert, UnknownCodePagesCellsAndExtensionsAreRefusedBeforeAnyFileIsOpened)
{
    Store(Work / "A.FNT", RawFont(8));
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } Cases[] = {
        {{"--codepage", "1252", "A.FNT", "B.psf"},
         "Code page `1252' is not known; known are 437 (the default), 850, 852, 857, 865 and 866."},
        {{"--codepage", "8５0", "A.FNT", "B.psf"},
         "Code page `8５0' is not known; known are 437 (the default), 850, 852, 857, 865 and 866."},
        {{"--codepage", "", "A.FNT", "B.psf"},
         "Code page `' is not known; known are 437 (the default), 850, 852, 857, 865 and 866."},
        {{"--cell", "10", "A.FNT", "B.psf"},
         "Cell `10' is not known; known are 8 (the default) and 9."},
        {{"--cell=09", "A.FNT", "B.psf"},
         "Cell `09' is not known; known are 8 (the default) and 9."},
        {{"--cell", "", "A.FNT", "B.psf"},
         "Cell `' is not known; known are 8 (the default) and 9."},
        {{"A.FNT", "B.txt"},
         "Output `B.txt' has no known extension: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"A.FNT", "B"}, "Output `B' has no known extension: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"A.FNT", ".psf"},
         "Output `.psf' has no known extension: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"A.FNT", "B.fnt.txt"},
         "Output `B.fnt.txt' has no known extension: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"--to", "psf,xyz", "A.FNT"},
         "Format `xyz' is not known: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"--to", "", "A.FNT"}, "Format `' is not known: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"--to=.psf", "A.FNT"},
         "Format `.psf' is not known: .psf, .bdf, .ttf, .otb, .png or .fnt"},
        {{"A.FNT", "dir.psf/B"},
         "Output `dir.psf/B' has no known extension: .psf, .bdf, .ttf, .otb, .png or .fnt"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Error);
        ExpectRun(Case.Args, 1, Banner + "\a\nError: " + Case.Error + "\n");
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"A.FNT"});
    }
    // One output of each kind at most, the raw font's too.
    std::vector<std::string> Args = {"A.FNT"};
    for (std::size_t Output = 0; Output <= FontFormatCount + 1; ++Output)
        Args.push_back(std::to_string(Output) + ".psf");
    ExpectRun(Args, 1,
              Banner + "\a\nError: At most " + std::to_string(FontFormatCount + 1) +
                  " outputs in one run.\n");
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"A.FNT"});
}

// --- The glyphs shown ------------------------------------------------------

// The glyphs on standard output, two pixel rows a line, byte for byte: a
// font of three rows, blank but for 41 (four pixels on top, four under
// them, the corners of the last row) and FF (all ink), under a line of the
// columns' digits, each row of glyphs after a blank line, its code first.
TEST_F(Convert, ShowPrintsTheGlyphsInHalfBlocks)
{
    std::string Raw(256 * 3, '\0');
    Raw.replace(0x41 * 3, 3, "\xF0\x0F\x81");
    Raw.replace(0xFF * 3, 3, "\xFF\xFF\xFF");
    Store(Work / "A.FNT", Raw);
    const std::string Paper(8, ' ');
    // A line of glyphs: Label, then each glyph's part, Ink at InkColumn's.
    const auto Line = [&](const std::string &Label, std::size_t InkColumn, const std::string &Ink) {
        std::string Text = Label;
        for (std::size_t Column = 0; Column < 16; ++Column)
            Text += (Column > 0 ? " " : "") + (Column == InkColumn ? Ink : Paper);
        return Text + "\n";
    };
    std::string Shown =
        "   0        1        2        3        4        5        6        7        "
        "8        9        A        B        C        D        E        F\n";
    for (const char Row : std::string("0123456789ABCDEF")) {
        const std::string Label = std::string(1, Row) + "0 ";
        if (Row == '4')
            Shown += "\n" + Line(Label, 1, "▀▀▀▀▄▄▄▄") + Line("   ", 1, "▀      ▀");
        else if (Row == 'F')
            Shown += "\n" + Line(Label, 15, "████████") + Line("   ", 15, "▀▀▀▀▀▀▀▀");
        else
            Shown += "\n" + Line(Label, 16, "") + Line("   ", 16, "");
    }
    for (const std::vector<std::string> &Args : {std::vector<std::string>{"--show", "A.FNT"},
                                                 {"A.FNT", "--show"},
                                                 {"--codepage=866", "--show", "--", "A.FNT"}}) {
        SCOPED_TRACE(Args[0]);
        const int WaitStatus = Run(Args);
        ASSERT_TRUE(WIFEXITED(WaitStatus));
        EXPECT_EQ(WEXITSTATUS(WaitStatus), 0);
        EXPECT_EQ(Contents(ErrPath()), Lines(Banner));
        EXPECT_EQ(Contents(OutPath()), Lines(Shown));
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"A.FNT"});
    }
}

// In a cell of 9 the line-drawing glyphs show their eighth column again in
// the ninth, and every other glyph a blank one.
TEST_F(Convert, ShowDrawsTheNinthColumnOfACellOf9)
{
    std::string Raw(256 * 2, '\0');
    Raw.replace(0x01 * 2, 2, "\x01\x01");
    Raw.replace(0xC0 * 2, 2, "\x01\x01");
    Store(Work / "A.FNT", Raw);
    const std::string Paper(9, ' ');
    const auto Line = [&](const std::string &Label, std::size_t InkColumn, const std::string &Ink) {
        std::string Text = Label;
        for (std::size_t Column = 0; Column < 16; ++Column)
            Text += (Column > 0 ? " " : "") + (Column == InkColumn ? Ink : Paper);
        return Text + "\n";
    };
    std::string Shown = "   0";
    for (const char Column : std::string("123456789ABCDEF"))
        Shown += std::string(9, ' ') + Column;
    Shown += "\n";
    for (const char Row : std::string("0123456789ABCDEF")) {
        const std::string Label = std::string(1, Row) + "0 ";
        Shown += "\n" + (Row == '0'   ? Line(Label, 1, "       █ ")
                         : Row == 'C' ? Line(Label, 0, "       ██")
                                      : Line(Label, 16, ""));
    }
    const int WaitStatus = Run({"--show", "--cell", "9", "A.FNT"});
    ASSERT_TRUE(WIFEXITED(WaitStatus));
    EXPECT_EQ(WEXITSTATUS(WaitStatus), 0);
    EXPECT_EQ(Contents(OutPath()), Lines(Shown));
}

// A font that cannot be shown is told as for a conversion, and nothing is
// printed.
TEST_F(Convert, ShowRefusesWhatIsNoRawFont)
{
    Store(Work / "EMPTY.FNT", "");
    Store(Work / "ODD.FNT", std::string(300, '\x55'));
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } Cases[] = {
        {{"--show", "NONE.FNT"}, "Can't open file `NONE.FNT' for reading."},
        {{"--show", "EMPTY.FNT"}, "Raw font `EMPTY.FNT' is empty."},
        {{"--show", "ODD.FNT"},
         "Raw font `ODD.FNT' holds 300 bytes, not a whole number of 256 glyphs."},
        {{"--show", "--codepage", "1252", "ODD.FNT"},
         "Code page `1252' is not known; known are 437 (the default), 850, 852, 857, 865 and 866."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Error);
        ExpectRun(Case.Args, 1, Banner + "\a\nError: " + Case.Error + "\n");
    }
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"EMPTY.FNT", "ODD.FNT"}));
}

// --- The formats --------------------------------------------------------------

// Each format of the layer's table is what the layer writes, whatever case
// its extension is in, with the file it brings beside it, the stem naming
// the font, the code page as asked.
TEST_F(Convert, EachFormatIsWrittenByItsExtension)
{
    enum class Spelling { AsIs, Upper, Capital };
    const struct {
        std::string Stem;
        Spelling Extension;
        int CodePage;
    } Cases[] = {{"Font", Spelling::AsIs, 437},      {"Upper", Spelling::Upper, 866},
                 {"Mein Font", Spelling::AsIs, 850}, {"Шрифт", Spelling::Capital, 866},
                 {"Ünï 字体", Spelling::Upper, 852}, {"Turk", Spelling::AsIs, 857},
                 {"Nordic", Spelling::AsIs, 865}};
    for (const int Height : {1, 8, 16, 255}) {
        const std::string Raw = RawFont(Height);
        Store(Work / "RAW.FNT", Raw);
        for (const FontFormat &Format : FontFormats) {
            for (const auto &Case : Cases) {
                std::string Extension = Format.Own.Extension;
                for (std::size_t At = 1; At < Extension.size() && Case.Extension != Spelling::AsIs;
                     ++At)
                    if (At == 1 || Case.Extension == Spelling::Upper)
                        Extension[At] = static_cast<char>(std::toupper(Extension[At]));
                const std::string Output = Case.Stem + Extension;
                SCOPED_TRACE(Output + " " + std::to_string(Height));
                std::vector<std::string> Args = {"RAW.FNT", Output};
                if (Case.CodePage != 437)
                    Args.insert(Args.begin(), {"--codepage", std::to_string(Case.CodePage)});
                const std::string Companion =
                    Format.WriteCompanion != nullptr ? Case.Stem + Format.Companion.Extension : "";
                std::string Err = Banner + "\nRAW.FNT --> " + Output + "\n";
                if (!Companion.empty())
                    Err += "\nRAW.FNT --> " + Companion + "\n";
                Err += '\n' + std::to_string(Height) + "x8 Font, Code Page " +
                       std::to_string(Case.CodePage) + "\n";
                if (Format.Write == WritePsf)
                    Err += SetfontNote(Output, Height);
                ExpectRun(Args, 0, Err);
                EXPECT_TRUE(Contents(Work / Output) ==
                            Expected(Format.Write, Raw, Case.CodePage, Case.Stem));
                if (!Companion.empty()) {
                    EXPECT_TRUE(Contents(Work / Companion) ==
                                ExpectedCompanion(Format.WriteCompanion, Raw, Case.CodePage,
                                                  Case.Stem, Output));
                }
                EXPECT_EQ(Contents(Work / "RAW.FNT"), Raw);
            }
        }
    }
}

// A name's extension is what follows its last dot: the dots before it are
// the stem's, which names the font, and the file beside the atlas keeps
// them.
TEST_F(Convert, DotsBeforeTheExtensionBelongToTheStem)
{
    const std::string Raw = RawFont(8);
    Store(Work / "RAW.FNT", Raw);
    const struct {
        std::string Output;
        Writer Write;
        std::string Stem;
    } Cases[] = {{"my.font.psf", WritePsf, "my.font"},
                 {"v1.2 font.ttf", WriteTrueType, "v1.2 font"},
                 {".hidden.bdf", WriteBdf, ".hidden"},
                 {"My.Font.PNG", WritePng, "My.Font"}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Output);
        const bool Atlas = Case.Write == WritePng;
        ExpectRun({"RAW.FNT", Case.Output}, 0,
                  Banner + "\nRAW.FNT --> " + Case.Output + "\n" +
                      (Atlas ? "\nRAW.FNT --> My.Font.bmfont.fnt\n" : "") +
                      "\n8x8 Font, Code Page 437\n");
        EXPECT_TRUE(Contents(Work / Case.Output) == Expected(Case.Write, Raw, 437, Case.Stem));
    }
    EXPECT_EQ(Contents(Work / "My.Font.bmfont.fnt"),
              ExpectedBmFont(Raw, 437, "My.Font", "My.Font.PNG"));
}

// A PSF taller than setfont loads on older systems is written all the
// same, with a note of why setfont may refuse it; no other format, and no
// shorter PSF, has one.
TEST_F(Convert, PsfTallerThanSetfontLoadsIsWrittenWithANote)
{
    const std::string Note =
        "' has %d rows; setfont loads at most 32 on Linux before 6.2 or with kbd\n"
        "before 2.6 (\"Bad character height\"), and at most 128 with both newer.\n";
    const struct {
        int Height;
        std::string Output;
        Writer Write;
        bool Noted;
    } Cases[] = {{32, "A.psf", WritePsf, false},      {33, "A.psf", WritePsf, true},
                 {33, "A.PSF", WritePsf, true},       {33, "A.bdf", WriteBdf, false},
                 {33, "A.ttf", WriteTrueType, false}, {64, "A.psf", WritePsf, true},
                 {255, "A.psf", WritePsf, true}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Output + " " + std::to_string(Case.Height));
        const std::string Raw = RawFont(Case.Height);
        Store(Work / "RAW.FNT", Raw);
        std::string Err = Banner + "\nRAW.FNT --> " + Case.Output + "\n\n" +
                          std::to_string(Case.Height) + "x8 Font, Code Page 437\n";
        if (Case.Noted) {
            std::string Told = Note;
            Told.replace(Told.find("%d"), 2, std::to_string(Case.Height));
            Err += "\nNote: `" + Case.Output + Told;
        }
        ExpectRun({"RAW.FNT", Case.Output}, 0, Err);
        EXPECT_TRUE(Contents(Work / Case.Output) == Expected(Case.Write, Raw, 437, "A"));
        fs::remove(Work / Case.Output);
    }
}

// The atlas's BMFont file never takes the raw font's place, even where
// case does not count, and names the atlas without its folder.
TEST_F(Convert, AtlasBmFontFileStandsBesideItUnderItsOwnExtension)
{
    const std::string Raw = RawFont(16);
    Store(Work / "MYFONT.FNT", Raw);
    fs::create_directory(Work / "out");
    ExpectRun({"MYFONT.FNT", "out/myfont.png"}, 0,
              Banner + "\nMYFONT.FNT --> out/myfont.png\n\nMYFONT.FNT --> out/myfont.bmfont.fnt\n"
                       "\n16x8 Font, Code Page 437\n");
    EXPECT_EQ(Contents(Work / "MYFONT.FNT"), Raw);
    EXPECT_EQ(Contents(Work / "out/myfont.bmfont.fnt"),
              ExpectedBmFont(Raw, 437, "myfont", "myfont.png"));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"MYFONT.FNT", "out"}));
}

// --- The raw font -----------------------------------------------------------

TEST_F(Convert, RawFontsOfNoHeightAreRefusedAndNoOutputMade)
{
    fs::create_directory(Work / "DIR.FNT");
    Store(Work / "EMPTY.FNT", "");
    Store(Work / "PART.FNT", std::string(4097, 'x'));
    Store(Work / "TALL.FNT", std::string(65536, 'x'));
    Store(Work / "OLD.psf", "old bytes");
    const struct {
        std::string Raw;
        std::string Error;
    } Cases[] = {
        {"NONE.FNT", "Can't open file `NONE.FNT' for reading."},
        {"DIR.FNT", "Can't open file `DIR.FNT' for reading."},
        {"EMPTY.FNT", "Raw font `EMPTY.FNT' is empty."},
        {"PART.FNT", "Raw font `PART.FNT' holds 4097 bytes, not a whole number of 256 glyphs."},
        {"TALL.FNT",
         "Raw font `TALL.FNT' holds more than 65280 bytes: 256 glyphs of 255 rows at most."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Raw);
        ExpectRun({Case.Raw, "OLD.psf"}, 1, Banner + "\a\nError: " + Case.Error + "\n");
        EXPECT_EQ(Contents(Work / "OLD.psf"), "old bytes");
    }
    EXPECT_EQ(WorkFiles(),
              (std::set<std::string>{"DIR.FNT", "EMPTY.FNT", "OLD.psf", "PART.FNT", "TALL.FNT"}));
}

// --- The outputs ------------------------------------------------------------

TEST_F(Convert, OutputNamingTheRawFontIsRefused)
{
    const std::string Raw = RawFont(8);
    Store(Work / "RAW.png", Raw);
    std::vector<std::string> Names = {"RAW.png", "./RAW.png"};
    if (OnWindows())
        Names.insert(Names.end(), {"raw.PNG", ".\\RAW.png"});
    else
        fs::create_hard_link(Work / "RAW.png", Work / "LINK.png");
    if (!OnWindows())
        Names.push_back("LINK.png");
    for (const std::string &Output : Names) {
        SCOPED_TRACE(Output);
        ExpectRun({"RAW.png", Output}, 1,
                  Banner + "\a\nError: Output `" + Output + "' would overwrite `RAW.png'\n");
        EXPECT_EQ(Contents(Work / "RAW.png"), Raw);
    }
    EXPECT_FALSE(fs::exists(Work / "RAW.bmfont.fnt"));
}

// The BMFont file is checked as the atlas is, typed as the raw font's name
// or spelled otherwise, and both names before either is opened: an old
// atlas keeps its bytes.
TEST_F(Convert, BmFontFileNamingTheRawFontIsRefused)
{
    const std::string Raw = RawFont(8);
    Store(Work / "RAW.bmfont.fnt", Raw);
    for (const std::string Stem : {"RAW", "./RAW"}) {
        SCOPED_TRACE(Stem);
        Store(Work / "RAW.png", "an old atlas");
        ExpectRun({"RAW.bmfont.fnt", Stem + ".png"}, 1,
                  Banner + "\a\nError: Output `" + Stem +
                      ".bmfont.fnt' would overwrite `RAW.bmfont.fnt'\n");
        EXPECT_EQ(Contents(Work / "RAW.bmfont.fnt"), Raw);
        EXPECT_EQ(Contents(Work / "RAW.png"), "an old atlas");
    }
}

// The atlas and its BMFont file are two files or neither is written: a
// link that makes them one gets the overwrite error before anything is
// opened for writing, and both old files keep their bytes.
TEST_F(Convert, AtlasAndItsBmFontFileAsOneFileAreRefused)
{
    Store(Work / "RAW.FNT", RawFont(8));
    const struct {
        const char *Kind;
        const char *File;  // the file, of X.png and X.bmfont.fnt
        const char *Link;  // the other name for it
        bool Hard;
    } Cases[] = {
        {"symbolic link to the atlas", "X.png", "X.bmfont.fnt", false},
        {"symbolic link to the BMFont file", "X.bmfont.fnt", "X.png", false},
        {"hard link", "X.png", "X.bmfont.fnt", true},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        if (Case.Hard && OnWindows())
            continue;
        fs::remove(Work / "X.png");
        fs::remove(Work / "X.bmfont.fnt");
        Store(Work / Case.File, "the old file");
        if (Case.Hard)
            fs::create_hard_link(Work / Case.File, Work / Case.Link);
        else
            fs::create_symlink(Case.File, Work / Case.Link);
        ExpectRun({"RAW.FNT", "X.png"}, 1,
                  Banner + "\a\nError: Output `X.bmfont.fnt' would overwrite `X.png'\n");
        EXPECT_EQ(Contents(Work / Case.File), "the old file");
        EXPECT_EQ(Contents(Work / "RAW.FNT"), RawFont(8));
    }
}

// Both files of an atlas are opened before either is emptied: a BMFont
// file that cannot be created leaves the old atlas as it was.
TEST_F(Convert, BmFontFileThatCannotBeCreatedLeavesTheOldAtlas)
{
    Store(Work / "RAW.FNT", RawFont(8));
    // The longest stem whose .png the folder takes and whose .bmfont.fnt it does
    // not, at 255 bytes a name.
    const std::string Long(251, 'L');
    const struct {
        std::string Stem;
        std::string Why;
        bool UnixOnly;
    } Cases[] = {
        {"DIR", "a folder", false},
        {"LINKED", "a link into no folder", true},
        {Long, "a name too long", false},
        {"FEW", "no descriptor left", true},
    };
    fs::create_directory(Work / "DIR.bmfont.fnt");
    if (!OnWindows())
        fs::create_symlink("nowhere/LINKED.bmfont.fnt", Work / "LINKED.bmfont.fnt");
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        if (Case.UnixOnly && OnWindows())
            continue;
        Store(Work / (Case.Stem + ".png"), "an old atlas");
        RunSetup Setup;
        // The standard streams, the raw font and the atlas: no room for the
        // BMFont file's descriptor.
        if (Case.Stem == "FEW")
            Setup.Prefix = {"prlimit", "--nofile=5", "--"};
        ExpectRun({"RAW.FNT", Case.Stem + ".png"}, 1,
                  Banner + "\a\nError: Can't create file `" + Case.Stem + ".bmfont.fnt'\n", Setup);
        EXPECT_EQ(Contents(Work / (Case.Stem + ".png")), "an old atlas");
    }
    EXPECT_TRUE(fs::is_directory(Work / "DIR.bmfont.fnt"));
    EXPECT_FALSE(fs::exists(Work / "FEW.bmfont.fnt"));
}

// A raw font whose name leads to a closed stream's filler would be read
// from the program's own pipe, waiting for ever (a timeout ends a run that
// waits): it gets the open error.
TEST_F(Convert, RawFontNamingAClosedStreamIsRefused)
{
    if (OnWindows())
        GTEST_SKIP() << "/dev/stdout and /proc/self/fd are a Unix process's own";
    Store(Work / "OLD.psf", "old bytes");
    for (const std::string Raw : {"/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(Raw);
        RunSetup Setup;
        Setup.Prefix = {"timeout", "10"};
        Setup.Closed = 2;
        ExpectRun({Raw, "OLD.psf"}, 1,
                  Banner + "\a\nError: Can't open file `" + Raw + "' for reading.\n", Setup);
        EXPECT_EQ(Contents(Work / "OLD.psf"), "old bytes");
    }
}

// A name typed twice, as the raw font and as the output or the atlas's
// BMFont file, is refused as typed: a link swapped between two raw fonts
// while the program runs could lead to one for the read and to the other
// for the write. Neither may change.
TEST_F(Convert, NameTypedTwiceNeverWritesAFileItLeadsTo)
{
    Store(Work / "ONE.FNT", RawFont(8));
    Store(Work / "TWO.FNT", RawFont(16));
    const struct {
        const char *Link;
        const char *Output;
    } Cases[] = {{"LINK.png", "LINK.png"}, {"LINK.bmfont.fnt", "LINK.png"}};
    const int Runs = OnWindows() ? 100 : 1000;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Link);
        std::atomic<bool> Stop{false};
        std::thread Swapper([&] {
            for (bool ToOne = true; !Stop; ToOne = !ToOne) {
                fs::create_symlink(ToOne ? "ONE.FNT" : "TWO.FNT", Work / "NEXT");
                fs::rename(Work / "NEXT", Work / Case.Link);
            }
        });
        for (int Attempt = 0; Attempt < Runs && !HasFailure(); ++Attempt) {
            Run({Case.Link, Case.Output});
            EXPECT_TRUE(Contents(Work / "ONE.FNT") == RawFont(8)) << "run " << Attempt;
            EXPECT_TRUE(Contents(Work / "TWO.FNT") == RawFont(16)) << "run " << Attempt;
        }
        Stop = true;
        Swapper.join();
        fs::remove(Work / Case.Link);
    }
}

// Where a name's folder ends is the host's to say: on Unix only / parts a
// path, so a \\ belongs to the file's name, and on Windows \\, / and a
// drive's colon all do. The font and its atlas are named by the last part.
TEST_F(Convert, NamesArePartedAsTheHostPartsThem)
{
    const std::string Raw = RawFont(8);
    Store(Work / "RAW.FNT", Raw);
    fs::create_directory(Work / "sub");
    struct NameCase {
        const char *Output;
        const char *BmFont;  // where the BMFont file is on disk, from Work
        const char *Stem;
        const char *Atlas;  // as the BMFont file names it
    };
    std::vector<NameCase> Cases = {{"sub/My.png", "sub/My.bmfont.fnt", "My", "My.png"}};
    if (OnWindows())
        Cases.insert(Cases.end(), {{"sub\\My.png", "sub/My.bmfont.fnt", "My", "My.png"},
                                   {"Z:Omega.png", "Omega.bmfont.fnt", "Omega", "Omega.png"}});
    else
        Cases.push_back({"my\\font.png", "my\\font.bmfont.fnt", "my\\font", "my\\font.png"});
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Output);
        const std::string Output = Case.Output;
        const std::string BmFontName = Output.substr(0, Output.rfind('.')) + ".bmfont.fnt";
        ExpectRun({"RAW.FNT", Output}, 0,
                  Banner + "\nRAW.FNT --> " + Output + "\n\nRAW.FNT --> " + BmFontName +
                      "\n\n8x8 Font, Code Page 437\n");
        EXPECT_EQ(Contents(Work / Case.BmFont), ExpectedBmFont(Raw, 437, Case.Stem, Case.Atlas));
    }
    if (!OnWindows()) {
        ExpectRun({"RAW.FNT", "ext\\.psf"}, 0,
                  Banner + "\nRAW.FNT --> ext\\.psf\n\n8x8 Font, Code Page 437\n");
        EXPECT_TRUE(Contents(Work / "ext\\.psf") == Expected(WritePsf, Raw, 437, "ext\\"));
    }
}

TEST_F(Convert, OutputsThatCannotBeCreatedOrWrittenAreReported)
{
    Store(Work / "RAW.FNT", RawFont(8));
    fs::create_directory(Work / "DIR.psf");
    ExpectRun({"RAW.FNT", "nowhere/X.psf"}, 1,
              Banner + "\a\nError: Can't create file `nowhere/X.psf'\n");
    ExpectRun({"RAW.FNT", "DIR.psf"}, 1, Banner + "\a\nError: Can't create file `DIR.psf'\n");
    if (OnWindows())
        return;
    fs::create_symlink("/dev/full", Work / "FULL.ttf");
    ExpectRun({"RAW.FNT", "FULL.ttf"}, 1,
              Banner + "\nRAW.FNT --> FULL.ttf\n\n8x8 Font, Code Page 437\n\a\nError: Can't write "
                       "file `FULL.ttf'\n");
    fs::create_symlink("/dev/full", Work / "FULL.bmfont.fnt");
    ExpectRun(
        {"RAW.FNT", "FULL.png"}, 1,
        Banner +
            "\nRAW.FNT --> FULL.png\n\nRAW.FNT --> FULL.bmfont.fnt\n\n8x8 Font, Code Page 437\n"
            "\a\nError: Can't write file `FULL.bmfont.fnt'\n");
    EXPECT_TRUE(Contents(Work / "FULL.png") == Expected(WritePng, RawFont(8), 437, "FULL"));
}

// --- COM files and several outputs ------------------------------------------

// A COM file, its extension in any case, gives the font kestrune takes out
// of it, with kestrune's height line; a raw font is still a raw font.
TEST_F(Convert, ComFileGivesTheFontKestruneTakesOut)
{
    RunSetup Kestrune;
    Kestrune.Program = KESTRUNE_NATIVE_PROGRAM;
    for (const int Height : {1, 8, 16, 255}) {
        for (const std::string Com : {"F.COM", "F.com", "F.Com"}) {
            SCOPED_TRACE(Com + " " + std::to_string(Height));
            Store(Work / Com, ComFile(Height, WholeTable(Height) + 7));
            Run({Com, "K.FNT"}, Kestrune);
            const std::string H = std::to_string(Height);
            ExpectRun({Com, "F.psf", "F.FNT"}, 0,
                      Banner + "\n" + H + "x8 Font Size Detected\n\n" + Com + " --> F.psf\n\n" +
                          Com + " --> F.FNT\n\n" + H + "x8 Font, Code Page 437\n" +
                          SetfontNote("F.psf", Height));
            EXPECT_TRUE(Contents(Work / "F.FNT") == Contents(Work / "K.FNT"));
            EXPECT_TRUE(Contents(Work / "F.psf") ==
                        Expected(WritePsf, Contents(Work / "K.FNT"), 437, "F"));
            fs::remove(Work / Com);
        }
    }
}

// --show takes a COM file as the conversions do: it shows the font that
// kestrune takes out of it.
TEST_F(Convert, ShowTakesAComFile)
{
    RunSetup Kestrune;
    Kestrune.Program = KESTRUNE_NATIVE_PROGRAM;
    Store(Work / "F.COM", ComFile(8, WholeTable(8)));
    Run({"F.COM", "K.FNT"}, Kestrune);
    ASSERT_EQ(Run({"--show", "K.FNT"}), 0);
    const std::string FromRaw = Contents(OutPath());
    ASSERT_EQ(Run({"--show", "F.COM"}), 0);
    EXPECT_EQ(Contents(ErrPath()), Lines(Banner + "\n8x8 Font Size Detected\n"));
    EXPECT_EQ(Contents(OutPath()), FromRaw);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"F.COM", "K.FNT"}));
}

// A COM file without a font, or whose table is cut short, is told and
// nothing is written for it: a font padded with zeros is of no use.
TEST_F(Convert, ComFileWithoutAWholeFontWritesNothing)
{
    const struct {
        int Height;
        std::size_t Length;
        std::string Told;
    } Cases[] = {
        {16, 50, "\a\nError: No font found in `X.COM'\n"},
        {0, 200, "\n0x8 Font Size Detected\n\a\nError: No font found in `X.COM'\n"},
        {16, WholeTable(16) - 1,
         "\n16x8 Font Size Detected\n\a\nError: `X.COM' holds only 4095 of 4096 glyph bytes; "
         "nothing is written for it.\n"},
        {255, 99,
         "\n255x8 Font Size Detected\n\a\nError: `X.COM' holds only 0 of 65280 glyph bytes; "
         "nothing is written for it.\n"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Length);
        Store(Work / "X.COM", ComFile(Case.Height, Case.Length));
        Store(Work / "X.psf", "old bytes");
        ExpectRun({"X.COM", "X.psf", "X.fnt"}, 1, Banner + Case.Told);
        EXPECT_EQ(Contents(Work / "X.psf"), "old bytes");
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"X.COM", "X.psf"}));
    }
}

// One input to several outputs, each in the format its extension names,
// the raw font among them.
TEST_F(Convert, SeveralOutputsInOneRun)
{
    Store(Work / "MYFONT.COM", ComFile(16, WholeTable(16)));
    Reference("MYFONT.COM", "ref", "MYFONT");
    std::vector<std::string> Args = {"MYFONT.COM"};
    std::string Told = Banner + "\n16x8 Font Size Detected\n";
    for (const std::string &Extension : OutputExtensions()) {
        Args.push_back("MYFONT" + Extension);
        Told += "\nMYFONT.COM --> MYFONT" + Extension + "\n";
        const FontFormat *Format = nullptr;
        for (const FontFormat &Known : FontFormats)
            if (Extension == Known.Own.Extension)
                Format = &Known;
        if (Format != nullptr && Format->WriteCompanion != nullptr)
            Told += "\nMYFONT.COM --> MYFONT" + std::string(Format->Companion.Extension) + "\n";
    }
    ExpectRun(Args, 0, Told + "\n16x8 Font, Code Page 437\n");
    for (const std::string &Name : OutputsOf("MYFONT")) {
        SCOPED_TRACE(Name);
        EXPECT_TRUE(Contents(Work / Name) == Contents(Work / "ref" / Name));
    }
}

// Every output is checked, against the input and against each other, by
// name and by what file it leads to, before any is opened for writing: a
// refusal leaves every old file as it was and creates none.
TEST_F(Convert, SeveralOutputsAreCheckedBeforeAnyIsWritten)
{
    const std::string Raw = RawFont(8);
    Store(Work / "A.FNT", Raw);
    Store(Work / "B.psf", "old bytes");
    fs::create_symlink("B.psf", Work / "L.ttf");
    fs::create_symlink("A.FNT", Work / "LA.fnt");
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } Cases[] = {
        {{"A.FNT", "B.psf", "B.psf"}, "Output `B.psf' would overwrite `B.psf'"},
        {{"A.FNT", "C.ttf", "A.FNT"}, "Output `A.FNT' would overwrite `A.FNT'"},
        {{"A.FNT", "B.psf", "L.ttf"}, "Output `L.ttf' would overwrite `B.psf'"},
        {{"A.FNT", "C.ttf", "LA.fnt"}, "Output `LA.fnt' would overwrite `A.FNT'"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Error);
        ExpectRun(Case.Args, 1, Banner + "\a\nError: " + Case.Error + "\n");
        EXPECT_EQ(Contents(Work / "B.psf"), "old bytes");
        EXPECT_EQ(Contents(Work / "A.FNT"), Raw);
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"A.FNT", "B.psf", "L.ttf", "LA.fnt"}));
    }
}

// --- The folder form ----------------------------------------------------------

// A folder of COM files to every kind of output, in one run: each file's
// outputs are what kestrune and then kestrune-convert make of it; a COM
// file without a whole font, and one given again, is told and the rest go
// on; no other file of the folder is touched.
TEST_F(Convert, FolderFormWritesWhatKestruneThenKestruneConvertWrite)
{
    fs::create_directories(Work / "fonts" / "sub");
    const struct {
        const char *Name;
        int Height;
        std::size_t Length;
        std::string Error;  // empty for a COM file that converts
    } Files[] = {
        {"EIGHT.COM", 8, WholeTable(8), ""},
        {"sixteen.com", 16, WholeTable(16) + 100, ""},
        {"Tall.Com", 255, WholeTable(255), ""},
        {"One.cOm", 1, WholeTable(1), ""},
        {"Case.COM", 14, WholeTable(14), ""},
        {"CASE.COM", 8, WholeTable(8), ""},
        {"CUT.COM", 16, WholeTable(16) - 1,
         "`" + Joined("fonts/CUT.COM") +
             "' holds only 4095 of 4096 glyph bytes; nothing is "
             "written for it."},
        {"ZERO.COM", 0, 200, "No font found in `" + Joined("fonts/ZERO.COM") + "'"},
        {"TINY.COM", 8, 50, "No font found in `" + Joined("fonts/TINY.COM") + "'"},
    };
    std::set<std::string> Originals = {"sub", "RAW.FNT", "notes.txt"};
    Store(Work / "fonts" / "RAW.FNT", RawFont(8));
    Store(Work / "fonts" / "notes.txt", "not a font");
    Store(Work / "fonts" / "sub" / "SUB.COM", ComFile(8, WholeTable(8)));
    for (std::size_t Index = 0; Index < std::size(Files); ++Index) {
        const std::string Name = Files[Index].Name;
        Store(Work / "fonts" / Name, ComFile(Files[Index].Height, Files[Index].Length));
        Originals.insert(Name);
        if (Files[Index].Error.empty())
            Reference("fonts/" + Name, "ref/" + std::to_string(Index),
                      Name.substr(0, Name.find('.')));
    }
    const std::string Again = "Output `fonts/EIGHT" + OutputExtensions()[0] +
                              "' would overwrite a file that this " + "run reads or writes";
    const int WaitStatus = Run({"--to", EveryKind(), "fonts", "fonts/EIGHT.COM"});
    ASSERT_TRUE(WIFEXITED(WaitStatus));
    EXPECT_EQ(WEXITSTATUS(WaitStatus), 1);
    EXPECT_EQ(Contents(OutPath()), "");
    const std::string Err = Contents(ErrPath());
    std::size_t Errors = 0;
    for (const auto &File : Files)
        if (!File.Error.empty()) {
            EXPECT_NE(Err.find(Lines("\a\nError: " + File.Error + "\n")), std::string::npos)
                << File.Error;
            ++Errors;
        }
    EXPECT_NE(Err.find(Lines("\a\nError: " + Again + "\n")), std::string::npos);
    // Where case does not count, Case.COM and CASE.COM meet in one set of
    // outputs: the second is told, as a COM file given again is.
    const std::size_t Met = OnWindows() ? 2 : 1;
    EXPECT_EQ(static_cast<std::size_t>(std::count(Err.begin(), Err.end(), '\a')), Errors + Met);
    std::set<std::string> Written;
    for (std::size_t Index = 0; Index < std::size(Files); ++Index) {
        const std::string Name = Files[Index].Name;
        const std::string Stem = Name.substr(0, Name.find('.'));
        if (!Files[Index].Error.empty() || !fs::exists(Work / "fonts" / (Stem + ".fnt")))
            continue;
        for (const std::string &Output : OutputsOf(Stem)) {
            SCOPED_TRACE(Output);
            if (Written.insert(Output).second && fs::exists(Work / "fonts" / Output)) {
                EXPECT_TRUE(Contents(Work / "fonts" / Output) ==
                            Contents(Work / "ref" / std::to_string(Index) / Output));
            }
        }
        EXPECT_TRUE(Contents(Work / "fonts" / Name) ==
                    ComFile(Files[Index].Height, Files[Index].Length));
    }
    std::set<std::string> Found;
    for (const auto &Entry : fs::directory_iterator(Work / "fonts"))
        Found.insert(Entry.path().filename().string());
    std::set<std::string> Wanted = Originals;
    for (const std::string &Output : Written)
        if (!OnWindows() || fs::exists(Work / "fonts" / Output))
            Wanted.insert(Output);
    EXPECT_EQ(Found, Wanted);
    EXPECT_EQ(Written.size(), (OnWindows() ? 5 : 6) * OutputsOf("X").size());
    EXPECT_FALSE(fs::exists(Work / "fonts" / "sub" / "SUB.fnt"));
}

// -r takes the folders below too, their structure kept under --into's
// folder, which is made as it is needed.
TEST_F(Convert, RecursiveFolderFormKeepsTheStructureUnderInto)
{
    fs::create_directories(Work / "fonts" / "sub" / "deeper");
    Store(Work / "fonts" / "TOP.COM", ComFile(8, WholeTable(8)));
    Store(Work / "fonts" / "sub" / "deeper" / "LOW.COM", ComFile(16, WholeTable(16)));
    Reference("fonts/TOP.COM", "ref", "TOP");
    Reference("fonts/sub/deeper/LOW.COM", "ref", "LOW");
    ExpectRun({"-r", "--to=psf,fnt", "--into", "out/new", "fonts/sub"}, 0,
              Banner + "\n16x8 Font Size Detected\n\nfonts/sub" + Joined("/deeper/LOW.COM") +
                  " --> out/new" + Joined("/deeper/LOW.psf") + "\n\nfonts/sub" +
                  Joined("/deeper/LOW.COM") + " --> out/new" + Joined("/deeper/LOW.fnt") +
                  "\n\n16x8 Font, Code Page 437\n");
    EXPECT_TRUE(Contents(Work / "out/new/deeper/LOW.psf") == Contents(Work / "ref/LOW.psf"));
    EXPECT_TRUE(Contents(Work / "out/new/deeper/LOW.fnt") == Contents(Work / "ref/LOW.fnt"));
    ExpectRun({"--to", "psf", "--into", "out", "fonts/"}, 0,
              Banner + "\n8x8 Font Size Detected\n\nfonts/TOP.COM --> " + Joined("out/TOP.psf") +
                  "\n\n8x8 Font, Code Page 437\n");
    EXPECT_TRUE(Contents(Work / "out/TOP.psf") == Contents(Work / "ref/TOP.psf"));
    // An input that gives no font has no folder made for its outputs.
    fs::create_directories(Work / "none" / "inner");
    Store(Work / "none" / "inner" / "ZERO.COM", ComFile(0, 200));
    ExpectRun({"-r", "--to", "psf", "--into", "out/none", "none"}, 1,
              Banner + "\n0x8 Font Size Detected\n\a\nError: No font found in `" +
                  Joined("none/inner/ZERO.COM") + "'\n");
    std::set<std::string> Out;
    for (const auto &Entry : fs::recursive_directory_iterator(Work / "out"))
        Out.insert(fs::relative(Entry.path(), Work / "out").generic_string());
    EXPECT_EQ(Out, (std::set<std::string>{"TOP.psf", "new", "new/deeper", "new/deeper/LOW.psf",
                                          "new/deeper/LOW.fnt"}));
}

// No output of the folder form is written over a file of the run: over its
// own input or another by a link or by the same name, nor over an output of
// an input before it, as the same stem from two folders into one --into
// folder gives. The input refused is told, and the rest go on.
TEST_F(Convert, FolderFormNeverWritesOverAFileOfTheRun)
{
    fs::create_directories(Work / "one");
    fs::create_directories(Work / "two");
    const std::string Eight = ComFile(8, WholeTable(8));
    const std::string Sixteen = ComFile(16, WholeTable(16));
    Store(Work / "one" / "S.COM", Eight);
    Store(Work / "two" / "S.COM", Sixteen);
    Store(Work / "X.COM", Eight);
    Store(Work / "V.COM", Sixteen);
    Store(Work / "Z.fnt", RawFont(8));
    fs::create_symlink("X.COM", Work / "X.psf");
    fs::create_symlink("V.COM", Work / "W.psf");
    Store(Work / "W.COM", Eight);
    if (!OnWindows()) {
        Store(Work / "Y.COM", Eight);
        fs::create_hard_link(Work / "Y.COM", Work / "Y.psf");
    }
    const std::string Meets = "' would overwrite a file that this run reads or writes\n";
    const std::string H8 = "\n8x8 Font Size Detected\n";
    const std::string H16 = "\n16x8 Font Size Detected\n";
    const struct {
        std::vector<std::string> Args;
        std::string Told;
        bool UnixOnly;
    } Cases[] = {
        {{"--to", "psf", "X.COM"},
         H8 + "\a\nError: Output `X.psf' would overwrite `X.COM'\n",
         false},
        {{"--to", "psf", "Y.COM"},
         H8 + "\a\nError: Output `Y.psf' would overwrite `Y.COM'\n",
         true},
        {{"--to", "fnt", "Z.fnt"}, "\a\nError: Output `Z.fnt' would overwrite `Z.fnt'\n", false},
        {{"--to", "psf", "W.COM", "V.COM"},
         H8 + "\a\nError: Output `W.psf" + Meets + H16 +
             "\nV.COM --> V.psf\n\n16x8 Font, Code Page 437\n",
         false},
        {{"--to", "psf", "--into", "out", "one/S.COM", "two/S.COM"},
         H8 + "\none/S.COM --> " + Joined("out/S.psf") + "\n\n8x8 Font, Code Page 437\n" + H16 +
             "\a\nError: Output `" + Joined("out/S.psf") + Meets,
         false},
        {{"--to", "psf", "--into", "out", "one", "two"},
         H8 + "\n" + Joined("one/S.COM") + " --> " + Joined("out/S.psf") +
             "\n\n8x8 Font, Code Page 437\n" + H16 + "\a\nError: Output `" + Joined("out/S.psf") +
             Meets,
         false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Told);
        if (Case.UnixOnly && OnWindows())
            continue;
        fs::remove_all(Work / "out");
        fs::remove(Work / "V.psf");
        ExpectRun(Case.Args, 1, Banner + Case.Told);
        for (const char *Com : {"X.COM", "V.COM", "W.COM", "one/S.COM"})
            EXPECT_TRUE(Contents(Work / Com) == (std::string(Com) == "V.COM" ? Sixteen : Eight));
        EXPECT_TRUE(Contents(Work / "two/S.COM") == Sixteen);
        EXPECT_TRUE(Contents(Work / "Z.fnt") == RawFont(8));
        if (fs::exists(Work / "out")) {
            EXPECT_TRUE(Contents(Work / "out/S.psf") ==
                        Expected(WritePsf, Eight.substr(99, 8 * 256), 437, "S"));
        }
    }
}

// The folder form tells each input in turn, with nothing of one input's
// told among another's, over more inputs than are ever on their way to the
// disk at once: the notes, the refusals and a write error each stand with
// their own input, and every font is whole. So too where the messages of
// many inputs in a row are more than the program keeps back at once, and
// where an input's outputs have names too long to hand to another thread.
TEST_F(Convert, FolderFormTellsEachInputInTurn)
{
    fs::create_directories(Work / "in");
    std::string Deep = "deep";
    for (int Level = 0; Level < 16; ++Level)
        Deep += "/" + std::string(240, 'd');
    const struct {
        std::string Into;
        std::string Kinds;
        std::vector<std::string> Extensions;  // in the table's order
    } Runs[] = {{"out", "psf,fnt", {".psf", ".fnt"}},
                {Deep, "psf,bdf,fnt", {".psf", ".bdf", ".fnt"}}};
    for (const auto &Each : Runs) {
        SCOPED_TRACE(Each.Into.substr(0, 8));
        fs::create_directories(Work / Each.Into);
        std::vector<std::string> Args = {"--to", Each.Kinds, "--into", Each.Into};
        std::string Told;
        std::vector<std::pair<std::string, std::string>> Fonts;  // each stem and its glyphs
        for (int Index = 0; Index < 100; ++Index) {
            const bool Long = Index >= 50 && Index < 90;
            const std::string Stem =
                "F" + std::to_string(Index) + (Long ? std::string(200, 'x') : "");
            const std::string In = "in/" + Stem + ".COM";
            const int Height = Index % 10 == 3 ? 40 : 8 + Index % 9;
            const std::string Rows = std::to_string(Height);
            const bool Cut = Long || Index % 13 == 5;
            const std::string Com = ComFile(Height, WholeTable(Height) - (Cut ? 1 : 0));
            Store(Work / In, Com);
            Args.push_back(In);
            Told += "\n" + Rows + "x8 Font Size Detected\n";
            if (Cut) {
                Told += "\a\nError: `" + In + "' holds only " + std::to_string(Height * 256 - 1) +
                        " of " + std::to_string(Height * 256) +
                        " glyph bytes; nothing is written for it.\n";
                continue;
            }
            for (const std::string &Extension : Each.Extensions)
                Told += "\n" + In + " --> " + Each.Into + Joined("/" + Stem + Extension) + "\n";
            const std::string Psf = Each.Into + "/" + Stem + ".psf";
            Told += "\n" + Rows + "x8 Font, Code Page 437\n" +
                    SetfontNote(Each.Into + Joined("/" + Stem + ".psf"), Height);
            const std::string Fnt = Each.Into + "/" + Stem + ".fnt";
            if (!OnWindows() && Index == 26) {
                fs::create_symlink("/dev/full", Work / Fnt);
                Told += "\a\nError: Can't write file `" + Fnt + "'\n";
            }
            Fonts.emplace_back(Psf, Com.substr(99, static_cast<std::size_t>(Height) * 256));
        }
        ExpectRun(Args, 1, Banner + Told);
        for (const auto &[Psf, Glyphs] : Fonts) {
            SCOPED_TRACE(Psf.substr(Psf.rfind('/')));
            const std::string Stem =
                Psf.substr(Psf.rfind('/') + 1, Psf.size() - Psf.rfind('/') - 5);
            EXPECT_TRUE(Contents(Work / Psf) == Expected(WritePsf, Glyphs, 437, Stem));
        }
    }
}

// Windows' shells expand no pattern, so the program expands * and ? in an
// input's last part itself, keeping its folder part as typed; elsewhere the
// shell has, and a * is a name like any other. A pattern that matches
// nothing is an input that does not open.
TEST_F(Convert, PatternsAreExpandedWhereShellsDoNot)
{
    fs::create_directories(Work / "sub");
    Store(Work / "sub" / "A.COM", ComFile(8, WholeTable(8)));
    Store(Work / "sub" / "notes.txt", "not a font");
    // Found by its short name NOTES~1.COM where the disk keeps one; its
    // stem's PSF is the user's own.
    Store(Work / "sub" / "notes.comment", std::string(2048, '\0'));
    Store(Work / "sub" / "notes.psf", "mine");
    const std::string Converted =
        "\n8x8 Font Size Detected\n\nsub/A.COM --> sub/A.psf\n\n8x8 Font, Code Page 437\n";
    const std::string NoPattern = "\a\nError: Can't open file `sub/*.CO?' for reading.\n";
    ExpectRun({"--to", "psf", "sub/*.CO?"}, OnWindows() ? 0 : 1,
              Banner + (OnWindows() ? Converted : NoPattern));
    EXPECT_EQ(fs::exists(Work / "sub" / "A.psf"), OnWindows());
    EXPECT_TRUE(Contents(Work / "sub" / "notes.psf") == "mine")
        << "the user's notes.psf written over";
    ExpectRun({"--to", "psf", "sub/*.xyz"}, 1,
              Banner + "\a\nError: Can't open file `sub/*.xyz' for reading.\n");
}

// The line of progress is for a user watching a terminal: a pipe never
// sees it, and a terminal sees it written over in place and cleared at the
// end.
TEST_F(Convert, ProgressIsShownOnATerminalOnly)
{
    fs::create_directories(Work / "fonts");
    for (const std::string Name : {"A.COM", "B.COM", "C.COM"})
        Store(Work / "fonts" / Name, ComFile(8, WholeTable(8)));
    RunSetup Piped;
    Piped.Prefix = {"sh", "-c", "\"$0\" \"$@\" 2>&1 | cat >&2"};
    const int WaitStatus = Run({"--to", "psf", "fonts"}, Piped);
    ASSERT_TRUE(WIFEXITED(WaitStatus));
    EXPECT_EQ(WEXITSTATUS(WaitStatus), 0);
    const std::string Err = Contents(ErrPath());
    EXPECT_NE(Err.find(Joined("fonts/C.COM --> fonts/C.psf")), std::string::npos);
    for (std::size_t At = Err.find('\r'); At != std::string::npos; At = Err.find('\r', At + 1))
        EXPECT_EQ(Err[At + 1], '\n') << "a carriage return of its own at " << At;
    if (OnWindows())
        return;
    const std::string Program = Environment("KESTRUNE_CONVERT_PROGRAM");
    RunSetup Terminal;
    Terminal.Program = "script";
    setenv("KESTRUNE_SCRIPTED",
           Program.empty() ? KESTRUNE_CONVERT_DEFAULT_PROGRAM : Program.c_str(), 1);
    Run({"-qec", "exec \"$KESTRUNE_SCRIPTED\" --to psf fonts", "/dev/null"}, Terminal);
    unsetenv("KESTRUNE_SCRIPTED");
    const std::string Shown = Contents(OutPath());
    for (const std::string Step : {"\r1/3", "\r2/3", "\r3/3"})
        EXPECT_NE(Shown.find(Step), std::string::npos) << Step;
    EXPECT_EQ(Shown.substr(Shown.size() - 5), "\r   \r");
}

}  // namespace
