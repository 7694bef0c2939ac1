// GIF pictures as the import shows them: the frames up to the first one held
// on screen, composed as ImageMagick composes them; the program's own tiled
// GIF comes back as it was saved; damage is shown as far as it goes and said.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "platform/core/Exceptions.h"
#include "platform/picture/PictureReader.h"
#include "platform/picture/PictureWriter.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/ClaimingGifs.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace picture_test;

namespace {

const char* const kPython = "/usr/bin/python3";
const char* const kConvert = "/usr/bin/convert";

// A 12 x 9 animation made by PIL: frame i is a 4 x 4 block of its own
// colour at (1 + 3i, 2 + i) on a transparent screen, with the given delays
// (hundredths) and one disposal for every frame.
const char* const kAnimationScript = R"(import sys
from PIL import Image
out, delays, disposal = sys.argv[1], [int(d) for d in sys.argv[2].split(',')], int(sys.argv[3])
pal = [255,255,255, 200,10,20, 10,200,30, 20,30,220] + [0]*(768-12)
frames = []
for i, d in enumerate(delays):
    im = Image.new('P', (12, 9), 0)
    im.putpalette(pal)
    for y in range(2 + i, 6 + i):
        for x in range(1 + 3 * i, 5 + 3 * i):
            im.putpixel((x, y), 1 + i % 3)
    frames.append(im)
frames[0].save(out, save_all=True, append_images=frames[1:], duration=[d * 10 for d in delays],
               transparency=0, disposal=disposal, optimize=False, loop=0)
)";

class GifReading : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kPython, X_OK) != 0 || access(kConvert, X_OK) != 0) GTEST_SKIP() << "python3-pil or imagemagick missing";
    }
    // ImageMagick's coalesced frame index of the file, over white.
    TBitmap Coalesced(const std::string& gif, int index) {
        const std::string pattern = Dir.File("coalesced_%d.ppm");
        EXPECT_EQ(RunTool({kConvert, gif, "-coalesce", "-background", "white", "-alpha", "remove", "-alpha", "off",
                           "+adjoin", pattern})
                      .Status,
                  0);
        return ReadPpm(Dir.File("coalesced_" + std::to_string(index) + ".ppm"));
    }
    TempDir Dir;
};

TEST_F(GifReading, AnAnimationShowsItsFramesUpToTheFirstHeldOne) {
    const std::string script = Dir.File("anim.py");
    WriteBytes(script, std::vector<std::uint8_t>(kAnimationScript, kAnimationScript + std::strlen(kAnimationScript)));
    struct Case {
        const char* Delays;
        int Disposal;  // 1 keep, 2 background, 3 previous
        int Shown;     // the coalesced frame the picture equals
    } cases[] = {
        {"0,10,10", 1, 1}, {"0,0,10", 1, 2}, {"10,0,0", 1, 0}, {"0,0,0", 1, 2},
        {"0,10,0", 2, 1},  {"0,0,10", 2, 2}, {"0,10,0", 3, 1}, {"0,0,10", 3, 2},
    };
    for (const Case& k : cases) {
        const std::string name = std::string(k.Delays) + " disposal " + std::to_string(k.Disposal);
        SCOPED_TRACE(name);
        const std::string gif = Dir.File("anim.gif");
        ASSERT_EQ(RunTool({kPython, script, gif, k.Delays, std::to_string(k.Disposal)}).Status, 0);
        TPictureWarnings warnings;
        const TBitmap ours = ReadPictureFile(gif, &warnings);
        EXPECT_TRUE(warnings.empty());
        const TBitmap theirs = Coalesced(gif, k.Shown);
        ASSERT_EQ(ours.Width(), theirs.Width());
        ASSERT_EQ(ours.Height(), theirs.Height());
        EXPECT_EQ(Compare(ours, theirs).Max, 0);
    }
}

// Saved as tiles of 17 x 15, each with its own colours: read back equal to
// the same picture saved as BMP, and to ImageMagick's composition.
TEST_F(GifReading, TheProgramsOwnTiledGifComesBackWhole) {
    const TBitmap picture = Pattern(61, 40);
    const std::string gif = Dir.File("frame.gif"), bmp = Dir.File("frame.bmp");
    SavePictureFile(picture, gif);
    SavePictureFile(picture, bmp);
    TPictureWarnings warnings;
    const TBitmap fromGif = ReadPictureFile(gif, &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(fromGif.Bits(), ReadPictureFile(bmp).Bits());
    const TBitmap theirs = Coalesced(gif, 3 * 4 - 1);  // 4 columns by 3 rows of tiles, the last one
    EXPECT_EQ(Compare(fromGif, theirs).Max, 0);
}

// A GIF cut inside its image data, or holding a code that names nothing, is
// shown with the pixels that could be read and one line saying so.
TEST_F(GifReading, DamageIsShownAsFarAsItGoesAndSaid) {
    const std::string gif = Dir.File("whole.gif");
    ASSERT_EQ(RunTool({kConvert, "-size", "40x30", "gradient:red-blue", "-colors", "200", gif}).Status, 0);
    const std::vector<std::uint8_t> whole = FileBytes(gif);
    const TBitmap complete = ReadPictureFile(gif);

    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Warning;
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside the image data", std::vector<std::uint8_t>(whole.begin(), whole.end() - 60), sOutOfData});
    std::vector<std::uint8_t> badCode = whole;
    // The last data sub-block (before its terminator and the trailer) gets
    // codes beyond anything the table holds.
    for (std::size_t i = whole.size() - 12; i < whole.size() - 3; ++i) badCode[i] = 0xFF;
    cases.push_back({"codes that name nothing", badCode, sInvalidData});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TPictureWarnings warnings;
        const TBitmap shown = ReadPicture(k.Bytes, "x.gif", &warnings);
        const std::string said = std::string("GIF: ") + k.Warning;
        ASSERT_NE(std::find(warnings.begin(), warnings.end(), said), warnings.end()) << said;
        ASSERT_EQ(shown.Width(), 40);
        // The top rows came before the damage and are as in the whole file.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(At(shown, x, y), At(complete, x, y)) << x << "," << y;
    }
}

