// The custom output size: width and height, optionally kept in the aspect
// of the output size the dialog was opened on.
#pragma once

#include <QDialog>

#include "platform/qt/Controls.h"

// Texts of the dialog.
extern const char* const kCustomSizeSuffix;  // " 自定义大小... "

class TCustomSize : public QDialog, public TObject {
public:
    explicit TCustomSize(QWidget* Owner = nullptr);

    int ShowModal();
    void FormShow(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void Edit2Change(TObject* Sender);
    void spSkinButton1Click(TObject* Sender);  // OK
    void spSkinButton2Click(TObject* Sender);  // Cancel

    TSpinEdit* Edit1 = nullptr;
    TSpinEdit* Edit2 = nullptr;
    TLabel* Label1 = nullptr;
    TCheckBox* spSkinCheckRadioBox1 = nullptr;
    TButton* spSkinButton1 = nullptr;
    TButton* spSkinButton2 = nullptr;
    int BaseWidth = 0;
    int BaseHeight = 0;

protected:
    void reject() override;  // Esc and the window's close: Cancel
};
