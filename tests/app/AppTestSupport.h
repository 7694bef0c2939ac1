// The main window under test: a fresh window per test with its splash
// closed by a click, the settings in a private folder, the fake Dialogs
// service, generated pictures, and mouse helpers in picture coordinates.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "app/AdjustUnit.h"
#include "app/CropUnit.h"
#include "app/CustomSizeUnit.h"
#include "app/FlashUnit.h"
#include "app/Unit1.h"
#include "app/WizardUnit.h"
#include "tests/support/FakeDialogs.h"

// Writes a w x h 24-bit BMP: a colour gradient with a darker grid, so that
// morph frames differ visibly from either picture.
void WriteTestPicture(const std::string& path, int w, int h, int hue);

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window (the splash is clicked away, or with splashKey it is
    // sent that key) with an optional config.ini text in the user's settings
    // folder, shows it at 1024 x 768. A splash that the key does not close is
    // clicked away after two seconds and SplashKeyIgnored is set.
    void MakeForm(const std::string& configText = "", int splashKey = 0);
    // Writes a picture into the test folder and returns its path.
    std::string Picture(const std::string& name, int w, int h, int hue = 0);
    // Imports through the import button and the (fake) open dialog.
    void Import(int k, const std::string& path);
    // Imports two pictures of 400 x 300 and 800 x 600 and sets the picture
    // views to 100 %.
    void ImportPair();
    // Imports two pictures of 300 x 200 and sets the picture views to 100 %.
    void ImportSmallPair();
    // The view pixel over a picture position of a picture view.
    static QPoint ViewPos(const TMorphView* v, double px, double py);
    void Click(TMorphView* v, QPoint p, Qt::MouseButton b = Qt::LeftButton);
    void MoveTo(TMorphView* v, QPoint p);
    // Runs f once the dialog shows, inside its own event loop; a dialog that
    // f leaves open is then cancelled.
    static void DuringModal(QDialog* dialog, std::function<void()> f);
    // A left-button press at from, one move to to and the release there,
    // sent to the widget itself.
    static void Drag(QWidget* w, QPoint from, QPoint to);
    // The centre of the crop dialog's handle i, on its view.
    QPoint CropHandle(int i) const;
    static int Points(const TMorphView* v) { return int(v->Line.Points.size()); }
    void Settle();

    FakeDialogs Dialogs;
    QTemporaryDir Dir;
    std::unique_ptr<TForm1> Form;
    TCropForm* Crop = nullptr;      // owned by Form
    TAdjustForm* Adjust = nullptr;  // owned by Form
    TWizard* Wiz = nullptr;         // owned by Form
    // Set before MakeForm: every showing of the wizard is closed as soon as
    // it shows (the wizard the settings open at start).
    bool CloseWizardAtOnce = false;
    int WizardShowings = 0;       // since the window was made
    bool WizardOverMain = false;  // the main window was visible when it last showed
    std::unique_ptr<TCustomSize> Custom;
    std::unique_ptr<TFlash> Splash;
    std::string SavedXdg;
    bool HadXdg = false;
    bool SplashKeyIgnored = false;
};
