// The GIF stream as a whole: header, version, packed bytes, colour tables,
// frames and trailer, the reader's tolerances and warnings, progress, and
// saving through a temporary file.
#include <gtest/gtest.h>

#include <filesystem>

#include "GIFTestSupport.h"
#include "tests/support/TempDir.h"

using namespace giftest;

namespace {

TGIFSubImage* AddFrame(TGIFImage& image, int colors, int width, int height, bool withGCE) {
    auto* frame = new TGIFSubImage(&image);
    image.Add(frame);
    // Entry i is (i, i / 2, 9), and pixels cycle through 0 to colors - 1 in storage order, so
    // every entry is used.
    for (int i = 0; i < colors; ++i) frame->ColorMap()->Add(RGBColor(std::uint8_t(i), std::uint8_t(i / 2), 9));
    frame->DoSetBounds(0, 0, width, height);
    for (std::int64_t i = 0; i < frame->DataSize(); ++i) frame->Data()[i] = std::uint8_t(i % colors);
    if (withGCE) frame->Extensions()->Add(new TGIFGraphicControlExtension(frame));
    return frame;
}

// A minimal GIF: 1x1 screen, a 2-colour global table, one 1x1 frame.
const char* kHeader = "47 49 46 38 39 61 01 00 01 00 80 00 00 00 00 00 FF FF FF";
// A descriptor at 0,0 of size 1 x 1 with no local table or interlace, an LZW minimum code size of
// 2, one data sub-block of 2 bytes, and the terminator.
const char* kFrame = "2C 00 00 00 00 01 00 01 00 00 02 02 4C 01 00";

// What a load leaves behind, copied out so the image can be discarded: the frame count, the
// warnings, and for each frame its extension count and whether it has no pixels.
struct Loaded {
    int Frames = 0;
    std::vector<std::string> Warnings;
    std::vector<int> ExtensionsPerFrame;
    std::vector<bool> EmptyFrames;
};

Loaded LoadText(const std::string& hex) {
    TGIFImage image;
    WarningLog log;
    // The log is attached before loading, so every warning raised while reading is caught.
    log.Attach(image);
    LoadFromBytes(image, Hex(hex));
    Loaded l;
    l.Frames = image.Images()->GetCount();
    l.Warnings = log.Messages;
    for (int i = 0; i < l.Frames; ++i) {
        l.ExtensionsPerFrame.push_back(image.Images()->GetImage(i)->Extensions()->GetCount());
        l.EmptyFrames.push_back(image.Images()->GetImage(i)->GetEmpty());
    }
    return l;
}

}  // namespace

TEST(GIFFileLayout, TwoFramesWithLocalTablesAndGraphicControls) {
    TGIFImage image;
    AddFrame(image, 256, 8, 4, true);
    AddFrame(image, 256, 8, 4, true);
    Bytes b = SaveToBytes(image);
    // At least the 13 bytes of signature and logical screen descriptor.
    ASSERT_GT(b.size(), 13u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
    // Screen width 8 and height 4, low bytes first, taken from the frames.
    EXPECT_EQ(b[6], 8);
    EXPECT_EQ(b[8], 4);
    // Packed 77: no global table flag, colour resolution 7 in bits 4 to 6, and size bits 7.
    EXPECT_EQ(b[10], 0x77);
    std::size_t pos = 13;  // no global table
    for (int f = 0; f < 2; ++f) {
        // Each frame starts with its default graphic control, eight bytes.
        ASSERT_EQ(ToHex(Bytes(b.begin() + long(pos), b.begin() + long(pos + 8))), "21 F9 04 00 00 00 00 00");
        pos += 8;
        ASSERT_EQ(b[pos], 0x2C);
        EXPECT_EQ(b[pos + 9], 0x87);  // local table of 256, not interlaced
        // Ten descriptor bytes, then 256 entries of 3 bytes each.
        pos += 10 + 768;
        EXPECT_EQ(b[pos], 8);  // code size
        // After the code size, the loop below jumps from sub-block to sub-block by each size byte
        // until it reaches the zero terminator, which the next step passes.
        ++pos;
        while (b[pos] != 0) pos += 1 + b[pos];
        ++pos;
    }
    // Only the trailer byte remains.
    EXPECT_EQ(pos, b.size() - 1);
    EXPECT_EQ(b.back(), 0x3B);
}

TEST(GIFFileLayout, GlobalTableIsPaddedAndAnnouncedByItsOwnSize) {
    TGIFImage image;
    // Five entries with reds 10 to 14.
    for (int i = 0; i < 5; ++i) image.GetColorMap()->Add(RGBColor(std::uint8_t(10 + i), 0, 0));
    AddFrame(image, 256, 2, 2, false);
    Bytes b = SaveToBytes(image);
    EXPECT_EQ(b[10] & 0x87, 0x82);  // table present, size bits 2 (8 entries)
    EXPECT_EQ(b[10] & 0x70, 0x70);  // resolution from the frame's 256 colours
    EXPECT_EQ(b[13], 10);
    // Entry 4 starts at 13 + 4 * 3 = 25 and holds red 14.
    EXPECT_EQ(b[13 + 12], 14);
    // Entries 5 to 7 are padding, bytes 15 to 23 of the table, all zero.
    for (int i = 15; i < 24; ++i) EXPECT_EQ(b[std::size_t(13 + i)], 0) << i;
    // 8 entries of 3 bytes end the table at 13 + 24, where the frame's descriptor begins.
    EXPECT_EQ(b[13 + 24], 0x2C);
}

TEST(GIFFileLayout, VersionComesFromTheFrames) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GetColorMap()->Add(RGBColor(std::uint8_t(i), 0, 0));
    image.GetColorMap()->SetOptimized(true);
    image.SetAspectRatio(49);
    AddFrame(image, 4, 2, 2, false);
    // The header reports 89a before saving, but the saved signature follows what the frames need.
    EXPECT_EQ(image.Header()->GetVersion(), gv89a);
    Bytes b = SaveToBytes(image);
    // Nothing in the frame needs 89a, so 87a is written even with a sorted global table and an
    // aspect byte.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF87a");
    EXPECT_EQ(b[10] & 0x08, 0x08);  // the sorted global table is still flagged
    EXPECT_EQ(b[12], 49);
    // Sorting the frame's local table is enough to make the writer choose 89a.
    image.Images()->GetImage(0)->ColorMap()->SetOptimized(true);
    b = SaveToBytes(image);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
}

