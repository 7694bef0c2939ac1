// The custom output size: width and height, optionally kept in the aspect
// of the output size the dialog was opened on. It hands the size back; the
// main window applies it.
#pragma once

#include <QDialog>
#include <QSize>
#include <optional>

#include "platform/qt/Controls.h"

// Texts of the dialog.
extern const char* const kCustomSizeSuffix;  // " 自定义大小... "

class TCustomSize : public QDialog, public TObject {
public:
    explicit TCustomSize(QWidget* Owner = nullptr);

    // One use: the edits start at the base size with its aspect kept;
    // returns the size chosen on OK, nothing on Cancel, Esc or the window's
    // close.
    std::optional<QSize> Ask(int baseWidth, int baseHeight);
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
    QSize Chosen;  // the size OK accepted

protected:
    void reject() override;  // Esc and the window's close: Cancel
};
