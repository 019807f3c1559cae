// Runs the program as a user runs it, in a folder of its own, and compares
// its standard error, standard output, exit status and files byte for byte.
//
// The environment names another build to run, each value taken whole, so
// that a path may hold blanks:
//   KESTRUNE_PROGRAM     the program (by default, the one this build made)
//   KESTRUNE_RUNNER      a program that runs it, such as wine, dosbox or node
//   KESTRUNE_TARGET      windows or dos: that host's behaviour is expected,
//                        and its text-mode line ends on standard error, CR LF;
//                        web: the WebAssembly build under node, over node's
//                        file layer
//   KESTRUNE_DOS_HELPER  for dos, RUNDOS.COM, which runs the program under
//                        DOSBox with its standard streams in files
//   KESTRUNE_LAUNCHER    for windows, kestrune_launch.exe, which hands the
//                        program names that hold lone surrogates
//   KESTRUNE_PIPE_SERVER for windows, kestrune_pipe.exe, which serves a
//                        named pipe and keeps what it receives
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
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
#include "work_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Setting(const char *Name, const std::string &Otherwise = "")
{
    const char *Value = std::getenv(Name);
    return Value != nullptr && *Value != '\0' ? Value : Otherwise;
}

bool TargetIsWindows()
{
    return Setting("KESTRUNE_TARGET") == "windows";
}

bool TargetIsDos()
{
    return Setting("KESTRUNE_TARGET") == "dos";
}

bool TargetIsWeb()
{
    return Setting("KESTRUNE_TARGET") == "web";
}

// The program this build made, run directly: Unix's own processes, signals
// and mounts apply to it.
bool TargetIsNativeUnix()
{
    return Setting("KESTRUNE_TARGET").empty() && Setting("KESTRUNE_RUNNER").empty();
}

// Windows and DOS take a name in any case for the same file.
bool NamesIgnoreCase()
{
    return TargetIsWindows() || TargetIsDos();
}

// Path as a Windows program under wine names it: wine's drive Z: is the
// root folder.
std::string WindowsPath(const fs::path &Path)
{
    std::string Name = "Z:" + fs::absolute(Path).string();
    for (char &C : Name)
        if (C == '/')
            C = '\\';
    return Name;
}

// The messages as the program writes them on this target.
std::string Text(const std::string &Lines)
{
    if (!TargetIsWindows() && !TargetIsDos())
        return Lines;
    std::string Crlf;
    for (const char C : Lines) {
        if (C == '\n')
            Crlf += '\r';
        Crlf += C;
    }
    return Crlf;
}

const std::string Banner = "\nKestrune - raw font extractor, by the Kestrune developers\n";
const std::string Usage = "\a\nSyntax: Kestrune <VennaretComFile> <FontFile>\n"
                          "\nFor example:  Kestrune MyFont.Com MyFont.Fnt\n";

std::string HeightLine(int Height)
{
    return "\n" + std::to_string(Height) + "x8 Font Size Detected\n";
}

std::string ReadFile(const fs::path &Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path &Path, const std::string &Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    ASSERT_TRUE(Out.good()) << Path;
}

// What the font file must hold: the table's bytes that the COM file has,
// then zeros up to Height * 256.
std::string ExpectedFont(const std::string &Com)
{
    if (Com.size() <= 50)
        return "";
    const std::size_t Wanted = static_cast<unsigned char>(Com[50]) * std::size_t{256};
    std::string Font = Com.size() > 99 ? Com.substr(99, Wanted) : "";
    Font.resize(Wanted, '\0');
    return Font;
}

// How a trace names the DOS version DOSBox reports: "" is its default.
std::string DosLabel(const char *Version)
{
    return std::string("DOS ") + (*Version != '\0' ? Version : "default");
}

// Path's copy in Folder, which is made if need be.
fs::path CopyInto(const fs::path &Path, const fs::path &Folder)
{
    fs::create_directories(Folder);
    const fs::path Copy = Folder / Path.filename();
    fs::copy_file(Path, Copy, fs::copy_options::overwrite_existing);
    return Copy;
}

// The standard output of a shell command.
std::string CommandOutput(const std::string &Command)
{
    std::string Output;
    std::FILE *Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr)
        return Output;
    char Buffer[4096];
    for (std::size_t Got = 0; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
        Output.append(Buffer, Got);
    pclose(Pipe);
    return Output;
}

// A 360 KB FAT floppy image, for DOSBox to mount as A:, holding Files (a
// path with / in it, and its bytes; a path ending in / is a folder).
void MakeFloppy(const fs::path &Image,
                const std::vector<std::pair<std::string, std::string>> &Files)
{
    fs::remove(Image);
    const std::string Tools = "MTOOLS_SKIP_CHECK=1 ";
    const std::string On = " -i '" + Image.string() + "' ";
    std::string Make = "set -e; mkfs.fat -C '" + Image.string() + "' 360 >/dev/null";
    int Staged = 0;
    for (const auto &[Path, Bytes] : Files) {
        if (Path.back() == '/') {
            Make += "; " + Tools + "mmd" + On + "'::" + Path.substr(0, Path.size() - 1) + "'";
            continue;
        }
        const std::string From = Image.string() + "." + std::to_string(Staged++);
        WriteFile(From, Bytes);
        Make += "; " + Tools + "mcopy" + On + "'" + From + "' '::" + Path + "'; rm '" + From + "'";
    }
    ASSERT_EQ(std::system(Make.c_str()), 0) << "cannot make the floppy image";
}

// A file's bytes on the floppy image.
std::string FloppyFile(const fs::path &Image, const std::string &Path)
{
    return CommandOutput("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + Image.string() + "' '::" + Path +
                         "' - 2>/dev/null");
}

// What DIR lists on the floppy image, in every folder: hidden files are not
// listed.
std::set<std::string> FloppyListing(const fs::path &Image)
{
    std::set<std::string> Names;
    const std::string Listing =
        CommandOutput("MTOOLS_SKIP_CHECK=1 mdir -/ -b -i '" + Image.string() + "' ::");
    for (std::size_t Line = 0; Line < Listing.size();) {
        const std::size_t End = std::min(Listing.find('\n', Line), Listing.size());
        Names.insert(Listing.substr(Line + 3, End - Line - 3));  // after "::/"
        Line = End + 1;
    }
    return Names;
}

// Where the program's COM file comes from, when not from a file.
enum class Feed {
    None,
    Pipe,  // standard input is a pipe the test writes into
    Fifo,  // Work/FIFO.COM is a FIFO the test writes into
};

// Where the program's standard output or error goes, when not to a file.
enum class Sink {
    File,
    Gone,     // a pipe whose reader has gone before the program starts
    Stalled,  // a pipe of 4096 bytes whose reader leaves once it is full
};

struct RunSetup {
    int Closed = 0;  // bit N set: descriptor N is closed when the program starts
    Feed Source = Feed::None;
    Sink Out = Sink::File;
    Sink Err = Sink::File;
    std::vector<std::string> Prefix;  // words that run the program (under DOS, DOSBox),
                                      // such as prlimit's
    std::string Bytes;                // what the pipe or FIFO delivers
    fs::path Floppy;                  // DOS: a floppy image mounted as A:
    std::string DosVersion;           // DOS: the version DOSBox reports, such as "2 0"
    std::string DosFolder;            // DOS: the drive and folder the program runs in, when
                                      // not C:\WORK, such as A:\FONTS
    int DosMemory = 0;                // DOS: the memory left to the program, in paragraphs
    bool Launched = false;            // Windows: started by the launcher; \uXXXX in an
                                      // argument stands for the UTF-16 unit XXXX
    std::string WineDebug;            // Windows: wine's WINEDEBUG for this run
    fs::path ProgramFolder;           // a folder the program (under DOS, RUNDOS.COM
                                      // too) is copied into and run from, as one that
                                      // another user may enter
};

struct RunResult {
    int Status;
    std::string Err;
    std::string Out;
};

// A fresh folder for each test: the program runs in Work; its standard
// streams are kept beside it, so Work holds only what the test and the
// program put there.
class Kestrune : public WorkFolder {
protected:
    RunResult Start(const std::vector<std::string> &Args, const RunSetup &Setup = {})
    {
        if (TargetIsDos())
            return StartUnderDosbox(Args, Setup);
        std::vector<std::string> Words = Setup.Prefix;
        if (!Setting("KESTRUNE_RUNNER").empty())
            Words.push_back(Setting("KESTRUNE_RUNNER"));
        std::string Program = Setting("KESTRUNE_PROGRAM", KESTRUNE_DEFAULT_PROGRAM);
        if (!Setup.ProgramFolder.empty())
            Program = CopyInto(Program, Setup.ProgramFolder).string();
        if (Setup.Launched) {
            EXPECT_FALSE(Setting("KESTRUNE_LAUNCHER").empty()) << "KESTRUNE_LAUNCHER unset";
            Words.push_back(Setting("KESTRUNE_LAUNCHER"));
            Words.push_back(WindowsPath(Program));
        } else {
            Words.push_back(Program);
        }
        Words.insert(Words.end(), Args.begin(), Args.end());
        std::vector<char *> Argv;
        for (std::string &Word : Words)
            Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        std::vector<std::string> Variables;
        for (char **Variable = environ; *Variable != nullptr; ++Variable)
            if (Setup.WineDebug.empty() || std::string(*Variable).rfind("WINEDEBUG=", 0) != 0)
                Variables.emplace_back(*Variable);
        if (!Setup.WineDebug.empty())
            Variables.push_back("WINEDEBUG=" + Setup.WineDebug);
        std::vector<char *> Envp;
        for (std::string &Variable : Variables)
            Envp.push_back(Variable.data());
        Envp.push_back(nullptr);
        const std::string ErrPath = (Root / "stderr").string();
        const std::string OutPath = (Root / "stdout").string();
        int Pipe[2] = {-1, -1};
        if (Setup.Source == Feed::Pipe) {
            EXPECT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
        }
        if (Setup.Source == Feed::Fifo) {
            EXPECT_EQ(mkfifo((Work / "FIFO.COM").c_str(), 0600), 0);
        }

        // posix_spawn rather than fork: forking a sanitized test binary,
        // with its vast shadow memory, costs far more than the run itself.
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addchdir_np(&Actions, Work.c_str());
        if (Setup.Source == Feed::Pipe)
            posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
        else
            posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<int> Kept;
        int Stalled = -1;  // the read end of a Sink::Stalled pipe
        AddSink(Actions, 1, Setup.Out, OutPath, Kept, Stalled);
        AddSink(Actions, 2, Setup.Err, ErrPath, Kept, Stalled);
        for (int Stream = 0; Stream < 3; ++Stream)
            if ((Setup.Closed & (1 << Stream)) != 0)
                posix_spawn_file_actions_addclose(&Actions, Stream);
        pid_t Child = -1;
        const int Spawned =
            posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
        posix_spawn_file_actions_destroy(&Actions);
        for (const int End : Kept)
            close(End);
        EXPECT_EQ(Spawned, 0) << "cannot start " << Argv[0];
        if (Spawned != 0) {
            close(Stalled);
            return {-1, "", ""};
        }
        if (Setup.Source != Feed::None)
            FeedComFile(Setup, Pipe);
        if (Stalled >= 0)
            LeaveOnceFull(Stalled, Child);
        int WaitStatus = 0;
        EXPECT_EQ(waitpid(Child, &WaitStatus, 0), Child);
        EXPECT_TRUE(WIFEXITED(WaitStatus)) << "the program did not exit by itself";
        return {WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1,
                Setup.Err == Sink::File ? ReadFile(ErrPath) : "",
                Setup.Out == Sink::File ? ReadFile(OutPath) : ""};
    }

