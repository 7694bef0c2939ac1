/*
 * A six-page wizard dialog that leads the user into a project in the main window. Page 1 chooses
 * between opening an existing project, opening a sample, or going on. Page 2 picks morph or warp,
 * and the following pages import the pictures, edit them and set the output size and frame count.
 * The wizard holds no project state of its own: each page's controls call into Form1's dialogs,
 * menu handlers, buttons, size list and frame edit, so Form1 must exist before the wizard is used.
 * The step buttons on the left and the stacked pages are kept in step by ShowPage and the
 * Back/Next handlers. Each program-driven show resets to page 1 with steps 2 to 6 disabled.
 */
#include "app/WizardUnit.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <algorithm>

#include "app/DialogFrame.h"
#include "app/Unit1.h"
#include "platform/core/Dialogs.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"

// Caption of the Next button on pages 1 to 5; UpdatePageButtons switches to the finish text on
// page 6.
const char* const kWizardNextText = "向后";
const char* const kWizardFinishText = "完成  ";

namespace {

// The page control's visible part: its tab strip is never shown.
constexpr int kPagesLeft = 132, kPagesTop = 24, kPagesWidth = 393, kPagesHeight = 275;

// Entry k-1 belongs to step k, for the step buttons down the left edge and for the titled boxes of
// the pages below.
const char* const kStepCaptions[6] = {"选择工程", "选择类型", "输入图片", "编辑图片", "配置动画", "添加圆点"};
const char* const kPageCaptions[6] = {"1. 选择工程", "2. 选择类型",  "3. 输入图片",
                                      "4. 编辑图片", "5. 配置动画", "6. 开始添加圆点"};

// Caption of page 3's first picture label for a morph and for a warp; ApplyType picks one.
const char* const kMorphPictureText = "来源图片:    ";
const char* const kWarpPictureText = "来源图片1:    ";

// A single-line label at (x, y), sized to its text.
TLabel* PlaceLabel(QWidget* parent, const char* name, const std::string& caption, int x, int y) {
    auto* l = new TLabel(parent, caption);
    l->setObjectName(name);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A label of several lines, wrapped inside its box; the box grows down when
// the font's lines are taller than the box allows for.
TLabel* PlaceText(QWidget* parent, const char* name, const std::string& text, int x, int y, int w, int h) {
    auto* l = new TLabel(parent, text);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // heightForWidth gives the wrapped text's height at width w, so h acts as a minimum: with h 49
    // and text needing 60 px, the box is 60 px high.
    l->setGeometry(x, y, w, std::max(h, l->heightForWidth(w)));
    return l;
}

TRadioButton* PlaceRadio(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
    auto* r = new TRadioButton(parent, caption);
    r->setObjectName(name);
    r->setGeometry(x, y, w, 25);
    return r;
}

}  // namespace

// ---------------------------------------------------------------- building

TWizard::TWizard(QWidget* Owner) : QDialog(Owner) {
    // Set first, so that handlers run during construction, such as FormCreate below, already find
    // Wizard; the destructor clears it only while it still points here.
    Wizard = this;
    SetUpDialog(this, "Wizard", "工程向导", 552, 375);
    setFont(FormFont());
    BuildSteps();
    BuildPages();
    spSkinCheckRadioBox5 = new TCheckBox(this, "下次显示");
    spSkinCheckRadioBox5->setObjectName("spSkinCheckRadioBox5");
    spSkinCheckRadioBox5->setGeometry(128, 310, 137, 25);
    spSkinButton7 = PlaceButton(this, "spSkinButton7", "向前", 272, 312);
    spSkinButton8 = PlaceButton(this, "spSkinButton8", "下一步", 360, 312);
    spSkinButton15 = PlaceButton(this, "spSkinButton15", "关闭", 448, 312);
    // Wired only after every page is built, because WireHandlers reaches controls on all six
    // pages.
    WireHandlers();
    // Key preview: the wizard sees every key before its controls.
    new KeyPreview(this, [this](int key, TShiftState shift) {
        // Esc closes the wizard here; since false is returned, the key also goes on to
        // keyPressEvent, which swallows Esc.
        FormKeyDown(key, shift);
        return false;
    });
    Guarded([this] { FormCreate(this); });
}

TWizard::~TWizard() {
    if (Wizard == this) Wizard = nullptr;
}

void TWizard::BuildSteps() {
    // Lets the loop store each new button both in its named field and in Steps.
    TSpeedButton** named[6] = {&spSkinButton1, &spSkinButton2, &spSkinButton3,
                               &spSkinButton4, &spSkinButton5, &spSkinButton6};
    for (int k = 1; k <= 6; ++k) {
        auto* b = new TSpeedButton(this, kStepCaptions[k - 1]);
        b->setObjectName(QString("spSkinButton%1").arg(k));
        b->GroupIndex = 1;
        b->setFocusPolicy(Qt::NoFocus);
        // Steps stack 48 px apart from y 24, so step 6 sits at 24 + 48*5 = 264.
        b->setGeometry(24, 24 + 48 * (k - 1), 81, 33);
        Steps[std::size_t(k - 1)] = *named[k - 1] = b;
    }
}

void TWizard::BuildPages() {
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(kPagesLeft, kPagesTop, kPagesWidth, kPagesHeight);
    for (int k = 1; k <= 6; ++k) {
        auto* page = new QGroupBox(kPageCaptions[k - 1], PageControl1);
        page->setObjectName(QString("TabSheet%1").arg(k));
        // Page k lands at stack index k-1; Page() and ShowPage convert with +1 and -1.
        PageControl1->addWidget(page);
        TabSheets[std::size_t(k - 1)] = page;
    }
    BuildPage1(TabSheets[0]);
    BuildPage2(TabSheets[1]);
    BuildPage3(TabSheets[2]);
    BuildPage4(TabSheets[3]);
    BuildPage5(TabSheets[4]);
    BuildPage6(TabSheets[5]);
}

void TWizard::BuildPage1(QGroupBox* page) {
    spSkinCheckRadioBox6 = PlaceRadio(page, "spSkinCheckRadioBox6", " 打开已存在工程", 32, 40, 169);
    spSkinCheckRadioBox7 = PlaceRadio(page, "spSkinCheckRadioBox7", " 打开样本工程", 32, 80, 169);
    spSkinCheckRadioBox8 = PlaceRadio(page, "spSkinCheckRadioBox8", " 创建新的工程", 32, 120, 169);
    // Creating a new project is the default choice; ResetSteps restores it on each show.
    spSkinCheckRadioBox8->SetChecked(true);
    spSkinTextLabel1 = PlaceText(page, "spSkinTextLabel1", "此向导可以帮助你简单快速创建变形动画. \n请选择工程类型.", 32,
                                 176, 329, 49);
    spSkinStdLabel6 =
        PlaceLabel(page, "spSkinStdLabel6", "点击 \"下一步\" 按键继续, 或点击 \"取消\" 按键退出此向导", 24, 240);
}

void TWizard::BuildPage2(QGroupBox* page) {
    spSkinCheckRadioBox1 = PlaceRadio(page, "spSkinCheckRadioBox1", " 变形", 32, 40, 97);
    spSkinCheckRadioBox2 = PlaceRadio(page, "spSkinCheckRadioBox2", " 扭曲", 32, 88, 97);
    spSkinCheckRadioBox1->SetChecked(true);
    spSkinTextLabel2 = PlaceText(page, "spSkinTextLabel2", "请先选择变形类型.", 32, 176, 281, 89);
}

void TWizard::BuildPage3(QGroupBox* page) {
    spSkinStdLabel1 = PlaceLabel(page, "spSkinStdLabel1", "来源图片1:", 32, 40);
    spSkinEdit1 = new TEdit(page);
    spSkinEdit1->setObjectName("spSkinEdit1");
    spSkinEdit1->setGeometry(32, 64, 241, 18);
    spSkinButton9 = PlaceButton(page, "spSkinButton9", "...", 288, 64);
    spSkinStdLabel2 = PlaceLabel(page, "spSkinStdLabel2", "来源图片2:", 32, 112);
    spSkinEdit2 = new TEdit(page);
    spSkinEdit2->setObjectName("spSkinEdit2");
    spSkinEdit2->setGeometry(32, 136, 241, 18);
    spSkinButton10 = PlaceButton(page, "spSkinButton10", "...", 288, 136);
    // The edits name the pictures imported; only the buttons fill them.
    spSkinEdit1->SetReadOnly(true);
    spSkinEdit2->SetReadOnly(true);
    spSkinTextLabel3 = PlaceText(page, "spSkinTextLabel3", "请选择来源图片.", 32, 176, 281, 105);
}

void TWizard::BuildPage4(QGroupBox* page) {
    spSkinStdLabel3 = PlaceLabel(page, "spSkinStdLabel3", "来源图片1", 32, 40);
    spSkinButton11 = PlaceButton(page, "spSkinButton11", "剪切", 32, 72);
    spSkinButton12 = PlaceButton(page, "spSkinButton12", "调整", 136, 72);
    spSkinStdLabel4 = PlaceLabel(page, "spSkinStdLabel4", "来源图片2", 32, 128);
    spSkinButton13 = PlaceButton(page, "spSkinButton13", "剪切", 32, 152);
    spSkinButton14 = PlaceButton(page, "spSkinButton14", "调整", 136, 152);
    spSkinTextLabel4 = PlaceText(page, "spSkinTextLabel4", "你可以编辑图片.", 32, 200, 281, 73);
}

void TWizard::BuildPage5(QGroupBox* page) {
    spSkinStdLabel7 = PlaceLabel(page, "spSkinStdLabel7", " 标准大小:", 32, 40);
    spSkinComboBox1 = new TComboBox(page, false);
    spSkinComboBox1->setObjectName("spSkinComboBox1");
    spSkinComboBox1->setGeometry(56, 59, 145, 20);
    spSkinStdLabel8 = PlaceLabel(page, "spSkinStdLabel8", "动画帧值:", 32, 104);
    // Starts at 50, the same number as the main window's kStartFrameCount.
    Edit1 = new TSpinEdit(page, 50);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(56, 133, 73, 20);
    spSkinStdLabel5 = PlaceLabel(page, "spSkinStdLabel5", "边框", 136, 136);
    spSkinTextLabel5 = PlaceText(page, "spSkinTextLabel5",
                                 "请先选择变形大小.\n\n提示:\nGIF:    15 帧每秒.\nAVI:    25 帧每秒.\nSWF:  12 帧每秒.", 32,
                                 168, 281, 89);
}

void TWizard::BuildPage6(QGroupBox* page) {
    spSkinTextLabel6 = PlaceText(page, "spSkinTextLabel6",
                                 "完成!\n\n图片已经在主窗口. \n\n现在添加圆点.\n点击 \"完成\" 按键退出此向导.", 48, 32,
                                 329, 212);
}

void TWizard::WireHandlers() {
    spSkinButton1->OnClick = [this](TObject* s) { spSkinButton1Click(s); };
    spSkinButton2->OnClick = [this](TObject* s) { spSkinButton2Click(s); };
    spSkinButton3->OnClick = [this](TObject* s) { spSkinButton3Click(s); };
    spSkinButton4->OnClick = [this](TObject* s) { spSkinButton4Click(s); };
    spSkinButton5->OnClick = [this](TObject* s) { spSkinButton5Click(s); };
    spSkinButton6->OnClick = [this](TObject* s) { spSkinButton6Click(s); };
    spSkinButton7->OnClick = [this](TObject* s) { spSkinButton7Click(s); };
    spSkinButton8->OnClick = [this](TObject* s) { spSkinButton8Click(s); };
    spSkinButton15->OnClick = [this](TObject* s) { spSkinButton15Click(s); };
    spSkinButton9->OnClick = [this](TObject* s) { spSkinButton9Click(s); };
    spSkinButton10->OnClick = [this](TObject* s) { spSkinButton10Click(s); };
    spSkinButton11->OnClick = [this](TObject* s) { spSkinButton11Click(s); };
    spSkinButton12->OnClick = [this](TObject* s) { spSkinButton12Click(s); };
    spSkinButton13->OnClick = [this](TObject* s) { spSkinButton13Click(s); };
    spSkinButton14->OnClick = [this](TObject* s) { spSkinButton14Click(s); };
    spSkinComboBox1->OnChange = [this](TObject* s) { spSkinComboBox1Change(s); };
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    spSkinCheckRadioBox5->OnClick = [this](TObject* s) { spSkinCheckRadioBox5Click(s); };
}

// ---------------------------------------------------------------- showing

// The box shows the setting, and the setting is written back as "1" or "0"
// (the box itself reports only real changes).
void TWizard::FormCreate(TObject* Sender) {
    // A missing key reads as "0", so the box starts checked only when the stored text is exactly
    // "1".
    const std::string show = TIniFile(ConfigFilePath()).ReadString("Options", "ShowWizard", "0");
    {
        // OnClick is detached while the box is set, so the setting is written exactly once, by the
        // explicit call below.
        EventDetach<TNotifyEvent> off(spSkinCheckRadioBox5->OnClick);
        spSkinCheckRadioBox5->SetChecked(show == "1");
    }
    // Writes the setting back as the box now shows it; for example, a stored "yes" shows unchecked
    // and is rewritten as "0".
    spSkinCheckRadioBox5Click(Sender);
    ShowPage(1);
}

int TWizard::ShowModal() {
    return ShowModalCentred(this, [] {});
}

void TWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only non-spontaneous shows reset the wizard, that is shows the program asks for. Shows
    // coming from the window system, such as un-minimising, keep the user's place.
    if (!event->spontaneous()) Guarded([this] { FormShow(this); });
}

