// The LZW decoder: hand-made code streams for its edge cases, and hostile
// data that must end in a codec error or a warning, never a crash or a hang.
#include <gtest/gtest.h>

#include "GIFTestSupport.h"
#include "platform/core/LittleEndian.h"

using namespace giftest;

namespace {

struct Code {
    int value;
    int width;
};

// Packs codes least significant bit first into sub-blocks of at most
// blockSize bytes behind the code-size byte; a terminator unless told not.
Bytes Pack(int codeSize, const std::vector<Code>& codes, bool terminator = true, int blockSize = 255) {
    Bytes data;
    std::uint32_t bucket = 0;
    int bits = 0;
    for (const Code& c : codes) {
        bucket |= std::uint32_t(c.value) << bits;
        bits += c.width;
        while (bits >= 8) {
            data.push_back(std::uint8_t(bucket));
            bucket >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) data.push_back(std::uint8_t(bucket));
    Bytes out{std::uint8_t(codeSize)};
    for (std::size_t pos = 0; pos < data.size(); pos += std::size_t(blockSize)) {
        std::size_t n = std::min<std::size_t>(std::size_t(blockSize), data.size() - pos);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

struct Decoded {
    Bytes Pixels;
    std::vector<std::string> Warnings;
    std::int64_t Position = 0;
};

Decoded Decode(const Bytes& data, int width, int height, bool interlaced = false, std::uint8_t fill = 0xEE) {
    Decoded d;
    d.Pixels.assign(std::size_t(width) * std::size_t(height), fill);
    TMemoryStream stream(data);
    TGIFDecoder decoder(stream, [&](TGIFSeverity, const std::string& m) { d.Warnings.push_back(m); });
    decoder.Decode(d.Pixels.data(), width, height, interlaced);
    d.Position = stream.Position();
    return d;
}

// A GIF with a 4-colour global table and one frame of the given size whose
// image data are given as they stand.
Bytes WrapFrame(int width, int height, const Bytes& imageData, const Bytes& beforeImage = {}) {
    Bytes b = Hex("47 49 46 38 39 61");
    AppendLE16(b, std::uint16_t(width));
    AppendLE16(b, std::uint16_t(height));
    b.push_back(0x81);
    b.push_back(0);
    b.push_back(0);
    Bytes table = Hex("00 00 00 FF FF FF FF 00 00 00 FF 00");
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), beforeImage.begin(), beforeImage.end());
    b.push_back(0x2C);
    AppendLE16(b, 0);
    AppendLE16(b, 0);
    AppendLE16(b, std::uint16_t(width));
    AppendLE16(b, std::uint16_t(height));
    b.push_back(0);
    b.insert(b.end(), imageData.begin(), imageData.end());
    b.push_back(0x3B);
    return b;
}

}  // namespace

TEST(GIFDecoder, EdgeCasesOfTheCodeStream) {
    struct Case {
        const char* name;
        Bytes data;
        int width, height;
        bool interlaced;
        Bytes pixels;
    } cases[] = {
        {"no clear code first", Pack(2, {{1, 3}, {6, 3}, {2, 3}, {5, 4}}), 4, 1, false, {1, 1, 1, 2}},
        {"several clear codes first", Pack(2, {{4, 3}, {4, 3}, {4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}}), 4, 1,
         false, {1, 1, 1, 2}},
        {"code of the entry being defined", Pack(2, {{4, 3}, {3, 3}, {6, 3}, {7, 3}, {5, 4}}), 6, 1, false,
         {3, 3, 3, 3, 3, 3}},
        {"interlaced 3 rows: 0, 2, 1", Pack(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}), 1, 3, true, {1, 3, 2}},
        {"code size 1", Pack(1, {{2, 2}, {1, 2}, {0, 2}, {3, 3}}), 2, 1, false, {1, 0}},
        {"a clear in the middle", Pack(2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {5, 3}}), 3, 1, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.data, c.width, c.height, c.interlaced);
        EXPECT_EQ(d.Pixels, c.pixels) << c.name;
        EXPECT_TRUE(d.Warnings.empty()) << c.name;
        EXPECT_EQ(d.Position, std::int64_t(c.data.size())) << c.name << ": stream after the terminator";
    }
}

