// Extension blocks: their bytes, their setters, reading them back, the
// registries and the blocks real files get wrong.
#include <gtest/gtest.h>

#include "GIFTestSupport.h"

using namespace giftest;

namespace {

// Serializes one extension exactly as the writer emits it, introducer, label and the closing zero
// included, so tests compare whole blocks.
Bytes Written(TGIFExtension& extension) {
    TMemoryStream stream;
    extension.SaveToStream(stream);
    return stream.Bytes();
}

// A frame with a 16-entry local table.
TGIFSubImage* NewFrame(TGIFImage& image) {
    auto* frame = new TGIFSubImage(&image);
    image.Add(frame);
    // Entry i is RGBColor(i, 0, 0), so an index reads back as its own red value; with 16 entries,
    // 16 is the first index outside the table.
    for (int i = 0; i < 16; ++i) frame->ColorMap()->Add(RGBColor(std::uint8_t(i), 0, 0));
    return frame;
}

// Reads one extension block through the frame reader's class look-up.
TGIFExtension* ReadOne(TGIFSubImage* frame, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    // Uses the list's reader rather than the extension's own, so the class is picked from the
    // label and, for application blocks, from the identifier.
    frame->Extensions()->LoadFromStream(stream, frame);
    EXPECT_EQ(frame->Extensions()->GetCount(), 1);
    // The count check does not stop the test; returning nullptr on an empty list lets callers fail
    // on their own ASSERT instead of indexing past the end.
    return frame->Extensions()->GetCount() ? frame->Extensions()->GetExtension(0) : nullptr;
}

// An application block whose size byte says 255: 11 identifier bytes, 244
// more, then one data sub-block.
std::string LongApplicationBlock() {
    // Introducer, application label and size byte FF, then the 11 identifier bytes; the 244 filler
    // bytes bring the header to 255 before a one-byte sub-block and the terminator.
    std::string s = "21 FF FF 41 42 43 44 45 46 47 48 31 32 33";
    for (int i = 0; i < 244; ++i) s += " EE";
    return s + " 01 09 00";
}

const std::string kNetscape = "4E 45 54 53 43 41 50 45 32 2E 30";  // NETSCAPE2.0

}  // namespace

TEST(GIFExtensions, GraphicControlBytesAndSetters) {
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions()->Add(gce);
    // A fresh block is introducer 21, label F9 and size 4, then four zero bytes (packed field, two
    // delay bytes, colour index) and the terminator.
    EXPECT_EQ(ToHex(Written(*gce)), "21 F9 04 00 00 00 00 00");
    gce->SetDelay(1);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(5);
    gce->SetDisposal(dmBackground);
    // Packed 09 is disposal 2 shifted left by two (08) plus the transparent bit (01); delay 1 is
    // written low byte first as 01 00, and index 05 follows.
    EXPECT_EQ(ToHex(Written(*gce)), "21 F9 04 09 01 00 05 00");
    EXPECT_TRUE(frame->HasTransparency());
    // The index is looked up in the frame's local table, where entry 5 is RGBColor(5, 0, 0).
    EXPECT_EQ(gce->GetTransparentColor(), RGBColor(5, 0, 0));

    gce->SetUserInput(true);
    gce->SetDisposal(dmPrevious);
    // Disposal 3 shifted by two gives 0C, user input adds 02, and the transparent bit set earlier
    // adds 01, so 0F.
    EXPECT_EQ(gce->Record().PackedFields, 0x0F);

    // Out of the table: a warning and index 0.
    WarningLog log;
    log.Attach(image);
    // 16 is one past the last entry of the 16-colour table, so the setter warns through the
    // image's log and stores 0 instead.
    gce->SetTransparentColorIndex(16);
    EXPECT_EQ(gce->GetTransparentColorIndex(), 0);
    EXPECT_EQ(log.Messages, std::vector<std::string>{sBadColorIndex});
    EXPECT_EQ(gce->GetVersion(), gv89a);
}

TEST(GIFExtensions, ReservedBitsSurviveTheSetters) {
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    // Packed E0 sets only the three reserved high bits.
    TGIFExtension* ext = ReadOne(frame, Hex("21 F9 04 E0 00 00 00 00"));
    auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext);
    ASSERT_NE(gce, nullptr);
    gce->SetTransparent(true);
    gce->SetUserInput(true);
    gce->SetDisposal(dmBackground);
    gce->SetDisposal(dmNone);
    // The setters touch only the low bits: E0 stays, transparent adds 01, user input adds 02, and
    // disposal none after background leaves the disposal bits at 0, so E3.
    EXPECT_EQ(gce->Record().PackedFields, 0xE3);
}

