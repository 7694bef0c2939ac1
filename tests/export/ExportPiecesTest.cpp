// The export's building blocks: the AVI writer record, the Flash page and
// frame pictures, the mail client's arguments, the progress texts.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "export/AviWriter.h"
#include "export/ExportTexts.h"
#include "export/FlashMovie.h"
#include "export/Mail.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"
#include "tests/export/FlashPageText.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/RunTool.h"

namespace {


// Binary mode keeps the bytes as stored, so the CR LF line ends that the Flash page test compares
// are not translated on reading.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a 24-bit frame whose rows are w*3 bytes, each set to x*7 + y*13 + seed*31 wrapped to a
// byte. For example, byte 1 of row 0 with seed 1 is 38, so frames with different seeds differ.
TBitmap Frame(int w, int h, int seed) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) b.ScanLine(y)[x] = std::uint8_t(x * 7 + y * 13 + seed * 31);
    return b;
}

}  // namespace

TEST(ExportTexts, ElapsedTime) {
    const struct {
        long long Seconds;
        const char* Text;
    } cases[] = {{0, "00 : 00"}, {75, "01 : 15"}, {3725, "02 : 05"}, {59, "00 : 59"}, {-5, "00 : 00"}};
    for (auto c : cases) EXPECT_EQ(FormatElapsed(c.Seconds), c.Text) << c.Seconds;
}

TEST(ExportTexts, FileSizes) {
    const struct {
        long long Size;
        const char* Text;
    } cases[] = {{1023, "1023 Byte"},      {1024, "1 KB"},           {1048575, "1023 KB"},
                 {1572864, "1.50 MB"},     {1049600, "1.00 MB"},     {0, "0 Byte"},
                 {5368709120LL, "5120.00 MB"}};
    for (auto c : cases) EXPECT_EQ(FileSizeText(c.Size), c.Text) << c.Size;
}

TEST(AviWriter, WritesEveryFrameAt25FramesPerSecond) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("movie.avi").toStdString();
    // The 40 given here is expected to come out as the 25/1 frame rate that ffprobe reports,
    // matching 1000 / 40.
    AviWriter* w = AviWriterOpen(path, 40, nullptr);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 5; ++i) {
        // A width of 33 gives 99-byte rows, which are not a multiple of four, and the probe must
        // still read back 33 by 17.
        const TBitmap f = Frame(33, 17, i);
        EXPECT_EQ(AviWriterAddFrame(w, &f), AVIERR_OK);
    }
    EXPECT_EQ(AviWriterFrames(w), 5u);
    EXPECT_EQ(AviWriterClose(w), AVIERR_OK);
    const ToolResult probe =
        RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                 "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0", path});
    // -count_frames makes ffprobe decode the stream, so the final 5 counts frames actually stored
    // rather than a header value.
    EXPECT_EQ(probe.Out, "rawvideo,33,17,bgr24,25/1,5\n") << probe.Err;
}

