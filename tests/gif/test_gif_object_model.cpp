// The GIF object model: defaults, settings, the message table, the shared
// routines, list ownership and adding frames.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GIFTestSupport.h"

using namespace giftest;

TEST(GIFObjectModel, NewImageDefaults) {
    TGIFImage image;
    EXPECT_EQ(image.Images()->GetCount(), 0);
    EXPECT_EQ(image.GetColorMap()->Count(), 0);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetDrawOptions().ToBits(), 0x060F);
    EXPECT_EQ(image.ColorReduction, rmNetscape);
    EXPECT_EQ(image.GetReductionBits(), 8);
    EXPECT_EQ(image.DitherMode, dmNearest);
    EXPECT_EQ(image.Compression, gcLZW);
    EXPECT_EQ(image.ThreadPriority, gifbase::tpNormal);
    EXPECT_EQ(image.GetAnimationSpeed(), 100);
    EXPECT_EQ(image.DrawBackgroundColor, clNone);
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_EQ(image.GetVersion(), gvUnknown);
}

// GIFImageDefaultColorReduction is a global that the constructor reads, so an image built before
// the change keeps rmNetscape. The global is restored before the checks, so a failed expectation
// cannot carry the changed default into later tests.
TEST(GIFObjectModel, DefaultsAreReadAtConstruction) {
    TColorReduction saved = GIFImageDefaultColorReduction;
    TGIFImage before;
    GIFImageDefaultColorReduction = rmQuantize;
    TGIFImage after;
    GIFImageDefaultColorReduction = saved;
    EXPECT_EQ(before.ColorReduction, rmNetscape);
    EXPECT_EQ(after.ColorReduction, rmQuantize);
}

TEST(GIFObjectModel, SettingsAreChecked) {
    TGIFImage image;
    // Each of 2, 9 and -1 is rejected with sInvalidBitSize, and the stored value must still be 8
    // after every rejection, so a refused set changes nothing.
    for (int bad : {2, 9, -1}) {
        try {
            image.SetReductionBits(bad);
            // Reached only if SetReductionBits did not throw; the bad value is streamed into the
            // failure message.
            FAIL() << bad;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), sInvalidBitSize);
        }
        EXPECT_EQ(image.GetReductionBits(), 8);
    }
    image.SetReductionBits(3);
    EXPECT_EQ(image.GetReductionBits(), 3);
    image.SetReductionBits(8);
    EXPECT_EQ(image.GetReductionBits(), 8);

    // Animation speed is clamped rather than rejected: -5 is stored as 0, 5000 as 1000, and 250,
    // inside the range, as 250.
    struct {
        int in, stored;
    } speeds[] = {{-5, 0}, {5000, 1000}, {250, 250}};
    for (auto s : speeds) {
        image.SetAnimationSpeed(s.in);
        EXPECT_EQ(image.GetAnimationSpeed(), s.stored);
    }
}

TEST(GIFObjectModel, DrawOptionsChangeOnlyOnANewValue) {
    TGIFImage image;
    int changes = 0;
    // OnChange counts notifications: setting the options already held must fire none, and a
    // different set fires exactly one.
    image.OnChange = [&](TObject*) { ++changes; };
    image.SetDrawOptions(image.GetDrawOptions());
    EXPECT_EQ(changes, 0);
    image.SetDrawOptions(TGIFDrawOptions{goLoop});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(image.GetDrawOptions().Contains(goLoop));
    EXPECT_FALSE(image.GetDrawOptions().Contains(goAsync));
    // A set holding only goLoop maps to 0x0008 in ToBits.
    EXPECT_EQ(image.GetDrawOptions().ToBits(), 0x0008);
}

TEST(GIFObjectModel, DoDitherFollowsTheOptions) {
    TGIFImage image;
    // goDither with goAutoDither on a screen of more than 8 bits: no dither.
    EXPECT_FALSE(image.GetDoDither());
    // With goAutoDither removed, goDither alone makes GetDoDither true on this screen.
    TGIFDrawOptions options = image.GetDrawOptions();
    options.Exclude(goAutoDither);
    image.SetDrawOptions(options);
    EXPECT_TRUE(image.GetDoDither());
}

