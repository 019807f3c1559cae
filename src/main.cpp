// Kestrune's entry: checks the command line, opens the COM file and creates
// the font file, runs the transfer, and tells how the run ended.
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "kestrune.h"

namespace {

#ifdef _WIN32
// Windows has no inode numbers (stat gives 0 for every file); a file is known
// by its volume's serial number and its file index on that volume.
bool NamesOpenFile(std::FILE *Open, const char *Name)
{
    // The C runtime hands the handle out as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const HANDLE OpenHandle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Open)));
    const HANDLE NameHandle =
        CreateFileA(Name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (NameHandle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION OpenInfo;
    BY_HANDLE_FILE_INFORMATION NameInfo;
    const bool Same = GetFileInformationByHandle(OpenHandle, &OpenInfo) != 0 &&
                      GetFileInformationByHandle(NameHandle, &NameInfo) != 0 &&
                      OpenInfo.dwVolumeSerialNumber == NameInfo.dwVolumeSerialNumber &&
                      OpenInfo.nFileIndexHigh == NameInfo.nFileIndexHigh &&
                      OpenInfo.nFileIndexLow == NameInfo.nFileIndexLow;
    CloseHandle(NameHandle);
    return Same;
}
#else
// True when Name is the file already open as Open, by whatever path or link:
// creating it for writing would empty the COM file before it is read.
bool NamesOpenFile(std::FILE *Open, const char *Name)
{
    struct stat OpenStat {};
    struct stat NameStat {};
    if (fstat(fileno(Open), &OpenStat) != 0 || stat(Name, &NameStat) != 0)
        return false;
    return OpenStat.st_dev == NameStat.st_dev && OpenStat.st_ino == NameStat.st_ino;
}
#endif

// A write counts only once the stream has flushed and closed without error.
bool CloseWritten(std::FILE *File)
{
    const bool Clean = std::ferror(File) == 0;
    return std::fclose(File) == 0 && Clean;
}

}  // namespace

int main(int argc, char *argv[])
{
    std::fputs(BannerLine, stderr);

    if (argc != 3) {
        std::fprintf(stderr, UsageFormat, Bell);
        std::fputs(ExampleLine, stderr);
        return EXIT_FAILURE;
    }
    const char *VennaretComFile = argv[1];
    const char *FontFile = argv[2];

    std::FILE *VennaretCom = std::fopen(VennaretComFile, "rb");
    if (VennaretCom == nullptr) {
        std::fprintf(stderr, OpenErrorFormat, Bell, VennaretComFile);
        return EXIT_FAILURE;
    }

    if (NamesOpenFile(VennaretCom, FontFile)) {
        std::fprintf(stderr, OverwriteErrorFormat, Bell, FontFile, VennaretComFile);
        std::fclose(VennaretCom);
        return EXIT_FAILURE;
    }

    std::FILE *Font = std::fopen(FontFile, "wb");
    if (Font == nullptr) {
        std::fprintf(stderr, CreateErrorFormat, Bell, FontFile);
        std::fclose(VennaretCom);
        return EXIT_FAILURE;
    }

    std::fprintf(stderr, TransferLineFormat, VennaretComFile, FontFile);

    const TransferResult Result = TransferFont(VennaretCom, Font);
    bool Complete = true;
    if (!Result.FontFound) {
        std::fprintf(stderr, NoFontFormat, Bell, VennaretComFile);
        Complete = false;
    } else if (Result.GlyphBytesFound < Result.GlyphBytesWanted) {
        std::fprintf(stderr, ShortTableFormat, Bell, VennaretComFile, Result.GlyphBytesFound,
                     Result.GlyphBytesWanted);
        Complete = false;
    }

    const bool FontWritten = CloseWritten(Font) && !Result.WriteFailed;
    if (!FontWritten) {
        std::fprintf(stderr, WriteErrorFormat, Bell, FontFile);
        Complete = false;
    }
    std::fclose(VennaretCom);

    return Complete ? EXIT_SUCCESS : EXIT_FAILURE;
}