TEST(AviWriter, RefusesBadCallsAndKeepsAnOldFileOnAbort) {
    EXPECT_EQ(AviWriterAddFrame(nullptr, nullptr), AVIERR_BADHANDLE);
    EXPECT_EQ(AviWriterClose(nullptr), AVIERR_BADHANDLE);
    QTemporaryDir dir;
    const std::string path = dir.filePath("keep.avi").toStdString();
    // The file already at the path must survive every failed or aborted write below.
    WriteWholeFile(path, "old", 3);
    AviWriter* w = AviWriterOpen(path, 40, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(AviWriterAddFrame(w, nullptr), AVIERR_BADPARAM);
    TBitmap paletted(4, 4, pf8bit);
    EXPECT_EQ(AviWriterAddFrame(w, &paletted), AVIERR_BADPARAM);
    const TBitmap first = Frame(8, 8, 0), other = Frame(9, 8, 0);
    EXPECT_EQ(AviWriterAddFrame(w, &first), AVIERR_OK);
    EXPECT_EQ(AviWriterAddFrame(w, &other), AVIERR_BADSIZE);
    // After a size mismatch the writer stays failed, and even a frame of the first size is
    // refused.
    EXPECT_EQ(AviWriterAddFrame(w, &first), AVIERR_ERROR);  // the failure sticks
    AviWriterAbort(w);
    EXPECT_EQ(ReadText(path), "old");
    // A failed writer is not put in place by closing either.
    w = AviWriterOpen(path, 40, nullptr);
    EXPECT_EQ(AviWriterAddFrame(w, &first), AVIERR_OK);
    EXPECT_EQ(AviWriterAddFrame(w, &other), AVIERR_BADSIZE);
    EXPECT_NE(AviWriterClose(w), AVIERR_OK);
    EXPECT_EQ(ReadText(path), "old");
    // Opening fails at once with null when the folder does not exist.
    EXPECT_EQ(AviWriterOpen("/nonexistent-folder/x.avi", 40, nullptr), nullptr);
}

TEST(FlashPage, HasItsEightLinesWithCrLf) {
    QTemporaryDir dir;
    const std::string page = dir.filePath("page.html").toStdString();
    // The movie name is the page name with its extension replaced by .swf in the same folder.
    EXPECT_EQ(MoviePathForPage(page), dir.filePath("page.swf").toStdString());
    WriteHtmlPage(page, "page.swf");
    const std::string expected = ExpectedFlashPage("page.swf");
    EXPECT_EQ(ReadText(page), expected);
}

TEST(FlashPage, MovieNamesAreUrlEncoded) {
    // Space, quote and angle brackets are percent-encoded, UTF-8 characters are encoded byte by
    // byte, and -, _, ~ and . are kept.
    EXPECT_EQ(UrlEncodeFileName("My Photo\"><script>.swf"), "My%20Photo%22%3E%3Cscript%3E.swf");
    EXPECT_EQ(UrlEncodeFileName("照片.swf"), "%E7%85%A7%E7%89%87.swf");
    EXPECT_EQ(UrlEncodeFileName("a-b_c~1.swf"), "a-b_c~1.swf");
}

TEST(FlashPage, FramesBecomeJpegFilesOfQuality90) {
    QTemporaryDir dir;
    const std::string bmp = dir.filePath("M1.bmp").toStdString(), jpg = dir.filePath("M1.jpg").toStdString();
    Frame(64, 48, 1).SaveToFile(bmp);
    ConvertBmpToJpeg(bmp, jpg);
    EXPECT_EQ(RunTool({"/usr/bin/identify", "-format", "%m %w %h %Q", jpg}).Out, "JPEG 64 48 90");
    // A missing source bitmap must throw rather than write an empty JPEG.
    EXPECT_THROW(ConvertBmpToJpeg(dir.filePath("missing.bmp").toStdString(), jpg), std::exception);
}

TEST(Mail, ArgumentsInOrder) {
    MailRequest r;
    // Empty To and Body values add no arguments.
    r.Set("To", "");
    r.Set("Subject", kProductWebAddress);
    r.Set("Body", "");
    r.Set("Attachment0", "/tmp/page.html");
    r.Set("Attachment1", "/tmp/page.swf");
    // Attachments are read from index 0 until the first missing number, so with Attachment2 unset
    // this one is skipped.
    r.Set("Attachment3", "/tmp/never.swf");  // after a gap: not attached
    const std::vector<std::string> expected = {"--subject", kProductWebAddress, "--attach", "/tmp/page.html",
                                               "--attach", "/tmp/page.swf"};
    EXPECT_EQ(MailClientArguments(r), expected);
    r.Set("To", "friend@example.org");
    // A recipient, once set, is the last argument.
    EXPECT_EQ(MailClientArguments(r).back(), "friend@example.org");
}

TEST(Mail, RunsTheMailClientWithoutAShellAndReportsFailures) {
    QTemporaryDir dir;
    const std::string log = dir.filePath("args.txt").toStdString();
    const std::string stub = dir.filePath("xdg-email").toStdString();
    {
        std::ofstream s(stub);
        // The stub logs each argument on its own line and exits with STUB_EXIT, or 0 if that is
        // unset.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\nexit ${STUB_EXIT:-0}\n";
    }
    std::system(("chmod +x '" + stub + "'").c_str());
    const std::string oldPath = std::getenv("PATH");
    // Putting the temporary folder first on PATH makes the stub the xdg-email that SendMail finds.
    setenv("PATH", (dir.path().toStdString() + ":" + oldPath).c_str(), 1);
    FakeDialogs dialogs;
    MailRequest r;
    r.Set("Subject", "s; rm -rf x");
    r.Set("Attachment0", "/tmp/a file$(x).gif");
    EXPECT_EQ(SendMail(r), 0);
    // The shell characters arrive literally, which shows the arguments were passed without a
    // shell.
    EXPECT_EQ(ReadText(log), "--subject\ns; rm -rf x\n--attach\n/tmp/a file$(x).gif\n");
    EXPECT_TRUE(dialogs.Texts().empty());
    setenv("STUB_EXIT", "3", 1);
    // The client's exit code is returned and reported in exactly one dialog.
    EXPECT_EQ(SendMail(r), 3);
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    unsetenv("STUB_EXIT");
    // No mail client at all.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_NE(SendMail(r), 0);
    EXPECT_EQ(dialogs.Texts().size(), 2u);
    // PATH is restored so later tests find the real tools.
    setenv("PATH", oldPath.c_str(), 1);
}