void TWizard::FormShow(TObject*) { ResetSteps(); }

void TWizard::ResetSteps() {
    // ShowPage, then the step button's own handler. That handler shows page 1 again and disables
    // Back.
    ShowPage(1);
    spSkinButton1->SetDown(true);
    spSkinButton1Click(spSkinButton1);
    for (int k = 2; k <= 6; ++k) Steps[std::size_t(k - 1)]->setEnabled(false);
    spSkinCheckRadioBox8->SetChecked(true);
    spSkinCheckRadioBox1->SetChecked(true);
    // Clearing the edits makes page 3 ask for new imports before Next, even while Form1 still
    // holds pictures.
    spSkinEdit1->SetText("");
    spSkinEdit2->SetText("");
}

void TWizard::FormKeyDown(int Key, TShiftState) {
    if (Key == Qt::Key_Escape) CloseWizard();
}

// Esc has been served by the key preview.
void TWizard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Without accepting here, QDialog's own Esc handling would reject the dialog a second
        // time.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Close, Esc, an opened project and finish all end the modal run as Rejected, so ShowModal's
// result does not tell them apart.
void TWizard::CloseWizard() { done(QDialog::Rejected); }

void TWizard::spSkinButton15Click(TObject*) { CloseWizard(); }

// ---------------------------------------------------------------- pages

