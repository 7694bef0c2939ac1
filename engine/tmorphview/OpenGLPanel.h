// A panel with an OpenGL context: it asks for a surface format built from its
// pixel-format properties when its window is made, fires paint and resize
// events with the context current, and reports failing calls by name through
// the Dialogs service. Beside that: outline and bitmap fonts as display lists,
// textures from BMP files, printing and saving what the panel shows, the
// extension query and the display depth.
//
// The panel is a widget holding a native OpenGL window of its own, which
// covers it: drawing the panel swaps only that window's buffers, so a view
// repainted alone (a blinking point, a frame of an export) costs no more than
// its own pixels, never a composition of the whole main window. Mouse, wheel,
// enter and leave events of that window reach the panel as its own; the
// keyboard focus stays with the widgets. Its context belongs to the
// program's one share group (see platform/qt/GLContext.h), so textures and
// display lists made in any panel serve every other one.
#pragma once

#include <QSurfaceFormat>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/qt/Font.h"

class QOpenGLContext;
class QPrinter;
class QWindow;

enum TPFDPixelTypes : std::uint8_t { f_PFD_TYPE_RGBA, f_PFD_TYPE_COLORINDEX };

enum TPFDFlag {
    f_PFD_DRAW_TO_WINDOW,
    f_PFD_DRAW_TO_BITMAP,
    f_PFD_SUPPORT_GDI,
    f_PFD_SUPPORT_OPENGL,
    f_PFD_GENERIC_ACCELERATED,
    f_PFD_GENERIC_FORMAT,
    f_PFD_NEED_PALETTE,
    f_PFD_NEED_SYSTEM_PALETTE,
    f_PFD_DOUBLEBUFFER,
    f_PFD_STEREO,
    f_PFD_SWAP_LAYER_BUFFERS,
};

// A set of TPFDFlag members in 16 bits.
class TPFDFlags {
public:
    TPFDFlags() = default;
    TPFDFlags(std::initializer_list<TPFDFlag> flags) {
        for (TPFDFlag f : flags) Include(f);
    }
    bool Contains(TPFDFlag f) const { return (Bits >> f) & 1u; }
    TPFDFlags& Include(TPFDFlag f) {
        Bits = std::uint16_t(Bits | (1u << f));
        return *this;
    }
    TPFDFlags& Exclude(TPFDFlag f) {
        Bits = std::uint16_t(Bits & ~(1u << f));
        return *this;
    }
    std::uint16_t Raw() const { return Bits; }
    bool operator==(const TPFDFlags& o) const { return Bits == o.Bits; }
    bool operator!=(const TPFDFlags& o) const { return Bits != o.Bits; }

private:
    std::uint16_t Bits = 0;
};

enum TOpenGLSwapBuffers { Auto, Manual };
enum TOpenGLPrintScale { pglNone, pglPrintToFit, pglProportional };
enum TFont3DFormat { f_WGL_FONT_LINES, f_WGL_FONT_POLYGONS };

// Metrics of one outline glyph, in em units (the em square is 1 x 1).
struct GlyphMetricsFloat {
    float gmfBlackBoxX = 0;
    float gmfBlackBoxY = 0;
    float gmfptGlyphOriginX = 0;
    float gmfptGlyphOriginY = 0;
    float gmfCellIncX = 0;
    float gmfCellIncY = 0;
};

struct OpenGLFont3D {
    std::int32_t First = 0;
    std::int32_t Count = 0;
    unsigned ListBase = 0;
    float Extrusion = 0;
    std::vector<GlyphMetricsFloat> Metrics;
};

struct OpenGLFont2D {
    std::int32_t First = 0;
    std::int32_t Count = 0;
    unsigned ListBase = 0;
};

struct BMPTexture {
    std::int32_t TextureName = 0;  // left for the caller to fill
    int Components = 3;            // 3 or 4
    int Width = 0;
    int Height = 0;
    unsigned Format = 0;  // GL_RGB or GL_RGBA
    unsigned Type = 0;    // GL_UNSIGNED_BYTE
    std::vector<std::uint8_t> Pixels;  // rows bottom-up
};

