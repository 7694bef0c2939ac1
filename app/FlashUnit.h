// The splash form, also the about box: a borderless picture with a line of
// text that fades in over about 51 ticks of a 1 ms timer and closes on a
// click or, as its text says, on any key.
#pragma once

#include <QDialog>

#include "platform/qt/Controls.h"

class TFlash : public QDialog, public TObject {
public:
    explicit TFlash(QWidget* Owner = nullptr);

    // Shows the form modally, centred on the main window (on the screen
    // while there is none yet).
    int ShowModal();
    void Timer1Timer(TObject* Sender);
    void spSkinPanel1Click(TObject* Sender);

    // The window's alpha blending (0 .. 255 when on).
    bool AlphaBlend = true;
    int AlphaBlendValue = 0;

    QWidget* Panel1 = nullptr;
    QFrame* spSkinPanel1 = nullptr;
    QLabel* Image2 = nullptr;
    TLabel* spSkinStdLabel1 = nullptr;
    TTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyAlpha();
};