int TWizard::Page() const { return PageControl1->currentIndex() + 1; }

void TWizard::ShowPage(int k) {
    // Page 5 is refreshed from the main window's size list before it appears, whether it is
    // reached by Next, Back or a step button.
    if (k == 5) ShowCurrentSizes();
    PageControl1->setCurrentIndex(k - 1);
}

void TWizard::UpdatePageButtons() {
    spSkinButton7->setEnabled(Page() != 1);
    spSkinButton8->SetCaption(Page() == 6 ? kWizardFinishText : kWizardNextText);
}

void TWizard::ReachStep(int k) {
    // Only Next enables a step, and only ResetSteps disables steps again, so a step button can
    // jump to any page already reached.
    TSpeedButton* step = Steps[std::size_t(k - 1)];
    step->SetDown(true);
    step->setEnabled(true);
}

// A step jump skips Next's checks and actions: after going back to page 2 and changing the type,
// the change applies only when Next leaves page 2 again.
void TWizard::StepClick(int k) {
    ShowPage(k);
    UpdatePageButtons();
}

void TWizard::spSkinButton1Click(TObject*) { StepClick(1); }
void TWizard::spSkinButton2Click(TObject*) { StepClick(2); }
void TWizard::spSkinButton3Click(TObject*) { StepClick(3); }
void TWizard::spSkinButton4Click(TObject*) { StepClick(4); }
void TWizard::spSkinButton5Click(TObject*) { StepClick(5); }
void TWizard::spSkinButton6Click(TObject*) { StepClick(6); }