    // DOSBox runs RUNDOS.COM, which runs the program with the command tail,
    // standard streams and closed handles that Root/RUN.TXT names. Root is
    // drive C:, so the program runs in C:\WORK.
    RunResult StartUnderDosbox(const std::vector<std::string> &Args, const RunSetup &Setup)
    {
        fs::path Program = Setting("KESTRUNE_PROGRAM");
        fs::path Helper = Setting("KESTRUNE_DOS_HELPER");
        EXPECT_FALSE(Program.empty() || Helper.empty()) << "KESTRUNE_PROGRAM or _DOS_HELPER unset";
        if (!Setup.ProgramFolder.empty()) {
            Program = CopyInto(Program, Setup.ProgramFolder);
            Helper = CopyInto(Helper, Setup.ProgramFolder);
        }
        std::string Tail;
        for (const std::string &Arg : Args)
            Tail += (Tail.empty() ? "" : " ") + Arg;
        for (const char *Old : {"STDOUT", "STDERR", "STATUS"})
            fs::remove(Root / Old);
        WriteFile(Root / "RUN.TXT", "D:\\" + Program.filename().string() + "\r\n" + Tail +
                                        "\r\nC:\\STDOUT\r\nC:\\STDERR\r\nC:\\STATUS\r\n" +
                                        std::to_string(Setup.Closed) + "\r\n" +
                                        std::to_string(Setup.DosMemory) + "\r\n");
        std::string Autoexec = "mount c \"" + Root.string() + "\"\r\nmount d \"" +
                               Program.parent_path().string() + "\"\r\nmount e \"" +
                               Helper.parent_path().string() + "\"\r\n";
        if (!Setup.Floppy.empty())
            Autoexec += "imgmount a \"" + Setup.Floppy.string() + "\" -t floppy\r\n";
        if (!Setup.DosVersion.empty())
            Autoexec += "ver set " + Setup.DosVersion + "\r\n";
        // CD with a drive sets that drive's folder. The program's folder is
        // entered a part at a time: DOSBox takes a path of 80 characters or
        // more in no one call, but goes a folder deeper from one of 79.
        const std::string Folder = Setup.DosFolder.empty() ? "C:\\WORK" : Setup.DosFolder;
        Autoexec += "cd C:\\WORK\r\n" + Folder.substr(0, 2) + "\r\ncd \\\r\n";
        for (std::size_t Part = 3; Part < Folder.size();) {
            const std::size_t End = std::min(Folder.find('\\', Part), Folder.size());
            Autoexec += "cd " + Folder.substr(Part, End - Part) + "\r\n";
            Part = End + 1;
        }
        Autoexec += "E:\\" + Helper.filename().string() + " C:\\RUN.TXT\r\nexit\r\n";
        WriteFile(Root / "DOSBOX.CNF", "[cpu]\r\ncycles=max\r\n[autoexec]\r\n" + Autoexec);

        std::vector<std::string> Words = Setup.Prefix;
        Words.push_back(Setting("KESTRUNE_RUNNER", "dosbox"));
        const std::string Log = (Root / "DOSBOX.LOG").string();
        Words.insert(Words.end(), {"-conf", (Root / "DOSBOX.CNF").string(), "-noconsole"});
        std::vector<char *> Argv;
        for (std::string &Word : Words)
            Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&Actions, 1, 2);
        pid_t Child = -1;
        const int Spawned = posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        EXPECT_EQ(Spawned, 0) << "cannot start " << Argv[0];
        if (Spawned != 0)
            return {-1, "", ""};
        // A program that hangs would hang DOSBox too.
        int WaitStatus = 0;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(Child, &WaitStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > Deadline) {
                kill(Child, SIGKILL);
                waitpid(Child, &WaitStatus, 0);
                ADD_FAILURE() << "DOSBox did not finish within 60 s";
                return {-1, "", ""};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string Status = ReadFile(Root / "STATUS");
        EXPECT_TRUE(!Status.empty() && std::isdigit(static_cast<unsigned char>(Status[0])))
            << "RUNDOS did not run the program: `" << Status << "'\n"
            << ReadFile(Log);
        return {Status.empty() || !std::isdigit(static_cast<unsigned char>(Status[0]))
                    ? -1
                    : std::stoi(Status),
                ReadFile(Root / "STDERR"), ReadFile(Root / "STDOUT")};
    }

    // Points Stream at a file, or at a pipe as Kind asks. The test's ends of
    // the pipe are closed on exec: the write end goes into Kept, to close
    // once the program has its copy, and a stalled pipe's read end into
    // Stalled.
    static void AddSink(posix_spawn_file_actions_t &Actions, int Stream, Sink Kind,
                        const std::string &Path, std::vector<int> &Kept, int &Stalled)
    {
        if (Kind == Sink::File) {
            posix_spawn_file_actions_addopen(&Actions, Stream, Path.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return;
        }
        int Ends[2] = {-1, -1};
        ASSERT_EQ(pipe2(Ends, O_CLOEXEC), 0);
        if (Kind == Sink::Gone) {
            close(Ends[0]);
        } else {
            ASSERT_EQ(fcntl(Ends[1], F_SETPIPE_SZ, 4096), 4096);
            Stalled = Ends[0];
        }
        posix_spawn_file_actions_adddup2(&Actions, Ends[1], Stream);
        Kept.push_back(Ends[1]);
    }

    // Waits until the program has filled the stalled pipe, or has ended, and
    // then closes its read end, so that the program's next write fails.
    static void LeaveOnceFull(int Stalled, pid_t Child)
    {
        for (int Waiting = 0; Waiting < 10000; ++Waiting) {
            int Queued = 0;
            ioctl(Stalled, FIONREAD, &Queued);
            siginfo_t Info{};
            waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT);
            if (Queued >= 4096 || Info.si_pid != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(Stalled);
    }

    // Writes the COM file's bytes into the pipe or FIFO the program reads;
    // bytes it leaves unread are dropped.
    void FeedComFile(const RunSetup &Setup, const int Pipe[2])
    {
        int Into = Pipe[1];
        if (Setup.Source == Feed::Pipe)
            close(Pipe[0]);
        else
            Into = open((Work / "FIFO.COM").c_str(), O_WRONLY);
        ASSERT_GE(Into, 0);
        signal(SIGPIPE, SIG_IGN);
        for (std::size_t Sent = 0; Sent < Setup.Bytes.size();) {
            const ssize_t Wrote = write(Into, Setup.Bytes.data() + Sent, Setup.Bytes.size() - Sent);
            if (Wrote <= 0)
                break;
            Sent += static_cast<std::size_t>(Wrote);
        }
        close(Into);
    }

    // Runs the program and checks all it tells: the exit status, standard
    // error to the byte, and an empty standard output.
    void ExpectRun(const std::vector<std::string> &Args, int Status, const std::string &Err,
                   const RunSetup &Setup = {})
    {
        const RunResult Result = Start(Args, Setup);
        EXPECT_EQ(Result.Status, Status);
        EXPECT_EQ(Result.Err, Text(Err));
        EXPECT_EQ(Result.Out, "");
    }
};

// --- The command line -------------------------------------------------------

TEST_F(Kestrune, WrongArgumentCountsPrintUsageAndTouchNoFile)
{
    std::vector<std::vector<std::string>> Counts = {
        {}, {"A.COM"}, {"A.COM", "B.FNT", "C.FNT"}, {"A.COM", "B.FNT", "C.FNT", "D.FNT"}};
    // An empty argument is a name too; a DOS command line has no way to
    // write one.
    if (!TargetIsDos())
        Counts.push_back({"A.COM", "B.FNT", ""});
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "A.COM", Com);
    for (const auto &Args : Counts) {
        SCOPED_TRACE(Args.size());
        ExpectRun(Args, 1, Banner + Usage);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"A.COM"});
        EXPECT_EQ(ReadFile(Work / "A.COM"), Com);
    }
}

// Two lookups of one name may find two files, when another process renames
// a file over it between them, so the same name typed twice is refused as
// it stands, whatever it names or whether it names anything.
TEST_F(Kestrune, SameNameTypedTwiceIsRefusedBeforeAnythingOpens)
{
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    fs::create_directory(Work / "DIR");
    for (const std::string Name : {"X.COM", "NONE.COM", "DIR"}) {
        SCOPED_TRACE(Name);
        ExpectRun({Name, Name}, 1,
                  Banner + "\a\nError: Font file `" + Name + "' would overwrite `" + Name + "'\n");
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DIR", "X.COM"}));
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    }
}

TEST_F(Kestrune, MissingComFileLeavesFontFileAlone)
{
    WriteFile(Work / "OLD.FNT", "old font bytes");
    ExpectRun({"NONE.COM", "OLD.FNT"}, 1,
              Banner + "\a\nError: Can't open file `NONE.COM' for reading.\n");
    EXPECT_EQ(ReadFile(Work / "OLD.FNT"), "old font bytes");
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"OLD.FNT"});
}

TEST_F(Kestrune, FontFileThatCannotBeCreatedIsReported)
{
    WriteFile(Work / "X.COM", ComFile(8, WholeTable(8)));
    fs::create_directory(Work / "DIR");
    for (const std::string Font : {"nowhere/X.FNT", "DIR"}) {
        SCOPED_TRACE(Font);
        ExpectRun({"X.COM", Font}, 1,
                  Banner + "\a\nError: Can't create font file `" + Font + "'\n");
    }
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"DIR", "X.COM"}));
}

TEST_F(Kestrune, NamesArePrintedAsTyped)
{
    const std::string Com = ComFile(8, WholeTable(8));
    // DOS names hold no blanks, but % signs they may. A name that begins
    // with a dash is a name, not an option.
    const std::pair<std::string, std::string> Names[] = {
        TargetIsDos() ? std::pair{"%S%N%D.COM", "%X%%.FNT"}
                      : std::pair{"%s %n%d my.com", "font %x%%.fnt"},
        {"-OLD.COM", "-OLD.FNT"},
    };
    for (const auto &[ComName, FontName] : Names) {
        SCOPED_TRACE(ComName);
        WriteFile(Work / ComName, Com);
        ExpectRun({ComName, FontName}, 0,
                  Banner + "\n" + ComName + " --> " + FontName + "\n" + HeightLine(8));
        EXPECT_EQ(ReadFile(Work / FontName), ExpectedFont(Com));
    }
}

