/*
 * Shows a picture as an OpenGL texture in a view fitted to the preview area and lets the user drag
 * a crop rectangle over it, turning the rectangle's place into four margins in picture pixels. Ask
 * stores current in Adjust and calls LoadPicture, which uploads the textures, fits Image1, clamps
 * the margins and maps them to the rectangle fields and the handles in dialog coordinates. The
 * mouse handlers move that rectangle, re-place the handles and call StoreMargins, which maps only
 * the changed edges back into Adjust. DrawView paints from the same fields on every panel repaint,
 * and FormClose drops the picture pointer and its texture.
 */
#include "app/CropUnit.h"

#include <GL/gl.h>

#include <QEvent>
#include <cstdint>
#include <string>

#include "app/DialogFrame.h"
#include "app/PreviewArea.h"
#include "app/Unit1.h"
#include "engine/FrameRender.h"
#include "engine/SlotTexture.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureOps.h"
#include "platform/qt/GLContext.h"

namespace {

// Side of each square handle in dialog pixels, and also the least width and height DragHandle lets
// the rectangle shrink to and the least view size asked of FitIntoPreview.
constexpr int kHandleSide = 20;
constexpr int kViewLeft = 16;
constexpr int kViewTop = 16;

// The hover cursor over each handle, by index.
const Qt::CursorShape kHandleCursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                           Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                           Qt::SizeVerCursor,   Qt::SizeFDiagCursor};

// Handle indices run row by row as PlaceHandles lays them out: 0, 1, 2 along the top, 3 on the
// left and 4 on the right of the middle, 5, 6, 7 along the bottom; corners move two edges, side
// handles one.
bool MovesLeft(int handle) { return handle == 0 || handle == 3 || handle == 5; }
bool MovesRight(int handle) { return handle == 2 || handle == 4 || handle == 7; }
bool MovesTop(int handle) { return handle == 0 || handle == 1 || handle == 2; }
bool MovesBottom(int handle) { return handle == 5 || handle == 6 || handle == 7; }

// a x b / c in 64 bits, rounded toward zero; c is at least 1.
int MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) { return int(a * b / c); }

// The quad from (x1, y1) to (x2, y2) of the unit square, its texture
// coordinates equal to its corners.
void Quad(double x1, double y1, double x2, double y2) {
    glBegin(GL_QUADS);
    glTexCoord2d(x1, y1);
    glVertex2d(x1, y1);
    glTexCoord2d(x1, y2);
    glVertex2d(x1, y2);
    glTexCoord2d(x2, y2);
    glVertex2d(x2, y2);
    glTexCoord2d(x2, y1);
    glVertex2d(x2, y1);
    glEnd();
}

// adjustSize after setMinimumWidth sizes the label to its text but never below 40 pixels.
TLabel* PlacedLabel(QWidget* parent, const char* name, const std::string& text, int x, int y) {
    auto* l = new TLabel(parent, text);
    l->setObjectName(name);
    l->move(x, y);
    l->setMinimumWidth(40);
    l->adjustSize();
    return l;
}

}  // namespace

