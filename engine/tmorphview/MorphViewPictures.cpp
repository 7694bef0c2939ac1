// The morph view's pictures: import and project load into a slot, crop and
// colour edits handed back by the dialogs, the marker textures, and frames
// rendered off screen and saved as picture files.
#include <GL/gl.h>

#include <cmath>

#include "engine/FrameRender.h"
#include "engine/SlotTexture.h"
#include "engine/tmorphview/MorphView.h"
#include "platform/core/Paths.h"
#include "platform/picture/PictureReader.h"
#include "platform/picture/PictureWriter.h"
#include "platform/qt/GLContext.h"

namespace {

const char* kFrameTooLarge = "输出尺寸太大";
const char* kNoFrame = "无法生成画面";

void SetCorners(MLine& line, float w, float h) {
    if (line.Points.size() < 4) line.Points.resize(4);
    line.Points[0] = MPoint(0.0f, 0.0f);
    line.Points[1] = MPoint(0.0f, h);
    line.Points[2] = MPoint(w, h);
    line.Points[3] = MPoint(w, 0.0f);
}

// The size the points were placed in: the slot's picture, or while the slot
// is empty the frame the corners stand on.
void OldFrame(const CImage& slot, const MLine& line, float& w, float& h) {
    w = float(slot.GetWidth());
    h = float(slot.GetHeight());
    if ((w <= 0 || h <= 0) && line.Points.size() >= 4) {
        w = line.Points[2].X;
        h = line.Points[2].Y;
    }
}

void ScalePoints(MLine& line, std::size_t from, float w0, float h0, float w1, float h1) {
    if (!(w0 > 0) || !(h0 > 0)) return;
    for (std::size_t i = from; i < line.Points.size(); ++i) {
        line.Points[i].X = line.Points[i].X * w1 / w0;
        line.Points[i].Y = line.Points[i].Y * h1 / h0;
    }
}

CImage* SlotOf(CCylinder& c, int slot) {
    if (!c.Range || slot < 0 || slot >= int(c.Range->Slots.size())) return nullptr;
    return &c.Range->Slots[std::size_t(slot)];
}

}  // namespace

void TMorphView::LoadPointText() {
    SharedContextScope scope;
    if (!scope.Valid()) return;
    NormalMarker = LoadPngTexture(DataPath("Data/Arrow/Yellow.png"));
    SelectedMarker = LoadPngTexture(DataPath("Data/Arrow/Green.png"));
}

bool TMorphView::InitFile1(const std::string& path, int slot) {
    if (!SlotOf(Cylinder, slot)) return false;
    CImage loaded;
    if (!loaded.LoadFile(path)) return false;
    return InitFile1(path, slot, std::move(loaded));
}

// The loaded picture takes the slot's place on the morph circle.
bool TMorphView::InitFile1(const std::string& path, int slot, CImage&& loaded) {
    CImage* s = SlotOf(Cylinder, slot);
    if (!s) return false;
    float w0, h0;
    OldFrame(*s, Line, w0, h0);
    loaded.Angle = s->Angle;
    *s = std::move(loaded);
    (slot == 0 ? SlotFile0 : SlotFile1) = path;
    s->Adjust = MAdjust();
    DropCarriedPoint();
    const float w1 = float(s->GetWidth()), h1 = float(s->GetHeight());
    SetCorners(Line, w1, h1);
    ScalePoints(Line, 4, w0, h0, w1, h1);
    RefreshTriangleList();
    return true;
}

bool TMorphView::InitFile(const std::string& path, int slot) {
    if (!SlotOf(Cylinder, slot)) return false;
    CImage loaded;
    if (!loaded.LoadFile(path)) return false;
    return InitFile(path, slot, std::move(loaded));
}

bool TMorphView::InitFile(const std::string& path, int slot, CImage&& loaded) {
    CImage* s = SlotOf(Cylinder, slot);
    if (!s) return false;
    loaded.Angle = s->Angle;
    *s = std::move(loaded);
    (slot == 0 ? SlotFile0 : SlotFile1) = path;
    DropCarriedPoint();
    s->ApplyCropAndAdjust(Line.Adjust());
    Line.Params = s->Adjust.Params;  // the crop actually used
    SetCorners(Line, float(s->GetWidth()), float(s->GetHeight()));
    RefreshTriangleList();
    return true;
}

bool TMorphView::LoadImageA(const std::string& path, int slot) {
    CImage* s = SlotOf(Cylinder, slot);
    if (!s) return false;
    float w0, h0;
    OldFrame(*s, Line, w0, h0);
    if (!s->LoadFile(path)) return false;
    DropCarriedPoint();
    ScalePoints(Line, 0, w0, h0, float(s->GetWidth()), float(s->GetHeight()));
    RefreshTriangleList();
    Paint();
    return true;
}

