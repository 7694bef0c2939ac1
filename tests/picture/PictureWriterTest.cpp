// Writing frames: every format is checked with independent tools (PIL for
// size, resolution and pixels; ImageMagick for the JPEG quality; tiffinfo
// for the TIFF layout), and every failure is reported.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/picture/PictureReader.h"
#include "platform/picture/PictureWriter.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace picture_test;

namespace {

// Max and Mean default to 255, and the sizes to 0, so output that is missing or cannot be parsed
// fails the checks.
struct PilReport {
    std::string Format, Mode;
    int Width = 0, Height = 0;
    double DpiX = 0, DpiY = 0;
    int Max = 255;
    double Mean = 255;
};

// Runs the Python checker on the file and the expected PPM, then reads its output in field order.
// The exit status is not checked; parsing stops at the first field that does not fit, leaving the
// defaults.
PilReport CheckWithPil(const std::string& file, const std::string& expectedPpm) {
    const ToolResult r =
        RunTool({"/usr/bin/python3", MORPH_SOURCE_DIR "/tests/picture/check_picture.py", file, expectedPpm});
    PilReport p;
    std::istringstream in(r.Out);
    in >> p.Format >> p.Mode >> p.Width >> p.Height >> p.DpiX >> p.DpiY >> p.Max >> p.Mean;
    return p;
}

// TolMax and TolMean bound the largest and the mean channel difference from the expected pixels.
struct WriteCase {
    const char* Name;       // the extension's case varies on purpose
    const char* PilFormat;
    TPictureFormat Format;
    int TolMax;
    double TolMean;
};

// Lets the test framework print a case by its file name.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.Name; }

class SavedFrame : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SavedFrame, DecodesInIndependentToolsAtItsSizeAnd96Dpi) {
    const WriteCase& c = GetParam();
    TempDir dir;
    TBitmap frame = Pattern(61, 47);  // odd sizes: padded rows, partial blocks
    WritePpm(dir.File("expected.ppm"), frame);
    std::string path = dir.File(c.Name);
    ASSERT_NO_THROW(SavePictureFile(frame, path));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"expected.ppm", c.Name}));  // no temporary left
    // The format is detected from the written bytes, not the name, so upper-case extensions must
    // still yield the right signature.
    EXPECT_EQ(DetectPictureFormat(FileBytes(path).data(), FileBytes(path).size()), c.Format);

    PilReport pil = CheckWithPil(path, dir.File("expected.ppm"));
    EXPECT_EQ(pil.Format, c.PilFormat);
    EXPECT_EQ(pil.Mode, "RGB");
    EXPECT_EQ(pil.Width, 61);
    EXPECT_EQ(pil.Height, 47);
    // A resolution stored in other units comes back slightly off; PNG's 3,780 pixels per metre
    // reads as about 96.01 dpi.
    EXPECT_NEAR(pil.DpiX, 96, 0.05);
    EXPECT_NEAR(pil.DpiY, 96, 0.05);
    EXPECT_LE(pil.Max, c.TolMax);
    EXPECT_LE(pil.Mean, c.TolMean);

    // Asks for the format, width, height and quality estimate, separated by spaces.
    const ToolResult im = RunTool({"/usr/bin/identify", "-format", "%m %w %h %Q", path});
    EXPECT_EQ(im.Status, 0);
    std::istringstream in(im.Out);
    std::string magick;
    int w = 0, h = 0, quality = 0;
    in >> magick >> w >> h >> quality;
    EXPECT_EQ(w, 61);
    EXPECT_EQ(h, 47);
    // Quality is compared only for JPEG files.
    if (c.Format == TPictureFormat::Jpeg) {
        EXPECT_EQ(quality, 90) << im.Out;
    }

    if (c.Format == TPictureFormat::Tiff) {
        const ToolResult info = RunTool({"/usr/bin/tiffinfo", "-D", path});
        EXPECT_EQ(info.Status, 0) << info.Out << info.Err;
        // Each line must appear verbatim in tiffinfo's output. The TIFF is expected to hold
        // JPEG-compressed YCbCr data in a single plane.
        for (const char* line : {"Image Width: 61 Image Length: 47", "Bits/Sample: 8", "Samples/Pixel: 3",
                                 "Compression Scheme: JPEG", "Photometric Interpretation: YCbCr",
                                 "Resolution: 96, 96 pixels/inch", "Planar Configuration: single image plane"})
            EXPECT_NE(info.Out.find(line), std::string::npos) << line << "\n" << info.Out << info.Err;
    }

    // And our own reader reads it back alike.
    Difference back = Compare(ReadPictureFile(path), frame);
    // Only the largest difference is bounded for the read-back.
    EXPECT_LE(back.Max, c.TolMax);
}

