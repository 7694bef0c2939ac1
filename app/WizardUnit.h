// The new-project wizard: six pages, each a step from an empty window to a
// project ready for anchor points (choose a project, the type, the pictures,
// edit them, the output size and frame count, and a closing page). It keeps
// no project data: every choice is carried out at once through the main
// window's own commands and controls, and closing it undoes nothing.
//
// A step button can be pressed once its page has been reached with the next
// button since the wizard was shown; each showing starts again on page 1.
#pragma once

#include <QDialog>
#include <array>

#include "platform/qt/Controls.h"

class QGroupBox;
class QStackedWidget;

// Texts of the wizard.
extern const char* const kWizardNextText;    // "向后"
extern const char* const kWizardFinishText;  // "完成  "

class TWizard : public QDialog, public TObject {
public:
    explicit TWizard(QWidget* Owner = nullptr);
    ~TWizard() override;

    // Shows the wizard modally, centred on the main window.
    int ShowModal();
    // The page that shows, 1 .. 6.
    int Page() const;

    // ---- handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyDown(int Key, TShiftState Shift);
    // Page 1 with the default choices, the picture edits empty and the
    // steps 2 to 6 not yet reached.
    void ResetSteps();
    void spSkinButton1Click(TObject* Sender);  // step buttons: pages 1 .. 6
    void spSkinButton2Click(TObject* Sender);
    void spSkinButton3Click(TObject* Sender);
    void spSkinButton4Click(TObject* Sender);
    void spSkinButton5Click(TObject* Sender);
    void spSkinButton6Click(TObject* Sender);
    void spSkinButton7Click(TObject* Sender);   // back
    void spSkinButton8Click(TObject* Sender);   // next
    void spSkinButton15Click(TObject* Sender);  // close
    void spSkinButton9Click(TObject* Sender);   // choose picture 1
    void spSkinButton10Click(TObject* Sender);  // choose picture 2
    void spSkinButton11Click(TObject* Sender);  // crop picture 1
    void spSkinButton12Click(TObject* Sender);  // adjust picture 1
    void spSkinButton13Click(TObject* Sender);  // crop picture 2
    void spSkinButton14Click(TObject* Sender);  // adjust picture 2
    void spSkinComboBox1Change(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void spSkinCheckRadioBox5Click(TObject* Sender);

    // ---- controls outside the pages
    TSpeedButton *spSkinButton1 = nullptr, *spSkinButton2 = nullptr, *spSkinButton3 = nullptr,
                 *spSkinButton4 = nullptr, *spSkinButton5 = nullptr, *spSkinButton6 = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    std::array<QGroupBox*, 6> TabSheets{};  // the pages' panels, TabSheet1 .. TabSheet6
    TCheckBox* spSkinCheckRadioBox5 = nullptr;
    TButton* spSkinButton7 = nullptr;
    TButton* spSkinButton8 = nullptr;
    TButton* spSkinButton15 = nullptr;

    // ---- page 1: choose a project
    TRadioButton* spSkinCheckRadioBox6 = nullptr;  // open an existing project
    TRadioButton* spSkinCheckRadioBox7 = nullptr;  // open a sample project
    TRadioButton* spSkinCheckRadioBox8 = nullptr;  // make a new project
    TLabel* spSkinTextLabel1 = nullptr;
    TLabel* spSkinStdLabel6 = nullptr;
    // ---- page 2: morph or warp
    TRadioButton* spSkinCheckRadioBox1 = nullptr;
    TRadioButton* spSkinCheckRadioBox2 = nullptr;
    TLabel* spSkinTextLabel2 = nullptr;
    // ---- page 3: the pictures
    TLabel* spSkinStdLabel1 = nullptr;
    TEdit* spSkinEdit1 = nullptr;
    TButton* spSkinButton9 = nullptr;
    TLabel* spSkinStdLabel2 = nullptr;
    TEdit* spSkinEdit2 = nullptr;
    TButton* spSkinButton10 = nullptr;
    TLabel* spSkinTextLabel3 = nullptr;
    // ---- page 4: crop and adjust
    TLabel* spSkinStdLabel3 = nullptr;
    TButton* spSkinButton11 = nullptr;
    TButton* spSkinButton12 = nullptr;
    TLabel* spSkinStdLabel4 = nullptr;
    TButton* spSkinButton13 = nullptr;
    TButton* spSkinButton14 = nullptr;
    TLabel* spSkinTextLabel4 = nullptr;
    // ---- page 5: output size and frame count
    TLabel* spSkinStdLabel7 = nullptr;
    TComboBox* spSkinComboBox1 = nullptr;
    TLabel* spSkinStdLabel8 = nullptr;
    TSpinEdit* Edit1 = nullptr;
    TLabel* spSkinStdLabel5 = nullptr;
    TLabel* spSkinTextLabel5 = nullptr;
    // ---- page 6: on to the anchor points
    TLabel* spSkinTextLabel6 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildSteps();
    void BuildPages();
    void BuildPage1(QGroupBox* page);
    void BuildPage2(QGroupBox* page);
    void BuildPage3(QGroupBox* page);
    void BuildPage4(QGroupBox* page);
    void BuildPage5(QGroupBox* page);
    void BuildPage6(QGroupBox* page);
    void WireHandlers();

    // Shows page k (1 .. 6).
    void ShowPage(int k);
    // After a page was chosen: back is usable off page 1, and next reads
    // "完成  " on the last page.
    void UpdatePageButtons();
    // Step k's button down and usable: its page has been reached.
    void ReachStep(int k);
    void StepClick(int k);
    // The chosen type carried out in the main window, and page 3 made to
    // ask for one picture (warp) or two (morph).
    void ApplyType();
    bool Warping() const;
    // The main window's output-size list copied into the wizard's.
    void CopySizeList();
    // After a picture was chosen: the copied list with its first entry
    // chosen, which the main window takes up.
    void RefillSizeList();
    // Page 5 shows the sizes as they are now (a crop changes them), with the
    // main window's entry selected.
    void ShowCurrentSizes();
    void CloseWizard();

    std::array<TSpeedButton*, 6> Steps{};  // spSkinButton1 .. spSkinButton6
};