TEST(GIFFileLayout, SavingAnEmptyImageWritesNothing) {
    TGIFImage image;
    // Records every progress call, each of which must carry the saving message.
    std::vector<std::pair<gifbase::TProgressStage, int>> progress;
    image.OnProgress = [&](TObject*, gifbase::TProgressStage stage, int percent, bool, const TRect&,
                           const std::string& msg) {
        EXPECT_EQ(msg, sProgressSaving);
        progress.push_back({stage, percent});
    };
    TMemoryStream stream;
    try {
        // With no frames the save fails on the version check before writing, so the stream stays
        // empty.
        image.SaveToStream(stream);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sBadVersion);
    }
    EXPECT_EQ(stream.Size(), 0);
    ASSERT_EQ(progress.size(), 2u);
    // The second and last call is psEnding at 0 percent, even though the save failed.
    EXPECT_EQ(progress.back(), std::make_pair(gifbase::psEnding, 0));
}

TEST(GIFFileLayout, ProgressOfSavingAndLoading) {
    TGIFImage image;
    for (int i = 0; i < 3; ++i) AddFrame(image, 4, 3, 3, false);
    std::vector<int> percents;
    image.OnProgress = [&](TObject*, gifbase::TProgressStage, int percent, bool, const TRect& r, const std::string&) {
        EXPECT_EQ(r, TRect());
        percents.push_back(percent);
    };
    Bytes b = SaveToBytes(image);
    // One call at the start, one after each of the three frames (1/3 and 2/3 round to 33 and 67,
    // then 100), and a final 100.
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 67, 100, 100}));
    percents.clear();
    LoadFromBytes(image, b);
    // Loading makes as many calls, from 0 to 100; the values in between are not pinned.
    ASSERT_EQ(percents.size(), 5u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
}

TEST(GIFFileLayout, ReaderTolerances) {
    // The cases put one frame in unusual surroundings: a four-byte prefix the reader skips, a
    // lower-case signature with an unknown version (substr(17) drops the six signature bytes,
    // which take 17 hex characters), no trailer, zero bytes between frames, a stray 42 or a 3C
    // that ends reading after one frame with two warnings, and trailing extensions that become a
    // second, empty frame.
    const std::string frame = kFrame;
    struct Case {
        const char* name;
        std::string hex;
        int frames;
        std::vector<std::string> warnings;
    } cases[] = {
        {"plain", std::string(kHeader) + " " + frame + " 3B", 1, {}},
        {"4-byte prefix", "00 11 22 33 " + std::string(kHeader) + " " + frame + " 3B", 1, {}},
        {"lower-case signature, odd version", "67 69 66 39 39 7A" + std::string(kHeader).substr(17) + " " + frame + " 3B",
         1, {}},
        {"no trailer", std::string(kHeader) + " " + frame, 1, {}},
        {"0 bytes between frames", std::string(kHeader) + " " + frame + " 00 00 00 " + frame + " 3B", 2, {}},
        {"unknown block between frames", std::string(kHeader) + " " + frame + " 42 " + frame + " 3B", 1,
         {sBadBlock, sBadTrailer}},
        {"wrong trailer", std::string(kHeader) + " " + frame + " 3C", 1, {sBadBlock, sBadTrailer}},
        {"0 byte between extension and image",
         std::string(kHeader) + " 21 F9 04 00 05 00 00 00 00 " + frame + " 3B", 2, {sBadExtensionLabel}},
        {"extensions only before the trailer", std::string(kHeader) + " " + frame + " 21 FE 01 41 00 3B", 2, {}},
    };
    for (const Case& c : cases) {
        Loaded l = LoadText(c.hex);
        EXPECT_EQ(l.Frames, c.frames) << c.name;
        EXPECT_EQ(l.Warnings, c.warnings) << c.name;
    }
    // The extension cut off by a 0 byte is a frame of its own without pixels;
    // the image follows without it.
    Loaded split = LoadText(std::string(kHeader) + " 21 F9 04 00 05 00 00 00 00 " + frame + " 3B");
    // The graphic control, cut off by the stray 0 after its terminator, stays alone in the first
    // frame; the image that follows has no extensions.
    EXPECT_EQ(split.ExtensionsPerFrame, (std::vector<int>{1, 0}));
    EXPECT_EQ(split.EmptyFrames, (std::vector<bool>{true, false}));
}