// Every name opens exactly the file it names, whatever its characters, and
// is printed as typed (in UTF-8 when standard error is a file). The Hangul
// name's UTF-8 begins with ED 80 and ED 9F, as a lone surrogate's three
// bytes never do, and stays as it is.
TEST_F(Kestrune, NamesBeyondAsciiOpenExactlyTheFileNamed)
{
    if (TargetIsDos())
        GTEST_SKIP() << "DOS names are 8.3 in the OEM code page";
    const std::string Com = ComFile(8, WholeTable(8));
    std::set<std::string> Expected;
    for (const std::string Name : {"Шрифт", "字体", "🔤", "Żółw", "Ελληνικά", "퀀한글ퟻ"}) {
        SCOPED_TRACE(Name);
        WriteFile(Work / (Name + ".com"), Com);
        ExpectRun({Name + ".com", Name + ".fnt"}, 0,
                  Banner + "\n" + Name + ".com --> " + Name + ".fnt\n" + HeightLine(8));
        EXPECT_TRUE(ReadFile(Work / (Name + ".fnt")) == ExpectedFont(Com));
        Expected.insert({Name + ".com", Name + ".fnt"});
    }
    EXPECT_EQ(WorkFiles(), Expected);
}

// A name never becomes another: a full-width letter or slash is a character
// like any other, never its ASCII look-alike, and a wildcard is never
// expanded (B?.FNT and B*.FNT beside B.FNT, A.CO? beside A.COM). No Windows
// name holds ? or *, so there such a font file cannot be created.
TEST_F(Kestrune, NamesNeverBecomeTheirLookAlikesOrWildcardMatches)
{
    if (TargetIsDos())
        GTEST_SKIP() << "DOS names are 8.3 in the OEM code page, and DOS itself matches "
                        "wildcards when it creates a file";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "A.COM", Com);
    WriteFile(Work / "B.FNT", "an unrelated file");
    std::set<std::string> Expected = {"A.COM", "B.FNT"};
    for (const std::string Font : {"Ｂ.FNT", "..／up.fnt", "B?.FNT", "B*.FNT"}) {
        SCOPED_TRACE(Font);
        if (TargetIsWindows() && Font.find_first_of("?*") != std::string::npos) {
            ExpectRun({"A.COM", Font}, 1,
                      Banner + "\a\nError: Can't create font file `" + Font + "'\n");
            continue;
        }
        ExpectRun({"A.COM", Font}, 0, Banner + "\nA.COM --> " + Font + "\n" + HeightLine(8));
        EXPECT_TRUE(ReadFile(Work / Font) == ExpectedFont(Com));
        Expected.insert(Font);
    }
    ExpectRun({"A.CO?", "Y.FNT"}, 1, Banner + "\a\nError: Can't open file `A.CO?' for reading.\n");
    EXPECT_EQ(ReadFile(Work / "B.FNT"), "an unrelated file");
    EXPECT_FALSE(fs::exists(Root / "up.fnt"));
    EXPECT_EQ(WorkFiles(), Expected);
}

// Whether wine's trace of its file channel shows CreateFileW given Name, as
// wine prints it (a unit beyond ASCII as \XXXX, a backslash doubled), and
// Access. wine cuts a long name short after some 290 characters: Name is
// then its beginning.
bool TraceShowsOpen(const std::string &Trace, const std::string &Name, const std::string &Access)
{
    const std::string Call = "CreateFileW L\"" + Name;
    for (std::size_t Line = 0; Line < Trace.size();) {
        const std::size_t End = std::min(Trace.find('\n', Line), Trace.size());
        const std::string Text = Trace.substr(Line, End - Line);
        if (Text.find(Call) != std::string::npos &&
            Text.find(" " + Access + " ") != std::string::npos)
            return true;
        Line = End + 1;
    }
    return false;
}

// Name as wine's trace prints it, each backslash doubled.
std::string Traced(const std::string &Name)
{
    std::string Doubled;
    for (const char C : Name)
        Doubled += C == '\\' ? "\\\\" : std::string(1, C);
    return Doubled;
}

// A Windows name is a sequence of UTF-16 units, and a lone surrogate may be
// one of them: such a name is kept unit for unit, and never becomes the
// name with U+FFFD in the surrogate's place, nor another surrogate's. wine
// cannot make such files, so those with U+FFFD stand in their way as decoys
// and must stay unread and untouched, and wine's trace shows that the wide
// call got the very units. Messages show U+FFFD, in UTF-8.
TEST_F(Kestrune, LoneSurrogatesNameNoOtherFile)
{
    if (!TargetIsWindows())
        GTEST_SKIP() << "only Windows names may hold lone surrogates";
    const std::string Replacement = "\xEF\xBF\xBD";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    WriteFile(Work / ("X" + Replacement + ".COM"), Com);
    WriteFile(Work / ("F" + Replacement + ".FNT"), "a decoy font");
    const std::set<std::string> Before = WorkFiles();
    const std::string CannotOpen = "\a\nError: Can't open file `X" + Replacement;
    const std::string CannotCreate = "\a\nError: Can't create font file `";
    const struct {
        const char *ComName;
        const char *Font;
        std::string Err;
        const char *Opened;  // as wine's trace prints it
        const char *Access;
    } Cases[] = {
        {"X\\uD800.COM", "F\\uDC00.FNT", CannotOpen + ".COM' for reading.\n", "X\\d800.COM",
         "GENERIC_READ"},
        {"X\\uDC00\\uD800.COM", "F\\uDC00.FNT", CannotOpen + Replacement + ".COM' for reading.\n",
         "X\\dc00\\d800.COM", "GENERIC_READ"},
        {"X.COM", "F\\uDC00.FNT", CannotCreate + "F" + Replacement + ".FNT'\n", "F\\dc00.FNT",
         "GENERIC_WRITE"},
        // The decoy is the COM file here, and a lone surrogate is not its
        // name: wine cannot create the font file.
        {"X\\uFFFD.COM", "X\\uDBFF.COM", CannotCreate + "X" + Replacement + ".COM'\n",
         "X\\dbff.COM", "GENERIC_WRITE"},
    };
    RunSetup Setup;
    Setup.Launched = true;
    RunSetup TracedSetup = Setup;
    TracedSetup.WineDebug = "-all,+file";
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.ComName) + " " + Case.Font);
        ExpectRun({Case.ComName, Case.Font}, 1, Banner + Case.Err, Setup);
        const RunResult Result = Start({Case.ComName, Case.Font}, TracedSetup);
        EXPECT_EQ(Result.Status, 1);
        EXPECT_TRUE(TraceShowsOpen(Result.Err, Case.Opened, Case.Access));
        EXPECT_TRUE(ReadFile(Work / ("X" + Replacement + ".COM")) == Com);
        EXPECT_EQ(ReadFile(Work / ("F" + Replacement + ".FNT")), "a decoy font");
        EXPECT_EQ(WorkFiles(), Before);
    }
}

// --- The font ---------------------------------------------------------------

struct FontCase {
    const char *Label;
    int Height;
    std::size_t Length;
    int Status;
    std::string Messages;  // after the banner and the transfer line
};

void PrintTo(const FontCase &Case, std::ostream *Os)
{
    *Os << Case.Label;
}

const std::string Short = "\a\nError: `X.COM' holds only ";
const std::string Padded = " glyph bytes; the font file is padded with zeros.\n";
const std::string NoFont = "\a\nError: No font found in `X.COM'\n";

class Fonts : public Kestrune, public ::testing::WithParamInterface<FontCase> {};

TEST_P(Fonts, FontFileIsTheTableThenZeros)
{
    const FontCase &Case = GetParam();
    const std::string Com = ComFile(Case.Height, Case.Length);
    WriteFile(Work / "X.COM", Com);
    WriteFile(Work / "X.FNT", std::string(70000, '\xEE'));  // a longer old font
    ExpectRun({"X.COM", "X.FNT"}, Case.Status, Banner + "\nX.COM --> X.FNT\n" + Case.Messages);
    const std::string Font = ReadFile(Work / "X.FNT");
    EXPECT_EQ(Font.size(), ExpectedFont(Com).size());
    EXPECT_TRUE(Font == ExpectedFont(Com)) << "the font file's bytes differ";
    EXPECT_EQ(ReadFile(Work / "X.COM"), Com);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, Fonts,
    ::testing::Values(FontCase{"h8", 8, WholeTable(8) + 300, 0, HeightLine(8)},
                      FontCase{"h14", 14, WholeTable(14) + 300, 0, HeightLine(14)},
                      FontCase{"h16", 16, WholeTable(16), 0, HeightLine(16)},
                      FontCase{"h17", 17, WholeTable(17) + 1, 0, HeightLine(17)},
                      FontCase{"h128", 128, WholeTable(128), 0, HeightLine(128)},
                      FontCase{"h200", 200, WholeTable(200) + 4096, 0, HeightLine(200)},
                      FontCase{"h255", 255, WholeTable(255), 0, HeightLine(255)},
                      FontCase{"h0", 0, 5000, 0, HeightLine(0)}),
    [](const auto &Info) { return std::string(Info.param.Label); });

INSTANTIATE_TEST_SUITE_P(
    CutShort, Fonts,
    ::testing::Values(FontCase{"empty", 8, 0, 1, NoFont}, FontCase{"len50", 8, 50, 1, NoFont},
                      FontCase{"len51", 8, 51, 1, HeightLine(8) + Short + "0 of 2048" + Padded},
                      FontCase{"len99", 8, 99, 1, HeightLine(8) + Short + "0 of 2048" + Padded},
                      FontCase{"len100", 8, 100, 1, HeightLine(8) + Short + "1 of 2048" + Padded},
                      FontCase{"h8_one_short", 8, WholeTable(8) - 1, 1,
                               HeightLine(8) + Short + "2047 of 2048" + Padded},
                      FontCase{"h200_ends_in_second_piece", 200, 99 + 5000, 1,
                               HeightLine(200) + Short + "5000 of 51200" + Padded},
                      FontCase{"h255_one_short", 255, WholeTable(255) - 1, 1,
                               HeightLine(255) + Short + "65279 of 65280" + Padded},
                      FontCase{"h0_len51", 0, 51, 0, HeightLine(0)}),
    [](const auto &Info) { return std::string(Info.param.Label); });

TEST_F(Kestrune, LineEndAndEndOfFileBytesPassThrough)
{
    std::string Com = ComFile(8, 99);
    for (int I = 0; I < 8 * 256; ++I)
        Com += "\r\n\x1a"[I % 3];
    WriteFile(Work / "X.COM", Com);
    ExpectRun({"X.COM", "X.FNT"}, 0, Banner + "\nX.COM --> X.FNT\n" + HeightLine(8));
    EXPECT_TRUE(ReadFile(Work / "X.FNT") == Com.substr(99));
}

