// kestrune-convert's entry: checks the command line, reads the raw font,
// creates the output (and for an atlas its BMFont file), writes each in its
// format, and tells how the run ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "formats.h"
#include "port.h"

namespace {

enum class Format { Psf, Bdf, TrueType, Png, Unknown };

struct Extension {
    const char *Text;
    Format Names;
};
constexpr Extension Extensions[] = {{".psf", Format::Psf},
                                    {".bdf", Format::Bdf},
                                    {".ttf", Format::TrueType},
                                    {".png", Format::Png}};
// The atlas's BMFont file takes the atlas's name with this extension, which
// no disk takes for the raw font's .FNT, whether or not it ignores case.
constexpr char BmFontExtension[] = ".font";

// The longest name the program takes apart: the longest a Windows command
// line carries, in WTF-8.
constexpr std::size_t NameRoom = 3 * 32768;

unsigned char RawBuffer[RawLengthMost + 1];
unsigned char OutputBuffer[OutputRoomMost];
char Stem[NameRoom];
char BmFontName[NameRoom + sizeof BmFontExtension];

bool IsSeparator(char C)
{
    return C == '/' || C == '\\';
}

// Where Name's last component starts.
const char *BaseName(const char *Name)
{
    const char *Base = Name;
    for (const char *At = Name; *At != '\0'; ++At)
        if (IsSeparator(*At))
            Base = At + 1;
    return Base;
}

// Where Name's extension starts: its last dot after the last separator, or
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

Format FormatOf(const char *Name)
{
    const char *Dot = ExtensionOf(Name);
    for (const Extension &Known : Extensions)
        // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
        if (SameIgnoringCase(Dot, Known.Text))
            return Known.Names;
    return Format::Unknown;
}

// The code page a decimal number names: 0 for anything else.
int CodePageNumber(const char *Text)
{
    int Number = 0;
    for (const char *At = Text; *At != '\0'; ++At) {
        if (*At < '0' || *At > '9' || Number > 99999)
            return 0;
        Number = Number * 10 + (*At - '0');
    }
    return Number;
}

// Copies Name from Start up to End, NUL-ended, into Into of IntoRoom bytes:
// false when it does not fit.
bool CopyPart(const char *Start, const char *End, char *Into, std::size_t IntoRoom)
{
    const auto Length = static_cast<std::size_t>(End - Start);
    if (Length >= IntoRoom)
        return false;
    std::memcpy(Into, Start, Length);
    Into[Length] = '\0';
    return true;
}

// A write counts only once the stream has flushed and closed without error.
bool CloseWritten(std::FILE *File)
{
    const bool Clean = std::ferror(File) == 0;
    return std::fclose(File) == 0 && Clean;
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

// Creates the output Name under the same policy kestrune creates its font
// file with: a name that leads to the raw font is refused before anything
// is opened for writing. nullptr, told, when it cannot be had.
std::FILE *CreateOutput(const char *Name, const FileIdentity &Raw, const char *RawName)
{
    std::FILE *Output = nullptr;
    const OutputOpen Opening = CreateOutputFile(Name, Raw, &Output);
    if (Opening == OutputOpen::IsInput) {
        Message(OutputOverwriteFormat, ConvertBell, Name, RawName);
        return nullptr;
    }
    if (Opening == OutputOpen::Failed) {
        Message(OutputCreateFormat, ConvertBell, Name);
        return nullptr;
    }
    return Output;
}

// Writes Length bytes of the output buffer to Output and closes it: false,
// told, when the file did not take them all.
bool WriteOutput(std::FILE *Output, const char *Name, std::size_t Length)
{
    const bool Written =
        Length <= sizeof OutputBuffer && std::fwrite(OutputBuffer, 1, Length, Output) == Length;
    if (!CloseWritten(Output) || !Written) {
        Message(OutputWriteFormat, ConvertBell, Name);
        return false;
    }
    return true;
}

std::size_t Convert(Format Into, const FontFace &Face)
{
    switch (Into) {
    case Format::Psf:
        return WritePsf(Face, OutputBuffer, sizeof OutputBuffer);
    case Format::Bdf:
        return WriteBdf(Face, OutputBuffer, sizeof OutputBuffer);
    case Format::TrueType:
        return WriteTrueType(Face, OutputBuffer, sizeof OutputBuffer);
    case Format::Png:
    case Format::Unknown:
        break;
    }
    return WritePng(Face, OutputBuffer, sizeof OutputBuffer);
}

int Usage(const char *Bell)
{
    Message(ConvertUsageFormat, Bell);
    Message(ConvertHelpFormat, KnownCodePages);
    return *Bell == '\0' ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!PrepareProcess())
        return EXIT_FAILURE;
    char **Arguments = ProgramArguments(&argc, argv);

    Message(ConvertBannerLine);

    if (argc == 2 && std::strcmp(Arguments[1], "--help") == 0)
        return Usage("");
    if (argc == 2 && std::strcmp(Arguments[1], "--version") == 0) {
        Message(ConvertVersionFormat, KESTRUNE_VERSION);
        return EXIT_SUCCESS;
    }
    int Next = 1;
    const char *CodePageName = nullptr;
    if (argc > 1 && std::strcmp(Arguments[1], "--codepage") == 0) {
        CodePageName = argc > 2 ? Arguments[2] : nullptr;
        Next = 3;
    }
    if (argc - Next != 2)
        return Usage(ConvertBellText);
    const char *RawName = Arguments[Next];
    const char *OutputName = Arguments[Next + 1];

    const int CodePage = CodePageName != nullptr ? CodePageNumber(CodePageName) : DefaultCodePage;
    const char32_t *Points = CodePagePoints(CodePage);
    if (Points == nullptr) {
        Message(CodePageErrorFormat, ConvertBell, CodePageName, KnownCodePages);
        return EXIT_FAILURE;
    }
    const Format Into = FormatOf(OutputName);
    const char *Dot = ExtensionOf(OutputName);
    if (Into == Format::Unknown) {
        Message(ExtensionErrorFormat, ConvertBell, OutputName);
        return EXIT_FAILURE;
    }
    // The stem names the font; the atlas's BMFont file is the output's name
    // with its own extension.
    if (!CopyPart(BaseName(OutputName), Dot, Stem, sizeof Stem) ||
        !CopyPart(OutputName, Dot, BmFontName, sizeof BmFontName - sizeof BmFontExtension + 1)) {
        Message(OutputCreateFormat, ConvertBell, OutputName);
        return EXIT_FAILURE;
    }
    std::strcat(BmFontName, BmFontExtension);

    FileIdentity RawIdentity{};
    std::FILE *Raw = OpenInputFile(RawName, &RawIdentity);
    if (Raw == nullptr) {
        Message(RawOpenErrorFormat, ConvertBell, RawName);
        return EXIT_FAILURE;
    }
    const long RawLength = ReadRawFont(Raw);
    if (RawLength < 0) {
        Message(RawReadErrorFormat, ConvertBell, RawName);
        std::fclose(Raw);
        return EXIT_FAILURE;
    }
    if (!RawFontFits(RawName, RawLength)) {
        std::fclose(Raw);
        return EXIT_FAILURE;
    }
    const FontFace Face{RawBuffer, static_cast<int>(RawLength / static_cast<long>(RawGlyphCount)),
                        Points, Stem};

    std::FILE *Output = CreateOutput(OutputName, RawIdentity, RawName);
    if (Output == nullptr) {
        std::fclose(Raw);
        return EXIT_FAILURE;
    }
    std::FILE *BmFont = nullptr;
    if (Into == Format::Png) {
        BmFont = CreateOutput(BmFontName, RawIdentity, RawName);
        if (BmFont == nullptr) {
            std::fclose(Output);
            std::fclose(Raw);
            return EXIT_FAILURE;
        }
    }

    Message(ConvertLineFormat, RawName, OutputName);
    if (BmFont != nullptr)
        Message(ConvertLineFormat, RawName, BmFontName);
    Message(FontLineFormat, Face.Height, CodePage);

    bool Complete = WriteOutput(Output, OutputName, Convert(Into, Face));
    if (BmFont != nullptr) {
        const std::size_t Length =
            WriteBmFont(Face, BaseName(OutputName), OutputBuffer, sizeof OutputBuffer);
        Complete = WriteOutput(BmFont, BmFontName, Length) && Complete;
    }
    std::fclose(Raw);

    return Complete ? EXIT_SUCCESS : EXIT_FAILURE;
}