TEST(GIFObjectModel, BackgroundIndexIsCheckedAgainstTheGlobalTable) {
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    // With an empty global table the index is stored without a warning. Once the table has 4
    // entries, 7 is out of range, so it falls back to 0 and exactly one sBadColorIndex warning is
    // logged.
    image.SetBackgroundColorIndex(7);
    EXPECT_EQ(image.GetBackgroundColorIndex(), 7);
    EXPECT_TRUE(log.Messages.empty());
    for (int i = 0; i < 4; ++i) image.GetColorMap()->Add(RGBColor(std::uint8_t(i), 0, 0));
    image.SetBackgroundColorIndex(7);
    EXPECT_EQ(image.GetBackgroundColorIndex(), 0);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0], sBadColorIndex);
    // A colour absent from the 4-entry table gets index 4 and reads back unchanged.
    image.SetBackgroundColor(RGBColor(9, 8, 7));
    EXPECT_EQ(image.GetBackgroundColorIndex(), 4);
    EXPECT_EQ(image.GetBackgroundColor(), RGBColor(9, 8, 7));
}

TEST(GIFObjectModel, MessageTableTexts) {
    struct {
        int id;
        const char* text;
    } cases[] = {
        {65488, "颜色表格为空"},     {65492, "GIF 图像"},
        {65495, "转换失败, 无视频"}, {65523, " GIF 版本不支持"},
        {65531, "解码器在缓冲运行下"}, {65534, "内部错误: 范围要求不匹配范围标签"},
        {65535, "应用范围大小不支持"},
    };
    // Each id must map to its exact text. LoadGIFString returns nullptr for ids outside the table.
    for (auto c : cases) {
        const char* text = LoadGIFString(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
    for (int foreign : {65499, 65503, 65487}) EXPECT_EQ(LoadGIFString(foreign), nullptr);
    // GIFException derives from std::runtime_error, and what() called through the base reference
    // still yields the message for sOutOfData.
    GIFException e(sOutOfData);
    const std::runtime_error& base = e;
    EXPECT_STREQ(base.what(), "数据提前结束");
}

TEST(GIFObjectModel, ColorCountToBits) {
    struct {
        int count, bits;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}};
    // The result is the fewest bits whose power of two holds the count: 1 and 2 give 1, and 17
    // gives 5 because 16 < 17 <= 32. A count of 0 gives 0.
    for (auto c : cases) EXPECT_EQ(ColorCountToBits(c.count), c.bits) << c.count;
    // Rows are padded to the alignment: 3 pixels of 24 bits are 9 bytes, rounded up to 12. 65535
    // pixels are 196605 bytes, rounded up to 196608, so wide rows must not overflow.
    EXPECT_EQ(AlignedRowBytes(3, 24, 32), 12);
    EXPECT_EQ(AlignedRowBytes(1, 8, 32), 4);
    EXPECT_EQ(AlignedRowBytes(65535, 24, 32), 196608);
}

TEST(GIFObjectModel, SubBlockStrings) {
    // Written: a string longer than 255 bytes becomes two sub-blocks; an
    // empty string writes nothing; 0 bytes survive.
    TGIFStrings lines = {std::string(300, 'a'), "", std::string("x\0y", 3)};
    TMemoryStream out;
    WriteSubBlockStrings(out, lines);
    const Bytes& b = out.Bytes();
    // The 300 bytes split into a 255-byte block and a 45-byte block, each with a length byte. The
    // empty string adds nothing, the 3-byte string adds 1 + 3, and a final 0 ends the data.
    ASSERT_EQ(b.size(), 1 + 255 + 1 + 45 + 1 + 3 + 1u);
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[256], 45);
    EXPECT_EQ(b.back(), 0);

    // The stream is rewound before reading, and reading yields one string per sub-block, so the
    // 300-byte string comes back as two pieces.
    out.SetPosition(0);
    TGIFStrings back;
    ReadSubBlockStrings(out, back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], std::string(255, 'a'));
    EXPECT_EQ(back[1], std::string(45, 'a'));
    EXPECT_EQ(back[2], std::string("x\0y", 3));

    // Missing terminator: what was read, no error. Short sub-block: sOutOfData.
    TMemoryStream cut(Hex("02 41 42"));
    // back is replaced, not appended to: after holding three strings it holds only "AB". A length
    // byte of 5 followed by only 2 bytes throws instead.
    ReadSubBlockStrings(cut, back);
    EXPECT_EQ(back, TGIFStrings{"AB"});
    TMemoryStream shortBlock(Hex("05 41 42"));
    try {
        ReadSubBlockStrings(shortBlock, back);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sOutOfData);
    }
    TMemoryStream empty;
    // ReadStreamByte on an empty stream returns 0 rather than throwing.
    EXPECT_EQ(ReadStreamByte(empty), 0);
}