// BMP and PNG are lossless and must match exactly; JPEG and JPEG-compressed TIFF allow a channel
// off by up to 8 and a mean of 1.5. The name lambda turns "frame.TIFF" into "frame_TIFF".
INSTANTIATE_TEST_SUITE_P(
    Picture, SavedFrame,
    ::testing::Values(WriteCase{"frame.bmp", "BMP", TPictureFormat::Bmp, 0, 0},
                      WriteCase{"frame.png", "PNG", TPictureFormat::Png, 0, 0},
                      WriteCase{"frame.jpg", "JPEG", TPictureFormat::Jpeg, 8, 1.5},
                      WriteCase{"frame.JPEG", "JPEG", TPictureFormat::Jpeg, 8, 1.5},
                      WriteCase{"frame.tif", "TIFF", TPictureFormat::Tiff, 8, 1.5},
                      WriteCase{"frame.TIFF", "TIFF", TPictureFormat::Tiff, 8, 1.5}),
    [](const auto& info) { return TestName(info.param.Name); });

TEST(SavePicture, OtherDepthsAreWrittenAs24Bits) {
    TempDir dir;
    // A 32-bit frame with one pixel set; all other pixels must read back black.
    TBitmap frame(5, 4, pf32bit);
    frame.SetPixel(2, 1, RGBColor(10, 200, 30));
    SavePictureFile(frame, dir.File("deep.png"));
    TBitmap back = ReadPictureFile(dir.File("deep.png"));
    EXPECT_EQ(At(back, 2, 1), (Rgb{10, 200, 30}));
    EXPECT_EQ(At(back, 0, 0), (Rgb{0, 0, 0}));
}

TEST(SavePicture, ReplacesAnExistingFile) {
    TempDir dir;
    SavePictureFile(Filled(4, 4, {255, 0, 0}), dir.File("f.bmp"));
    // The second save is smaller and another colour, so a width of 2 shows the file was replaced,
    // not patched.
    SavePictureFile(Filled(2, 3, {0, 0, 255}), dir.File("f.bmp"));
    TBitmap back = ReadPictureFile(dir.File("f.bmp"));
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(At(back, 1, 2), (Rgb{0, 0, 255}));
}