TCropForm::TCropForm(QWidget* Owner) : QDialog(Owner) {
    SetUpDialog(this, "CropForm", "CropForm", 614, 439);
    setFont(FormFont());

    Image1 = new TOpenGLPanel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(kViewLeft, kViewTop, kPreviewSide, kPreviewSide);
    Image1->setCursor(Qt::ArrowCursor);
    // Blending with source alpha lets the 0.4 black layer dim the picture, the depth test is off
    // since everything is flat, and unpack alignment 1 reads pixel rows whose byte length is not a
    // multiple of 4.
    Image1->OnInit = [](TObject*) {
        glClearColor(0, 0, 0, 0);
        glDisable(GL_CULL_FACE);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    };
    Image1->OnPaint = [this](TObject*) { DrawView(); };
    Image1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image1MouseDown(s, b, sh, x, y);
    };
    Image1->OnMouseMove = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image1MouseMove(s, b, sh, x, y);
    };
    Image1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image1MouseUp(s, b, sh, x, y);
    };
    // The filter lets eventFilter reset the view's cursor when the pointer leaves it.
    Image1->installEventFilter(this);

    Label7 = PlacedLabel(this, "Label7", "宽度：", 424, 56);
    Label5 = PlacedLabel(this, "Label5", "0", 464, 56);
    Label8 = PlacedLabel(this, "Label8", "高度：", 520, 56);
    Label6 = PlacedLabel(this, "Label6", "0", 560, 56);
    Label9 = PlacedLabel(this, "Label9", "左:", 424, 128);
    Label1 = PlacedLabel(this, "Label1", "0", 464, 128);
    Label10 = PlacedLabel(this, "Label10", "顶端:", 520, 128);
    Label2 = PlacedLabel(this, "Label2", "0", 560, 128);
    Label11 = PlacedLabel(this, "Label11", "右:", 424, 168);
    Label3 = PlacedLabel(this, "Label3", "0", 464, 168);
    Label12 = PlacedLabel(this, "Label12", "底部:", 520, 168);
    Label4 = PlacedLabel(this, "Label4", "0", 560, 168);
    // Label7 is filtered only for its Enter event, which gives it a vertical-resize cursor.
    Label7->installEventFilter(this);

    Button1 = PlaceButton(this, "Button1", "确定", 424, 368);
    Button2 = PlaceButton(this, "Button2", "取消", 512, 368);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };

    // The handles are numbered once here; PlaceHandles later only moves and sizes them.
    FormCreate(this);
}

TCropForm::~TCropForm() {
    // Frees every texture, including the handle textures that FormClose leaves in place.
    DeleteTextures();
    if (CropForm == this) CropForm = nullptr;
}

void TCropForm::FormCreate(TObject*) {
    for (int i = 0; i < 8; ++i) Handles[std::size_t(i)].Index = i;
}

void TCropForm::DeleteTextures() {
    DeleteSharedTexture(Texture);
    // Zero marks a missing texture; a handle whose entry is 0 is drawn untextured.
    Texture = 0;
    for (unsigned& t : HandleTextures) {
        DeleteSharedTexture(t);
        t = 0;
    }
}

// ---------------------------------------------------------------- one use

std::optional<MAdjust> TCropForm::Ask(const TBitmap& unedited, const MAdjust& current) {
    Adjust = current;
    LoadPicture(unedited);
    const int result = ShowModalCentred(this, [this] { FormShow(this); });
    FormClose(this);
    if (result != QDialog::Accepted) return std::nullopt;
    return Adjust;
}

// The margins handed in are first fitted to the picture, so the rectangle
// always lies on the view.
void TCropForm::LoadPicture(const TBitmap& picture) {
    // Borrowed from the caller for the whole use, since StoreMargins needs its size on every drag
    // step.
    Picture = &picture;
    Holding = false;
    {
        // Texture work needs the shared context current; when it cannot be made current, Texture
        // stays 0.
        SharedContextScope scope;
        DeleteSharedTexture(Texture);
        Texture = 0;
        if (scope.Valid()) UploadPictureTexture(Texture, picture, TextureFilter::Linear);
    }
    LoadHandleTextures();

    const int W = picture.Width(), H = picture.Height();
    // However long and thin the picture, the view is wide and high enough
    // for the handles: it shows the picture stretched across.
    const TPreviewPlace fit = FitIntoPreview(W, H, kHandleSide);
    Image1->setGeometry(kViewLeft + fit.Left, kViewTop + fit.Top, fit.Width, fit.Height);

    // Clamping first keeps the mapped rectangle on the view; the clamped values go back into
    // Adjust, so the labels show them and an unchanged OK returns them.
    const ImageProc::TCropMargins m =
        ImageProc::ClampCropMargins(W, H, ImageProc::CropMarginsOf(Adjust.Params));
    Adjust.Params[kParamCropLeft] = m.Left;
    Adjust.Params[kParamCropTop] = m.Top;
    Adjust.Params[kParamCropRight] = m.Right;
    Adjust.Params[kParamCropBottom] = m.Bottom;

    const int PL = Image1->x(), PT = Image1->y(), PW = Image1->width(), PH = Image1->height();
    // Picture pixels map to view pixels by PW / W, rounding toward zero; e.g. W 1000 and PW 388
    // with left and right margins of 100 give x1 = 388 * 100 / 1000 = 38 and x2 = 388 * 900 / 1000
    // = 349, a width of 311.
    const int x1 = MulDiv(PW, m.Left, W), y1 = MulDiv(PH, m.Top, H);
    const int x2 = MulDiv(PW, W - m.Right, W), y2 = MulDiv(PH, H - m.Bottom, H);
    // The rectangle lives in dialog coordinates, shifted by the view's place PL, PT.
    CropLeft = PL + x1;
    CropTop = PT + y1;
    CropWidth = x2 - x1;
    CropHeight = y2 - y1;
    PlaceHandles(PL + x1, PT + y1, PL + x2, PT + y2);

    // These two labels show the whole picture's size, not the cropped one.
    Label5->SetCaption(IntToStr(W));
    Label6->SetCaption(IntToStr(H));
    ShowMargins();
}