TEST(GIFDecoder, CutOffData) {
    // clear, then runs of 5 of 1..7 pixels: 8 codes of 9 bits end exactly at
    // the end of the 9th byte. The last code is still decoded; asking for
    // more warns that the bits ran out.
    std::vector<Code> codes = {{256, 9}, {5, 9}};
    for (int c = 258; c <= 263; ++c) codes.push_back({c, 9});
    Decoded exact = Decode(Pack(8, codes), 40, 1, false, 0xEE);
    Bytes expected(28, 5);
    expected.resize(40, 0xEE);
    EXPECT_EQ(exact.Pixels, expected);
    EXPECT_EQ(exact.Warnings, std::vector<std::string>{sDecodeTooFewBits});

    // 63 bits: the spare bit is no code of its own; the pixels left
    // undecoded are reported all the same.
    codes.pop_back();
    Decoded loose = Decode(Pack(8, codes), 40, 1, false, 0xEE);
    expected.assign(21, 5);
    expected.resize(40, 0xEE);
    EXPECT_EQ(loose.Pixels, expected);
    EXPECT_EQ(loose.Warnings, std::vector<std::string>{sOutOfData});

    // The stream ends inside the data: no terminator, no error, no hang.
    Bytes noEnd = Pack(8, codes, false);
    Decoded open = Decode(noEnd, 40, 1);
    EXPECT_EQ(std::count(open.Pixels.begin(), open.Pixels.end(), 5), 21);

    // A sub-block claims more bytes than the stream holds.
    Bytes claim = Pack(8, codes, false);
    claim[1] = 200;
    Decoded cut = Decode(claim, 40, 1);
    EXPECT_EQ(cut.Warnings.front(), sOutOfData);
    EXPECT_EQ(std::count(cut.Pixels.begin(), cut.Pixels.end(), 5), 21);
}

TEST(GIFDecoder, TransparentFillOfAFrameCutShort) {
    // Two rows promised, one delivered: the second keeps the transparent index.
    Bytes data = Pack(2, {{4, 3}, {1, 3}, {1, 3}, {5, 3}});
    Bytes gif = WrapFrame(2, 2, data, Hex("21 F9 04 01 00 00 03 00"));
    TGIFImage image;
    LoadFromBytes(image, gif);
    TGIFSubImage* frame = image.Images()->GetImage(0);
    EXPECT_EQ(Bytes(frame->Data(), frame->Data() + 4), (Bytes{1, 1, 3, 3}));
}

TEST(GIFDecoder, DataAfterTheLastPixelIsSkipped) {
    // Frame 1: its end code is followed by two more sub-blocks; then codes
    // left over after the last pixel with no end code. Both times the next
    // frame is found.
    Bytes first = Pack(2, {{4, 3}, {1, 3}, {5, 3}}, false);
    Bytes extra = Hex("02 AA BB 01 CC 00");
    first.insert(first.end(), extra.begin(), extra.end());
    Bytes second = Pack(2, {{4, 3}, {2, 3}, {3, 3}, {1, 3}, {1, 4}}, true, 1);
    Bytes gif = WrapFrame(1, 1, first);
    gif.pop_back();  // the trailer
    Bytes frame2 = Hex("2C 00 00 00 00 01 00 01 00 00");
    frame2.insert(frame2.end(), second.begin(), second.end());
    gif.insert(gif.end(), frame2.begin(), frame2.end());
    gif.insert(gif.end(), frame2.begin(), frame2.end());  // a third frame like the second
    gif.push_back(0x3B);
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    LoadFromBytes(image, gif);
    ASSERT_EQ(image.Images()->GetCount(), 3);
    EXPECT_EQ(image.Images()->GetImage(0)->GetPixel(0, 0), 1);
    EXPECT_EQ(image.Images()->GetImage(1)->GetPixel(0, 0), 2);
    EXPECT_EQ(image.Images()->GetImage(2)->GetPixel(0, 0), 2);
    EXPECT_TRUE(log.Messages.empty());
}