void TWizard::spSkinButton7Click(TObject*) {
    const int page = Page();
    if (page > 1) {
        ShowPage(page - 1);
        // Also presses the previous page's step: from page 4, index 2 is step 3.
        Steps[std::size_t(page - 2)]->SetDown(true);
    }
    UpdatePageButtons();
}

void TWizard::spSkinButton8Click(TObject*) {
    const int page = Page();
    switch (page) {
        case 1:
            if (spSkinCheckRadioBox6->Checked()) {
                // The wizard closes only when a project was actually opened; a cancelled dialog
                // stays on page 1.
                if (Form1->OpenProjectDialog()) CloseWizard();
                return;
            }
            if (spSkinCheckRadioBox7->Checked()) {
                if (Form1->OpenProjectDialog(DataRoot() + "Samples")) CloseWizard();
                return;
            }
            ReachStep(2);
            break;
        case 2:
            ReachStep(3);
            // The chosen type reaches the main window as soon as Next leaves page 2.
            ApplyType();
            break;
        case 3:
            // Both edits must be filled; in a warp, one picture button fills both. Otherwise the
            // wizard beeps and stays on page 3.
            if (spSkinEdit1->Text().empty() || spSkinEdit2->Text().empty()) {
                AppDialogs().Beep();
                return;
            }
            ReachStep(4);
            break;
        case 4: ReachStep(5); break;
        case 5: ReachStep(6); break;
        default: break;
    }
    // Next on page 6 is the finish: it closes instead of showing a page 7.
    if (page == 6) {
        CloseWizard();
        return;
    }
    ShowPage(page + 1);
    UpdatePageButtons();
}

