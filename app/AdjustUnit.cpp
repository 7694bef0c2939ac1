/*
 * Builds the adjust dialog's controls from two tables, loads a picture's edits into them and keeps
 * a reduced preview in step with them. Ask sets Adjust and calls LoadPicture, which makes
 * SourceBitmap a copy resampled to the fitted preview size, fills the controls through
 * LoadSettings and builds the first preview. Each box click and bar move rebuilds PreviewBitmap
 * from SourceBitmap through Settings and ApplyFilters and paints it into Image1. OK copies
 * Settings into Adjust before accepting, and FormClose drops both bitmaps after each use.
 */
#include "app/AdjustUnit.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <vector>

#include "app/DialogFrame.h"
#include "app/PreviewArea.h"
#include "app/Unit1.h"
#include "platform/picture/PictureOps.h"

namespace {

// The preview area's top-left corner in dialog coordinates; LoadPicture adds the offset
// FitIntoPreview returns.
constexpr int kPreviewLeft = 16;
constexpr int kPreviewTop = 16;

// The five bars: the box that enables each, the edit value it sets and its
// range (-limit .. limit).
struct BarFact {
    int Code;
    int Value;
    int Limit;
};
// Indexed by bar number 1 .. 5, matching Bars and TrackBarN; entry 0 only pads the table.
const BarFact kBars[6] = {{0, 0, 0},
                          {kEditBrightness, kParamBrightness, ImageProc::kIntensityMax},
                          {kEditContrast, kParamContrast, ImageProc::kContrastMax},
                          {kEditRed, kParamRed, ImageProc::kIntensityMax},
                          {kEditGreen, kParamGreen, ImageProc::kIntensityMax},
                          {kEditBlue, kParamBlue, ImageProc::kIntensityMax}};

// The boxes by edit code: caption and place.
struct BoxFact {
    const char* Caption;
    int X, Y, Width;
};
// Indexed by edit code 1 .. 12, matching Boxes and CheckBoxN; entry 0 only pads the table. Codes 8
// .. 12 stand in one column beside the bars, codes 1 .. 7 in two columns below them.
const BoxFact kBoxes[13] = {{"", 0, 0, 0},
                            {"负冲", 432, 208, 96},
                            {"灰度", 432, 240, 96},
                            {"朦胧", 432, 272, 96},
                            {"锐化", 432, 304, 96},
                            {"边缘", 528, 208, 150},
                            {"浮雕", 528, 240, 150},
                            {"高通道", 528, 272, 150},
                            {"亮度", 432, 16, 96},
                            {"对比度", 432, 48, 96},
                            {"红", 432, 80, 96},
                            {"绿", 432, 112, 96},
                            {"蓝", 432, 144, 96}};
// The top edge of each bar by bar number; every bar lies at x 528, to the right of the boxes at x
// 432.
const int kBarTops[6] = {0, 16, 48, 80, 112, 152};

// A 24-bit bitmap as a picture the label can show.
QImage ToImage(const TBitmap& b) {
    // Reads the bitmap's rows as packed BGR lines of BytesPerLine bytes from its first scan line;
    // copy() gives the QImage its own pixels, so the pixmap no longer depends on PreviewBitmap's
    // memory.
    return QImage(b.ScanLine(0), b.Width(), b.Height(), b.BytesPerLine(), QImage::Format_BGR888).copy();
}

}  // namespace

