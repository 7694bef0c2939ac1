// The OpenGL panel: context creation and its failure messages, the flag set
// rules, printing placement, the utilities.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "engine/tmorphview/OpenGLPanel.h"
#include "platform/core/Bitmap.h"
#include "platform/core/SysUtils.h"
#include "tests/support/FakeDialogs.h"

namespace {

// Fixes the size at 64 by 48, which the saved bitmap in PrintsAndSavesWhatItShows relies on. It
// then waits until the window is exposed, so context creation and OnInit have run, and flushes
// pending events. The ASSERT only leaves this helper, not the calling test.
void ShowAndWait(QWidget& w) {
    w.resize(64, 48);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

// A panel whose GL refuses to make a context (Mesa always gives one, so the
// refusal is simulated).
class ImpossiblePanel : public TOpenGLPanel {
protected:
    // Returning false sends the panel down its refusal path, which RefusedContextIsReported
    // expects to report with ENODEV.
    bool ContextAvailable() const override { return false; }
};

}  // namespace

// Showing the panel must create a double-buffered context, fire OnInit exactly once and raise no
// dialog. The green clear must then be visible in the grabbed frame.
TEST(Panel, CreatesItsContextAndFiresInitAndPaint) {
    FakeDialogs dialogs;
    TOpenGLPanel panel;
    int inits = 0, paints = 0;
    GLfloat clear[4] = {0, 0, 0, 0};
    panel.OnInit = [&](TObject*) { ++inits; };
    panel.OnPaint = [&](TObject*) {
        ++paints;
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    };
    ShowAndWait(panel);
    EXPECT_TRUE(panel.HasGLContext());
    EXPECT_TRUE(panel.DoubleBuffered());
    EXPECT_EQ(inits, 1);
    // grabFramebuffer renders through OnPaint, so the paint count is only checked after it.
    const QImage shot = panel.grabFramebuffer();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(0, 255, 0));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A colour-index pixel type cannot be satisfied. The first message names the failing call with
// errno EINVAL appended, and the generic failure text follows it.
TEST(Panel, ColourIndexFormatFailsWithTheCallsName) {
    FakeDialogs dialogs;
    TOpenGLPanel panel;
    panel.SetPFDPixelType(f_PFD_TYPE_COLORINDEX);
    panel.OnPaint = [](TObject*) {};
    ShowAndWait(panel);
    EXPECT_FALSE(panel.HasGLContext());
    const std::vector<std::string> expected = {"ChoosePixelFormat:" + std::to_string(EINVAL),
                                               "Open GL Context Create Failed"};
    std::vector<std::string> shown = dialogs.Texts();
    ASSERT_GE(shown.size(), 2u);
    // Only the first two messages are compared, so any further reports do not fail the test.
    shown.resize(2);
    EXPECT_EQ(shown, expected);
    // It keeps working as a plain window; painting reports the missing context.
    dialogs.Clear();
    panel.grabFramebuffer();
    ASSERT_FALSE(dialogs.Texts().empty());
    EXPECT_EQ(dialogs.Texts().front(), "wglMakeCurrent:" + std::to_string(EBADF));
}

TEST(Panel, RefusedContextIsReported) {
    FakeDialogs dialogs;
    ImpossiblePanel panel;
    ShowAndWait(panel);
    EXPECT_FALSE(panel.HasGLContext());
    const std::vector<std::string> expected = {"wglRenderingContext:" + std::to_string(ENODEV),
                                               "Open GL Context Create Failed"};
    // The whole list is compared here, so the refusal must produce exactly these two messages and
    // nothing more.
    EXPECT_EQ(dialogs.Texts(), expected);
}

TEST(Panel, FlagSetKeepsExactlyOneOfGdiAndDoubleBuffer) {
    TOpenGLPanel panel;
    // base holds neither GDI nor double buffering. Each step below depends on the flags the
    // previous one left, so the calls must stay in this order: GDI, then double buffering, then
    // GDI again.
    const TPFDFlags base{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL};
    // Both given while double buffering was set: GDI wins.
    panel.SetPFDFlags(TPFDFlags(base).Include(f_PFD_SUPPORT_GDI).Include(f_PFD_DOUBLEBUFFER));
    EXPECT_TRUE(panel.PFDFlags().Contains(f_PFD_SUPPORT_GDI));
    EXPECT_FALSE(panel.PFDFlags().Contains(f_PFD_DOUBLEBUFFER));
    // Neither given while GDI was set: double buffering is added.
    panel.SetPFDFlags(base);
    EXPECT_TRUE(panel.PFDFlags().Contains(f_PFD_DOUBLEBUFFER));
    EXPECT_FALSE(panel.PFDFlags().Contains(f_PFD_SUPPORT_GDI));
    // Neither given while double buffering was set: GDI is added.
    panel.SetPFDFlags(base);
    EXPECT_TRUE(panel.PFDFlags().Contains(f_PFD_SUPPORT_GDI));
    // One given: kept as it is.
    panel.SetPFDFlags(TPFDFlags(base).Include(f_PFD_DOUBLEBUFFER));
    EXPECT_TRUE(panel.PFDFlags().Contains(f_PFD_DOUBLEBUFFER));
    EXPECT_FALSE(panel.PFDFlags().Contains(f_PFD_SUPPORT_GDI));
}

// GDI without double buffering still yields a context, only a single-buffered one.
TEST(Panel, SingleBufferedPanelNeverSwaps) {
    FakeDialogs dialogs;
    TOpenGLPanel panel;
    panel.SetPFDFlags(TPFDFlags{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_SUPPORT_GDI});
    ShowAndWait(panel);
    EXPECT_TRUE(panel.HasGLContext());
    EXPECT_FALSE(panel.DoubleBuffered());
}

// Page 4800 by 6600 at 600 dpi, margin 108 on both sides. Proportional: 192 by 96 at 96 ppi scales
// by 600/96 to 1200 by 600, giving right 1308 and bottom 708. Fit uses a whole factor from the
// 4584 by 6384 left inside the margins. For 200 by 600, the width allows 22 and the height 10, so
// the result is 2000 by 6000. For 600 by 200 the factor is 7. For 9168 wide the expected values
// match a scale of 0.5, giving 4584 by 500.
TEST(Panel, PrintPlacement) {
    struct Case {
        const char* Name;
        TOpenGLPrintScale Scale;
        int Ppi, Bw, Bh, PageW, PageH, Dpi;
        PrintPlacement Expected;
        int PpiAfter;
    } cases[] = {
        {"none: pixel size", pglNone, 96, 200, 100, 4800, 6600, 600, {108, 108, 308, 208}, 96},
        {"proportional", pglProportional, 96, 192, 96, 4800, 6600, 600, {108, 108, 1308, 708}, 96},
        {"proportional, 0 ppi means 96", pglProportional, 0, 192, 96, 4800, 6600, 600, {108, 108, 1308, 708}, 96},
        // Fits both sides: the width allows 22, the height only 10.
        {"fit: the height limits", pglPrintToFit, 96, 200, 600, 4800, 6600, 600, {108, 108, 2108, 6108}, 96},
        {"fit: the width limits", pglPrintToFit, 96, 600, 200, 4800, 6600, 600, {108, 108, 4308, 1508}, 96},
        {"fit: larger than the page", pglPrintToFit, 96, 9168, 1000, 4800, 6600, 600, {108, 108, 4692, 608}, 96},
    };
    for (const Case& c : cases) {
        int ppi = c.Ppi;
        // ppi is passed as a variable because the function may write it back. A ppi of 0 comes
        // back as 96.
        const PrintPlacement p = ComputePrintPlacement(c.Scale, ppi, c.Bw, c.Bh, c.PageW, c.PageH, c.Dpi, c.Dpi);
        EXPECT_EQ(p.Left, c.Expected.Left) << c.Name;
        EXPECT_EQ(p.Top, c.Expected.Top) << c.Name;
        EXPECT_EQ(p.Right, c.Expected.Right) << c.Name;
        EXPECT_EQ(p.Bottom, c.Expected.Bottom) << c.Name;
        EXPECT_EQ(ppi, c.PpiAfter) << c.Name;
        // Whatever the scale, the placement must stay inside the page.
        EXPECT_LE(p.Right, c.PageW) << c.Name;
        EXPECT_LE(p.Bottom, c.PageH) << c.Name;
    }
}

TEST(Panel, PrintsAndSavesWhatItShows) {
    FakeDialogs dialogs;
    QTemporaryDir dir;
    TOpenGLPanel panel;
    panel.OnPaint = [](TObject*) {
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    ShowAndWait(panel);
    const std::string bmpPath = dir.filePath("panel.bmp").toStdString();
    // The saved file must hold what is shown: 64 by 48 and red.
    panel.SaveOpenGLPanelToFile(bmpPath);
    TBitmap saved;
    saved.LoadFromFile(bmpPath);
    EXPECT_EQ(saved.Width(), 64);
    EXPECT_EQ(saved.Height(), 48);
    EXPECT_EQ(saved.Pixel(5, 5), RGBColor(255, 0, 0));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath("panel.pdf");
    printer.setOutputFileName(pdf);
    panel.PrintOpenGLPanel(printer);
    // The PDF size is the only check on the printed output. Anything over 100 bytes counts as
    // having drawn something.
    EXPECT_GT(FileSize(pdf.toStdString()), 100);
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST(Panel, ExtensionQueryMatchesWholeNames) {
    TOpenGLPanel panel;
    bool whole = false, prefix = true, none = true;
    panel.OnPaint = [&](TObject*) {
        // This runs inside OnPaint, where the panel's context is current. GL_EXTENSIONS is
        // space-separated, so the first name ends at the first space.
        const std::string list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const std::string first = list.substr(0, list.find(' '));
        whole = panel.QueryOpenGLExtention(first);
        // The name without its last character is a prefix and must not match.
        prefix = panel.QueryOpenGLExtention(first.substr(0, first.size() - 1));
        none = panel.QueryOpenGLExtention("GL_NOT_AN_EXTENSION");
    };
    ShowAndWait(panel);
    panel.grabFramebuffer();
    EXPECT_TRUE(whole);
    EXPECT_FALSE(prefix);
    EXPECT_FALSE(none);
    EXPECT_GE(panel.GetDisplayBPP(), 16);
    // Setting the current depth succeeds, and a depth of 1 is refused.
    EXPECT_TRUE(panel.SetDisplayBPP(panel.GetDisplayBPP()));
    EXPECT_FALSE(panel.SetDisplayBPP(1));
}

TEST(Panel, OutlineFontSizesAndRange) {
    TOpenGLPanel panel;
    panel.Font3D_Enabled = true;
    panel.Font2D_Enabled = true;
    double one[3] = {-1, -1, -1}, two[3] = {-1, -1, -1}, outside[3] = {-1, -1, -1};
    GLenum error = GL_NO_ERROR;
    panel.OnInit = [&](TObject*) {
        // The font calls need a current context, so they run in OnInit.
        ASSERT_NE(panel.CurrentFont3D(), nullptr);
        ASSERT_NE(panel.CurrentFont2D(), nullptr);
        panel.Get3DTextSize("W", one);
        panel.Get3DTextSize("WW", two);
        // char(200) lies outside the glyph range, so all three sizes come back as zero.
        panel.Get3DTextSize(std::string("W") + char(200), outside);
        panel.Draw3DText("Morph");
        panel.Draw2DText("Morph");
        // Text outside the range must draw nothing and must raise no GL error, which glGetError
        // below checks.
        panel.Draw3DText(std::string(1, char(10)));  // outside the range: nothing
        error = glGetError();
    };
    ShowAndWait(panel);
    // Metrics starts at character 32, hence the offset.
    const GlyphMetricsFloat& w = panel.CurrentFont3D()->Metrics['W' - 32];
    EXPECT_GT(w.gmfBlackBoxX, 0.3f);
    EXPECT_LT(w.gmfBlackBoxX, 1.5f);
    EXPECT_FLOAT_EQ(float(one[0]), w.gmfBlackBoxX);
    EXPECT_FLOAT_EQ(float(one[1]), w.gmfBlackBoxY);
    // The depth of 3D text is expected to be 0.1.
    EXPECT_FLOAT_EQ(float(one[2]), 0.1f);
    // For two glyphs, the width is the first one's advance plus the second one's black box.
    EXPECT_FLOAT_EQ(float(two[0]), w.gmfCellIncX + w.gmfBlackBoxX);
    EXPECT_EQ(outside[0], 0);
    EXPECT_EQ(outside[1], 0);
    EXPECT_EQ(outside[2], 0);
    EXPECT_EQ(error, GLenum(GL_NO_ERROR));
}

TEST(Panel, BmpTextureRowsRunBottomUp) {
    QTemporaryDir dir;
    TBitmap bmp(2, 2, pf24bit);
    bmp.SetPixel(0, 0, RGBColor(10, 20, 30));  // top-left
    bmp.SetPixel(1, 0, RGBColor(40, 50, 60));
    bmp.SetPixel(0, 1, RGBColor(70, 80, 90));  // bottom-left
    bmp.SetPixel(1, 1, RGBColor(100, 110, 120));
    const std::string path = dir.filePath("t.bmp").toStdString();
    bmp.SaveToFile(path);
    TOpenGLPanel panel;
    auto rgba = panel.LoadBMPTexture(path, true);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->Components, 4);
    EXPECT_EQ(rgba->Format, unsigned(GL_RGBA));
    // The first row of texture data is the bitmap's bottom row (70, 80, 90). The requested alpha
    // is always 255.
    const std::vector<std::uint8_t> expected = {70, 80, 90, 255, 100, 110, 120, 255, 10, 20, 30, 255, 40, 50, 60, 255};
    EXPECT_EQ(rgba->Pixels, expected);
    auto rgb = panel.LoadBMPTexture(path, false);
    ASSERT_NE(rgb, nullptr);
    // Without alpha, 2 by 2 pixels at 3 bytes each give 12 bytes.
    EXPECT_EQ(rgb->Pixels.size(), 12u);
    // A missing file gives nullptr rather than an empty texture.
    EXPECT_EQ(panel.LoadBMPTexture(dir.filePath("missing.bmp").toStdString(), false), nullptr);
}

// The panel draws in a window of its own: the cursor set on the panel is
// the one shown over that window, and the pointer events of that window
// reach the panel in the panel's coordinates.
TEST(Panel, ItsWindowShowsItsCursorAndHandsOverThePointer) {
    FakeDialogs dialogs;
    TOpenGLPanel panel;
    panel.OnPaint = [](TObject*) {};
    std::vector<std::pair<int, int>> downs;
    int clicks = 0;
    panel.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { downs.emplace_back(x, y); };
    panel.OnClick = [&](TObject*) { ++clicks; };
    ShowAndWait(panel);
    // Surface is the window the panel draws in. Its size matches the panel, so coordinates carry
    // over unchanged.
    ASSERT_NE(panel.Surface(), nullptr);
    EXPECT_EQ(panel.Surface()->size(), panel.size());
    panel.setCursor(Qt::SizeAllCursor);
    EXPECT_EQ(panel.Surface()->cursor().shape(), Qt::SizeAllCursor);
    panel.unsetCursor();
    EXPECT_EQ(panel.Surface()->cursor().shape(), Qt::ArrowCursor);
    // A click at (20, 30) on the surface must arrive as exactly one mouse-down at (20, 30) and one
    // click.
    QTest::mouseClick(panel.Surface(), Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], std::make_pair(20, 30));
    EXPECT_EQ(clicks, 1);
    // A disabled panel gets nothing.
    panel.setEnabled(false);
    // After setEnabled(false) the click is dropped, so the count stays at one.
    QTest::mouseClick(panel.Surface(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(downs.size(), 1u);
}
