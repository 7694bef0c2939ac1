// The adjust dialog: brightness, contrast, red, green and blue offsets and
// seven filters of one picture, with a live preview on a copy of the picture
// reduced to the 388 x 388 preview area. Its result is the picture's edits
// with the dialog's choices (the crop values pass through); the main window
// applies them.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "engine/Madjust.h"
#include "platform/core/Bitmap.h"
#include "platform/qt/Controls.h"

class QLabel;

class TAdjustForm : public QDialog, public TObject {
public:
    explicit TAdjustForm(QWidget* Owner = nullptr);
    ~TAdjustForm() override;

    // One use: shows the picture with the edits of current and returns the
    // edits chosen on OK, nothing on Cancel, Esc or the window's close.
    std::optional<MAdjust> Ask(const TBitmap& unedited, const MAdjust& current);

    // ---- the steps of a use
    // The reduced copy, the preview's size and place, the controls from
    // Adjust and the preview.
    void LoadPicture(const TBitmap& picture);
    // The controls from Adjust, without rebuilding the preview.
    void LoadSettings();
    void UpdatePreview();
    // The controls' edits applied to the bitmap, as the picture views apply
    // them.
    void ApplyFilters(TBitmap& bitmap) const;
    void PaintPreview();
    // The edits the controls show: a code for every ticked box, in
    // ascending order, a bar's value where its box is ticked (else 0), and
    // the crop values of Adjust.
    MAdjust Settings() const;

    // ---- handlers
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender);
    void CheckBox8Click(TObject* Sender);  // every box
    void TrackBar1Change(TObject* Sender);
    void TrackBar2Change(TObject* Sender);
    void TrackBar3Change(TObject* Sender);
    void TrackBar4Change(TObject* Sender);
    void TrackBar5Change(TObject* Sender);
    void Button1Click(TObject* Sender);  // OK
    void Button2Click(TObject* Sender);  // Cancel

    // ---- fields
    std::unique_ptr<TBitmap> SourceBitmap;   // the reduced copy, during a use
    std::unique_ptr<TBitmap> PreviewBitmap;  // the copy with the edits
    MAdjust Adjust;

    // ---- controls
    QWidget* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;
    // CheckBoxN ticks edit code N: 1 negative, 2 grey, 3 blur, 4 sharpen,
    // 5 edges, 6 emboss, 7 high pass, 8 brightness, 9 contrast, 10 red,
    // 11 green, 12 blue.
    TCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
              *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr,
              *CheckBox9 = nullptr, *CheckBox10 = nullptr, *CheckBox11 = nullptr, *CheckBox12 = nullptr;
    // The values of brightness, contrast, red, green and blue.
    TTrackBar *TrackBar1 = nullptr, *TrackBar2 = nullptr, *TrackBar3 = nullptr, *TrackBar4 = nullptr,
              *TrackBar5 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

protected:
    void reject() override;  // Esc and the window's close: Cancel

private:
    // The box of an edit code (1 .. 12) and the bar of a value (1 .. 5).
    TCheckBox* Box(int code) const { return Boxes[code]; }
    TTrackBar* Bar(int bar) const { return Bars[bar]; }
    void TrackBarChange(int bar);

    TCheckBox* Boxes[13] = {};
    TTrackBar* Bars[6] = {};
};