// A handle picture that cannot be read gets no texture and is drawn as a
// white square.
void TCropForm::LoadHandleTextures() {
    // Handle i uses picture i + 1 of the arrow folder, so handle 0 reads 1.png; each old texture
    // is deleted first, so a new use replaces the textures rather than adding more.
    SharedContextScope scope;
    for (std::size_t i = 0; i < HandleTextures.size(); ++i) {
        DeleteSharedTexture(HandleTextures[i]);
        HandleTextures[i] = 0;
        if (scope.Valid())
            HandleTextures[i] = LoadPngTexture(DataPath("Data/Arrow/" + std::to_string(i + 1) + ".png"));
    }
}

void TCropForm::PlaceHandles(int left, int top, int right, int bottom) {
    // mx and my centre a handle on the middle of an edge; e.g. left 100 and right 300 give mx =
    // 100 + (200 - 20) / 2 = 190, a handle over 190 .. 210. Right and bottom handles sit inside
    // the rectangle, ending on its edge.
    const int mx = left + (right - left - kHandleSide) / 2, my = top + (bottom - top - kHandleSide) / 2;
    const int xs[8] = {left, mx, right - kHandleSide, left, right - kHandleSide, left, mx, right - kHandleSide};
    const int ys[8] = {top, top, top, my, my, bottom - kHandleSide, bottom - kHandleSide, bottom - kHandleSide};
    for (std::size_t i = 0; i < Handles.size(); ++i) {
        Handles[i].X = xs[i];
        Handles[i].Y = ys[i];
        Handles[i].Width = kHandleSide;
        Handles[i].Height = kHandleSide;
    }
    // Each placement redraws, so the drag handlers need no repaint of their own.
    RenderView();
}

void TCropForm::RenderView() {
    // A hidden or empty panel is skipped, as when LoadPicture runs inside Ask before the dialog is
    // shown.
    if (Image1->isVisible() && !Image1->size().isEmpty()) Image1->repaint();
}

// The whole picture darkened, the crop area at full brightness over it, and
// the handles; the context is current (the panel's paint).
void TCropForm::DrawView() {
    const int PL = Image1->x(), PT = Image1->y(), PW = Image1->width(), PH = Image1->height();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Image1->DeviceViewport(0, 0, PW, PH);
    SetUnitSquareProjection();

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glColor4d(1, 1, 1, 1);
    Quad(0, 0, 1, 1);
    glDisable(GL_TEXTURE_2D);
    // A black quad at alpha 0.4 over the whole picture dims it; the crop area is then drawn again
    // on top at full brightness.
    glColor4d(0, 0, 0, 0.4);
    Quad(0, 0, 1, 1);

    // Dialog coordinates of the rectangle become unit-square coordinates, with y flipped; e.g. PH
    // 388, CropTop - PT 38 and CropHeight 311 give t1 = 1 - 38 / 388 ≈ 0.902 and t2 = 1 - 349 /
    // 388 ≈ 0.101.
    const double s1 = double(CropLeft - PL) / PW, s2 = double(CropLeft + CropWidth - PL) / PW;
    const double t1 = 1 - double(CropTop - PT) / PH, t2 = 1 - double(CropTop + CropHeight - PT) / PH;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glColor4d(1, 1, 1, 1);
    Quad(s1, t2, s2, t1);

    for (std::size_t i = 0; i < Handles.size(); ++i) {
        const CCropHandle& h = Handles[i];
        // Each handle gets its own 20 x 20 viewport, its y measured from the panel's bottom; a
        // handle at view y 0 gets viewport y PH - 20.
        Image1->DeviceViewport(h.X - PL, PH - (h.Y - PT + kHandleSide), kHandleSide, kHandleSide);
        if (HandleTextures[i] != 0) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, HandleTextures[i]);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glColor4d(1, 1, 1, 1);
        Quad(0, 0, 1, 1);
    }
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The view is opaque: the darkening blended into the alpha as well.
    Image1->DeviceViewport(0, 0, PW, PH);
    // Only alpha is written, so the colours drawn above stay as they are.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Inside the rectangle (strictly), the first handle that holds the point