// A folder holds no bytes to read as a file, on every host: it gets the open
// error, and an earlier font keeps its contents.
TEST_F(Kestrune, FolderAsComFileIsNotOpened)
{
    fs::create_directory(Work / "fonts");
    WriteFile(Work / "GOOD.FNT", "an earlier good font");
    for (const std::string Com : {"fonts", TargetIsDos() ? "fonts\\" : "fonts/"}) {
        SCOPED_TRACE(Com);
        ExpectRun({Com, "GOOD.FNT"}, 1,
                  Banner + "\a\nError: Can't open file `" + Com + "' for reading.\n");
        EXPECT_EQ(ReadFile(Work / "GOOD.FNT"), "an earlier good font");
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"GOOD.FNT", "fonts"}));
    }
}

// --- The same file twice ----------------------------------------------------

TEST_F(Kestrune, FontFileNamingTheComFileIsRefused)
{
    if (TargetIsDos())
        GTEST_SKIP() << "DOS has no links and no long paths; its own spellings are tested below";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    fs::create_hard_link(Work / "X.COM", Work / "HARD.COM");
    fs::create_symlink("X.COM", Work / "SOFT.COM");
    const std::set<std::string> Before = WorkFiles();
    std::string LongPath;  // past the 259 characters of Windows' classic path limit
    while (LongPath.size() < 260)
        LongPath += "./";
    LongPath += "X.COM";
    for (const std::string &Font : {std::string("X.COM"), std::string("./X.COM"),
                                    std::string("HARD.COM"), std::string("SOFT.COM"), LongPath}) {
        SCOPED_TRACE(Font);
        ExpectRun({"X.COM", Font}, 1,
                  Banner + "\a\nError: Font file `" + Font + "' would overwrite `X.COM'\n");
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
        EXPECT_EQ(WorkFiles(), Before);
    }
}

// A path far past Windows' classic limit of 260 characters opens on every
// host but DOS, and a long and a short spelling of one file are the same
// file. On Windows both files are opened by their \\?\ full paths, as
// wine's trace of CreateFileW shows.
TEST_F(Kestrune, LongPathsOpenAndAreComparedWithShortOnes)
{
    if (TargetIsDos())
        GTEST_SKIP() << "DOS paths hold at most 64 characters";
    std::string Deep;  // six folders, 306 characters
    for (const char Letter : {'a', 'b', 'c', 'd', 'e', 'f'})
        Deep += std::string(50, Letter) + "/";
    fs::create_directories(Work / "com" / Deep);
    fs::create_directories(Work / "fnt" / Deep);
    const std::string LongCom = "com/" + Deep + "X.COM";
    const std::string LongFont = "fnt/" + Deep + "X.FNT";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / LongCom, Com);
    WriteFile(Work / "X.COM", Com);
    ExpectRun({LongCom, LongFont}, 0,
              Banner + "\n" + LongCom + " --> " + LongFont + "\n" + HeightLine(8));
    EXPECT_TRUE(ReadFile(Work / LongFont) == ExpectedFont(Com));

    const std::string BackToWork = "com/" + Deep + "../../../../../../../X.COM";
    std::vector<std::pair<std::string, std::string>> Twins = {
        {LongCom, "fnt/../" + LongCom},
        {"X.COM", BackToWork},
        {BackToWork, "X.COM"},
    };
    if (TargetIsWindows())
        Twins.emplace_back(LongCom, "\\\\?\\" + WindowsPath(Work / LongCom));
    for (const auto &[ComName, Font] : Twins) {
        SCOPED_TRACE(ComName + " as " + Font);
        ExpectRun({ComName, Font}, 1,
                  Banner + "\a\nError: Font file `" + Font + "' would overwrite `" + ComName +
                      "'\n");
        EXPECT_TRUE(ReadFile(Work / LongCom) == Com);
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    }

    if (!TargetIsWindows())
        return;
    RunSetup Setup;
    Setup.WineDebug = "-all,+file";
    const RunResult Result = Start({LongCom, LongFont}, Setup);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_TRUE(
        TraceShowsOpen(Result.Err, Traced("\\\\?\\" + WindowsPath(Work / "com")), "GENERIC_READ"));
    EXPECT_TRUE(
        TraceShowsOpen(Result.Err, Traced("\\\\?\\" + WindowsPath(Work / "fnt")), "GENERIC_WRITE"));
}

// A short name in a folder whose full path is long: from a full path of 247
// characters on, the terminating zero included, a name is opened by its
// \\?\ full path on Windows, as wine's trace shows, and a shorter one as
// typed. The files open and compare as anywhere else, on every host but DOS.
TEST_F(Kestrune, ShortNamesInADeepFolderOpenByTheirFullPaths)
{
    if (TargetIsDos())
        GTEST_SKIP() << "DOS paths hold at most 64 characters";
    // A folder in which X.FNT's full path, as wine names it, is 247 long.
    const std::size_t Above = WindowsPath(Work).size() + 1;
    ASSERT_LT(Above, 200U) << "the temporary folder is too deep for this test";
    Work /= std::string(247 - Above - 1 - std::string("X.FNT").size(), 'd');
    fs::create_directory(Work);
    ASSERT_EQ(WindowsPath(Work / "X.FNT").size(), 247U);
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.CO", Com);
    WriteFile(Work / "X.COM", Com);
    ExpectRun({"X.CO", "X.FNT"}, 0, Banner + "\nX.CO --> X.FNT\n" + HeightLine(8));
    EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com));
    ExpectRun({"X.COM", "./X.COM"}, 1,
              Banner + "\a\nError: Font file `./X.COM' would overwrite `X.COM'\n");
    EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    if (!TargetIsWindows())
        return;
    RunSetup Setup;
    Setup.WineDebug = "-all,+file";
    const RunResult Result = Start({"X.CO", "X.FNT"}, Setup);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_TRUE(TraceShowsOpen(Result.Err, "X.CO\"", "GENERIC_READ"));
    EXPECT_TRUE(TraceShowsOpen(Result.Err, Traced("\\\\?\\" + WindowsPath(Work / "X.FNT\"")),
                               "GENERIC_WRITE"));
}

// DOS has no links, but one file has many names: any case, .\, C:, C:\,
// SUB\..\, / for \, names longer than 8.3, which DOS cuts short, and in
// DOSBox parts with trailing dots (WORK.\) and parts of three or more dots,
// each going up one folder fewer than it has dots. In a folder DOSBox
// mounts, a link on the host gives one file two names that no spelling
// tells apart: a folder linked to its own (LNK\X.COM) and a hard link
// (HARD.COM). Every one is refused, on DOS 2 (which has no canonical names)
// as on DOS 3.30 and DOSBox's default; so is a copy with the COM file's
// date, its length and its first bytes, whose loss would lose nothing.
TEST_F(Kestrune, EveryDosSpellingOfTheComFileIsRefused)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "these are DOS's spellings";
    const std::string Com = ComFile(8, WholeTable(8));
    std::string Near = Com;
    Near[100] = static_cast<char>(Near[100] ^ 1);
    // Each case starts from whole COM files, so a failure shows in its own
    // case alone. A COM file's name need not end in .COM. Beside X.COM:
    // copies with its date (SAME.COM), an hour older (OLDER.COM), and with
    // its date and length but a glyph byte apart (NEAR.COM).
    const auto WriteComFiles = [&] {
        for (const char *Name : {"X.COM", "LONGNAME.COM", "PLAIN", "SAME.COM", "OLDER.COM"})
            WriteFile(Work / Name, Com);
        WriteFile(Work / "NEAR.COM", Near);
        const fs::file_time_type Written = fs::last_write_time(Work / "X.COM");
        fs::last_write_time(Work / "SAME.COM", Written);
        fs::last_write_time(Work / "NEAR.COM", Written);
        fs::last_write_time(Work / "OLDER.COM", Written - std::chrono::hours(1));
    };
    WriteComFiles();
    fs::create_directories(Work / "SUB" / "DEEP");
    fs::create_hard_link(Work / "X.COM", Work / "HARD.COM");
    fs::create_directory_symlink(".", Work / "LNK");
    const std::set<std::string> Before = WorkFiles();
    const struct {
        const char *ComName;
        const char *Font;
    } Cases[] = {
        {"X.COM", "x.com"},
        {"X.COM", ".\\X.COM"},
        {"X.COM", "C:X.COM"},
        {"X.COM", "C:\\WORK\\X.COM"},
        {"X.COM", "SUB\\..\\X.COM"},
        {"x.com", "c:/work/sub/../.\\X.COM"},
        {"X.COM", "\\WORK\\SUB\\..\\X.COM"},
        {"LONGNAME.COM", "LONGNAMES.COM"},
        {"LONGNAMEXYZ.COM", "longname.comx"},
        {"X.COM", "C:\\WORK.\\X.COM"},
        {"X.COM", "SUB\\..\\..\\WORK.\\X.COM"},
        {"X.COM", "..\\WORK.\\X.COM"},
        {"\\work.\\x.com", "X.COM"},
        {"PLAIN", "plain."},
        {"X.COM", "SUB\\...\\WORK\\X.COM"},
        {"...\\WORK.\\X.COM", "SUB\\DEEP.\\...\\X.COM"},
        {"X.COM", "LNK\\X.COM"},
        {"lnk\\x.com", "X.COM"},
        {"X.COM", "HARD.COM"},
        {"HARD.COM", "LNK\\LNK\\X.COM"},
        {"X.COM", "SAME.COM"},
    };
    for (const char *Version : {"", "3 30", "2 0"}) {
        RunSetup Setup;
        Setup.DosVersion = Version;
        for (const auto &Case : Cases) {
            SCOPED_TRACE(DosLabel(Version) + ": " + Case.ComName + " as " + Case.Font);
            WriteComFiles();
            ExpectRun({Case.ComName, Case.Font}, 1,
                      Banner + "\a\nError: Font file `" + Case.Font + "' would overwrite `" +
                          Case.ComName + "'\n",
                      Setup);
            for (const char *Name : {"X.COM", "LONGNAME.COM", "PLAIN", "SAME.COM"})
                EXPECT_TRUE(ReadFile(Work / Name) == Com) << Name;
            EXPECT_EQ(WorkFiles(), Before);
        }
        // Another file is no twin: one next to the COM file, one whose name
        // begins with the COM file's, C:\X.COM, which SUB\...\ reaches
        // where SUB\..\ would reach the COM file, and the copies that differ
        // in their date or a byte, which are overwritten.
        const struct {
            const char *ComName;
            const char *Font;
            fs::path Written;
        } Others[] = {
            {"X.COM", "SUB\\..\\Y.FNT", Work / "Y.FNT"},
            {"X.COM", "C:\\WORK.\\Y.FNT", Work / "Y.FNT"},
            {"X.COM", "SUB\\...\\X.COM", Root / "X.COM"},
            {"PLAIN", "PLAIN.FNT", Work / "PLAIN.FNT"},
            {"X.COM", "OLDER.COM", Work / "OLDER.COM"},
            {"LNK\\X.COM", "NEAR.COM", Work / "NEAR.COM"},
        };
        for (const auto &Other : Others) {
            SCOPED_TRACE(DosLabel(Version) + ": " + Other.ComName + " to " + Other.Font);
            WriteComFiles();
            ExpectRun({Other.ComName, Other.Font}, 0,
                      Banner + "\n" + Other.ComName + " --> " + Other.Font + "\n" + HeightLine(8),
                      Setup);
            EXPECT_TRUE(ReadFile(Other.Written) == ExpectedFont(Com));
            EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
            EXPECT_TRUE(ReadFile(Work / "PLAIN") == Com);
            fs::remove(Other.Written);
            WriteComFiles();
            EXPECT_EQ(WorkFiles(), Before);
        }
        // A part with a dot after its extension's, a character that DOS
        // takes in no name (here where 8.3 would cut it off), or a name of 80
        // characters or more, is no DOS name: the create error, which DOS 3
        // and later give as they cannot name it, on DOS 2 too.
        std::string UpAndBack;
        while (UpAndBack.size() < 80)
            UpAndBack += "SUB\\..\\";
        const std::pair<std::string, std::string> Unnamed[] = {
            {"X.COM", "X.COM."},
            {"PLAIN", "PLAIN.."},
            {"X.COM", "X.COM|"},
            {"X.COM", "X.COM:"},
            {"X.COM", "X.COM<"},
            {"X.COM", "X.COM>"},
            {"X.COM", "X.COM\""},
            {"X.COM", "X.COM["},
            {"X.COM", "X.COM]"},
            {"X.COM", "X.COM;"},
            {"X.COM", "X.COM,"},
            {"X.COM", "X.COM="},
            {"LONGNAME.COM", "LONGNAME|.COM"},
            {"X.COM", UpAndBack + "X.COM"},
        };
        for (const auto &[ComName, Font] : Unnamed) {
            SCOPED_TRACE(DosLabel(Version) + ": " + ComName + " to " + Font);
            WriteComFiles();
            ExpectRun({ComName, Font}, 1,
                      Banner + "\a\nError: Can't create font file `" + Font + "'\n", Setup);
            EXPECT_TRUE(ReadFile(Work / ComName) == Com);
            EXPECT_EQ(WorkFiles(), Before);
        }
    }
}