TEST(GIFFileLayout, RoundTripKeepsTheScreenAndWritesTheFramesVersion) {
    // Read as 89a with a background index and aspect byte; written back as
    // 87a (no extensions), the descriptor kept.
    std::string hex = "47 49 46 38 39 61 05 00 03 00 80 01 31 00 00 00 FF FF FF "
                      "2C 00 00 00 00 01 00 01 00 00 02 02 4C 01 00 3B";
    TGIFImage image;
    // Header 89a; screen 5 x 3, packed 80, background index 1, aspect 31.
    LoadFromBytes(image, Hex(hex));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_EQ(image.GetBackgroundColorIndex(), 1);
    EXPECT_EQ(image.GetAspectRatio(), 0x31);
    Bytes b = SaveToBytes(image);
    // Written back, the signature reads 87a and the seven bytes after it are the same as read.
    EXPECT_EQ(ToHex(Bytes(b.begin(), b.begin() + 13)), "47 49 46 38 37 61 05 00 03 00 80 01 31");
    // A frame of zero size takes the screen's size, with a warning; its one
    // pixel of data leaves the other three undecoded.
    std::string zero = "47 49 46 38 39 61 02 00 02 00 80 00 00 00 00 00 FF FF FF "
                       "2C 00 00 00 00 00 00 00 00 00 02 02 4C 01 00 3B";
    TGIFImage z;
    WarningLog log;
    log.Attach(z);
    LoadFromBytes(z, Hex(zero));
    // The zero-sized descriptor is widened to the 2 x 2 screen.
    EXPECT_EQ(z.Images()->GetImage(0)->Width(), 2);
    // The size warning comes first, then out-of-data, because the pixel data covers one of the
    // four pixels.
    EXPECT_EQ(log.Messages, (std::vector<std::string>{sScreenSizeExceeded, sOutOfData}));
}

TEST(GIFFileLayout, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("keep.gif");
    WriteFile(path, Hex("01 02 03"));
    TGIFImage empty;
    // An image with no frames fails to save, and the existing file must keep its three bytes.
    EXPECT_THROW(empty.SaveToFile(path), GIFException);
    EXPECT_EQ(ReadFile(path), Hex("01 02 03"));
    int files = 0;
    // Counts every entry in the temporary directory; only keep.gif may be there.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    TGIFImage image;
    AddFrame(image, 2, 4, 4, true);
    // A save that works replaces the file, and its graphic control reads back.
    image.SaveToFile(path);
    TGIFImage back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Images()->GetCount(), 1);
    EXPECT_EQ(back.Images()->GetImage(0)->FirstGraphicControl() != nullptr, true);
}

TEST(GIFFileLayout, FramesOutsideTheScreenAreReadAndFreed) {
    // The reader does not grow the screen: a 1 x 1 screen holds a 4 x 1
    // frame and one at left 3. Clearing and freeing them neither grows the
    // screen nor fails.
    std::string hex = std::string(kHeader) + " 2C 00 00 00 00 04 00 01 00 00 02 02 4C 01 00" +
                      " 2C 03 00 00 00 01 00 01 00 00 02 02 4C 01 00 3B";
    TGIFImage image;
    LoadFromBytes(image, Hex(hex));
    ASSERT_EQ(image.Images()->GetCount(), 2);
    // The 4-pixel-wide frame has not widened the 1-pixel screen.
    EXPECT_EQ(image.GetWidth(), 1);
    // Clearing a frame outside the screen keeps its position and the screen's size.
    image.Images()->GetImage(1)->Clear();
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(image.Images()->GetImage(1)->Left(), 3);
    // Deleting the wide frame frees it without error and leaves the other.
    image.Images()->Delete(0);
    EXPECT_EQ(image.Images()->GetCount(), 1);
}