TEST(GIFDecoder, HostileCodeStreams) {
    struct Case {
        const char* name;
        Bytes data;
        const char* error;    // nullptr: decodes with a warning
        const char* warning;  // expected first warning, or nullptr
        Bytes pixels;         // expected when no error
    } cases[] = {
        {"code size 0", Hex("00 01 00 00"), sInvalidData, nullptr, {}},
        {"code size 12", Hex("0C 01 00 00"), sInvalidData, nullptr, {}},
        {"code size 255", Hex("FF 01 00 00"), sInvalidData, nullptr, {}},
        {"code above the next free code", Pack(2, {{4, 3}, {1, 3}, {7, 3}, {1, 3}, {5, 3}}), nullptr, sInvalidData,
         {1, 0xEE, 0xEE, 0xEE}},
        {"undefined code right after a clear", Pack(2, {{4, 3}, {6, 3}, {1, 3}, {5, 3}}), nullptr, sInvalidData,
         {0xEE, 0xEE, 0xEE, 0xEE}},
        {"end code right after a clear", Pack(2, {{4, 3}, {5, 3}, {1, 3}}), nullptr, nullptr,
         {0xEE, 0xEE, 0xEE, 0xEE}},
        {"only clear codes", Pack(2, std::vector<Code>(200, {4, 3})), nullptr, sDecodeTooFewBits,
         {0xEE, 0xEE, 0xEE, 0xEE}},
        {"empty data", Hex("02 00"), nullptr, nullptr, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"nothing at all", Bytes(), nullptr, nullptr, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        Decoded d;
        try {
            d = Decode(c.data, 4, 1);
            if (c.error) {
                ADD_FAILURE() << c.name << ": no error";
                continue;
            }
        } catch (const GIFException& e) {
            if (!c.error) {
                ADD_FAILURE() << c.name << ": " << e.what();
            } else {
                EXPECT_STREQ(e.what(), c.error) << c.name;
            }
            continue;
        }
        EXPECT_EQ(d.Pixels, c.pixels) << c.name;
        if (c.warning) {
            ASSERT_FALSE(d.Warnings.empty()) << c.name;
            EXPECT_EQ(d.Warnings.front(), c.warning) << c.name;
        }
    }
}

TEST(GIFDecoder, LongChainsAndFullTables) {
    // 8-bit data of one colour: each code one longer run, until the table
    // is full; then the longest run again and again at 12 bits.
    std::vector<Code> codes = {{256, 9}, {7, 9}};
    int width = 9, next = 258, limit = 512;
    std::int64_t pixels = 1;
    for (int run = 2; next < 4096; ++run) {
        codes.push_back({next, width});
        pixels += run;
        ++next;
        if (next == limit && limit < 4096) {
            limit *= 2;
            ++width;
        }
    }
    for (int i = 0; i < 10; ++i) {
        codes.push_back({4095, 12});
        pixels += 3839;
    }
    codes.push_back({257, 12});
    int w = 4096;
    int h = int((pixels + w - 1) / w);
    Decoded d = Decode(Pack(8, codes), w, h, false, 0xEE);
    EXPECT_EQ(std::count(d.Pixels.begin(), d.Pixels.end(), 7), pixels);
    // Only the short last row is reported: no code went wrong.
    EXPECT_EQ(d.Warnings, std::vector<std::string>{sOutOfData});
}

TEST(GIFDecoder, HostileFiles) {
    std::string big = "2C 00 00 00 00 FF FF FF FF 00 08 02 00 00 00";  // 65535 x 65535 from 2 bytes of data
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"a valid one-pixel frame", WrapFrame(1, 1, Hex("02 02 4C 01 00")), nullptr},
        {"not a GIF", Hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 00"), sBadSignature},
        {"short header", Hex("47 49 46 38 39 61 01"), sOutOfData},
        {"global table cut short", Hex("47 49 46 38 39 61 01 00 01 00 87 00 00 00 00"), sOutOfData},
        {"descriptor cut short", Hex("47 49 46 38 39 61 01 00 01 00 00 00 00 2C 00 00"), sOutOfData},
        {"local table cut short", Hex("47 49 46 38 39 61 01 00 01 00 00 00 00 2C 00 00 00 00 01 00 01 00 87 00"),
         sOutOfData},
        {"unknown extension", Hex("47 49 46 38 39 61 01 00 01 00 00 00 00 21 77 00 3B"), sUnknownExtension},
        {"a large frame claims more than its data can hold (5000 x 4000)",
         Hex("47 49 46 38 39 61 01 00 01 00 00 00 00 2C 00 00 00 00 88 13 A0 0F 00 02 02 4C 01 00 3B"),
         sInvalidData},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        try {
            LoadFromBytes(image, c.bytes);
            if (c.error) ADD_FAILURE() << c.name << ": no error";
        } catch (const GIFException& e) {
            if (!c.error) {
                ADD_FAILURE() << c.name << ": " << e.what();
            } else {
                EXPECT_STREQ(e.what(), c.error) << c.name;
            }
        }
    }
    // 65535 x 65535 claimed by a frame holding 2 bytes of codes: refused
    // before anything is allocated.
    Bytes huge = Hex("47 49 46 38 39 61 FF FF FF FF 00 00 00 " + big + " 3B");
    TGIFImage image;
    TMemoryStream stream(huge);
    try {
        image.LoadFromStream(stream);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_TRUE(std::string(e.what()) == sBadDimension || std::string(e.what()) == sInvalidData) << e.what();
    }
    EXPECT_EQ(stream.Position(), 0) << "a failed load leaves the stream where it began";
}