// All twelve boxes share one click handler, since any tick change only needs the preview rebuilt.
TAdjustForm::TAdjustForm(QWidget* Owner) : QDialog(Owner) {
    SetUpDialog(this, "AdjustForm", "AdjustForm", 692, 441);
    setFont(FormFont());

    ScrollBox1 = new QWidget(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setGeometry(17, 17, 392, 392);
    Image1 = new QLabel(ScrollBox1);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kPreviewSide, kPreviewSide);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Pointers to the named members, so each new box is stored both under its CheckBoxN name and
    // in Boxes, which Box(code) reads.
    TCheckBox** boxes[13] = {nullptr,     &CheckBox1, &CheckBox2, &CheckBox3,  &CheckBox4,  &CheckBox5, &CheckBox6,
                             &CheckBox7,  &CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11, &CheckBox12};
    for (int code = 1; code <= 12; ++code) {
        const BoxFact& f = kBoxes[code];
        auto* box = new TCheckBox(this, f.Caption);
        box->setObjectName(QString("CheckBox%1").arg(code));
        box->setGeometry(f.X, f.Y, f.Width, 25);
        box->OnClick = [this](TObject* s) { CheckBox8Click(s); };
        *boxes[code] = Boxes[code] = box;
    }
    TTrackBar** bars[6] = {nullptr, &TrackBar1, &TrackBar2, &TrackBar3, &TrackBar4, &TrackBar5};
    for (int i = 1; i <= 5; ++i) {
        auto* bar = new TTrackBar(this);
        bar->setObjectName(QString("TrackBar%1").arg(i));
        bar->setGeometry(528, kBarTops[i], 145, 20);
        // Each bar runs from -Limit to Limit with 0 as the neutral value; e.g. contrast spans
        // -ImageProc::kContrastMax .. ImageProc::kContrastMax.
        bar->SetMax(kBars[i].Limit);
        bar->SetMin(-kBars[i].Limit);
        bar->SetPosition(0);
        bar->SetMouseOnly(true);
        *bars[i] = Bars[i] = bar;
    }
    // The handlers are attached only after every bar is centred, so the SetPosition(0) calls above
    // cannot reach TrackBarChange.
    TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };
    TrackBar2->OnChange = [this](TObject* s) { TrackBar2Change(s); };
    TrackBar3->OnChange = [this](TObject* s) { TrackBar3Change(s); };
    TrackBar4->OnChange = [this](TObject* s) { TrackBar4Change(s); };
    TrackBar5->OnChange = [this](TObject* s) { TrackBar5Change(s); };

    Button1 = PlaceButton(this, "Button1", "确定", 432, 376);
    Button2 = PlaceButton(this, "Button2", "取消", 536, 376);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
}

TAdjustForm::~TAdjustForm() {
    // AdjustForm is cleared only while it still points at this instance, so destroying another
    // instance leaves it alone.
    if (AdjustForm == this) AdjustForm = nullptr;
}

// ---------------------------------------------------------------- one use

std::optional<MAdjust> TAdjustForm::Ask(const TBitmap& unedited, const MAdjust& current) {
    // Adjust must be set before LoadPicture, whose LoadSettings reads it into the controls.
    Adjust = current;
    LoadPicture(unedited);
    const int result = ShowModalCentred(this, [this] { FormShow(this); });
    // Runs whether the dialog was accepted or not; Adjust is untouched by it, and on accept
    // Button1Click has already replaced it with Settings().
    FormClose(this);
    if (result != QDialog::Accepted) return std::nullopt;
    return Adjust;
}

void TAdjustForm::LoadPicture(const TBitmap& picture) {
    SourceBitmap.reset();
    // The label and its container take the fitted size and the source is resampled to exactly that
    // size, so one bitmap pixel fills one label pixel.
    const TPreviewPlace fit = FitIntoPreview(picture.Width(), picture.Height());
    Image1->resize(fit.Width, fit.Height);
    ScrollBox1->setGeometry(kPreviewLeft + fit.Left, kPreviewTop + fit.Top, fit.Width, fit.Height);
    SourceBitmap = std::make_unique<TBitmap>(ImageProc::Resample(picture, fit.Width, fit.Height));
    // The controls are set before the preview is built, so the first preview already shows
    // current's edits.
    LoadSettings();
    UpdatePreview();
}