TEST(GIFExtensions, FirstGraphicControlIsTheFramesReference) {
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    // Both blocks belong to the same frame; only the order of Add decides which one the frame
    // reports.
    auto* first = new TGIFGraphicControlExtension(frame);
    auto* second = new TGIFGraphicControlExtension(frame);
    frame->Extensions()->Add(first);
    frame->Extensions()->Add(second);
    EXPECT_EQ(frame->FirstGraphicControl(), first);
    first->SetTransparent(true);
    // Deleting the block takes it out of the frame's list; the test then expects the frame to
    // report no graphic control and no transparency, with one block left in the list.
    delete first;
    EXPECT_EQ(frame->FirstGraphicControl(), nullptr);
    EXPECT_FALSE(frame->HasTransparency());
    EXPECT_EQ(frame->Extensions()->GetCount(), 1);
}

TEST(GIFExtensions, LoopBlock) {
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    TGIFAppExtNSLoop loop(frame);
    // A sub-block of 3 holds id 01 and a loop count of 0 in two bytes, low byte first; the
    // terminator follows.
    EXPECT_EQ(ToHex(Written(loop)), "21 FF 0B " + kNetscape + " 03 01 00 00 00");
    loop.BufferSize = 4096;
    // A non-zero BufferSize adds a second sub-block of 5: id 02, then 4096 (0x1000) as four bytes,
    // low byte first.
    EXPECT_EQ(ToHex(Written(loop)), "21 FF 0B " + kNetscape + " 03 01 00 00 05 02 00 10 00 00 00");

    // This loop sub-block has size 4, one byte more than the writer uses; the count 0A 00 reads as
    // 10 and the extra 07 is passed over.
    TGIFExtension* read = ReadOne(frame, Hex("21 FF 0B " + kNetscape + " 04 01 0A 00 07 00"));
    auto* nsloop = dynamic_cast<TGIFAppExtNSLoop*>(read);
    ASSERT_NE(nsloop, nullptr);
    EXPECT_EQ(nsloop->Loops, 10);
    // ANIMEXTS1.0 is the same block.
    TGIFSubImage* other = NewFrame(image);
    EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(
                  ReadOne(other, Hex("21 FF 0B 41 4E 49 4D 45 58 54 53 31 2E 30 03 01 02 00 00"))),
              nullptr);
}

TEST(GIFExtensions, ApplicationBlocksOfEverySize) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loop;                // read as the looping block
        const char* writtenBack;  // nullptr: same bytes
        const char* error;        // nullptr: reads
    } cases[] = {
        {"unknown identifier kept byte for byte", "21 FF 0B 41 42 43 44 45 46 47 48 31 32 33 02 AA BB 01 CC 00", false,
         nullptr, nullptr},
        {"size 10: tenth byte last, eleventh 0", "21 FF 0A 41 42 43 44 45 46 47 48 31 32 01 09 00", false,
         "21 FF 0B 41 42 43 44 45 46 47 48 31 32 00 01 09 00", nullptr},
        {"size 12: extra byte skipped", "21 FF 0C 41 42 43 44 45 46 47 48 31 32 33 FF 01 09 00", false,
         "21 FF 0B 41 42 43 44 45 46 47 48 31 32 33 01 09 00", nullptr},
        {"size 255: read as unknown, no abstract reader", LongApplicationBlock(), false,
         "21 FF 0B 41 42 43 44 45 46 47 48 31 32 33 01 09 00", nullptr},
        {"data that look like a looping block's header stay data",
         "21 FF 0B 41 42 43 44 45 46 47 48 31 32 33 0B " + kNetscape + " 00", false, nullptr, nullptr},
        {"size 5: refused", "21 FF 05 41 42 43 44 45 00", false, nullptr, sBadBlockSize},
        {"loop sub-block too short", "21 FF 0B " + kNetscape + " 02 01 05 00", true, nullptr, sInvalidData},
    };
    // Each case reads into a fresh image and frame, so nothing from one case carries into the
    // next.
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage* frame = NewFrame(image);
        TMemoryStream stream(Hex(c.bytes));
        // A refused block must throw the named message and leave the frame's list empty, so no
        // half-read extension is kept.
        if (c.error) {
            try {
                frame->Extensions()->LoadFromStream(stream, frame);
                // Reached only when the read did not throw.
                FAIL() << c.name;
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), c.error) << c.name;
            }
            EXPECT_EQ(frame->Extensions()->GetCount(), 0) << c.name;
            continue;
        }
        frame->Extensions()->LoadFromStream(stream, frame);
        ASSERT_EQ(frame->Extensions()->GetCount(), 1) << c.name;
        TGIFExtension* ext = frame->Extensions()->GetExtension(0);
        // Exactly one class must match: the looping block in loop cases, the kept-bytes block in
        // all others.
        EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop*>(ext) != nullptr, c.loop) << c.name;
        EXPECT_NE(dynamic_cast<TGIFUnknownAppExtension*>(ext) != nullptr, c.loop) << c.name;
        // The written-back bytes show how the reader rebuilds the header: size 10 gains a zero
        // eleventh byte, sizes 12 and 255 lose their extra bytes, and every header returns with
        // size 0B.
        EXPECT_EQ(ToHex(Written(*ext)), ToHex(Hex(c.writtenBack ? c.writtenBack : c.bytes))) << c.name;
    }
}