// The points keep their place on the unedited picture: each moves by the
// change of the crop origin, and a point that falls outside the new crop is
// erased here and, at the same index, in the partner.
void TMorphView::SetCrop(int slot, MAdjust a, MLine& partner) {
    CImage* s = SlotOf(Cylinder, slot);
    if (!s) return;
    s->ApplyCropAndAdjust(a);
    a.Params = s->Adjust.Params;  // margins as clamped to the picture
    const float w = float(s->GetWidth()), h = float(s->GetHeight());
    SetCorners(Line, w, h);
    const int l0 = Line.Params[kParamCropLeft], t0 = Line.Params[kParamCropTop];
    const int l1 = a.Params[kParamCropLeft], t1 = a.Params[kParamCropTop];
    std::size_t i = 4;
    bool erased = false;
    while (i < Line.Points.size()) {
        MPoint& p = Line.Points[i];
        const long x = long(std::trunc(float(l0) + p.X)), y = long(std::trunc(float(t0) + p.Y));
        if (x >= l1 && x <= l1 + long(w) && y >= t1 && y <= t1 + long(h)) {
            p.X = p.X - float(l1) + float(l0);
            p.Y = p.Y - float(t1) + float(t0);
            ++i;
        } else {
            Line.Points.erase(Line.Points.begin() + std::ptrdiff_t(i));
            if (&partner != &Line && i < partner.Points.size())
                partner.Points.erase(partner.Points.begin() + std::ptrdiff_t(i));
            erased = true;
        }
    }
    if (erased) DropCarriedPoint();
    for (int k = kParamCropLeft; k <= kParamCropBottom; ++k) Line.Params[std::size_t(k)] = a.Params[std::size_t(k)];
    RefreshTriangleList();
}

void TMorphView::SetCrop(int slot, MAdjust a, bool paint) {
    SetCrop(slot, std::move(a), Line);
    if (paint) Paint();
}

void TMorphView::SetAdjust(int slot, MAdjust a) {
    CImage* s = SlotOf(Cylinder, slot);
    if (!s) return;
    s->ApplyCropAndAdjust(a);
    Line.Codes = s->Adjust.Codes;
    Line.Params = s->HasPicture() ? s->Adjust.Params : a.Params;
    Paint();
}

void TMorphView::SetFile() {
    if (Cylinder.Range) Cylinder.Range->LoadFiles(SlotFile0, SlotFile1);
}

void TMorphView::OnInitialUpdate(const std::string& FileName) {
    GLReady = true;
    Init();
    if (!FileName.empty()) {
        Cylinder.Create();
        Paint();
    }
}

// ---- frames

// The slots' textures are shared with the off-screen context, so the frame
// samples them directly; like every edited picture they are drawn with the
// linear filter.
bool TMorphView::SaveBitmap(TBitmap& bitmap) {
    if (!Cylinder.Range || bitmap.Empty()) return false;
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w > OffscreenFrame::MaxSide() || h > OffscreenFrame::MaxSide()) return false;
    {
        SharedContextScope scope;
        if (!scope.Valid()) return false;
        for (CImage& slot : Cylinder.Range->Slots) {
            if (!slot.Texture) continue;
            glBindTexture(GL_TEXTURE_2D, slot.Texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
    }
    if (!Frame) Frame = std::make_unique<OffscreenFrame>();
    TBitmap frame;
    if (!RenderRangeOffscreen(*Cylinder.Range, Position, w, h, frame, Frame.get())) return false;
    Cylinder.Range->OffScreen = true;  // until the next paint clears it
    if (bitmap.PixelFormat() == pf24bit) {
        bitmap = std::move(frame);
    } else {
        const TPixelFormat format = bitmap.PixelFormat();
        bitmap = std::move(frame);
        bitmap.SetPixelFormat(format);
    }
    return true;
}

bool TMorphView::SaveFile(const std::string& name, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const int w = Cylinder.GetWidth(), h = Cylinder.GetHeight();
    if (w <= 0 || h <= 0) return fail(kNoFrame);
    if (!OutputSizeFits(w, h)) return fail(kFrameTooLarge);
    TBitmap frame = TBitmap::Unfilled(w, h, pf24bit);  // the rendered frame replaces it
    if (!SaveBitmap(frame)) return fail(kNoFrame);
    std::string why;
    if (!TrySavePictureFile(frame, name, &why)) return fail(why);
    return true;
}
