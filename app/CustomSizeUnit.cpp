#include "app/CustomSizeUnit.h"

#include <QLineEdit>
#include <cmath>

#include "app/DialogFrame.h"
#include "engine/FrameRender.h"
#include "platform/core/Dialogs.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Numbers.h"

const char* const kCustomSizeSuffix = " 自定义大小... ";

namespace {

// A spin edit's value, or 0 when its text is not a whole number.
int ValueOr0(const TSpinEdit* e) {
    int v = 0;
    return TryStrToInt(e->Text(), v) ? v : 0;
}

// base x value / other, truncated toward zero, as a whole number.
int Scaled(int base, int value, int other) { return TruncToInt(double(base) * value / other); }

}  // namespace

TCustomSize::TCustomSize(QWidget* Owner) : QDialog(Owner) {
    SetUpDialog(this, "CustomSize", "自设大小", 238, 169);
    Edit1 = new TSpinEdit(this, 0);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(24, 32, 81, 22);
    Label1 = new TLabel(this, "x");
    Label1->setGeometry(113, 36, 12, 13);
    Edit2 = new TSpinEdit(this, 0);
    Edit2->setObjectName("Edit2");
    Edit2->setGeometry(133, 32, 81, 22);
    spSkinCheckRadioBox1 = new TCheckBox(this, "保持高宽比");
    spSkinCheckRadioBox1->setObjectName("spSkinCheckRadioBox1");
    spSkinCheckRadioBox1->setGeometry(24, 72, 190, 25);
    spSkinCheckRadioBox1->SetChecked(true);
    spSkinButton1 = PlaceButton(this, "spSkinButton1", "确定", 40, 120);
    spSkinButton2 = PlaceButton(this, "spSkinButton2", "取消", 128, 120);
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    Edit2->OnChange = [this](TObject* s) { Edit2Change(s); };
    spSkinButton1->OnClick = [this](TObject* s) { spSkinButton1Click(s); };
    spSkinButton2->OnClick = [this](TObject* s) { spSkinButton2Click(s); };
}

std::optional<QSize> TCustomSize::Ask(int baseWidth, int baseHeight) {
    spSkinCheckRadioBox1->SetChecked(false);
    Edit1->SetValue(baseWidth);
    Edit2->SetValue(baseHeight);
    BaseWidth = baseWidth;
    BaseHeight = baseHeight;
    spSkinCheckRadioBox1->SetChecked(true);
    if (ShowModalCentred(this, [this] { FormShow(this); }) != QDialog::Accepted) return std::nullopt;
    return Chosen;
}

void TCustomSize::FormShow(TObject*) {
    Edit1->Editor()->setFocus();
    spSkinButton1->setFocus();
}

// The aspect is kept only on a base size above 0: without one there is no
// aspect to keep.
void TCustomSize::Edit1Change(TObject*) {
    if (!spSkinCheckRadioBox1->Checked() || BaseWidth <= 0 || BaseHeight <= 0) return;
    EventDetach<TNotifyEvent> off(Edit2->OnChange);
    Edit2->SetValue(Scaled(BaseHeight, ValueOr0(Edit1), BaseWidth));
}

void TCustomSize::Edit2Change(TObject*) {
    if (!spSkinCheckRadioBox1->Checked() || BaseWidth <= 0 || BaseHeight <= 0) return;
    EventDetach<TNotifyEvent> off(Edit1->OnChange);
    Edit1->SetValue(Scaled(BaseWidth, ValueOr0(Edit2), BaseHeight));
}

// A size of 0 or below (or no number) beeps and keeps the dialog open; a
// size no frame can be made at (OutputSizeFits) is refused with a message
// naming the limit.
void TCustomSize::spSkinButton1Click(TObject*) {
    const int w = ValueOr0(Edit1), h = ValueOr0(Edit2);
    if (w <= 0 || h <= 0) {
        AppDialogs().Beep();
        return;
    }
    if (!OutputSizeFits(w, h)) {
        ShowMessage(OutputSizeLimitText());
        return;
    }
    Chosen = QSize(w, h);
    done(QDialog::Accepted);
}

void TCustomSize::spSkinButton2Click(TObject*) { done(QDialog::Rejected); }

void TCustomSize::reject() {
    Guarded([this] { spSkinButton2Click(this); });
}