// Values beyond a bar's range show at its end.
void TAdjustForm::LoadSettings() {
    // Each box's OnClick and each bar's OnChange is held by an EventDetach until this function
    // returns, so setting the controls below does not rebuild the preview once per control.
    std::vector<std::unique_ptr<EventDetach<TNotifyEvent>>> off;
    for (int code = 1; code <= 12; ++code) off.push_back(std::make_unique<EventDetach<TNotifyEvent>>(Box(code)->OnClick));
    for (int i = 1; i <= 5; ++i) off.push_back(std::make_unique<EventDetach<TNotifyEvent>>(Bar(i)->OnChange));
    // Everything is cleared first, so an edit missing from Adjust.Codes ends unticked and at 0.
    for (int i = 1; i <= 5; ++i) Bar(i)->SetPosition(0);
    for (int code = 1; code <= 12; ++code) Box(code)->SetChecked(false);
    for (int code = 1; code <= 12; ++code)
        if (ImageProc::HasEditCode(Adjust.Codes, code)) Box(code)->SetChecked(true);
    // A bar takes its value only when its box's code is present; e.g. Codes {8} with brightness 30
    // ticks box 8 and sets bar 1 to 30, while a stored contrast value without code 9 leaves bar 2
    // at 0.
    for (int i = 1; i <= 5; ++i)
        if (ImageProc::HasEditCode(Adjust.Codes, kBars[i].Code))
            Bar(i)->SetPosition(Adjust.Params[std::size_t(kBars[i].Value)]);
}

MAdjust TAdjustForm::Settings() const {
    MAdjust a;
    // Starting from Adjust.Params lets the crop values and every other parameter pass through
    // unchanged.
    a.Params = Adjust.Params;
    // The upward loop yields ascending codes with no duplicates.
    for (int code = 1; code <= 12; ++code)
        if (Box(code)->Checked()) a.Codes.push_back(code);
    for (int i = 1; i <= 5; ++i)
        a.Params[std::size_t(kBars[i].Value)] = Box(kBars[i].Code)->Checked() ? Bar(i)->Position() : 0;
    return a;
}

void TAdjustForm::UpdatePreview() {
    // SourceBitmap is null between uses, so a handler call before LoadPicture or after FormClose
    // does nothing.
    if (!SourceBitmap) return;
    // Each rebuild starts from the unedited reduced copy, so effects never pile up across changes.
    PreviewBitmap = std::make_unique<TBitmap>(*SourceBitmap);
    ApplyFilters(*PreviewBitmap);
    PaintPreview();
}

void TAdjustForm::ApplyFilters(TBitmap& bitmap) const {
    // Reads the controls rather than Adjust, so the preview shows changes not yet confirmed with
    // OK.
    const MAdjust a = Settings();
    ImageProc::ApplyEffects(bitmap, a.Codes, a.Params);
}

void TAdjustForm::PaintPreview() {
    // Nothing is drawn before the first UpdatePreview or for an empty bitmap.
    if (!PreviewBitmap || PreviewBitmap->Empty()) return;
    Image1->setPixmap(QPixmap::fromImage(ToImage(*PreviewBitmap)));
    // repaint draws at once rather than queueing, so a bar drag shows each step.
    Image1->repaint();
}

// ---------------------------------------------------------------- events

void TAdjustForm::FormShow(TObject*) {
    PaintPreview();
    Button1->setFocus();
}

void TAdjustForm::FormClose(TObject*) {
    // The dialog keeps no picture data between uses.
    SourceBitmap.reset();
    PreviewBitmap.reset();
    Image1->clear();
}

void TAdjustForm::CheckBox8Click(TObject*) { UpdatePreview(); }

// Moving a bar ticks its box (whose click rebuilds the preview), then
// rebuilds the preview.
void TAdjustForm::TrackBarChange(int bar) {
    TCheckBox* box = Box(kBars[bar].Code);
    // Ticking only an unticked box limits the extra rebuild from the box's click to the first step
    // of a drag.
    if (!box->Checked()) box->SetChecked(true);
    UpdatePreview();
}

void TAdjustForm::TrackBar1Change(TObject*) { TrackBarChange(1); }
void TAdjustForm::TrackBar2Change(TObject*) { TrackBarChange(2); }
void TAdjustForm::TrackBar3Change(TObject*) { TrackBarChange(3); }
void TAdjustForm::TrackBar4Change(TObject*) { TrackBarChange(4); }
void TAdjustForm::TrackBar5Change(TObject*) { TrackBarChange(5); }

void TAdjustForm::Button1Click(TObject*) {
    // Adjust changes only here; Cancel leaves it as current, and Ask then returns nothing.
    Adjust = Settings();
    done(QDialog::Accepted);
}

void TAdjustForm::Button2Click(TObject*) { done(QDialog::Rejected); }

void TAdjustForm::reject() {
    // Esc and the window's close take the same path as the Cancel button.
    Guarded([this] { Button2Click(this); });
}
