/*
 * Sets up each app test's environment and drives the main window the way a user would. SetUp
 * points XDG_CONFIG_HOME at a config folder inside the temporary Dir and sets the data root.
 * TearDown drops the windows before restoring both. MakeForm arms a 5 ms polling timer before
 * constructing TForm1, so the splash that the constructor shows modally can be dismissed from
 * inside that loop. The other helpers act through Form, so they need MakeForm first. The mouse
 * helpers send events straight to widgets, and Settle drains the events they queue.
 */
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/core/Bitmap.h"
#include "platform/core/Paths.h"

// Pixels are written as blue, green, red bytes. The picture is 20-pixel checker cells where odd
// cells are darkened by k = 40. With w = 400, x = 399 gives r = 40 + 200 * 399 / 399 = 240. The
// max(1, …) guards keep a 1-pixel-wide or 1-pixel-high picture from dividing by zero.
void WriteTestPicture(const std::string& path, int w, int h, int hue) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool grid = (x / 20 + y / 20) % 2 == 0;
            const int r = 40 + 200 * x / std::max(1, w - 1), g = 40 + 200 * y / std::max(1, h - 1);
            const int k = grid ? 0 : 40;
            row[x * 3 + 0] = std::uint8_t(hue ? 230 - k : 30 + k / 2);              // blue
            row[x * 3 + 1] = std::uint8_t(std::max(0, g - k));                      // green
            row[x * 3 + 2] = std::uint8_t(hue ? std::max(0, 60 - k) : std::max(0, r - k));  // red
        }
    }
    b.SaveToFile(path);
}

namespace {

// Runs a callback each time a widget is shown; it goes with the widget.
class ShowWatch : public QObject {
public:
    // The watcher is parented to w, so it is deleted with w.
    ShowWatch(QWidget* w, std::function<void()> shown) : QObject(w), Shown(std::move(shown)) {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) Shown();
        // Returning false lets the show event reach the widget unchanged.
        return false;
    }

private:
    std::function<void()> Shown;
};

}  // namespace

void AppTest::SetUp() {
    ASSERT_TRUE(Dir.isValid());
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // HadXdg separates an unset variable from a set one, so TearDown restores exactly what was
    // there.
    HadXdg = xdg != nullptr;
    if (xdg) SavedXdg = xdg;
    const std::string config = Dir.path().toStdString() + "/config";
    // The vedozid folder must exist for MakeForm's config.ini write to land.
    QDir().mkpath(QString::fromStdString(config + "/vedozid"));
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The support files (markers, splash) of the build tree.
    SetDataRoot(std::string(MORPH_SOURCE_DIR) + "/resources/data/");
}