// A DOS name never holds ? or *. On a FAT disk DOSBox takes such a name
// for the first file it matches, and on a mounted folder it would create a
// file of that very name: a COM file's name with one gets the open error, a
// font file's the create error, and no file is touched or made.
TEST_F(Kestrune, DosWildcardsNameNoFile)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "these are DOS's wildcards";
    const std::string Com = ComFile(8, WholeTable(8));
    const fs::path Image = Root / "FLOPPY.IMG";
    const std::vector<std::pair<std::string, std::string>> Files = {
        {"X.COM", Com}, {"OTHER.FNT", "an unrelated file"}, {"SUB/", ""}, {"SUB/X.COM", Com}};
    for (const auto &[Path, Bytes] : Files) {
        if (Path.back() == '/')
            fs::create_directory(Work / Path);
        else
            WriteFile(Work / Path, Bytes);
    }
    const std::set<std::string> Before = WorkFiles();
    const struct {
        const char *ComName;
        const char *Font;
    } Cases[] = {
        {"A:\\X.COM", "A:\\X.CO?"}, {"A:\\X.COM", "A:\\*.COM"},
        {"A:\\X.COM", "A:X.*"},     {"A:\\X.COM", "A:\\S?B\\X.COM"},
        {"X.COM", "A:\\*.*"},       {"A:\\X.CO?", "X.FNT"},
        {"A:*.COM", "X.FNT"},       {"X.COM", "X.CO?"},
        {"X.COM", "*.COM"},         {"X.COM", "X.*"},
        {"X.COM", "S?B\\X.COM"},    {"X.COM", "*.*"},
        {"X.CO?", "X.FNT"},         {"*.COM", "X.FNT"},
    };
    for (const char *Version : {"", "2 0"}) {
        RunSetup Setup;
        Setup.DosVersion = Version;
        Setup.Floppy = Image;
        for (const auto &Case : Cases) {
            SCOPED_TRACE(DosLabel(Version) + ": " + Case.ComName + " to " + Case.Font);
            MakeFloppy(Image, Files);
            const std::string ComName = Case.ComName;
            const bool ComIsPattern = ComName.find_first_of("?*") != std::string::npos;
            ExpectRun({Case.ComName, Case.Font}, 1,
                      Banner + (ComIsPattern
                                    ? "\a\nError: Can't open file `" + ComName + "' for reading.\n"
                                    : "\a\nError: Can't create font file `" +
                                          std::string(Case.Font) + "'\n"),
                      Setup);
            EXPECT_EQ(FloppyListing(Image),
                      (std::set<std::string>{"X.COM", "OTHER.FNT", "SUB/", "SUB/X.COM"}));
            for (const auto &[Path, Bytes] : Files) {
                if (Path.back() == '/')
                    continue;
                EXPECT_TRUE(FloppyFile(Image, Path) == Bytes) << "A:" << Path << " changed";
                EXPECT_TRUE(ReadFile(Work / Path) == Bytes) << Path << " changed";
            }
            EXPECT_EQ(WorkFiles(), Before);
        }
    }
}

// DOS 2 has no canonical names, so the program builds each full name from
// the current folder, which a real DOS keeps within 63 characters and
// DOSBox lets grow to 79. Every depth gives the answer DOS 3 and later
// give: a name DOSBox can still reach converts or is refused as the COM
// file, printed whole; one too long for DOS to name gets the open or the
// create error. None hangs.
TEST_F(Kestrune, DeepCurrentFoldersOnEveryDosVersion)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "the current folder's limits are DOS's";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    enum class Outcome { Converts, Overwrites, CannotOpen, CannotCreate };
    const struct {
        std::size_t Depth;  // the current folder's length, C:\ left out
        std::string ComName;
        std::string Font;
        Outcome Expected;
    } Cases[] = {
        {63, "X.COM", "X.FNT", Outcome::Converts},
        {63, "X.COM", "x.com", Outcome::Overwrites},
        {64, "X.COM", "X.FNT", Outcome::Converts},
        {64, "X.COM", "x.com", Outcome::Overwrites},
        // On its way to the COM file, a name that reaches 80 characters,
        // the folder's included, is more than DOS can name.
        {63, "X.COM", "BBBBBBBB\\CCCCCC\\..\\..\\X.COM", Outcome::Overwrites},
        {63, "X.COM", "BBBBBBBB\\CCCCCCC\\..\\..\\X.COM", Outcome::CannotCreate},
        {79, "X.COM", "X.FNT", Outcome::CannotOpen},
        {79, "\\WORK\\X.COM", "X.FNT", Outcome::CannotCreate},
        {79, "\\WORK\\X.COM", "..\\..\\..\\..\\..\\..\\..\\..\\..\\X.COM", Outcome::Overwrites},
    };
    for (const char *Version : {"", "3 30", "2 0"}) {
        for (const auto &Case : Cases) {
            // WORK, then parts of 8 letters, then a shorter one to fit.
            std::string Folder = "WORK";
            for (char Letter = 'A'; Folder.size() < Case.Depth; ++Letter) {
                const std::size_t Left = Case.Depth - Folder.size();
                Folder.append(1, '\\').append(Left > 9 ? 8 : Left - 1, Letter);
            }
            std::string HostFolder = Folder.substr(5);
            std::replace(HostFolder.begin(), HostFolder.end(), '\\', '/');
            const fs::path Deep = Work / HostFolder;
            SCOPED_TRACE(DosLabel(Version) + " in " + Folder + ": " + Case.ComName + " to " +
                         Case.Font);
            fs::create_directories(Deep);
            WriteFile(Deep / "X.COM", Com);
            RunSetup Setup;
            Setup.DosVersion = Version;
            Setup.DosFolder = "C:\\" + Folder;
            std::string Told;
            switch (Case.Expected) {
            case Outcome::Converts:
                Told = "\n" + Case.ComName + " --> " + Case.Font + "\n" + HeightLine(8);
                break;
            case Outcome::Overwrites:
                Told = "\a\nError: Font file `" + Case.Font + "' would overwrite `" + Case.ComName +
                       "'\n";
                break;
            case Outcome::CannotOpen:
                Told = "\a\nError: Can't open file `" + Case.ComName + "' for reading.\n";
                break;
            case Outcome::CannotCreate:
                Told = "\a\nError: Can't create font file `" + Case.Font + "'\n";
                break;
            }
            ExpectRun({Case.ComName, Case.Font}, Case.Expected == Outcome::Converts ? 0 : 1,
                      Banner + Told, Setup);
            if (Case.Expected == Outcome::Converts) {
                EXPECT_TRUE(ReadFile(Deep / "X.FNT") == ExpectedFont(Com));
                fs::remove(Deep / "X.FNT");
            } else {
                EXPECT_FALSE(fs::exists(Deep / "X.FNT"));
            }
            EXPECT_TRUE(ReadFile(Deep / "X.COM") == Com);
            EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
            fs::remove_all(Work / "A");
        }
    }
}