TEST(GIFObjectModel, ListOwnershipBothWays) {
    TGIFImage image;
    auto* a = new TGIFSubImage(&image);
    auto* b = new TGIFSubImage(&image);
    auto* c = new TGIFSubImage(&image);
    // Add returns the new frame's index. Deleting a frame directly removes it from its image's
    // list.
    EXPECT_EQ(image.Add(a), 0);
    EXPECT_EQ(image.Add(b), 1);
    EXPECT_EQ(image.Add(c), 2);
    // Freeing a frame directly takes it out of the list.
    delete b;
    EXPECT_EQ(image.Images()->GetCount(), 2);
    EXPECT_EQ(image.Images()->IndexOf(c), 1);
    // Exchange makes c first, and Move(0, 1) sends it back to the end.
    image.Images()->Exchange(0, 1);
    EXPECT_EQ(image.Images()->First(), c);
    image.Images()->Move(0, 1);
    EXPECT_EQ(image.Images()->Last(), c);
    // Remove returns the index the item had, or -1 when it is absent. Here c is then deleted by
    // hand.
    EXPECT_EQ(image.Images()->Remove(c), 1);
    EXPECT_EQ(image.Images()->Remove(c), -1);
    delete c;
    // Delete(0) empties the list, after which GetItem(0) throws EListError.
    image.Images()->Delete(0);
    EXPECT_EQ(image.Images()->GetCount(), 0);
    EXPECT_THROW(image.Images()->GetItem(0), gifbase::EListError);
}

TEST(GIFObjectModel, AddRefusesForeignObjectsAndFrames) {
    TGIFImage image;
    TMemoryStream notAGraphic;
    try {
        // Only graphics are accepted: a stream throws sUnsupportedClass and the list stays empty.
        image.Add(&notAGraphic);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sUnsupportedClass);
    }
    EXPECT_EQ(image.Images()->GetCount(), 0);

    // A frame of another image is never owned by two lists.
    TGIFImage other;
    auto* frame = new TGIFSubImage(&other);
    other.Add(frame);
    // The refused add leaves both lists as they were. Adding the frame to its own image again
    // returns its existing index, 0.
    EXPECT_THROW(image.Add(frame), GIFException);
    EXPECT_EQ(image.Images()->GetCount(), 0);
    EXPECT_EQ(other.Images()->GetCount(), 1);
    // Adding a frame twice keeps one entry.
    EXPECT_EQ(other.Add(frame), 0);
    EXPECT_EQ(other.Images()->GetCount(), 1);
}