// The pixel format the panel asks for; what CreateGLContext builds from its
// properties and what ConstructPalette reads.
struct PixelFormatRequest {
    bool DrawToWindow = false, DrawToBitmap = false, SupportGDI = false, SupportOpenGL = false;
    bool GenericAccelerated = false, GenericFormat = false, NeedPalette = false, NeedSystemPalette = false;
    bool DoubleBuffer = false, Stereo = false, SwapLayerBuffers = false;
    std::uint8_t PixelType = 0;  // 0 RGBA, 1 colour index
    std::uint8_t ColorBits = 0;
    std::uint8_t DepthBits = 0;
    std::uint8_t RedBits = 0, RedShift = 0, GreenBits = 0, GreenShift = 0, BlueBits = 0, BlueShift = 0;
};

// Where a printed picture goes on the page, in printer dots.
struct PrintPlacement {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
// The printed rectangle for a bitmap of bw x bh pixels on a page of the given
// printable size (dots) and resolution (dots per inch). pixelsPerInch is
// corrected to 96 when below 1 (proportional scale).
PrintPlacement ComputePrintPlacement(TOpenGLPrintScale scale, int& pixelsPerInch, int bw, int bh, int pageW,
                                     int pageH, int dpiX, int dpiY);

// The entries of the logical palette for a palette format.
std::vector<std::array<std::uint8_t, 3>> PaletteForFormat(const PixelFormatRequest& format);

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

class TOpenGLPanel : public QWidget, public TObject {
    Q_OBJECT
public:
    explicit TOpenGLPanel(QWidget* Owner = nullptr);
    ~TOpenGLPanel() override;