// On DOS 2 the full name is built from the drive the name gives, or the
// current one, and that drive's own current folder. Here the program runs
// in A:\FONTS, on a floppy image, while C:'s current folder is \WORK; a
// font it writes to the floppy is a plain file, which DIR lists.
TEST_F(Kestrune, DosNamesOnAnotherDrive)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "drive letters are DOS's";
    const std::string Com = ComFile(8, WholeTable(8));
    const fs::path Image = Root / "FLOPPY.IMG";
    const std::vector<std::pair<std::string, std::string>> Files = {
        {"X.COM", Com}, {"FONTS/", ""}, {"FONTS/X.COM", Com}};
    const std::set<std::string> Listed = {"X.COM", "FONTS/", "FONTS/X.COM"};
    const struct {
        const char *ComName;
        const char *Font;
        const char *OnFloppy;  // the font file it writes there, if any
        const char *InWork;    // the font file it writes in C:\WORK, if any
    } Cases[] = {
        {"X.COM", "A:\\FONTS\\X.COM", nullptr, nullptr},
        {"A:X.COM", "\\fonts\\x.com", nullptr, nullptr},
        {"\\X.COM", "A:..\\X.COM", nullptr, nullptr},
        {"C:\\WORK\\Y.COM", "C:Y.COM", nullptr, nullptr},
        {"X.COM", "X.FNT", "FONTS/X.FNT", nullptr},
        {"X.COM", "C:X.COM", nullptr, "X.COM"},
        {"\\X.COM", "C:Y.FNT", nullptr, "Y.FNT"},
    };
    for (const char *Version : {"", "3 30", "2 0"}) {
        RunSetup Setup;
        Setup.DosVersion = Version;
        Setup.Floppy = Image;
        Setup.DosFolder = "A:\\FONTS";
        for (const auto &Case : Cases) {
            SCOPED_TRACE(DosLabel(Version) + ": " + Case.ComName + " to " + Case.Font);
            MakeFloppy(Image, Files);
            fs::remove_all(Work);
            fs::create_directory(Work);
            WriteFile(Work / "Y.COM", Com);
            const bool Converts = Case.OnFloppy != nullptr || Case.InWork != nullptr;
            ExpectRun({Case.ComName, Case.Font}, Converts ? 0 : 1,
                      Banner + (Converts ? std::string("\n") + Case.ComName + " --> " + Case.Font +
                                               "\n" + HeightLine(8)
                                         : "\a\nError: Font file `" + std::string(Case.Font) +
                                               "' would overwrite `" + Case.ComName + "'\n"),
                      Setup);
            std::set<std::string> Expected = Listed;
            if (Case.OnFloppy != nullptr) {
                Expected.insert(Case.OnFloppy);
                EXPECT_TRUE(FloppyFile(Image, Case.OnFloppy) == ExpectedFont(Com));
            }
            EXPECT_EQ(FloppyListing(Image), Expected);
            EXPECT_TRUE(FloppyFile(Image, "X.COM") == Com);
            EXPECT_TRUE(FloppyFile(Image, "FONTS/X.COM") == Com);
            std::set<std::string> InWork = {"Y.COM"};
            if (Case.InWork != nullptr) {
                InWork.insert(Case.InWork);
                EXPECT_TRUE(ReadFile(Work / Case.InWork) == ExpectedFont(Com));
            }
            EXPECT_EQ(WorkFiles(), InWork);
            EXPECT_TRUE(ReadFile(Work / "Y.COM") == Com);
        }
    }
}

// Two files with one file index on two volumes are two files. Under wine a
// volume is a drive, and a file's index its Unix inode number: two fresh
// tmpfs, one for drive Y: and one for X:, give their first files the same
// number. The drives are made in a mount namespace of their own, whose
// wineserver sees them: the usual one is hidden there, so that another
// starts.
TEST_F(Kestrune, SameFileIndexOnTwoVolumesIsTwoFiles)
{
    if (!TargetIsWindows())
        GTEST_SKIP() << "these volumes are wine's drives";
    if (geteuid() != 0 || std::system("unshare --mount true 2>/dev/null") != 0)
        GTEST_SKIP() << "this machine lets the test make no mount namespace";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    WriteFile(Work / "X.FNT", "an old font");
    const std::string Script =
        "set -e; prefix=${WINEPREFIX:-$HOME/.wine}; drives=$prefix/dosdevices; "
        "for server in /tmp/.wine-$(id -u) /tmp/$(cat \"$prefix/wineserver\" 2>/dev/null); do "
        "if [ -d \"$server\" ]; then mount -t tmpfs -o mode=700 server \"$server\"; fi; done; "
        "mount -t tmpfs drives \"$drives\"; mkdir \"$drives/y\" \"$drives/x\"; "
        "mount -t tmpfs volume-y \"$drives/y\"; mount -t tmpfs volume-x \"$drives/x\"; "
        "ln -s \"$prefix/drive_c\" \"$drives/c:\"; ln -s / \"$drives/z:\"; "
        "ln -s y \"$drives/y:\"; ln -s x \"$drives/x:\"; "
        "cp X.COM \"$drives/y/X.COM\"; cp X.FNT \"$drives/x/X.FNT\"; "
        "if [ $(stat -c %i \"$drives/y/X.COM\") != $(stat -c %i \"$drives/x/X.FNT\") ]; then "
        "echo the two files have two inode numbers >&2; exit 125; fi; "
        "status=0; \"$0\" \"$@\" || status=$?; "
        "cp \"$drives/y/X.COM\" Y.COM; cp \"$drives/x/X.FNT\" X.FNT; exit $status";
    RunSetup Setup;
    Setup.Prefix = {"unshare", "--mount", "sh", "-c", Script};
    ExpectRun({"Y:\\X.COM", "X:\\X.FNT"}, 0, Banner + "\nY:\\X.COM --> X:\\X.FNT\n" + HeightLine(8),
              Setup);
    EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com)) << "the font's bytes differ";
    EXPECT_TRUE(ReadFile(Work / "Y.COM") == Com);
}

// The font file's name is looked up once, and the file it opened is checked:
// a symbolic link swapped between the COM file and another file while the
// program runs can never make it empty the COM file. Runs under wine are
// slower and fewer; a check dropped or done late shows within a few.
TEST_F(Kestrune, LinkSwappedDuringTheRunNeverEmptiesTheComFile)
{
    if (TargetIsDos())
        GTEST_SKIP() << "hundreds of runs under DOSBox take far too long";
    if (TargetIsWeb())
        GTEST_SKIP() << "node's file layer answers fstat by the name, not by the open file, so "
                        "no check can see a swap there; the page's files live in memory that "
                        "nothing else can change";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    // The link as the font file, and as both names: then it may lead to
    // X.COM for one lookup and to OTHER.FNT for the other, and neither file
    // may change.
    const struct {
        std::vector<std::string> Args;
        bool OtherWritten;
    } Cases[] = {{{"X.COM", "LINK"}, true}, {{"LINK", "LINK"}, false}};
    const int Runs = TargetIsWindows() ? 300 : 2000;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args[0]);
        WriteFile(Work / "OTHER.FNT", "");
        std::atomic<bool> Stop{false};
        std::thread Swapper([&] {
            for (bool ToCom = true; !Stop; ToCom = !ToCom) {
                fs::create_symlink(ToCom ? "X.COM" : "OTHER.FNT", Work / "NEXT");
                fs::rename(Work / "NEXT", Work / "LINK");
            }
        });
        for (int Run = 0; Run < Runs && !HasFailure(); ++Run) {
            Start(Case.Args);
            EXPECT_TRUE(ReadFile(Work / "X.COM") == Com)
                << "run " << Run << " changed the COM file";
            if (!Case.OtherWritten) {
                EXPECT_EQ(ReadFile(Work / "OTHER.FNT"), "") << "run " << Run << " wrote OTHER.FNT";
            }
        }
        Stop = true;
        Swapper.join();
    }
}

// A COM file that may not be written opens for reading, and is refused as
// the font file with the overwrite error, for root and for everyone else:
// its name is compared before anything is opened for writing. Root runs it
// as nobody as well; under DOS it runs DOSBox so, and DOSBox's DOS then
// finds the host file read-only (it ignores ATTRIB +R).
TEST_F(Kestrune, ReadOnlyComFileIsReadAndNeverOverwritten)
{
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    fs::permissions(Work / "X.COM",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<RunSetup> Users(1);
    if ((TargetIsNativeUnix() || TargetIsDos()) && geteuid() == 0) {
        // DOSBox writes the program's standard streams into Root.
        fs::permissions(Root, TargetIsDos() ? fs::perms::others_all : fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(Work, fs::perms::others_all, fs::perm_options::add);
        RunSetup Nobody;
        Nobody.Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // The build may lie in a folder that nobody may enter, as a clone
        // in a home folder does.
        Nobody.ProgramFolder = Root / "programs";
        Users.push_back(Nobody);
    }
    for (const RunSetup &Setup : Users) {
        SCOPED_TRACE(Setup.Prefix.empty() ? "as this user" : "as nobody");
        // Another spelling than the COM file's own, which a lookup must see.
        const std::string Twin = TargetIsDos() ? ".\\X.COM" : "./X.COM";
        ExpectRun({"X.COM", Twin}, 1,
                  Banner + "\a\nError: Font file `" + Twin + "' would overwrite `X.COM'\n", Setup);
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"X.COM"});
        ExpectRun({"X.COM", "X.FNT"}, 0, Banner + "\nX.COM --> X.FNT\n" + HeightLine(8), Setup);
        EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com));
        fs::remove(Work / "X.FNT");
    }
}

TEST_F(Kestrune, NameDifferingOnlyInCaseIsTheSameFileOnlyOnWindowsAndDos)
{
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    if (NamesIgnoreCase())
        ExpectRun({"X.COM", "x.com"}, 1,
                  Banner + "\a\nError: Font file `x.com' would overwrite `X.COM'\n");
    else
        ExpectRun({"X.COM", "x.com"}, 0, Banner + "\nX.COM --> x.com\n" + HeightLine(8));
    EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
}

// On Windows a colon in the font file's last component begins a stream's
// name: X.COM:s is a stream of the COM file, and is refused before it is
// opened for writing, which would create it (wine, which has no streams,
// would create a file of that name). A drive's colon (Z:, the drive wine
// runs the program on) begins no stream. Elsewhere the colon is a character
// of a file's name.
TEST_F(Kestrune, StreamOfTheComFileIsRefusedBeforeItIsCreated)
{
    if (TargetIsDos())
        GTEST_SKIP() << "a DOS name holds no colon but its drive's";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    for (const std::string Font : {"X.COM:s", "x.com:s:$DATA", "Z:X.COM:s"}) {
        SCOPED_TRACE(Font);
        if (TargetIsWindows()) {
            ExpectRun({"X.COM", Font}, 1,
                      Banner + "\a\nError: Font file `" + Font + "' would overwrite `X.COM'\n");
            EXPECT_EQ(WorkFiles(), std::set<std::string>{"X.COM"});
            RunSetup Setup;
            Setup.WineDebug = "-all,+file";
            const RunResult Result = Start({"X.COM", Font}, Setup);
            EXPECT_EQ(Result.Status, 1);
            EXPECT_TRUE(TraceShowsOpen(Result.Err, Font + "\"", "QUERY_ACCESS"));
            EXPECT_FALSE(TraceShowsOpen(Result.Err, Font + "\"", "GENERIC_WRITE"));
        } else {
            ExpectRun({"X.COM", Font}, 0, Banner + "\nX.COM --> " + Font + "\n" + HeightLine(8));
            EXPECT_TRUE(ReadFile(Work / Font) == ExpectedFont(Com));
            fs::remove(Work / Font);
        }
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    }
}

// On Windows and DOS a reserved device name, with any extension, is that
// device, as in every program there; elsewhere it is an ordinary name.
TEST_F(Kestrune, ReservedDeviceNameIsTheDeviceOnlyOnWindowsAndDos)
{
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    for (const std::string Font : {"NUL", "nul.fnt"}) {
        SCOPED_TRACE(Font);
        ExpectRun({"X.COM", Font}, 0, Banner + "\nX.COM --> " + Font + "\n" + HeightLine(8));
        if (NamesIgnoreCase())
            EXPECT_FALSE(fs::exists(Work / Font));
        else
            EXPECT_TRUE(ReadFile(Work / Font) == ExpectedFont(Com));
    }
}

// --- Writing the font -------------------------------------------------------