// (strictly) in index order, else the rectangle; outside it nothing.
int TCropForm::HitTest(int px, int py) const {
    if (!(CropLeft < px && px < CropLeft + CropWidth && CropTop < py && py < CropTop + CropHeight))
        return kHoldNothing;
    // Where handles overlap, as on a rectangle only 20 pixels wide where handles 0, 1 and 2 share
    // one place, the lowest index wins.
    for (const CCropHandle& h : Handles)
        if (h.X < px && px < h.X + kHandleSide && h.Y < py && py < h.Y + kHandleSide) return h.Index;
    return kHoldRectangle;
}

// ---------------------------------------------------------------- mouse

void TCropForm::Image1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    // LastX, LastY stay in view coordinates, the mouse's own, while HitTest takes dialog
    // coordinates, hence the offset.
    LastX = X;
    LastY = Y;
    Selected = HitTest(Image1->x() + X, Image1->y() + Y);
    Holding = true;
}

// Only the edges that moved get new margins, each from its own place on the
// view: a press or a refused step changes no margin, and an edge on the
// view's border gives 0.
void TCropForm::Image1MouseMove(TObject*, TMouseButton, TShiftState Shift, int X, int Y) {
    // A move without the left button only updates the hover cursor.
    if (!(Shift & ssLeft)) {
        HoverCursor(HitTest(Image1->x() + X, Image1->y() + Y));
        return;
    }
    if (!Holding || Selected == kHoldNothing) return;
    const int dx = X - LastX, dy = Y - LastY;
    if (dx == 0 && dy == 0) return;
    // Edges before the step, compared after it, so a margin whose edge did not move keeps its
    // exact pixel value instead of one derived again from the rounded view position.
    const int left0 = CropLeft, top0 = CropTop;
    const int right0 = CropLeft + CropWidth, bottom0 = CropTop + CropHeight;
    if (Selected == kHoldRectangle) DragRectangle(dx, dy);
    else DragHandle(dx, dy);
    // A refused step still advances the reference point, so the distance it discarded is not made
    // up later.
    if (dx != 0) LastX = X;
    if (dy != 0) LastY = Y;
    PlaceHandles(CropLeft, CropTop, CropLeft + CropWidth, CropTop + CropHeight);
    StoreMargins(CropLeft != left0, CropTop != top0, CropLeft + CropWidth != right0,
                 CropTop + CropHeight != bottom0);
}

// A step that would make the rectangle narrower or lower than a handle or
// take an edge off the view is refused whole.
void TCropForm::DragHandle(int dx, int dy) {
    const int PL = Image1->x(), PT = Image1->y(), PW = Image1->width(), PH = Image1->height();
    if (dx != 0) {
        // No handle moves both left and right, or both top and bottom, so each else branch is
        // reached only by handles the first branch does not serve; e.g. handle 0 on a 30-wide
        // rectangle with dx 15 would leave 15 < 20 and is refused.
        if (MovesLeft(Selected) && CropLeft + dx >= PL && CropWidth - dx >= kHandleSide) {
            CropLeft += dx;
            CropWidth -= dx;
        } else if (MovesRight(Selected) && CropLeft + CropWidth + dx <= PL + PW && CropWidth + dx >= kHandleSide) {
            CropWidth += dx;
        }
    }
    if (dy != 0) {
        if (MovesTop(Selected) && CropTop + dy >= PT && CropHeight - dy >= kHandleSide) {
            CropTop += dy;
            CropHeight -= dy;
        } else if (MovesBottom(Selected) && CropTop + CropHeight + dy <= PT + PH &&
                   CropHeight + dy >= kHandleSide) {
            CropHeight += dy;
        }
    }
}