// A frame whose data end a few bytes in is shown as far as it goes: what
// is there is decoded, the rest keeps the fill, and one warning says so.
TEST(GIFDecoder, SmallFrameCutShortIsDecodedWithAWarning) {
    // 4096 x 4096 (the largest decoded whatever its data) and 100 x 100,
    // each from one code for one pixel of colour 1.
    for (const char* size : {"00 10 00 10", "64 00 64 00"}) {
        TGIFImage image;
        WarningLog log;
        log.Attach(image);
        LoadFromBytes(image, Hex(std::string("47 49 46 38 39 61 01 00 01 00 00 00 00 2C 00 00 00 00 ") + size +
                                 " 00 02 02 4C 01 00 3B"));
        ASSERT_EQ(image.Images()->GetCount(), 1) << size;
        TGIFSubImage* frame = image.Images()->GetImage(0);
        EXPECT_EQ(frame->GetPixel(0, 0), 1) << size;
        EXPECT_EQ(frame->GetPixel(1, 0), 0) << size;
        EXPECT_EQ(frame->GetPixel(frame->Width() - 1, frame->Height() - 1), 0) << size;
        EXPECT_EQ(log.Messages, std::vector<std::string>{sOutOfData}) << size;
    }
}

TEST(GIFDecoder, MeasureAndBound) {
    TMemoryStream stream(Hex("08 03 AA BB CC 02 DD EE 00 3B"));
    stream.SetPosition(0);
    EXPECT_EQ(TGIFDecoder::MeasureImageData(stream), 5);
    EXPECT_EQ(stream.Position(), 0);
    // The best LZW can do is 4096 pixels per 12-bit code.
    EXPECT_EQ(TGIFDecoder::MaxPixelsFor(3), 8192 + 4096);
}
