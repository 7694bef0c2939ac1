/*
 * Builds a fixed 487 x 293 borderless form: a grey panel, and a framed panel inside it holding the
 * picture from Data/Splash.png and a prompt line. The form starts fully transparent, and Timer1
 * raises its opacity tick by tick through ApplyAlpha until it is opaque. A left-button release on
 * any of its widgets (caught by eventFilter), or any key, ends the modal loop through
 * spSkinPanel1Click with result 0. ShowModal centres the form on Form1 while that window is
 * visible, and otherwise on the primary screen.
 */
#include "app/FlashUnit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "app/Unit1.h"
#include "platform/core/Paths.h"

TFlash::TFlash(QWidget* Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("Flash");
    setFixedSize(487, 293);
    setStyleSheet("QDialog#Flash { background: rgb(239, 239, 239); }");
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 487, 293);
    Panel1->setAutoFillBackground(true);
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, QColor(230, 230, 230));
    Panel1->setPalette(p);
    spSkinPanel1 = new QFrame(Panel1);
    spSkinPanel1->setObjectName("spSkinPanel1");
    spSkinPanel1->setFrameShape(QFrame::StyledPanel);
    spSkinPanel1->setGeometry(12, 12, 461, 269);
    Image2 = new QLabel(spSkinPanel1);
    Image2->setObjectName("Image2");
    const QPixmap picture(ToQ(DataPath("Data/Splash.png")));
    Image2->setPixmap(picture);
    // When the picture cannot be loaded the pixmap is null, and the label still takes a 150 x 185
    // area.
    Image2->setGeometry(32, 34, picture.isNull() ? 150 : picture.width(), picture.isNull() ? 185 : picture.height());
    spSkinStdLabel1 = new TLabel(spSkinPanel1, "按下任意键继续...");
    spSkinStdLabel1->setObjectName("spSkinStdLabel1");
    spSkinStdLabel1->setAlignment(Qt::AlignCenter);
    spSkinStdLabel1->setGeometry(208, 120, 233, 13);
    // Each child would otherwise take its own mouse events, so the filter goes on every widget and
    // a click anywhere on the form reaches eventFilter.
    for (QWidget* w : {Panel1, static_cast<QWidget*>(spSkinPanel1), static_cast<QWidget*>(Image2),
                       static_cast<QWidget*>(spSkinStdLabel1)})
        w->installEventFilter(this);

    AlphaBlend = true;
    AlphaBlendValue = 0;
    // Opacity 0 here means the form is invisible when first shown, until Timer1's ticks raise it.
    ApplyAlpha();
    Timer1 = new TTimer(this, 1, true);
    // Tag counts ticks: the first tick sees 1, the n-th sees n and sets the value to 5n.
    Timer1->Tag = 1;
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

// Maps 0 .. 255 to Qt's 0.0 .. 1.0; for example 128 gives about 0.50. With blending off the window
// is fully opaque, whatever the value.
void TFlash::ApplyAlpha() { setWindowOpacity(AlphaBlend ? AlphaBlendValue / 255.0 : 1.0); }

int TFlash::ShowModal() {
    const QWidget* main = Form1 && Form1->isVisible() ? static_cast<QWidget*>(Form1) : nullptr;
    const QRect area = main ? main->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                 : QRect(0, 0, width(), height()));
    move(area.center() - QPoint(width() / 2, height() / 2));
    return exec();
}

// Each tick raises the opacity by 5; after the 51st the fade is over.
void TFlash::Timer1Timer(TObject*) {
    AlphaBlend = true;
    // The cap keeps the value within 255 even if a tick runs after the last step.
    AlphaBlendValue = std::min(255, AlphaBlendValue + 5);
    // Trace: the tick with Tag 51 sets the value to 255, stops the timer and turns blending off,
    // so ApplyAlpha sets opacity 1.0.
    if (Timer1->Tag > 50) {
        Timer1->SetEnabled(false);
        AlphaBlend = false;
    }
    ApplyAlpha();
    Timer1->Tag = Timer1->Tag + 1;
}

// done(0) ends exec, so ShowModal returns 0.
void TFlash::spSkinPanel1Click(TObject*) { done(0); }

bool TFlash::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Guarded([this] { spSkinPanel1Click(this); });
        // Returning true consumes the release, so the child under the mouse does not also handle
        // it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// "按下任意键继续...": any key goes on, Escape and Enter included.
void TFlash::keyPressEvent(QKeyEvent*) {
    // QDialog's own key handling is not called, so Escape also ends the form with done(0) rather
    // than through reject.
    Guarded([this] { spSkinPanel1Click(this); });
}