TEST(SavePicture, EveryFailureIsReported) {
    TempDir dir;
    TBitmap frame = Pattern(20, 10);
    // An existing file that a failed save must leave unchanged.
    WriteBytes(dir.File("old.gif"), {'o', 'l', 'd'});

    // An unknown extension or no extension at all is unsupported.
    EXPECT_THROW(SavePictureFile(frame, dir.File("frame.xyz")), EPictureUnsupported);
    EXPECT_THROW(SavePictureFile(frame, dir.File("frame")), EPictureUnsupported);
    // An empty bitmap fails even when the target exists.
    EXPECT_THROW(SavePictureFile(TBitmap(), dir.File("old.gif")), EPictureError);
    // A missing folder raises the file-creation error.
    EXPECT_THROW(SavePictureFile(frame, dir.File("missing/frame.png")), EFCreateError);
    EXPECT_THROW(SavePictureFile(TBitmap(), dir.File("empty.png")), EPictureError);
    // An explicit Unknown format overrides the .bmp extension.
    EXPECT_THROW(SavePictureFile(frame, dir.File("forced.bmp"), TPictureFormat::Unknown), EPictureUnsupported);

    std::string error;
    // The Try variant reports failure through its return value and puts the path into the message.
    EXPECT_FALSE(TrySavePictureFile(frame, dir.File("missing/frame.jpg"), &error));
    EXPECT_NE(error.find("missing/frame.jpg"), std::string::npos) << error;
    EXPECT_TRUE(TrySavePictureFile(frame, dir.File("ok.jpeg"), &error));

    // Nothing half-written is left, and the old file is as it was.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ok.jpeg", "old.gif"}));
    // Compares the bytes as well, since the name alone would not show whether a failed save had
    // overwritten the file.
    EXPECT_EQ(FileBytes(dir.File("old.gif")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// A GIF frame is cut into 17 x 15 tiles, each with its own table of exactly
// its colours: flattened by independent tools it is the frame, pixel for
// pixel, however many colours the frame has.
TEST(SavePicture, GifTilesFlattenToTheFrame) {
    TempDir dir;
    TBitmap frame(61, 47, pf24bit);  // 2,867 colours, odd sizes
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x) frame.SetPixel(x, y, RGBColor(std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t((x * y) & 255)));
    WritePpm(dir.File("expected.ppm"), frame);
    const std::string gif = dir.File("frame.GIF");
    ASSERT_NO_THROW(SavePictureFile(frame, gif));
    // Flattening composes every tile onto one canvas, which must equal the frame.
    ASSERT_EQ(RunTool({"/usr/bin/convert", gif, "-layers", "flatten", dir.File("flat.ppm")}).Status, 0);
    PilReport flat = CheckWithPil(dir.File("flat.ppm"), dir.File("expected.ppm"));
    EXPECT_EQ(flat.Width, 61);
    // A largest difference of 0 means the flattened result matches pixel for pixel.
    EXPECT_EQ(flat.Max, 0);
    // 4 x 4 tiles, each with a local colour table.
    const ToolResult info = RunTool({"/usr/bin/identify", "-format", "%w %h %X%Y|", gif});
    // Each frame prints one '|', so 16 bars mean 16 tiles: 61 = 3 * 17 + 10 and 47 = 3 * 15 + 2
    // give four columns and four rows.
    EXPECT_EQ(std::count(info.Out.begin(), info.Out.end(), '|'), 16) << info.Out;
    EXPECT_NE(info.Out.find("17 15 +17+15|"), std::string::npos) << info.Out;
    // The last tile is the 10 x 2 remainder at 51 = 3 * 17 and 45 = 3 * 15.
    EXPECT_NE(info.Out.find("10 2 +51+45|"), std::string::npos) << info.Out;
    // Read back through our own reader as well: the first tile.
    const TBitmap first = ReadPictureFile(gif);
    // (16, 14) is the bottom-right pixel of the first 17 x 15 tile.
    EXPECT_EQ(At(first, 16, 14), At(frame, 16, 14));
}

TEST(SavePicture, StreamsCarryEachFormatsSignature) {
    TBitmap frame = Pattern(17, 15);
    for (TPictureFormat f : {TPictureFormat::Bmp, TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::Tiff}) {
        TMemoryStream out;
        // The marker byte checks that WritePicture starts at the stream's position, so detection
        // and reading begin at offset 1.
        out.WriteByte(0xAA);  // written at the stream's position
        WritePicture(frame, out, f);
        ASSERT_GT(out.Bytes().size(), 1u);
        EXPECT_EQ(DetectPictureFormat(out.Bytes().data() + 1, out.Bytes().size() - 1), f) << PictureFormatName(f);
        EXPECT_EQ(ReadPicture(out.Bytes().data() + 1, out.Bytes().size() - 1).Width(), 17);
    }
}

}  // namespace