TEST(GIFExtensions, IdentifierSetters) {
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    TGIFUnknownAppExtension app(frame);
    // Identifier and authentication are separate parts of the 11 header bytes, so setting one
    // leaves the other.
    app.SetAuthentication("2.0");
    app.SetIdentifier("AB");
    // A short identifier is padded with spaces to eight characters.
    EXPECT_EQ(app.GetIdentifier(), "AB      ");
    EXPECT_EQ(app.GetAuthentication(), "2.0");
    app.SetIdentifier("ABCDEFGHIJ");
    // A long one is cut to eight.
    EXPECT_EQ(app.GetIdentifier(), "ABCDEFGH");
}

TEST(GIFExtensions, CommentsAndTexts) {
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    TGIFCommentExtension comment(frame);
    // With no text, the label is followed only by the zero terminator.
    EXPECT_EQ(ToHex(Written(comment)), "21 FE 00");
    comment.Text().push_back(std::string(300, 'c'));
    Bytes bytes = Written(comment);
    // 300 bytes split into a full sub-block of 255 and one of 45: 2 header bytes, a size byte
    // before each run of data, and the terminator.
    ASSERT_EQ(bytes.size(), 2 + 1 + 255 + 1 + 45 + 1u);
    EXPECT_EQ(bytes[2], 255);
    // The second size byte sits at 2 + 1 + 255 = 258.
    EXPECT_EQ(bytes[258], 45);
    auto* back = dynamic_cast<TGIFCommentExtension*>(ReadOne(frame, bytes));
    ASSERT_NE(back, nullptr);
    // Each sub-block reads back as a string of its own, so the one 300-byte line becomes two.
    EXPECT_EQ(back->Text().size(), 2u);

    // Bytes after a 0 inside a comment are kept.
    TGIFSubImage* other = NewFrame(image);
    auto* zero = dynamic_cast<TGIFCommentExtension*>(ReadOne(other, Hex("21 FE 03 61 00 62 00")));
    ASSERT_NE(zero, nullptr);
    // The sub-block of 3 holding a, 0, b is kept whole; the expected string needs the explicit
    // length, or it would stop at the zero.
    EXPECT_EQ(zero->Text(), TGIFStrings{std::string("a\0b", 3)});

    // Plain text: the record, then the text.
    TGIFTextExtension text(frame);
    // The first argument picks the field: the written bytes below show 1 landing in the left field
    // and 4 in the height field, while 9 lies outside the fields and changes nothing.
    text.SetBounds(1, 2);
    text.SetBounds(4, 0x0102);
    text.SetBounds(9, 77);
    // Index 2 sets the cell height to 8; the cell width stays 0.
    text.SetCharWidthHeight(2, 8);
    text.SetColorIndex(1, 3);
    text.Text().push_back("hi");
    // A record of size 0C: left 02 00, top 00 00, width 00 00, height 02 01, cell width 00, cell
    // height 08, foreground 03, background 00; then the text as a sub-block of 2 and the
    // terminator.
    EXPECT_EQ(ToHex(Written(text)), "21 01 0C 02 00 00 00 00 00 02 01 00 08 03 00 02 68 69 00");
    // An index outside the fields reads back as 0.
    EXPECT_EQ(text.GetBounds(9), 0);
    // Foreground index 3 maps through the local table to RGBColor(3, 0, 0).
    EXPECT_EQ(text.GetForegroundColor(), RGBColor(3, 0, 0));
}