// The rectangle keeps its size and is clamped at the view's edges.
void TCropForm::DragRectangle(int dx, int dy) {
    const int PL = Image1->x(), PT = Image1->y(), PW = Image1->width(), PH = Image1->height();
    if (dx != 0) {
        // E.g. PL 16, PW 388, CropWidth 311, CropLeft 80 and dx 30: 110 + 311 = 421 exceeds 404,
        // so CropLeft becomes 404 - 311 = 93.
        CropLeft += dx;
        if (CropLeft < PL) CropLeft = PL;
        if (CropLeft + CropWidth > PL + PW) CropLeft = PL + PW - CropWidth;
    }
    if (dy != 0) {
        CropTop += dy;
        if (CropTop < PT) CropTop = PT;
        if (CropTop + CropHeight > PT + PH) CropTop = PT + PH - CropHeight;
    }
}

void TCropForm::StoreMargins(bool left, bool top, bool right, bool bottom) {
    if (!Picture) return;
    // The 64-bit width and height keep the products in MulDiv from overflowing before the
    // division.
    const std::int64_t W = Picture->Width(), H = Picture->Height();
    const int PW = Image1->width(), PH = Image1->height();
    const int x = CropLeft - Image1->x(), y = CropTop - Image1->y();
    // The inverse of LoadPicture's mapping, again rounding toward zero; e.g. W 1000, PW 388 and x
    // 38 give 1000 * 38 / 388 = 97, not the 100 that was loaded.
    if (left) Adjust.Params[kParamCropLeft] = MulDiv(W, x, PW);
    // The right margin is W less the pixel under the right edge; e.g. x + CropWidth 349 gives 1000
    // - 1000 * 349 / 388 = 1000 - 899 = 101.
    if (right) Adjust.Params[kParamCropRight] = int(W - MulDiv(W, x + CropWidth, PW));
    if (top) Adjust.Params[kParamCropTop] = MulDiv(H, y, PH);
    if (bottom) Adjust.Params[kParamCropBottom] = int(H - MulDiv(H, y + CropHeight, PH));
    ShowMargins();
}

void TCropForm::ShowMargins() {
    Label1->SetCaption(IntToStr(Adjust.Params[kParamCropLeft]));
    Label2->SetCaption(IntToStr(Adjust.Params[kParamCropTop]));
    Label3->SetCaption(IntToStr(Adjust.Params[kParamCropRight]));
    Label4->SetCaption(IntToStr(Adjust.Params[kParamCropBottom]));
    // Each value label is sized again to its new text, so longer numbers are not cut off.
    for (TLabel* l : {Label1, Label2, Label3, Label4}) l->adjustSize();
}

void TCropForm::HoverCursor(int hit) {
    // Handles 0 .. 7 take their table cursor, kHoldRectangle the move cursor, and anything else,
    // kHoldNothing included, the arrow.
    if (hit >= 0 && hit < 8) Image1->setCursor(kHandleCursors[hit]);
    else if (hit == kHoldRectangle) Image1->setCursor(Qt::SizeAllCursor);
    else Image1->setCursor(Qt::ArrowCursor);
}

// Letting go of what was held shows the arrow again; the selection stays.
void TCropForm::Image1MouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button == mbLeft && Selected != kHoldNothing) Image1->setCursor(Qt::ArrowCursor);
    Holding = false;
}

void TCropForm::Label7MouseEnter(TObject*) { Label7->setCursor(Qt::SizeVerCursor); }

bool TCropForm::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the view resets its cursor, so a handle's cursor does not stay after the pointer
    // exits.
    if (watched == Image1 && event->type() == QEvent::Leave) Image1->setCursor(Qt::ArrowCursor);
    if (watched == Label7 && event->type() == QEvent::Enter) Guarded([this] { Label7MouseEnter(Label7); });
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- closing

void TCropForm::FormShow(TObject*) { Button1->setFocus(); }

// Nothing is copied here: each drag step has already written its margins into Adjust.
void TCropForm::Button1Click(TObject*) { done(QDialog::Accepted); }

void TCropForm::Button2Click(TObject*) { done(QDialog::Rejected); }

void TCropForm::reject() {
    Guarded([this] { Button2Click(this); });
}

// The picture belongs to the caller and its texture is not needed until
// the next use.
void TCropForm::FormClose(TObject*) {
    Picture = nullptr;
    Holding = false;
    DeleteSharedTexture(Texture);
    Texture = 0;
}