TEST(GIFObjectModel, AddBitmapsOfEveryDepth) {
    struct Case {
        TPixelFormat format;
        int colors;
    } cases[] = {{pf1bit, 2}, {pf4bit, 16}, {pf8bit, 256},
                 // reduced to the web colours, which hold these three exactly,
                 // in an 8-bit colour table of 256 entries
                 {pf24bit, 256}};
    // Each case draws black, white and red bands into a 40 x 30 bitmap and converts it to the
    // case's format. The frame must take the bitmap's size, grow the empty screen to it, report a
    // DataSize of 1200 (40 x 30), and have a colour table of the expected size.
    for (const Case& c : cases) {
        TGIFImage image;
        TBitmap bitmap(40, 30, pf24bit);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) bitmap.SetPixel(x, y, x < 10 ? clBlack : x < 20 ? clWhite : RGBColor(255, 0, 0));
        // A 24-bit bitmap stays as drawn and goes through the image's colour reduction, rmNetscape
        // by default.
        if (c.format != pf24bit) bitmap.SetPixelFormat(c.format);
        int index = image.Add(&bitmap);
        ASSERT_EQ(index, 0);
        TGIFSubImage* frame = image.Images()->GetImage(0);
        EXPECT_EQ(frame->Width(), 40);
        EXPECT_EQ(frame->Height(), 30);
        EXPECT_EQ(frame->DataSize(), 1200);
        EXPECT_EQ(image.GetWidth(), 40);
        EXPECT_EQ(image.GetHeight(), 30);
        EXPECT_EQ(frame->ColorMap()->Count(), c.colors);
        // Every pixel's colour comes back through the table.
        for (int y = 0; y < 30; y += 7)
            for (int x = 0; x < 40; x += 3)
                EXPECT_EQ(frame->ColorMap()->GetColor(frame->GetPixel(x, y)), bitmap.Pixel(x, y));
    }
}

TEST(GIFObjectModel, AddingAFailingBitmapLeavesNoFrame) {
    TGIFImage image;
    // With rmNone the 400 distinct colours, whose channels are x * 12 and y * 12, make Add throw
    // sTooManyColors, and no frame may remain in the list.
    image.ColorReduction = rmNone;  // 400 colours kept as they are: too many
    TBitmap bitmap(20, 20, pf24bit);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) bitmap.SetPixel(x, y, RGBColor(std::uint8_t(x * 12), std::uint8_t(y * 12), 7));
    try {
        image.Add(&bitmap);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sTooManyColors);
    }
    EXPECT_EQ(image.Images()->GetCount(), 0);
}

TEST(GIFObjectModel, FramesGrowTheScreenWithWarnings) {
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    auto* first = new TGIFSubImage(&image);
    image.Add(first);
    // The first frame sets a 40 x 30 screen without warnings. The wider second frame logs
    // sBadWidth and then sScreenSizeExceeded, and the screen grows to 50.
    first->DoSetBounds(0, 0, 40, 30);
    EXPECT_TRUE(log.Messages.empty());
    auto* second = new TGIFSubImage(&image);
    image.Add(second);
    second->DoSetBounds(0, 0, 50, 30);
    EXPECT_EQ(log.Messages, (std::vector<std::string>{sBadWidth, sScreenSizeExceeded}));
    EXPECT_EQ(image.GetWidth(), 50);
    log.Messages.clear();
    // Growing both dimensions logs the width warning, then the height warning, then the exceeded
    // warning, in that order.
    second->DoSetBounds(0, 0, 60, 40);
    EXPECT_EQ(log.Messages, (std::vector<std::string>{sBadWidth, sBadHeight, sScreenSizeExceeded}));
    // The screen cannot shrink below a frame.
    EXPECT_THROW(image.SetWidth(59), GIFException);
    // SetWidth(59) threw because the frame is 60 wide; 60 is accepted.
    image.SetWidth(60);
    EXPECT_EQ(image.GetWidth(), 60);
}

TEST(GIFObjectModel, ThreadStartsSuspendedAndEnds) {
    struct Counter : gifbase::TThread {
        std::atomic<int> Runs{0};
        // StopAndJoin in the destructor keeps the thread from running past the Runs counter it
        // increments.
        ~Counter() override { StopAndJoin(); }
        void Execute() override {
            // Execute counts passes until CheckSuspended returns true.
            while (!CheckSuspended()) {
                ++Runs;
                std::this_thread::yield();
            }
        }
    };
    {
        Counter never;  // never resumed: nothing runs, destruction is immediate
        EXPECT_TRUE(never.Suspended());
        EXPECT_EQ(never.Runs.load(), 0);
    }
    Counter worker;
    worker.Resume();
    while (worker.Runs.load() < 10) std::this_thread::yield();
    worker.Terminate();
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
}