TEST(GIFExtensions, ColourSettersUseTheActiveTable) {
    TGIFImage image;
    // The global table starts with one entry, so its growth to two is visible.
    image.GetColorMap()->Add(clBlack);
    auto* frame = new TGIFSubImage(&image);  // no local table
    image.Add(frame);
    TGIFTextExtension text(frame);
    text.SetForegroundColor(RGBColor(1, 2, 3));
    // With no local table, the setter adds the new colour to the global table and leaves the
    // frame's table empty.
    EXPECT_EQ(image.GetColorMap()->Count(), 2);
    EXPECT_EQ(frame->ColorMap()->Count(), 0);
    EXPECT_EQ(text.GetForegroundColor(), RGBColor(1, 2, 3));
}

TEST(GIFExtensions, BlocksWithOddSizeBytes) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* writtenBack;
        std::vector<std::string> warnings;
    } cases[] = {
        {"graphic control of size 6 skips its extra bytes", "21 F9 06 05 0A 00 03 EE EE 00",
         "21 F9 04 05 0A 00 03 00", {}},
        {"graphic control of size 2", "21 F9 02 08 01 00", "21 F9 04 08 01 00 00 00", {}},
        {"graphic control with extra sub-blocks", "21 F9 04 00 02 00 00 02 AA BB 00", "21 F9 04 00 02 00 00 00", {}},
        {"graphic control cut short", "21 F9 04 01 02", "21 F9 04 01 02 00 00 00", {sOutOfData}},
        {"plain text of size 14", "21 01 0E 01 00 02 00 03 00 04 00 05 06 07 08 EE EE 01 41 00",
         "21 01 0C 01 00 02 00 03 00 04 00 05 06 07 08 01 41 00", {}},
    };
    // Each case attaches a fresh log before reading, so only that block's warnings are compared.
    for (const Case& c : cases) {
        TGIFImage image;
        WarningLog log;
        log.Attach(image);
        TGIFSubImage* frame = NewFrame(image);
        TGIFExtension* ext = ReadOne(frame, Hex(c.bytes));
        ASSERT_NE(ext, nullptr) << c.name;
        // Every graphic control is written back with size 4: extra bytes and sub-blocks are
        // dropped, missing bytes become zero, and a block cut off before its terminator also warns
        // of running out of data; the plain-text record likewise returns to size 0C.
        EXPECT_EQ(ToHex(Written(*ext)), c.writtenBack) << c.name;
        EXPECT_EQ(log.Messages, c.warnings) << c.name;
    }
}

TEST(GIFExtensions, ReaderErrors) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* error;
    } cases[] = {
        {"unregistered label", "21 02 00", sUnknownExtension},
        {"introducer at the end", "21", sUnknownExtension},
        {"plain text record cut short", "21 01 0C 01 02", sOutOfData},
        {"kept sub-block cut short", "21 FF 0B 41 42 43 44 45 46 47 48 31 32 33 05 AA", sOutOfData},
    };
    // Each read must throw the message named by the case.
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage* frame = NewFrame(image);
        TMemoryStream stream(Hex(c.bytes));
        try {
            frame->Extensions()->LoadFromStream(stream, frame);
            FAIL() << c.name;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
    // Reading a block into an object of another class.
    TGIFImage image;
    TGIFSubImage* frame = NewFrame(image);
    TGIFCommentExtension comment(frame);
    TMemoryStream stream(Hex("21 F9 04 00 00 00 00 00"));
    try {
        // A graphic control label read into a comment object is refused, not read as a comment.
        comment.LoadFromStream(stream);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sBadExtensionInstance);
    }
    TMemoryStream noIntroducer(Hex("2C FE 00"));
    // 2C is not the extension introducer, so the read throws.
    EXPECT_THROW(comment.LoadFromStream(noIntroducer), GIFException);
}

TEST(GIFExtensions, RegistryLaterEntriesWin) {
    // A class registered later for the same label takes over; the label
    // registry is process-wide, so the test puts the original back by
    // registering it again.
    TGIFExtension::RegisterExtension(0xFE, &TGIFTextExtension::ClassType);
    TMemoryStream stream(Hex("FE 00"));
    // FindExtension reads the label byte at the stream's start, with no introducer before it, and
    // moves the position back.
    EXPECT_EQ(TGIFExtension::FindExtension(stream), &TGIFTextExtension::ClassType);
    EXPECT_EQ(stream.Position(), 0);
    // Registering the comment class again restores the mapping that other reads of comment blocks
    // depend on.
    TGIFExtension::RegisterExtension(0xFE, &TGIFCommentExtension::ClassType);
    EXPECT_EQ(TGIFExtension::FindExtension(stream), &TGIFCommentExtension::ClassType);
}
