// The transfer on its own, for what a single run of the program cannot show.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "kestrune.h"

namespace {

std::FILE *FileHolding(const std::string &Bytes)
{
    std::FILE *File = std::tmpfile();
    std::fwrite(Bytes.data(), 1, Bytes.size(), File);
    std::rewind(File);
    return File;
}

std::string Contents(std::FILE *File)
{
    std::fflush(File);
    std::rewind(File);
    std::string Bytes;
    for (int C; (C = std::fgetc(File)) != EOF;)
        Bytes += static_cast<char>(C);
    return Bytes;
}

std::string ComWithTable(int Height, const std::string &Table)
{
    std::string Com(99, 'h');
    Com[50] = static_cast<char>(Height);
    return Com + Table;
}

// A second transfer in the same process must pad a short table with zeros,
// not with the bytes an earlier, longer table left behind.
TEST(Transfer, ShortTablePadsWithZerosAfterAnEarlierTransfer)
{
    std::FILE *FirstCom = FileHolding(ComWithTable(16, std::string(16 * 256, '\xFF')));
    std::FILE *FirstFont = std::tmpfile();
    TransferFont(FirstCom, FirstFont);

    std::FILE *Com = FileHolding(ComWithTable(16, "glyphs"));
    std::FILE *Font = std::tmpfile();
    const TransferResult Result = TransferFont(Com, Font);
    EXPECT_TRUE(Result.FontFound);
    EXPECT_EQ(Result.CharHeight, 16);
    EXPECT_EQ(Result.GlyphBytesFound, 6);
    EXPECT_EQ(Result.GlyphBytesWanted, 16 * 256);
    EXPECT_FALSE(Result.WriteFailed);
    std::string Expected = "glyphs";
    Expected.resize(16 * 256, '\0');
    EXPECT_TRUE(Contents(Font) == Expected);

    std::fclose(Font);
    std::fclose(Com);
    std::fclose(FirstFont);
    std::fclose(FirstCom);
}

// A COM file that cannot seek (a pipe) is read forward to both offsets,
// and gives the font a file with the same bytes gives.
TEST(Transfer, UnseekableComFileIsReadForward)
{
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const std::string Table(8 * 256, 'g');
    const std::string Com = ComWithTable(8, Table) + "after the table";
    ASSERT_EQ(write(Pipe[1], Com.data(), Com.size()), static_cast<ssize_t>(Com.size()));
    close(Pipe[1]);
    std::FILE *ComStream = fdopen(Pipe[0], "rb");
    std::FILE *Font = std::tmpfile();

    testing::internal::CaptureStderr();
    const TransferResult Result = TransferFont(ComStream, Font);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n8x8 Font Size Detected\n");
    EXPECT_TRUE(Result.FontFound);
    EXPECT_EQ(Result.GlyphBytesFound, 8 * 256);
    EXPECT_TRUE(Contents(Font) == Table);

    std::fclose(Font);
    std::fclose(ComStream);
}

}  // namespace