void AppTest::TearDown() {
    // The windows go first, then the raw pointers are cleared so nothing refers to deleted
    // windows.
    Custom.reset();
    Form.reset();
    Splash.reset();
    Flash = nullptr;
    CustomSize = nullptr;
    Wizard = nullptr;
    if (HadXdg) setenv("XDG_CONFIG_HOME", SavedXdg.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    SetDataRoot("");
}

void AppTest::MakeForm(const std::string& configText, int splashKey) {
    if (!configText.empty()) {
        std::ofstream f(Dir.path().toStdString() + "/config/vedozid/config.ini");
        f << configText;
    }
    // The splash must exist before TForm1 is built, since the form's create event shows it.
    Splash = std::make_unique<TFlash>(nullptr);
    Flash = Splash.get();
    // The splash is shown modally by the create event: click it away (or
    // press the key) once it shows.
    auto* closer = new QTimer;
    auto* shown = new QElapsedTimer;
    // Ticks do nothing until Flash is visible. With splashKey 0 the first visible tick clicks the
    // label. Otherwise the first visible tick sends the key and starts shown. A later hidden
    // splash means the key worked, and a splash still visible after 2000 ms is clicked and
    // flagged.
    QObject::connect(closer, &QTimer::timeout, closer, [this, closer, shown, splashKey] {
        auto done = [closer, shown] {
            closer->stop();
            closer->deleteLater();
            delete shown;
        };
        if (!Flash) return;
        if (!Flash->isVisible()) {
            // shown is valid only once the key was sent, so a hidden splash before that has simply
            // not appeared yet.
            if (shown->isValid()) done();  // the key closed it
            return;
        }
        if (splashKey == 0) {
            QTest::mouseClick(Flash->spSkinStdLabel1, Qt::LeftButton);
            done();
        } else if (!shown->isValid()) {
            shown->start();
            QTest::keyClick(Flash, Qt::Key(splashKey));
        } else if (shown->elapsed() > 2000) {
            SplashKeyIgnored = true;
            QTest::mouseClick(Flash->spSkinStdLabel1, Qt::LeftButton);
            done();
        }
    });
    closer->start(5);
    Form = std::make_unique<TForm1>();
    Crop = CropForm = new TCropForm(Form.get());
    Adjust = AdjustForm = new TAdjustForm(Form.get());
    Wiz = new TWizard(Form.get());
    WizardShowings = 0;
    // The reject is deferred with singleShot 0 so it runs in the wizard's own loop after its show
    // completes.
    new ShowWatch(Wiz, [this] {
        ++WizardShowings;
        WizardOverMain = Form1 && Form1->isVisible();
        if (CloseWizardAtOnce) QTimer::singleShot(0, Wiz, [w = Wiz] { w->reject(); });
    });
    Custom = std::make_unique<TCustomSize>(Form.get());
    CustomSize = Custom.get();
    Form->setWindowState(Qt::WindowNoState);
    Form->show();
    Form->resize(1024, 768);
    // On failure the ASSERT returns from MakeForm early, skipping Settle.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Settle();
}

void AppTest::Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

std::string AppTest::Picture(const std::string& name, int w, int h, int hue) {
    const std::string path = Dir.path().toStdString() + "/" + name;
    WriteTestPicture(path, w, h, hue);
    return path;
}

void AppTest::Import(int k, const std::string& path) {
    FileDialogResult r;
    r.Accepted = true;
    r.FileName = path;
    Dialogs.FileAnswers.push_back(r);
    // k 0 clicks Button1, any other k clicks Button2. The fake open dialog consumes the queued
    // answer.
    QTest::mouseClick(k == 0 ? Form->Button1 : Form->Button2, Qt::LeftButton);
    Settle();
}

void AppTest::ImportPair() {
    Import(0, Picture("one.bmp", 400, 300, 0));
    Import(1, Picture("two.bmp", 800, 600, 1));
    // 100 % on every view (the lists mirror one another).
    Form->ComboBox1->SetItemIndex(7);
    Settle();
}

void AppTest::ImportSmallPair() {
    Import(0, Picture("one.bmp", 300, 200, 0));
    Import(1, Picture("two.bmp", 300, 200, 1));
    Form->ComboBox1->SetItemIndex(7);
    Settle();
}

QPoint AppTest::ViewPos(const TMorphView* v, double px, double py) {
    // A picture point maps to px * Zoom minus the scroll offset, rounded. For example, Zoom 1.5,
    // px 100 and GetLeft 20 give x 130.
    return QPoint(int(std::lround(px * v->Zoom - v->GetLeft())), int(std::lround(py * v->Zoom - v->GetTop())));
}

void AppTest::Click(TMorphView* v, QPoint p, Qt::MouseButton b) {
    QTest::mouseMove(v, p);
    QTest::mouseClick(v, b, Qt::NoModifier, p);
    Settle();
}

// Moves are sent to the view itself: QTest's moves through the window
// system are dropped when they follow a click too closely.
void AppTest::MoveTo(TMorphView* v, QPoint p) {
    // An enter event is sent only when the view thinks the mouse is outside, so its first move
    // arrives as it would from the window system.
    if (!v->MouseInside) {
        QEnterEvent enter(QPointF(p), QPointF(v->mapTo(v->window(), p)), QPointF(v->mapToGlobal(p)));
        QApplication::sendEvent(v, &enter);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(v, &move);
    Settle();
}

void AppTest::DuringModal(QDialog* dialog, std::function<void()> f) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, dialog, f] {
        // Polling continues until the dialog is visible. deleteLater is used because the timer is
        // inside its own slot. f then runs within the dialog's exec loop.
        if (!dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        f();
        // Rejecting an open dialog lets the caller's exec return.
        if (dialog->isVisible()) dialog->reject();
    });
    poll->start(5);
}

void AppTest::Drag(QWidget* w, QPoint from, QPoint to) {
    auto send = [w](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QPoint AppTest::CropHandle(int i) const {
    const CCropHandle& h = Crop->Handles[std::size_t(i)];
    // The handle rectangle is shifted by Image1's position and its half size is added. For
    // example, X 110, Image1 x 10 and Width 8 give 104.
    return QPoint(h.X - Crop->Image1->x() + h.Width / 2, h.Y - Crop->Image1->y() + h.Height / 2);
}