// Starts KESTRUNE_PIPE_SERVER under wine, serving \\.\pipe\Name and
// keeping what it receives in Kept: its process once the pipe is open to a
// client, or -1.
pid_t ServePipe(const std::string &Name, const fs::path &Kept)
{
    const std::string Runner = Setting("KESTRUNE_RUNNER");
    const std::string Server = Setting("KESTRUNE_PIPE_SERVER");
    EXPECT_FALSE(Server.empty()) << "KESTRUNE_PIPE_SERVER unset";
    const std::string Output = WindowsPath(Kept);
    const char *Argv[] = {Runner.c_str(), Server.c_str(), Name.c_str(), Output.c_str(), nullptr};
    int Ready[2] = {-1, -1};
    EXPECT_EQ(pipe2(Ready, O_CLOEXEC), 0);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Ready[1], 1);
    pid_t Child = -1;
    const int Spawned =
        posix_spawnp(&Child, Argv[0], &Actions, nullptr, const_cast<char *const *>(Argv), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Ready[1]);
    std::string Said;
    char Byte = 0;
    while (Spawned == 0 && Said.find('\n') == std::string::npos && read(Ready[0], &Byte, 1) == 1)
        Said += Byte;
    close(Ready[0]);
    EXPECT_EQ(Said, Text("ready\n")) << "the pipe server did not start";
    return Spawned == 0 ? Child : -1;
}

// On Windows a name in the named pipes' namespace, in any case and with
// either separator, is the pipe: the program opens it once, so the server,
// which takes one client, gets the font whole from its one connection.
TEST_F(Kestrune, NamedPipeAsFontFileGetsTheFont)
{
    if (!TargetIsWindows())
        GTEST_SKIP() << "the named pipes' namespace is Windows'";
    const std::string Com = ComFile(16, WholeTable(16));
    WriteFile(Work / "X.COM", Com);
    // The test's own folder names its pipes, so that concurrent runs never
    // share one.
    const std::string Pipe = Root.filename().string();
    const std::string LongPipe = Pipe + std::string(240 - Pipe.size(), 'p');
    // The last name is past the long-path threshold, and opened as
    // \\?\pipe\ and the rest.
    const struct {
        std::string Prefix;
        std::string Pipe;
    } Cases[] = {
        {"\\\\.\\pipe\\", Pipe + "-a"}, {"\\\\?\\PIPE\\", Pipe + "-b"}, {"//./Pipe/", Pipe + "-c"},
        {"//?/pipe\\", Pipe + "-d"},    {"\\\\.\\pipe\\", LongPipe},
    };
    for (const auto &Case : Cases) {
        const std::string Font = Case.Prefix + Case.Pipe;
        SCOPED_TRACE(Font);
        const fs::path Kept = Root / "PIPE.OUT";
        fs::remove(Kept);
        const pid_t Server = ServePipe(Case.Pipe, Kept);
        ASSERT_GT(Server, 0);
        ExpectRun({"X.COM", Font}, 0, Banner + "\nX.COM --> " + Font + "\n" + HeightLine(16));
        int WaitStatus = 0;
        EXPECT_EQ(waitpid(Server, &WaitStatus, 0), Server);
        EXPECT_TRUE(WIFEXITED(WaitStatus) && WEXITSTATUS(WaitStatus) == 0)
            << "the pipe server got no client";
        EXPECT_TRUE(ReadFile(Kept) == ExpectedFont(Com)) << "the font's bytes differ";
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"X.COM"});
    }
}

TEST_F(Kestrune, FullDiskIsReported)
{
    if (TargetIsWindows() || TargetIsDos())
        GTEST_SKIP() << "/dev/full, a device that is always full, exists only on Unix";
    const std::string WriteError = "\a\nError: Can't write font file `/dev/full'\n";
    const struct {
        int Height;
        std::size_t Length;
        std::string Messages;
    } Cases[] = {
        {8, WholeTable(8), HeightLine(8) + WriteError},
        {16, WholeTable(16), HeightLine(16) + WriteError},
        {255, WholeTable(255), HeightLine(255) + WriteError},
        {8, 100, HeightLine(8) + Short + "1 of 2048" + Padded + WriteError},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Height);
        WriteFile(Work / "X.COM", ComFile(Case.Height, Case.Length));
        ExpectRun({"X.COM", "/dev/full"}, 1, Banner + "\nX.COM --> /dev/full\n" + Case.Messages);
    }
}

// A full disk under DOS: a floppy image with 3 KB left, too little for a
// 4096-byte font, or for the pieces of a height above 16.
TEST_F(Kestrune, FullFloppyIsReported)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "a floppy image is mounted under DOSBox only";
    const fs::path Image = Root / "FLOPPY.IMG";
    const std::string Make =
        "set -e; img='" + Image.string() +
        "'; mkfs.fat -C \"$img\" 360 >/dev/null; "
        "free=$(MTOOLS_SKIP_CHECK=1 mdir -i \"$img\" :: | awk '/bytes free/ { gsub(/[^0-9]/, "
        "\"\"); "
        "print }'); head -c $((free - 3072)) /dev/zero >\"$img.fill\"; "
        "MTOOLS_SKIP_CHECK=1 mcopy -i \"$img\" \"$img.fill\" ::FILL.BIN; rm \"$img.fill\"";
    for (const int Height : {16, 255}) {
        SCOPED_TRACE(Height);
        fs::remove(Image);
        ASSERT_EQ(std::system(Make.c_str()), 0) << "cannot make the floppy image";
        WriteFile(Work / "X.COM", ComFile(Height, WholeTable(Height)));
        RunSetup Setup;
        Setup.Floppy = Image;
        ExpectRun({"X.COM", "A:\\X.FNT"}, 1,
                  Banner + "\nX.COM --> A:\\X.FNT\n" + HeightLine(Height) +
                      "\a\nError: Can't write font file `A:\\X.FNT'\n",
                  Setup);
    }
}

// DOSBox's EMS device, EMMXXXX0, fails every read and every write: a COM
// file that DOS cannot read holds no font, and a font that DOS would not
// take gets the write error, never success. (DOSBox never fails a close.)
TEST_F(Kestrune, ReadsAndWritesThatDosFailsAreReported)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "EMMXXXX0 is DOSBox's device";
    WriteFile(Work / "X.COM", ComFile(8, WholeTable(8)));
    ExpectRun({"EMMXXXX0", "X.FNT"}, 1,
              Banner + "\nEMMXXXX0 --> X.FNT\n\a\nError: No font found in `EMMXXXX0'\n");
    EXPECT_EQ(ReadFile(Work / "X.FNT"), "");
    ExpectRun({"X.COM", "EMMXXXX0"}, 1,
              Banner + "\nX.COM --> EMMXXXX0\n" + HeightLine(8) +
                  "\a\nError: Can't write font file `EMMXXXX0'\n");
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"X.COM", "X.FNT"}));
}

// The program runs in 16 KB of memory, its program segment prefix included;
// given less than it needs, it says so and stops before touching a file.
TEST_F(Kestrune, DosMemoryIsCheckedBeforeAnythingRuns)
{
    if (!TargetIsDos())
        GTEST_SKIP() << "only DOS loads the program into a block of memory it may not fit";
    const std::string Com = ComFile(16, WholeTable(16));
    WriteFile(Work / "X.COM", Com);
    RunSetup Setup;
    Setup.DosMemory = 16 * 1024 / 16;
    ExpectRun({"X.COM", "X.FNT"}, 0, Banner + "\nX.COM --> X.FNT\n" + HeightLine(16), Setup);
    EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com));
    fs::remove(Work / "X.FNT");

    // Room for the prefix and the file with a little stack, which DOS loads
    // the program into, but not for its 4 KB glyph buffer.
    const std::uintmax_t Loaded = 256 + fs::file_size(Setting("KESTRUNE_PROGRAM")) + 512;
    Setup.DosMemory = static_cast<int>(Loaded / 16);
    ExpectRun({"X.COM", "X.FNT"}, 1, "\a\nError: Not enough memory\n", Setup);
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"X.COM"});
}

// --- Closed standard streams ------------------------------------------------

// Run with any of standard input, output and error closed, neither file may
// take a stream's place: the font holds the table alone, and the status is
// what it would be otherwise.
TEST_F(Kestrune, ClosedStandardStreamsNeverReachTheFont)
{
    const struct {
        const char *Label;
        std::size_t Length;
        int Status;
        std::string Messages;
    } Cases[] = {
        {"whole", WholeTable(16), 0, HeightLine(16)},
        {"short", 100, 1, HeightLine(16) + Short + "1 of 4096" + Padded},
        {"no font", 40, 1, NoFont},
    };
    for (const auto &Case : Cases) {
        const std::string Com = ComFile(16, Case.Length);
        WriteFile(Work / "X.COM", Com);
        for (int Closed = 1; Closed < 8; ++Closed) {
            // wine's own start-up breaks with standard error and another
            // stream closed (its server connection lands on them), before
            // the program runs; Windows itself has no such descriptors.
            if (TargetIsWindows() && (Closed & 4) != 0 && Closed != 4)
                continue;
            SCOPED_TRACE(std::string(Case.Label) + ", closed mask " + std::to_string(Closed));
            RunSetup Setup;
            Setup.Closed = Closed;
            const RunResult Result = Start({"X.COM", "X.FNT"}, Setup);
            EXPECT_EQ(Result.Status, Case.Status);
            const std::string Told = Banner + "\nX.COM --> X.FNT\n" + Case.Messages;
            EXPECT_EQ(Result.Err, (Closed & 4) != 0 ? "" : Text(Told));
            EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com)) << "the font's bytes differ";
            EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
        }
    }
}