// Files that claim thousands of frames of millions of pixels in a few bytes
// a frame, or hold millions of empty extensions: the codec and the picture
// reader refuse each with the reader's own words before they hold more than
// the budget, in a child that may not allocate much beyond it (a reader
// allocating what the frames claim would need tens of gigabytes) and must
// end in time. A still picture whose first frame is held on screen reads
// that frame and nothing after it.
TEST(GifClaims, FilesClaimingMoreThanTheyHoldAreRefusedWithinTheBudget) {
    const std::int64_t limit = kMaxLoadBytes + (std::int64_t(256) << 20);
    TempDir dir;
    for (const claiming_gif::Case& c : claiming_gif::Cases()) {
        SCOPED_TRACE(c.Name);
        const BoundedResult codec = RunBounded(limit, 120, [&] {
            TMemoryStream in(c.File);
            TGIFImage image;
            image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
            try {
                image.LoadFromStream(in);
                return std::string("read");
            } catch (const EGIFTooLarge& e) {
                return std::string(e.what());
            } catch (const std::exception& e) {
                return std::string("other: ") + e.what();
            }
        });
        EXPECT_EQ(codec.How, BoundedResult::Finished) << codec.Seconds << " s";
        EXPECT_EQ(codec.Text, sImageTooLarge);

        const std::string path = dir.File("claims.gif");
        WriteBytes(path, c.File);
        const BoundedResult picture = RunBounded(limit, 120, [&] {
            try {
                const TBitmap shown = ReadPictureFile(path);
                return "read " + std::to_string(shown.Width()) + " x " + std::to_string(shown.Height());
            } catch (const EPictureTooLarge& e) {
                return std::string("too large: ") + e.what();
            } catch (const std::exception& e) {
                return std::string("other: ") + e.what();
            }
        });
        EXPECT_EQ(picture.How, BoundedResult::Finished) << picture.Seconds << " s";
        EXPECT_EQ(picture.Text, c.FirstFrameHeld ? std::string("read 4095 x 4095") : std::string("too large: ") + sImageTooLarge);
    }
}

// What a still picture reads of an animation: the frames up to the first
// one held on screen, not one more (the reader stops there), and the same
// frames a whole read composes for it.
TEST(GifClaims, AStillPictureReadsUpToTheFirstHeldFrameOnly) {
    using namespace claiming_gif;
    struct Case {
        std::vector<int> Delays;  // per frame; -1 no graphic control
        int Read;                 // frames a still read holds
    } cases[] = {{{0, 10, 10, 10}, 2}, {{10, 0}, 1}, {{-1, -1, -1}, 3}, {{0, 0, 0, 5}, 4}};
    for (const Case& k : cases) {
        Bytes file = Header(4, 4);
        for (int delay : k.Delays) AddFrame(file, 0, 0, 2, 2, Data::ClearEnd, delay);
        file.push_back(';');
        TMemoryStream in(file);
        TGIFImage still;
        still.LoadStillFromStream(in);
        EXPECT_EQ(still.Images()->GetCount(), k.Read);
        TMemoryStream again(file);
        TGIFImage whole;
        whole.LoadFromStream(again);
        EXPECT_EQ(GIFFirstShownFrame(still), GIFFirstShownFrame(whole));
    }
}

// A real animation of 300 frames of 1920 x 1080, made by PIL, reads whole.
TEST(GifClaims, AFullHdAnimationOf300FramesReadsWhole) {
    const char* const script = R"(import sys
from PIL import Image
pal = [200, 10, 20, 20, 30, 220] + [0] * 762
frames = []
for i in range(300):
    im = Image.new('P', (1920, 1080), i % 2)
    im.putpalette(pal)
    frames.append(im)
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=40, loop=0, optimize=False)
)";
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << "python3-pil missing";
    TempDir dir;
    const std::string maker = dir.File("make.py"), gif = dir.File("hd.gif");
    WriteBytes(maker, std::vector<std::uint8_t>(script, script + std::strlen(script)));
    ASSERT_EQ(RunTool({kPython, maker, gif}).Status, 0);
    TFileStream in(gif, fmOpenRead);
    TGIFImage image;
    image.LoadFromStream(in);
    ASSERT_EQ(image.Images()->GetCount(), 300);
    for (int i : {0, 1, 299}) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        ASSERT_EQ(frame->Width(), 1920);
        ASSERT_EQ(frame->Height(), 1080);
        EXPECT_EQ(frame->ActiveColorMap()->GetColor(frame->GetPixel(1919, 1079)),
                  i % 2 ? RGBColor(20, 30, 220) : RGBColor(200, 10, 20));
    }
}

}  // namespace
