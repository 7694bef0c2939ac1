#include "app/CustomSizeUnit.h"

#include <QLineEdit>
#include <QTimer>
#include <cmath>

#include "app/Unit1.h"
#include "platform/core/Dialogs.h"
#include "platform/core/SysUtils.h"
#include "platform/qt/GLContext.h"

const char* const kCustomSizeSuffix = " 自定义大小... ";

namespace {

const char* const kSizeTooLargeText = "输出大小超出限制, 最大为 ";

// A spin edit's value, or 0 when its text is not a whole number.
int ValueOr0(const TSpinEdit* e) {
    int v = 0;
    return TryStrToInt(e->Text(), v) ? v : 0;
}

// base x value / other, truncated toward zero, as a whole number.
int Scaled(int base, int value, int other) {
    const double r = std::trunc(double(base) * value / other);
    if (!(r == r) || r > 2147483647.0 || r < -2147483648.0) return 0;
    return int(r);
}

}  // namespace

TCustomSize::TCustomSize(QWidget* Owner) : QDialog(Owner) {
    setObjectName("CustomSize");
    setWindowTitle("自设大小");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(238, 169);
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
    spSkinButton1 = new TButton(this, "确定");
    spSkinButton1->setObjectName("spSkinButton1");
    spSkinButton1->setGeometry(40, 120, 75, 25);
    spSkinButton2 = new TButton(this, "取消");
    spSkinButton2->setObjectName("spSkinButton2");
    spSkinButton2->setGeometry(128, 120, 75, 25);
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    Edit2->OnChange = [this](TObject* s) { Edit2Change(s); };
    spSkinButton1->OnClick = [this](TObject* s) { spSkinButton1Click(s); };
    spSkinButton2->OnClick = [this](TObject* s) { spSkinButton2Click(s); };
}

int TCustomSize::ShowModal() {
    if (Form1) move(Form1->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(this); }); });
    return exec();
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
// size the GL cannot render is refused with a message.
void TCustomSize::spSkinButton1Click(TObject*) {
    const int w = ValueOr0(Edit1), h = ValueOr0(Edit2);
    if (w <= 0 || h <= 0) {
        AppDialogs().Beep();
        return;
    }
    const int limit = OffscreenFrame::MaxSide();
    if (limit > 0 && (w > limit || h > limit)) {
        ShowMessage(kSizeTooLargeText + IntToStr(limit) + " x " + IntToStr(limit));
        return;
    }
    if (Form1) {
        if (Form1->MorphView1->Cylinder.Range) Form1->MorphView1->Cylinder.Range->SetCustomSize(w, h);
        const std::string text = IntToStr(w) + "x" + IntToStr(h) + kCustomSizeSuffix;
        Form1->ComboBox4->SetItem(7, text);
        Form1->ms[7]->SetCaption(text);
        Form1->ms[7]->SetChecked(true);
    }
    done(QDialog::Accepted);
}

// Cancel shows again the entry of the size in force (the output size
// itself never changed).
void TCustomSize::spSkinButton2Click(TObject*) {
    if (Form1) {
        const int mode = Form1->MorphView1->Cylinder.Range ? Form1->MorphView1->Cylinder.Range->SizeMode : 0;
        EventDetach<TNotifyEvent> off(Form1->ComboBox4->OnChange);
        Form1->ComboBox4->SetItemIndex(mode >= 0 && mode <= 7 ? mode : 0);
    }
    done(QDialog::Rejected);
}

void TCustomSize::reject() {
    Guarded([this] { spSkinButton2Click(this); });
}