// Each closed stream is filled with one end of a pipe of the program's own,
// never a file, so that whatever /dev holds (here a mount namespace whose
// /dev is empty, or holds a FIFO as its null device) and whatever the other
// streams are open on, the font and the messages go where they should: a
// message to a closed stream is lost, and a font file that names a closed
// stream gets the create error. Files the streams are open on never change.
TEST_F(Kestrune, ClosedStreamsAreFilledWithPipesNeverFiles)
{
    if (!TargetIsNativeUnix())
        GTEST_SKIP() << "a mount namespace applies to a Unix program run directly";
    if (std::system("unshare --mount true 2>/dev/null") != 0)
        GTEST_SKIP() << "this machine lets the test make no mount namespace";
    const std::string Com = ComFile(16, WholeTable(16));
    const std::string Told = Banner + "\nX.COM --> X.FNT\n" + HeightLine(16);
    const std::string FifoNull = "mkfifo /dev/null && ";
    const struct {
        std::string Dev;  // what is done to the empty /dev first
        const char *Font;
        const char *Closing;
        int Status;
        std::string Messages;
    } Cases[] = {
        {"", "X.FNT", "<&-", 0, Told},
        {"", "X.FNT", "<&- >&-", 0, Told},
        {"", "X.FNT", "2>&-", 0, ""},
        {"", "X.FNT", "<&- >&- 2>&-", 0, ""},
        {"", "X.FNT", "2>&- >OUT.TXT", 0, ""},
        {"", "X.FNT", "2>&- <>IN.TXT", 0, ""},
        {"", "/proc/self/fd/1", ">&- <IN.TXT", 1,
         Banner + "\a\nError: Can't create font file `/proc/self/fd/1'\n"},
        {FifoNull, "X.FNT", "<&-", 0, Told},
        {FifoNull, "X.FNT", "<&- >&- 2>&-", 0, ""},
    };
    WriteFile(Work / "X.COM", Com);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Dev + Case.Font + " " + Case.Closing);
        fs::remove(Work / "X.FNT");
        fs::remove(Work / "OUT.TXT");
        WriteFile(Work / "IN.TXT", "what standard input holds\n");
        RunSetup Setup;
        // A run that hangs is ended, and fails on its status.
        Setup.Prefix = {"unshare", "--mount", "sh", "-c",
                        "mount -t tmpfs empty /dev && " + Case.Dev +
                            "exec timeout 10 \"$0\" \"$@\" " + Case.Closing};
        ExpectRun({"X.COM", Case.Font}, Case.Status, Case.Messages, Setup);
        EXPECT_EQ(fs::exists(Work / "X.FNT"), Case.Status == 0);
        if (Case.Status == 0) {
            EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com)) << "the font's bytes differ";
        }
        EXPECT_EQ(ReadFile(Work / "IN.TXT"), "what standard input holds\n");
        EXPECT_EQ(ReadFile(Work / "OUT.TXT"), "");
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    }
}

// A name that leads to a closed stream's filler names no file: the font
// would go into the filler and be lost, and the COM file would be read from
// the program's own pipe, waiting for ever or taking back its own messages.
// Either gets its error before anything is opened for writing (a timeout
// ends a run that waits); standard error, when closed, loses that message
// too.
TEST_F(Kestrune, NamesLeadingToAClosedStreamAreRefused)
{
    if (!TargetIsNativeUnix())
        GTEST_SKIP() << "/dev/stdout and /proc/self/fd are a Unix process's own";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    WriteFile(Work / "F.FNT", "old");
    const std::string Create = "\a\nError: Can't create font file `";
    const std::string Open = "\a\nError: Can't open file `";
    const struct {
        std::vector<std::string> Args;
        int Closed;
        std::string Error;
    } Cases[] = {
        {{"X.COM", "/dev/stdout"}, 2, Create + "/dev/stdout'\n"},
        {{"X.COM", "/dev/fd/1"}, 2, Create + "/dev/fd/1'\n"},
        {{"X.COM", "/dev/stdin"}, 1, Create + "/dev/stdin'\n"},
        {{"X.COM", "/proc/self/fd/2"}, 4, ""},
        {{"/dev/stdout", "F.FNT"}, 2, Open + "/dev/stdout' for reading.\n"},
        {{"/proc/self/fd/1", "F.FNT"}, 2, Open + "/proc/self/fd/1' for reading.\n"},
        {{"/dev/stdin", "F.FNT"}, 1, Open + "/dev/stdin' for reading.\n"},
        {{"/dev/stderr", "F.FNT"}, 4, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args[0] + " " + Case.Args[1]);
        RunSetup Setup;
        Setup.Closed = Case.Closed;
        Setup.Prefix = {"timeout", "10"};
        ExpectRun(Case.Args, 1, Case.Closed == 4 ? "" : Banner + Case.Error, Setup);
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"F.FNT", "X.COM"}));
        EXPECT_EQ(ReadFile(Work / "F.FNT"), "old");
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    }
}

// An old font file stays as it was unless the program knows it opened
// another file than the COM file and emptied it: when the stream cannot be
// made (no memory left), the open file's identity cannot be read (it may be
// the COM file) or it cannot be emptied, it gets the create error or the
// overwrite error, as a preloaded library makes each call fail.
TEST_F(Kestrune, FontFileThatCannotBeOpenedWholeKeepsItsOldBytes)
{
    if (!TargetIsNativeUnix())
        GTEST_SKIP() << "the failure is injected by preloading into a Unix program";
    WriteFile(Work / "X.COM", ComFile(8, WholeTable(8)));
    const struct {
        const char *Call;
        std::string Error;
    } Cases[] = {
        {"fdopen", "Can't create font file `OLD.FNT'"},
        {"fstat", "Font file `OLD.FNT' would overwrite `X.COM'"},
        {"ftruncate", "Can't create font file `OLD.FNT'"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Call);
        WriteFile(Work / "OLD.FNT",
                  "old font bytes, more of them than the font has: " + std::string(4096, 'x'));
        RunSetup Setup;
        Setup.Prefix = {"env", std::string("LD_PRELOAD=") + KESTRUNE_FAILING_CALLS,
                        std::string("KESTRUNE_FAIL=") + Case.Call};
        ExpectRun({"X.COM", "OLD.FNT"}, 1, Banner + "\a\nError: " + Case.Error + "\n", Setup);
        EXPECT_EQ(ReadFile(Work / "OLD.FNT"),
                  "old font bytes, more of them than the font has: " + std::string(4096, 'x'));
    }
}

// A font file with nothing in it has nothing to be emptied of: one made by
// the run, or an empty one there before, is written without a call to
// empty it, which ext4 answers with a write to the disk at its close. A
// preloaded library makes that call fail, and the font is written all the
// same.
TEST_F(Kestrune, FontFileEmptyAlreadyIsWrittenWithoutEmptying)
{
    if (!TargetIsNativeUnix())
        GTEST_SKIP() << "the failure is injected by preloading into a Unix program";
    const std::string Com = ComFile(8, WholeTable(8));
    WriteFile(Work / "X.COM", Com);
    for (const bool There : {false, true}) {
        SCOPED_TRACE(There ? "an empty file there before" : "no file there before");
        fs::remove(Work / "NEW.FNT");
        if (There)
            WriteFile(Work / "NEW.FNT", "");
        RunSetup Setup;
        Setup.Prefix = {"env", std::string("LD_PRELOAD=") + KESTRUNE_FAILING_CALLS,
                        "KESTRUNE_FAIL=ftruncate"};
        ExpectRun({"X.COM", "NEW.FNT"}, 0, Banner + "\nX.COM --> NEW.FNT\n" + HeightLine(8), Setup);
        EXPECT_TRUE(ReadFile(Work / "NEW.FNT") == ExpectedFont(Com));
    }
}

// --- Broken pipes and size limits -------------------------------------------

// A write that fails never kills the run. A message that cannot reach
// standard error is lost and changes nothing else; a font that cannot be
// written in full is reported.
TEST_F(Kestrune, BrokenPipesAndSizeLimitsNeverKillTheRun)
{
    if (!TargetIsNativeUnix())
        GTEST_SKIP() << "SIGPIPE and SIGXFSZ are Unix's signals";
    const std::string WriteError = "\a\nError: Can't write font file `";
    const struct {
        const char *Label;
        int Height;
        std::size_t Length;
        const char *Font;
        Sink Out;
        Sink Err;
        std::vector<std::string> Prefix;
        int Status;
        std::string Messages;    // after the banner; none when standard error is gone
        std::size_t FontLength;  // how much of the expected font the file holds
    } Cases[] = {
        {"standard error gone, whole font",
         16,
         WholeTable(16),
         "X.FNT",
         Sink::File,
         Sink::Gone,
         {},
         0,
         "",
         4096},
        {"standard error gone, short table",
         16,
         100,
         "X.FNT",
         Sink::File,
         Sink::Gone,
         {},
         1,
         "",
         4096},
        {"font to a pipe whose reader leaves",
         255,
         WholeTable(255),
         "/dev/stdout",
         Sink::Stalled,
         Sink::File,
         {},
         1,
         "\nX.COM --> /dev/stdout\n" + HeightLine(255) + WriteError + "/dev/stdout'\n",
         0},
        {"font past a 1024-byte size limit",
         16,
         WholeTable(16),
         "X.FNT",
         Sink::File,
         Sink::File,
         {"prlimit", "--fsize=1024"},
         1,
         "\nX.COM --> X.FNT\n" + HeightLine(16) + WriteError + "X.FNT'\n",
         1024},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Label);
        const std::string Com = ComFile(Case.Height, Case.Length);
        WriteFile(Work / "X.COM", Com);
        fs::remove(Work / "X.FNT");
        RunSetup Setup;
        Setup.Out = Case.Out;
        Setup.Err = Case.Err;
        Setup.Prefix = Case.Prefix;
        ExpectRun({"X.COM", Case.Font}, Case.Status,
                  Case.Err == Sink::Gone ? "" : Banner + Case.Messages, Setup);
        if (Case.FontLength > 0) {
            EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com).substr(0, Case.FontLength))
                << "the font's bytes differ";
        }
        EXPECT_TRUE(ReadFile(Work / "X.COM") == Com);
    }
}

// --- COM files that cannot seek ---------------------------------------------

// A pipe or a FIFO gives the same messages, status and font as the file.
TEST_F(Kestrune, ComFileFromAPipeOrFifoIsReadForward)
{
    if (TargetIsWindows() || TargetIsDos())
        GTEST_SKIP() << "the pipe and the FIFO here are Unix ones";
    if (TargetIsWeb())
        GTEST_SKIP() << "node's file layer seeks a pipe without an error and then reads "
                        "nothing from it; the page reads only files";
    const struct {
        const char *Label;
        int Height;
        std::size_t Length;
        int Status;
        std::string Messages;  // with COM for the file's name
    } Cases[] = {
        {"whole", 255, WholeTable(255) + 70000, 0, HeightLine(255)},
        {"short", 8, WholeTable(8) - 1, 1,
         HeightLine(8) + "\a\nError: `COM' holds only 2047 of 2048" + Padded},
        {"len99", 8, 99, 1, HeightLine(8) + "\a\nError: `COM' holds only 0 of 2048" + Padded},
        {"no byte 50", 8, 50, 1, "\a\nError: No font found in `COM'\n"},
    };
    for (const auto &Case : Cases) {
        const std::string Com = ComFile(Case.Height, Case.Length);
        for (const Feed Source : {Feed::Pipe, Feed::Fifo}) {
            const std::string Name = Source == Feed::Pipe ? "/dev/stdin" : "FIFO.COM";
            SCOPED_TRACE(std::string(Case.Label) + " from " + Name);
            std::string Messages = Case.Messages;
            if (const std::size_t At = Messages.find("`COM'"); At != std::string::npos)
                Messages.replace(At, 5, "`" + Name + "'");
            RunSetup Setup;
            Setup.Source = Source;
            Setup.Bytes = Com;
            ExpectRun({Name, "X.FNT"}, Case.Status,
                      Banner + "\n" + Name + " --> X.FNT\n" + Messages, Setup);
            EXPECT_TRUE(ReadFile(Work / "X.FNT") == ExpectedFont(Com)) << "the font's bytes differ";
            fs::remove(Work / "FIFO.COM");
        }
    }
}

}  // namespace
