// Kestrune's entry: checks the command line, opens the COM file and creates
// the font file, runs the transfer, and tells how the run ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kestrune.h"
#include "port.h"

int main(int argc, char *argv[])
{
    if (!PrepareProcess())
        return EXIT_FAILURE;
    int ArgumentCount = argc;
    char **Arguments = ProgramArguments(&ArgumentCount, argv);

    Message(BannerLine);

    if (ArgumentCount != 3) {
        Message(UsageFormat, Bell);
        Message(ExampleLine);
        return EXIT_FAILURE;
    }
    const char *VennaretComFile = Arguments[1];
    const char *FontFile = Arguments[2];

    // The same name typed twice is looked up by no one: another process may
    // rename another file over it between two lookups.
    if (std::strcmp(VennaretComFile, FontFile) == 0) {
        Message(OverwriteErrorFormat, Bell, FontFile, VennaretComFile);
        return EXIT_FAILURE;
    }

    FileIdentity ComIdentity{};
    std::FILE *VennaretCom = OpenInputFile(VennaretComFile, &ComIdentity);
    if (VennaretCom == nullptr) {
        Message(OpenErrorFormat, Bell, VennaretComFile);
        return EXIT_FAILURE;
    }

    std::FILE *Font = nullptr;
    const OutputOpen FontOpen = CreateOutputFile(FontFile, ComIdentity, &Font);
    if (FontOpen == OutputOpen::IsKept) {
        Message(OverwriteErrorFormat, Bell, FontFile, VennaretComFile);
        std::fclose(VennaretCom);
        return EXIT_FAILURE;
    }
    if (FontOpen == OutputOpen::Failed) {
        Message(CreateErrorFormat, Bell, FontFile);
        std::fclose(VennaretCom);
        return EXIT_FAILURE;
    }

    Message(TransferLineFormat, VennaretComFile, FontFile);

    const TransferResult Result = TransferFont(VennaretCom, Font);
    bool Complete = true;
    if (!Result.FontFound) {
        Message(NoFontFormat, Bell, VennaretComFile);
        Complete = false;
    } else if (Result.GlyphBytesFound < Result.GlyphBytesWanted) {
        Message(ShortTableFormat, Bell, VennaretComFile, Result.GlyphBytesFound,
                Result.GlyphBytesWanted);
        Complete = false;
    }

    const bool FontWritten = CloseOutputFile(Font) && !Result.WriteFailed;
    if (!FontWritten) {
        Message(WriteErrorFormat, Bell, FontFile);
        Complete = false;
    }
    std::fclose(VennaretCom);

    return Complete ? EXIT_SUCCESS : EXIT_FAILURE;
}