bool TWizard::Warping() const { return spSkinCheckRadioBox2->Checked(); }

void TWizard::ApplyType() {
    const bool warp = Warping();
    spSkinStdLabel1->SetCaption(warp ? kWarpPictureText : kMorphPictureText);
    spSkinStdLabel1->adjustSize();
    // A warp hides the second picture row, because the first picture serves as both pictures.
    for (QWidget* w : std::initializer_list<QWidget*>{spSkinStdLabel2, spSkinEdit2, spSkinButton10})
        w->setVisible(!warp);
    if (warp) Form1->WarpingImage11Click(this);
    else Form1->Morphing2Click(this);
}

// ---------------------------------------------------------------- pictures

// In a warp the picture is picture 2 as well; its edits are filled only
// when the picture took its place in both.
void TWizard::spSkinButton9Click(TObject*) {
    const PictureChoice chosen = Form1->ImportPictureDialog(0);
    // A cancelled dialog leaves the edits and the size list untouched.
    if (chosen.FileName.empty()) return;
    if (chosen.Imported) {
        if (!Warping()) {
            spSkinEdit1->SetText(chosen.FileName);
        } else if (Form1->ImportPicture(1, chosen.FileName)) {
            spSkinEdit1->SetText(chosen.FileName);
            spSkinEdit2->SetText(chosen.FileName);
        }
    }
    // Recopied after any chosen file, imported or not, with entry 0 selected.
    RefillSizeList();
}

void TWizard::spSkinButton10Click(TObject*) {
    const PictureChoice chosen = Form1->ImportPictureDialog(1);
    // A cancel leaves Imported false, so no separate empty check is needed; the size list is
    // refilled either way.
    if (chosen.Imported) spSkinEdit2->SetText(chosen.FileName);
    RefillSizeList();
}

// Forwards a click to the main window's crop or adjust buttons, so the same handlers and checks
// run there.
void TWizard::spSkinButton11Click(TObject*) { Form1->Button14->Click(); }
void TWizard::spSkinButton12Click(TObject*) { Form1->Button22->Click(); }
void TWizard::spSkinButton13Click(TObject*) { Form1->Button17->Click(); }
void TWizard::spSkinButton14Click(TObject*) { Form1->Button19->Click(); }

// ---------------------------------------------------------------- output size and frames

void TWizard::CopySizeList() {
    spSkinComboBox1->ClearItems();
    // Copies the items in order, so an index here names the same entry in the main window's list;
    // the change handler and ShowCurrentSizes rely on this.
    for (int i = 0; i < Form1->ComboBox4->Count(); ++i) spSkinComboBox1->AddItem(Form1->ComboBox4->Item(i));
}

void TWizard::RefillSizeList() {
    CopySizeList();
    // OnChange stays attached here, so selecting entry 0 passes through spSkinComboBox1Change to
    // the main window's list.
    spSkinComboBox1->SetItemIndex(0);
}

void TWizard::ShowCurrentSizes() {
    // Detached so that mirroring the main window's current choice is not written back to it.
    EventDetach<TNotifyEvent> off(spSkinComboBox1->OnChange);
    CopySizeList();
    spSkinComboBox1->SetItemIndex(Form1->ComboBox4->ItemIndex());
}

void TWizard::spSkinComboBox1Change(TObject*) { Form1->ComboBox4->SetItemIndex(spSkinComboBox1->ItemIndex()); }

// The frame count goes over as text to the main window's frame edit.
void TWizard::Edit1Change(TObject*) { Form1->Edit1->SetText(Edit1->Text()); }

void TWizard::spSkinCheckRadioBox5Click(TObject*) {
    TIniFile ini(WritableConfigFilePath());
    ini.WriteString("Options", "ShowWizard", spSkinCheckRadioBox5->Checked() ? "1" : "0");
}