    // ---- properties
    TPFDPixelTypes PixelType() const { return FPixelType; }
    void SetPFDPixelType(TPFDPixelTypes value);
    TPFDFlags PFDFlags() const { return FPFDFlags; }
    void SetPFDFlags(TPFDFlags value);
    std::uint8_t cColorBits() const { return FColorBits; }
    void SetPFDNumColorBits(std::uint8_t value) { FColorBits = value; }
    std::uint8_t cDepthBits() const { return FDepthBits; }
    void SetPFDNumDepthBits(std::uint8_t value) { FDepthBits = value; }
    TOpenGLSwapBuffers GLSwapBuffers = Auto;
    TOpenGLPrintScale PrintScale() const { return FPrintScale; }
    void SetOpenGLPrintScale(TOpenGLPrintScale value) { FPrintScale = value; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetOpenGLPixelsPerInch(int value) { FPixelsPerInch = value; }

    bool Font3D_Enabled = false;
    const TFont& Font3D_Type() const { return FFont3D; }
    void SetFont3DType(const TFont& font) { FFont3D = font; }
    std::int32_t Font3D_FirstGylph = 32;
    std::int32_t Font3D_NumGylph = 96;
    float Font3D_MaxDeviation = 0.0f;
    float Font3D_Extrustion = 0.1f;
    TFont3DFormat Font3D_Format() const { return FFont3DFormat; }
    void SetFont3DFormat(TFont3DFormat value);

    bool Font2D_Enabled = false;
    const TFont& Font2D_Type() const { return FFont2D; }
    void SetFont(const TFont& font) { FFont2D = font; }
    std::int32_t Font2D_FirstGylph = 32;
    std::int32_t Font2D_NumGylph = 96;

    TNotifyEvent OnPaint;
    TNotifyEvent OnResize;
    TNotifyEvent OnInit;
    TNotifyEvent OnPreInit;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // ---- context
    bool CreateGLContext();
    void DestroyGLContext();
    bool ConstructPalette(const PixelFormatRequest& format);
    void MakeOpenGLPanelCurrent();
    void MakeOpenGLPanelNotCurrent();
    void SwapBuffers();
    bool PanelShareLists(TOpenGLPanel* Other);
    // The viewport of a rectangle given in widget pixels from the
    // bottom-left corner, in the device pixels the context draws in.
    void DeviceViewport(int x, int y, int w, int h);
    // True once the panel's context exists and can be made current.
    bool HasGLContext() const { return FRenderingContext; }
    bool DoubleBuffered() const { return FDoubleBuffered; }

    // ---- fonts
    void Create3DFont();
    OpenGLFont3D* Create3DFont(const TFont* Font, int First, int Count, float Deviation, float Extrusion, int Format);
    void Create2DFont();
    OpenGLFont2D* Create2DFont(const TFont* Font, int First, int Count);
    static void Draw3DText(const OpenGLFont3D* Font, const std::string& Text);
    static void Draw2DText(const OpenGLFont2D* Font, const std::string& Text);
    void Draw3DText(const std::string& Text) { Draw3DText(FCurrentFont3D.get(), Text); }
    void Draw2DText(const std::string& Text) { Draw2DText(FCurrentFont2D.get(), Text); }
    static void Get3DTextSize(const OpenGLFont3D* Font, const std::string& Text, double* Size);
    void Get3DTextSize(const std::string& Text, double* Size) { Get3DTextSize(FCurrentFont3D.get(), Text, Size); }
    OpenGLFont3D* CurrentFont3D() const { return FCurrentFont3D.get(); }
    OpenGLFont2D* CurrentFont2D() const { return FCurrentFont2D.get(); }
    static void DeleteFont3D(OpenGLFont3D* Font);
    static void DeleteFont2D(OpenGLFont2D* Font);

    // ---- utilities
    std::unique_ptr<BMPTexture> LoadBMPTexture(const std::string& FileName, bool Alpha);
    void PrintOpenGLPanel();
    void PrintOpenGLPanel(QPrinter& printer);
    void SaveOpenGLPanelToFile(const std::string& FileName);
    bool QueryOpenGLExtention(const std::string& Name);
    int GetDisplayBPP();
    bool SetDisplayBPP(int Bits);

    // The format request CreateGLContext built last.
    const PixelFormatRequest& FormatRequest() const { return FRequest; }

    // ---- the GL surface
    // The panel's context (null until the panel first shows with a size, or
    // when the GL refused one).
    QOpenGLContext* context() const { return FContext.get(); }
    bool isValid() const;
    // Makes the panel's context current on its window; no effect without one.
    void makeCurrent();
    void doneCurrent();
    // Draws the panel (paintGL) and reads what it drew, in device pixels.
    QImage grabFramebuffer();
    // A paint of the GL window soon (update) or at once (repaint). These
    // hide QWidget's own, which would only paint the widget under the window.
    void update();
    void repaint();
    // Draws only a rectangle of the panel, given in widget pixels from the
    // bottom-left corner (paintGL under a scissor), and shows only that
    // rectangle. False, with nothing drawn, where the window is not on the
    // screen or the window system cannot show part of a buffer: the caller
    // then repaints the whole.
    bool RepaintRegion(int x, int y, int w, int h);
    // The native window the panel draws in.
    QWindow* Surface() const;

protected:
    virtual void CreateParams();
    virtual void Paint();
    virtual void Resize();
    void WMCreate();
    void WMDestroy();
    // Reports a failing call: the name, then the error number when the name
    // ends with a colon.
    void ReportFailure(const std::string& what);

    // Called with the context current: once when it is made, for every
    // paint, and when the panel's size changes.
    virtual void initializeGL();
    virtual void paintGL();
    virtual void resizeGL(int w, int h);
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

    // The surface format the request becomes.
    virtual QSurfaceFormat SurfaceFormatFor(const PixelFormatRequest& request) const;
    // Whether the GL gave the panel a usable context.
    virtual bool ContextAvailable() const;

    bool FRenderingContext = false;
    bool FDoubleBuffered = false;

private:
    class GLWindow;
    friend class GLWindow;
    void CheckContextCreated();
    // Makes the surface window and its container once the format is known.
    void MakeSurface(const QSurfaceFormat& format);
    // Makes the context once the window exists; true when there is one.
    bool EnsureContext();
    // Makes the context current for a paint; false without one.
    bool BeginPaint();
    // Draws into the window's back buffer and swaps it onto the screen.
    void RenderNow();
    void SurfaceResized();

    GLWindow* FSurface = nullptr;
    QWidget* FContainer = nullptr;
    std::unique_ptr<QOpenGLContext> FContext;
    bool FContextTried = false;
    static TShiftState ShiftOf(const QMouseEvent* e);

    TPFDPixelTypes FPixelType = f_PFD_TYPE_RGBA;
    std::uint8_t FPixelTypeCode = 0;
    TPFDFlags FPFDFlags{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_DOUBLEBUFFER};
    std::uint8_t FColorBits = 32;
    std::uint8_t FDepthBits = 32;
    TOpenGLPrintScale FPrintScale = pglProportional;
    int FPixelsPerInch = 96;
    TFont FFont3D;
    TFont3DFormat FFont3DFormat = f_WGL_FONT_POLYGONS;
    int FFont3DFormatCode = 1;
    TFont FFont2D;
    std::unique_ptr<OpenGLFont3D> FCurrentFont3D;
    std::unique_ptr<OpenGLFont2D> FCurrentFont2D;
    std::vector<std::array<std::uint8_t, 3>> FPalette;
    PixelFormatRequest FRequest;
    bool FParamsCreated = false;
    bool FCreateChecked = false;
};
