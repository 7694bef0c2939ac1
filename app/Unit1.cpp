#include "app/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/CustomSizeUnit.h"
#include "app/FlashUnit.h"
#include "app/WizardUnit.h"
#include "export/ExportUnit.h"
#include "platform/core/Dialogs.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureOps.h"
#include "platform/picture/PictureReader.h"
#include "platform/qt/Font.h"

TForm1* Form1 = nullptr;
TFlash* Flash = nullptr;
TCustomSize* CustomSize = nullptr;
TCropForm* CropForm = nullptr;
TAdjustForm* AdjustForm = nullptr;
TWizard* Wizard = nullptr;

const char* const kRefusePicture1Text = "请输入图片 1         ";
const char* const kRefusePicture2Text = "请输入图片 2         ";
const char* const kPictureFilter =
    "全部 (*.jpg;*.jpeg;*.bmp;*.png;*.tif)|*.jpg;*.jpeg;*.bmp;*.png;*.tif|JPEG 图片文件 (*.jpg;*.jpeg)|*.jpg;*."
    "jpeg|Bitmaps (*.bmp)|*.bmp|Png 文件 (*.png)|*.png|Gif 文件 (*.gif)|*.gif ";

namespace {

const char* const kImportFailedText = "无法读取图片: ";
const char* const kDamagedPictureText = "图片已损坏，只显示了能读出的部分: ";
const char* const kSaveFrameFailedText = "无法保存画面: ";
const char* const kCustomEntryText = "自定义大小... ";

// The zoom presets of the three zoom lists and views; -4 ends the table.
const int kZoomPresets[] = {-1, -2, -3, 25, 50, 70, 90, 100, 150, 250, 300, 350, 400, 450, 500, 600, 700, 800, -4};

std::string ZoomText(int preset) {
    switch (preset) {
        case kZoomBestFit: return "最适合  ";
        case kZoomFitWidth: return "宽度适合    ";
        case kZoomFitHeight: return "高度适合     ";
        default: return IntToStr(preset) + "%";
    }
}

// A whole number from a double that may be out of range, infinite or not a
// number (no picture yet: zero sizes).
int SafeTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

// The scroll bars' page: the visible share in per cent, bounded so that the
// bar's maximum (page + 99) stays a sensible whole number.
int SafePage(int visible) { return std::max(0, std::min(visible, 1 << 20)); }

// Swaps a view's wheel event for the life of the guard.
class WheelSwap {
public:
    WheelSwap(TMorphView* v, TMouseWheelEvent e) : View(v), Saved(std::move(v->OnMouseWhell)) {
        View->OnMouseWhell = std::move(e);
    }
    ~WheelSwap() { View->OnMouseWhell = std::move(Saved); }
    WheelSwap(const WheelSwap&) = delete;
    WheelSwap& operator=(const WheelSwap&) = delete;

private:
    TMorphView* View;
    TMouseWheelEvent Saved;
};

QFrame* FramedPanel(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    return f;
}

QWidget* Bar(QWidget* parent, const char* name, int height) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    return w;
}

void SetAllEnabled(QWidget* container, bool enabled, bool self) {
    if (self) container->setEnabled(enabled);
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enabled);
}

}  // namespace

// ---------------------------------------------------------------- building

TForm1::TForm1(QWidget* Owner) : QMainWindow(Owner) {
    Form1 = this;
    setObjectName("Form1");
    setWindowTitle("Vedozid");
    TFont font;
    font.Name = "宋体";
    font.Height = -12;
    setFont(font.ToQFont());
    setMinimumSize(800, 600);
    resize(1028, 726);

    BuildMenus();
    Client = new QWidget(this);
    Client->setObjectName("Client");
    setCentralWidget(Client);
    BuildResultPanel();
    Panel22 = BuildPicturePanel(1);
    Panel33 = BuildPicturePanel(2);
    BuildToolColumn();
    BuildOutputPanels();
    BuildTimers();
    WireViews();

    // The window procedures of the picture views: presses are refused here
    // before the view sees them while the partner picture is missing.
    MorphView1->installEventFilter(this);
    MorphView2->installEventFilter(this);
    MorphView3->installEventFilter(this);
    // Key preview: the form sees every key before the focused control.
    new KeyPreview(this, [this](int key, TShiftState shift) { FormKeyDown(key, shift); });

    Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildMenus() {
    spSkinMainMenuBar1 = menuBar();
    spSkinMainMenuBar1->setObjectName("spSkinMainMenuBar1");
    auto top = [this](const char* name, const char* caption) {
        auto* m = new TMenuItem(this, name, caption);
        spSkinMainMenuBar1->addMenu(m->Menu());
        return m;
    };
    N1 = top("N1", "文件");
    NewProject1 = N1->Add("NewProject1", "新建工程向导...    Ctrl + W");
    NewProject2 = N1->Add("NewProject2", "新建工程              Ctrl + N");
    OpenProject1 = N1->Add("OpenProject1", "打开工程             Ctrl + O");
    OpenExamples1 = N1->Add("OpenExamples1", "打开样本");
    Morphing1 = OpenExamples1->Add("Morphing1", "变形");
    Warping1 = OpenExamples1->Add("Warping1", "扭曲");
    const char* const morphSamples[][2] = {{"GriltoCat1", "女孩变猫"},     {"BoytoCushaw1", "男孩变南瓜"},
                                           {"ZiduvotoMonkey1", "zu变猴子"}, {"Ruvudova1", "viru"},
                                           {"BoytoDizeruv1", "男孩变沃瑞"}, {"CattoTiger1", "猫变老虎"},
                                           {"GriltoBoy1", "女孩变男孩"}};
    for (const auto& s : morphSamples) SampleItems.push_back(Morphing1->Add(s[0], s[1]));
    const char* const warpSamples[][2] = {
        {"CushawWarp", "南瓜扭曲"}, {"GrilWarp1", "女人扭曲"}, {"ZiduvoWarp1", "zu扭曲"}};
    for (const auto& s : warpSamples) SampleItems.push_back(Warping1->Add(s[0], s[1]));
    N1->AddSeparator();
    SaveProject1 = N1->Add("SaveProject1", "保存工程             Ctrl + S");
    N3 = N1->Add("N3", "另存工程为...");
    CloseProject1 = N1->Add("CloseProject1", "关闭工程");
    N1->AddSeparator();
    ImportImage11 = N1->Add("ImportImage11", "输入图片1");
    ImportImage21 = N1->Add("ImportImage21", "输入图片2");
    N1->AddSeparator();
    ExportSingleFrame1 = N1->Add("ExportSingleFrame1", "输出单个帧");
    ExportMovie1 = N1->Add("ExportMovie1", "输出动画");
    Export1 = ExportMovie1->Add("Export1", "输出 Gif");
    ExportSwf1 = ExportMovie1->Add("ExportSwf1", "输出 Swf");
    ExportAvi1 = ExportMovie1->Add("ExportAvi1", "输出 Avi");
    ExportHtml1 = ExportMovie1->Add("ExportHtml1", "输出 Html");
    Export2 = ExportMovie1->Add("Export2", "输出排序");
    N1->AddSeparator();
    ExitProgram1 = N1->Add("ExitProgram1", "退出");

    Edit2 = top("Edit2", "编辑");
    Undo1 = Edit2->Add("Undo1", "撤销           Ctrl + Z");
    Redo1 = Edit2->Add("Redo1", "重做           Ctrl + Y");
    Edit2->AddSeparator();
    SwapImage1 = Edit2->Add("SwapImage1", "交换图片        F8");
    SwapImage1->AutoCheck = true;
    SwapImage1->SetChecked(false);

    View1 = top("View1", "查看");
    Show1 = View1->Add("Show1", "显示三角形        F4");
    Show1->AutoCheck = true;
    Show1->SetChecked(false);

    Movie1 = top("Movie1", "动画");
    Size1 = Movie1->Add("Size1", "变形大小");
    const char* const sizeNames[8] = {"ms1", "ms2", "ms3", "ms4", "ms5", "ms6", "ms7", "ms8"};
    const char* const sizeCaptions[8] = {"",
                                         "",
                                         "",
                                         "352x240 VCD NTSC",
                                         "352x288 VCD PAL",
                                         "720x480 DVD NTSC",
                                         "720x576 DVD PAL",
                                         "自定义大小..."};
    for (int i = 0; i < 8; ++i) {
        ms[i] = Size1->Add(sizeNames[i], sizeCaptions[i]);
        ms[i]->RadioItem = true;
        ms[i]->GroupIndex = 1;
        ms[i]->SetChecked(i == 0);
        ms[i]->OnClick = [this, i](TObject*) { msClick(i); };
    }
    MorphType1 = Movie1->Add("MorphType1", "变形类型");
    Morphing2 = MorphType1->Add("Morphing2", "变形 图片1 为 图片2");
    WarpingImage11 = MorphType1->Add("WarpingImage11", "扭曲图片1");
    WarpingImage21 = MorphType1->Add("WarpingImage21", "扭曲图片2");
    for (TMenuItem* m : {Morphing2, WarpingImage11, WarpingImage21}) {
        m->RadioItem = true;
        m->GroupIndex = 2;
    }
    Morphing2->SetChecked(true);
    Morphing2->OnClick = [this](TObject* s) { Morphing2Click(s); };
    WarpingImage11->OnClick = [this](TObject* s) { WarpingImage11Click(s); };
    WarpingImage21->OnClick = [this](TObject* s) { WarpingImage21Click(s); };
    Exportloopmovie1 = Movie1->Add("Exportloopmovie1", "输出循环动画");
    Exportloopmovie1->AutoCheck = true;
    Exportloopmovie1->SetChecked(false);

    Play1 = top("Play1", "播放");
    Play2 = Play1->Add("Play2", "播放/停止        Ctrl + P");
    Play1->AddSeparator();
    FirstFrame1 = Play1->Add("FirstFrame1", "第一帧      Home");
    LastFrame1 = Play1->Add("LastFrame1", "最后一帧       End");
    PreviousFrame1 = Play1->Add("PreviousFrame1", "上一帧   [");
    NextFrame1 = Play1->Add("NextFrame1", "下一帧       ]");

    Help1 = top("Help1", "帮助");
    RivuredProducts1 = Help1->Add("RivuredProducts1", "Rivured 其他产品");
    SubmitMyQuestion1 = Help1->Add("SubmitMyQuestion1", "提出建议");
    Help2 = Help1->Add("Help2", "帮助                       F1");
    Help1->AddSeparator();
    About1 = Help1->Add("About1", "关于");

    ImportImage11->OnClick = [this](TObject* s) { Button1Click(s); };
    ImportImage21->OnClick = [this](TObject* s) { Button2Click(s); };
    ExportSingleFrame1->OnClick = [this](TObject* s) { Button5Click(s); };
    ExitProgram1->OnClick = [this](TObject* s) { ExitProgram1Click(s); };
    Undo1->OnClick = [this](TObject* s) { Undo1Click(s); };
    Redo1->OnClick = [this](TObject* s) { Redo1Click(s); };
    SwapImage1->OnClick = [this](TObject* s) { SwapImage1Click(s); };
    Show1->OnClick = [this](TObject* s) { Show1Click(s); };
    Exportloopmovie1->OnClick = [this](TObject* s) { Exportloopmovie1Click(s); };
    Play2->OnClick = [this](TObject* s) { Button6Click(s); };
    FirstFrame1->OnClick = [this](TObject* s) { FirstFrame1Click(s); };
    LastFrame1->OnClick = [this](TObject* s) { LastFrame1Click(s); };
    PreviousFrame1->OnClick = [this](TObject* s) { PreviousFrame1Click(s); };
    NextFrame1->OnClick = [this](TObject* s) { NextFrame1Click(s); };
    About1->OnClick = [this](TObject* s) { About1Click(s); };
    OpenProject1->OnClick = [this](TObject* s) { OpenProject1Click(s); };
    SaveProject1->OnClick = [this](TObject* s) { SaveProject1Click(s); };
    N3->OnClick = [this](TObject* s) { N3Click(s); };
    CloseProject1->OnClick = [this](TObject* s) { CloseProject1Click(s); };
    Export1->OnClick = [this](TObject* s) { Button12Click(s); };
    ExportSwf1->OnClick = [this](TObject* s) { Button11Click(s); };
    ExportAvi1->OnClick = [this](TObject* s) { Button10Click(s); };
    ExportHtml1->OnClick = [this](TObject* s) { spSkinButton1Click(s); };
    Export2->OnClick = [this](TObject* s) { spSkinButton4Click(s); };
    // New project, the samples and the help entries are served by the
    // project and help commands, which plug their handlers in here.
}

void TForm1::BuildResultPanel() {
    Panel11 = FramedPanel(Client, "Panel11");
    auto* column = new QVBoxLayout(Panel11);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    spSkinPanel14 = Bar(Panel11, "spSkinPanel14", 28);
    auto* top = new QHBoxLayout(spSkinPanel14);
    top->setContentsMargins(2, 2, 2, 2);
    ComboBox4 = new TComboBox(spSkinPanel14, false);
    ComboBox4->setObjectName("ComboBox4");
    ComboBox4->setFixedWidth(153);
    for (const char* s : {"", "", "", "352x240 VCD NTSC", "352x288 VCD PAL", "720x480 DVD NTSC", "720x576 DVD PAL",
                          "自定义大小..."})
        ComboBox4->AddItem(s);
    ComboBox3 = new TComboBox(spSkinPanel14, true);
    ComboBox3->setObjectName("ComboBox3");
    ComboBox3->setFixedWidth(121);
    top->addWidget(ComboBox4);
    top->addStretch(1);
    top->addWidget(ComboBox3);
    column->addWidget(spSkinPanel14);

    auto* middle = new QGridLayout;
    middle->setSpacing(0);
    ScrollBox3 = FramedPanel(Panel11, "ScrollBox3");
    ScrollBox3->setFrameShadow(QFrame::Sunken);
    auto* fill = new QVBoxLayout(ScrollBox3);
    fill->setContentsMargins(0, 0, 0, 0);
    MorphView1 = new TMorphView(ScrollBox3);
    MorphView1->setObjectName("MorphView1");
    fill->addWidget(MorphView1);
    ScrollBar5 = new TScrollBar(Qt::Horizontal, Panel11);
    ScrollBar5->setObjectName("ScrollBar5");
    ScrollBar6 = new TScrollBar(Qt::Vertical, Panel11);
    ScrollBar6->setObjectName("ScrollBar6");
    middle->addWidget(ScrollBox3, 0, 0);
    middle->addWidget(ScrollBar6, 0, 1);
    middle->addWidget(ScrollBar5, 1, 0);
    column->addLayout(middle, 1);

    spSkinPanel9 = Bar(Panel11, "spSkinPanel9", 34);
    auto* bottom = new QHBoxLayout(spSkinPanel9);
    bottom->setContentsMargins(4, 2, 4, 2);
    Button6 = new TButton(spSkinPanel9, "播放 / 停止");
    Button6->setObjectName("Button6");
    Button6->setFixedWidth(100);
    TrackBar1 = new TTrackBar(spSkinPanel9);
    TrackBar1->setObjectName("TrackBar1");
    spSkinStdLabel1 = new TLabel(spSkinPanel9, "25/");
    spSkinStdLabel1->setObjectName("spSkinStdLabel1");
    spSkinStdLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spSkinStdLabel1->setFixedWidth(44);
    Edit1 = new TSpinEdit(spSkinPanel9, 50);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(56);
    bottom->addWidget(Button6);
    bottom->addWidget(TrackBar1, 1);
    bottom->addSpacing(2);
    bottom->addWidget(spSkinStdLabel1);
    bottom->addWidget(Edit1);
    column->addWidget(spSkinPanel9);

    // Scroll bars of the result view: hidden, 0 to 99, page 100, at 0.
    for (TScrollBar* b : {ScrollBar5, ScrollBar6}) {
        b->SetMax(99);
        b->SetPageSize(100);
        b->SetPosition(0);
        b->setVisible(false);
    }
}

QFrame* TForm1::BuildPicturePanel(int k) {
    QFrame* panel = FramedPanel(Client, k == 1 ? "Panel22" : "Panel33");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    QWidget* bar = Bar(panel, k == 1 ? "spSkinPanel5" : "spSkinPanel6", 32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new TButton(bar, caption);
        b->setObjectName(name);
        b->setFixedWidth(48);
        row->addWidget(b);
        return b;
    };
    TButton* open = button(k == 1 ? "Button1" : "Button2", "打开");
    TButton* crop = button(k == 1 ? "Button14" : "Button17", "剪切");
    TButton* adjust = button(k == 1 ? "Button22" : "Button19", "调整");
    row->addStretch(1);
    auto* zoom = new TComboBox(bar, true);
    zoom->setObjectName(k == 1 ? "ComboBox1" : "ComboBox2");
    zoom->setFixedWidth(110);
    row->addWidget(zoom);
    column->addWidget(bar);

    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    QFrame* box = FramedPanel(panel, k == 1 ? "ScrollBox1" : "ScrollBox2");
    box->setFrameShadow(QFrame::Sunken);
    auto* fill = new QVBoxLayout(box);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* view = new TMorphView(box);
    view->setObjectName(k == 1 ? "MorphView2" : "MorphView3");
    view->EnableMouseEvent = true;
    fill->addWidget(view);
    auto* hbar = new TScrollBar(Qt::Horizontal, panel);
    hbar->setObjectName(k == 1 ? "ScrollBar1" : "ScrollBar3");
    auto* vbar = new TScrollBar(Qt::Vertical, panel);
    vbar->setObjectName(k == 1 ? "ScrollBar2" : "ScrollBar4");
    for (TScrollBar* b : {hbar, vbar}) {
        b->SetMax(99);
        b->SetPageSize(0);
        b->SetPosition(50);
        b->setVisible(false);
    }
    grid->addWidget(box, 0, 0);
    grid->addWidget(vbar, 0, 1);
    grid->addWidget(hbar, 1, 0);
    column->addLayout(grid, 1);

    if (k == 1) {
        spSkinPanel5 = bar, Button1 = open, Button14 = crop, Button22 = adjust, ComboBox1 = zoom;
        ScrollBox1 = box, MorphView2 = view, ScrollBar1 = hbar, ScrollBar2 = vbar;
    } else {
        spSkinPanel6 = bar, Button2 = open, Button17 = crop, Button19 = adjust, ComboBox2 = zoom;
        ScrollBox2 = box, MorphView3 = view, ScrollBar3 = hbar, ScrollBar4 = vbar;
    }
    return panel;
}

void TForm1::BuildToolColumn() {
    Panel00 = FramedPanel(Client, "Panel00");
    Panel00->setFixedWidth(73);
    auto* column = new QVBoxLayout(Panel00);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(6);
    auto tool = [&](const char* name, const char* caption, const char* hint, int mode) {
        auto* b = new TSpeedButton(Panel00, caption);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->GroupIndex = 1;
        b->setFixedSize(63, 28);
        b->OnClick = [this, mode](TObject*) { SetTool(mode); };
        column->addWidget(b);
        return b;
    };
    Move = tool("Move", "移动", "(H)", kModePan);
    Zoom1 = tool("Zoom1", "缩放 +", "(Q)", kModeZoomIn);
    Zoom2 = tool("Zoom2", "缩放 -", "(W)", kModeZoomOut);
    Hot1 = tool("Hot1", "圆点 +", "(A)", kModeAddPoint);
    Hot2 = tool("Hot2", "圆点 -", "(E)", kModeDeletePoint);
    Hot1->SetDown(true);
    column->addSpacing(8);
    LeftRight = new TCheckBox(Panel00, "右");
    LeftRight->setObjectName("LeftRight");
    LeftRight->SetChecked(true);
    TopBottom = new TCheckBox(Panel00, "顶部");
    TopBottom->setObjectName("TopBottom");
    TopBottom->SetChecked(true);
    column->addWidget(LeftRight);
    column->addWidget(TopBottom);
    column->addStretch(1);
}

void TForm1::BuildOutputPanels() {
    Panel55 = new QGroupBox("输出格式", Client);
    Panel55->setObjectName("Panel55");
    Panel55->resize(137, 289);
    const char* const names[6] = {"Button11", "Button10", "Button12", "spSkinButton1", "Button5", "spSkinButton4"};
    const char* const captions[6] = {"保存 Flash", "保存 AVI", "保存 Gif", "保存 Html", "保存帧值", "保存顺序"};
    TButton** pics[6] = {&Button11, &Button10, &Button12, &spSkinButton1, &Button5, &spSkinButton4};
    for (int i = 0; i < 6; ++i) {
        auto* b = new TButton(Panel55, captions[i]);
        b->setObjectName(names[i]);
        b->setGeometry(24, 32 + 40 * i, 89, 25);
        *pics[i] = b;
    }
    Panel66 = new QGroupBox(Client);
    Panel66->setObjectName("Panel66");
    Panel66->resize(137, 257);
    spSkinButton5 = new TButton(Panel66, "产品");
    spSkinButton5->setObjectName("spSkinButton5");
    spSkinButton5->setGeometry(24, 120, 89, 25);
    Button3 = new TButton(Client);
    Button3->setObjectName("Button3");
    Button3->setVisible(false);
    Button7 = new TButton(Client);
    Button7->setObjectName("Button7");
    Button7->setVisible(false);
}

void TForm1::BuildTimers() {
    Timer1 = new TTimer(this, 40, false);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    Timer2 = new TTimer(this, 1, false);
    Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
}

void TForm1::WireViews() {
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    Button14->OnClick = [this](TObject* s) { Button14Click(s); };
    Button17->OnClick = [this](TObject* s) { Button17Click(s); };
    Button22->OnClick = [this](TObject* s) { Button22Click(s); };
    Button19->OnClick = [this](TObject* s) { Button19Click(s); };
    Button10->OnClick = [this](TObject* s) { Button10Click(s); };
    Button11->OnClick = [this](TObject* s) { Button11Click(s); };
    Button12->OnClick = [this](TObject* s) { Button12Click(s); };
    spSkinButton1->OnClick = [this](TObject* s) { spSkinButton1Click(s); };
    spSkinButton4->OnClick = [this](TObject* s) { spSkinButton4Click(s); };
    Button6->OnClick = [this](TObject* s) { Button6Click(s); };
    TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
    ComboBox2->OnChange = [this](TObject* s) { ComboBox2Change(s); };
    ComboBox3->OnChange = [this](TObject* s) { ComboBox3Change(s); };
    ComboBox4->OnChange = [this](TObject* s) { ComboBox4Change(s); };
    ComboBox4->OnDropDown = [this](TObject* s) { ComboBox4DropDown(s); };
    TScrollBar* bars[6] = {ScrollBar1, ScrollBar2, ScrollBar3, ScrollBar4, ScrollBar5, ScrollBar6};
    for (int i = 0; i < 6; ++i) bars[i]->OnChange = [this, i](TObject*) { ScrollBarChange(i + 1); };

    using namespace std::placeholders;
    MorphView2->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MorphView2MouseDown(s, b, sh, x, y);
    };
    MorphView3->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MorphView3MouseDown(s, b, sh, x, y);
    };
    MorphView1->OnMouseMove = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MorphView1MouseMove(s, b, sh, x, y);
    };
    MorphView2->OnMouseMove = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MorphView2MouseMove(s, b, sh, x, y);
    };
    MorphView3->OnMouseMove = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MorphView3MouseMove(s, b, sh, x, y);
    };
    MorphView1->OnMouseWhell = std::bind(&TForm1::MorphView1MouseWhell, this, _1, _2, _3, _4, _5);
    MorphView2->OnMouseWhell = std::bind(&TForm1::MorphView2MouseWhell, this, _1, _2, _3, _4, _5);
    MorphView3->OnMouseWhell = std::bind(&TForm1::MorphView3MouseWhell, this, _1, _2, _3, _4, _5);
}

TForm1::ViewControls TForm1::Controls(int view) const {
    switch (view) {
        case 1: return {MorphView1, ComboBox3, ScrollBar5, ScrollBar6};
        case 2: return {MorphView2, ComboBox1, ScrollBar1, ScrollBar2};
        default: return {MorphView3, ComboBox2, ScrollBar3, ScrollBar4};
    }
}

// ---------------------------------------------------------------- start-up

void TForm1::FormCreate(TObject* Sender) {
    setWindowState(Qt::WindowMaximized);
    FormResize(Sender);

    for (int i = 0; i < 30 && kZoomPresets[i] != kZoomEnd; ++i) {
        const int p = kZoomPresets[i];
        for (TComboBox* list : {ComboBox1, ComboBox2, ComboBox3}) list->AddItem(ZoomText(p));
        for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->ZoomList[std::size_t(i)] = p;
    }
    // Entries behind the presets read 0 (the view starts its table with
    // end marks).
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3})
        for (int i = ComboBox1->Count(); i < 30; ++i) v->ZoomList[std::size_t(i)] = 0;

    MorphView1->InitFile();
    MorphView2->InitFile();
    MorphView3->InitFile();
    RefreshSizeTexts();
    ComboBox1->SetItemIndex(0);
    ComboBox2->SetItemIndex(0);
    ComboBox3->SetItemIndex(0);
    ComboBox4->SetItemIndex(0);
    Hot1Click(Sender);
    UpdateMenuState(false);
    if (Flash) Flash->ShowModal();

    const TIniFile ini(ConfigFilePath());
    const std::string showWizard = ini.ReadString("Options", "ShowWizard", "0");
    const std::string exportLoop = ini.ReadString("Options", "ExportLoop", "0");
    Exportloopmovie1->SetChecked(StrToInt(exportLoop) != 0);
    if (showWizard == "1") Timer2->SetEnabled(true);
}

void TForm1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Guarded([this] { FormResize(this); });
}

void TForm1::FormResize(TObject*) {
    const QRect outer = frameGeometry();
    LayOut(outer.width(), outer.height());
}

void TForm1::LayOut(int W, int H) {
    auto half = [](int x) { return x / 2; };
    const int rw = half(W) - 30, rh = half(H) - 40, rl = half(W - rw);
    Panel11->setGeometry(rl, 30, rw, rh);
    Panel66->move(rl - Panel66->width() - 20, half(rh - Panel66->height()) + 30);
    Panel55->move(Panel11->x() + Panel11->width() + 20, Panel11->y() + half(Panel11->height() - Panel55->height()));
    const int pw = half(W) - 60, ph = half(H) - 60, pt = half(H) + 5;
    const int tw = Panel00->width();
    // After an exchange of the pictures the two panels have swapped places.
    const bool swapped = SwapImage1 && Panel22->x() > Panel33->x();
    QFrame* left = swapped ? Panel33 : Panel22;
    QFrame* right = swapped ? Panel22 : Panel33;
    left->setGeometry(16, pt, pw, ph);
    Panel00->setGeometry(16 + pw + 5, pt + 5, tw, ph - 5);
    right->setGeometry(16 + pw + 5 + tw + 5, pt, pw, ph);
}

void TForm1::UpdateMenuState(bool enabled) {
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->setEnabled(enabled);
    Undo1->SetEnabled(enabled);
    Redo1->SetEnabled(enabled);
    Button6->setEnabled(enabled);
    TrackBar1->setEnabled(enabled);
    spSkinStdLabel1->setEnabled(enabled);
    Edit1->setEnabled(enabled);
    ScrollBox1->setEnabled(enabled);
    ScrollBox2->setEnabled(enabled);
    for (TMenuItem* m : {SaveProject1, N3, ExportSingleFrame1, ExportMovie1, CloseProject1}) m->SetEnabled(enabled);
    for (TMenuItem* menu : {Edit2, View1, Movie1, Play1})
        for (TMenuItem* m : menu->Items()) m->SetEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{Panel00, Panel11, Panel55, spSkinPanel14})
        SetAllEnabled(w, enabled, true);
    SetAllEnabled(spSkinPanel5, enabled, false);
    SetAllEnabled(spSkinPanel6, enabled, false);
    Button1->setEnabled(true);
    Button2->setEnabled(true);
}

void TForm1::RefreshSizeTexts() {
    const std::int64_t w1 = MorphView2->Cylinder.GetWidth(), h1 = MorphView2->Cylinder.GetHeight();
    const std::int64_t w2 = MorphView3->Cylinder.GetWidth(), h2 = MorphView3->Cylinder.GetHeight();
    ComboBox4->SetItem(0, IntToStr(w1) + "x" + IntToStr(h1) + " 样本图片1    ");
    ComboBox4->SetItem(1, IntToStr(w2) + "x" + IntToStr(h2) + " 样本图片2    ");
    ComboBox4->SetItem(2, IntToStr((w1 + w2) / 2) + "x" + IntToStr((h1 + h2) / 2) + " 平均值 ");
    for (int i = 0; i < 3; ++i) ms[i]->SetCaption(ComboBox4->Item(i));
}

void TForm1::Timer2Timer(TObject*) {
    Timer2->SetEnabled(false);
    if (Wizard) Wizard->ShowModal();
}

void TForm1::ExitProgram1Click(TObject*) { close(); }

void TForm1::About1Click(TObject*) {
    if (Flash) Flash->ShowModal();
}

// ---------------------------------------------------------------- import

void TForm1::Button1Click(TObject*) { ImportPictureDialog(0); }
void TForm1::Button2Click(TObject*) { ImportPictureDialog(1); }

PictureChoice TForm1::ImportPictureDialog(int k) {
    FileDialogRequest r;
    r.Filter = kPictureFilter;
    r.FileMustExist = true;
    const FileDialogResult chosen = AppDialogs().OpenFile(r);
    PictureChoice choice;
    if (!chosen.Accepted) return choice;
    choice.FileName = chosen.FileName;
    choice.Imported = ImportPicture(k, chosen.FileName);
    return choice;
}

// The path keeps its case: file names on Linux are case-sensitive. The
// picture is read once and made ready for both of its views before either
// changes, so both take it or neither does.
bool TForm1::ImportPicture(int k, const std::string& path) {
    if (path.size() > 899) {
        ShowMessage(kImportFailedText + path);
        return false;
    }
    CImage forView, forResult;
    TPictureWarnings damage;
    {
        TBitmap picture;
        if (!TryReadPictureFile(path, &picture, nullptr, &damage) || !forView.LoadPicture(picture, path) ||
            !forResult.LoadPicture(std::move(picture), path)) {
            ShowMessage(kImportFailedText + path);
            return false;
        }
    }
    EndCarrying();
    TMorphView* view = k == 0 ? MorphView2 : MorphView3;
    view->InitFile1(path, 0, std::move(forView));
    MorphView1->InitFile1(path, k, std::move(forResult));
    (k == 0 ? ImageFile1 : ImageFile2) = path;
    MissingFile[k].clear();
    view->Paint();
    SelectEntry(k == 0 ? ComboBox1 : ComboBox2, 0, true);
    ShowNewPictures();
    UpdateMenuState(true);
    if (!damage.empty()) {
        std::string text = kDamagedPictureText + path;
        for (const std::string& line : damage) text += "\n" + line;
        ShowMessage(text);
    }
    return true;
}

// After new pictures: the result's morph rebuilt and fitted, the slider at
// the middle frame, the output sizes refreshed with the first one chosen,
// and an undo snapshot.
void TForm1::ShowNewPictures() {
    MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
    SelectEntry(ComboBox3, 0, true);
    TrackBar1->SetPosition(TrackBar1->Max() / 2);
    RefreshSizeTexts();
    ComboBox4->SetItemIndex(0);
    PushUndoSnapshot();
}

void TForm1::SelectEntry(TComboBox* list, int index, bool runHandler) {
    {
        EventDetach<TNotifyEvent> off(list->OnChange);
        list->SetItemIndex(index);
    }
    if (runHandler && list->OnChange) list->OnChange(list);
}

// ---------------------------------------------------------------- output size and morph type

void TForm1::ComboBox4Change(TObject*) {
    const int entry = ComboBox4->ItemIndex();
    CRange* range = MorphView1->Cylinder.Range.get();
    if (entry == 7) {
        if (CustomSize) {
            const std::optional<QSize> size =
                CustomSize->Ask(MorphView1->Cylinder.GetWidth(), MorphView1->Cylinder.GetHeight());
            if (size) {
                ApplyCustomSize(size->width(), size->height());
            } else {
                // The output size never changed: its entry is shown again.
                const int mode = range ? range->SizeMode : 0;
                SelectEntry(ComboBox4, mode >= 0 && mode <= 7 ? mode : 0, false);
            }
        }
    } else if (entry >= 0 && entry <= 6) {
        for (TMenuItem* m : ms) m->SetChecked(false);
        if (entry <= 2) ms[entry]->SetCaption(ComboBox4->Item(entry));
        ms[entry]->SetChecked(true);
        if (range) range->SetSizeMode(entry);
        ComboBox4->SetItem(7, kCustomEntryText);
        ms[7]->SetCaption(ComboBox4->Item(7));
    }
    MorphView1->Paint();
}

void TForm1::ApplyCustomSize(int width, int height) {
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetCustomSize(width, height);
    const std::string text = IntToStr(width) + "x" + IntToStr(height) + kCustomSizeSuffix;
    ComboBox4->SetItem(7, text);
    ms[7]->SetCaption(text);
    ms[7]->SetChecked(true);
}

void TForm1::ComboBox4DropDown(TObject*) { ComboBox4->Tag = ComboBox4->ItemIndex(); }

void TForm1::msClick(int entry) { ComboBox4->SetItemIndex(entry); }

void TForm1::Morphing2Click(TObject*) {
    Morphing2->SetChecked(true);
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetMorphType(0);
    MorphView1->Paint();
}

void TForm1::WarpingImage11Click(TObject*) {
    WarpingImage11->SetChecked(true);
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetMorphType(1);
    MorphView1->Paint();
}

void TForm1::WarpingImage21Click(TObject*) {
    WarpingImage21->SetChecked(true);
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetMorphType(2);
    MorphView1->Paint();
}

// ---------------------------------------------------------------- undo and redo

void TForm1::PushUndoSnapshot() {
    if (!Undo1->Enabled()) Undo1->SetEnabled(true);
    // The edits shown on each picture; a view without a picture keeps those
    // of its line (a project's missing picture).
    for (TMorphView* v : {MorphView2, MorphView3}) {
        if (!v->Cylinder.Range || v->Cylinder.Range->Slots.empty() || !v->Cylinder.Range->Slots[0].HasPicture())
            continue;
        const MAdjust& shown = v->Cylinder.Range->Slots[0].Adjust;
        v->Line.Codes = shown.Codes;
        v->Line.Params = shown.Params;
    }
    UndoList.push_back(MorphVector{MorphView2->Line, MorphView3->Line});
    RedoList.clear();
    MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
}

void TForm1::EndCarrying() {
    MorphView2->DropCarriedPoint();
    MorphView3->DropCarriedPoint();
    MorphView2->BlinkTimer->stop();
    MorphView3->BlinkTimer->stop();
}

void TForm1::Undo1Click(TObject*) {
    if (UndoList.empty()) return;
    EndCarrying();
    RedoList.push_back(UndoList.back());
    UndoList.pop_back();
    if (UndoList.empty()) {
        Undo1->SetEnabled(false);
        if (!Redo1->Enabled()) Redo1->SetEnabled(true);
        for (TMorphView* v : {MorphView2, MorphView3})
            if (v->Line.Points.size() > 4) v->Line.Points.resize(4);
        MorphView2->RefreshTriangleList();
        MorphView3->RefreshTriangleList();
        MorphView2->Paint();
        MorphView3->Paint();
        MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
        return;
    }
    if (!Redo1->Enabled()) Redo1->SetEnabled(true);
    RestoreRecord(UndoList.back());
}

void TForm1::Redo1Click(TObject*) {
    if (RedoList.empty()) return;
    EndCarrying();
    UndoList.push_back(RedoList.back());
    if (!Undo1->Enabled()) Undo1->SetEnabled(true);
    const MorphVector record = RedoList.back();
    RedoList.pop_back();
    RestoreRecord(record);
}

MAdjust TForm1::FitToPicture(const MLine& line, const CImage& slot) {
    MAdjust a = line.Adjust();
    if (slot.LoadedBitmap) {
        const ImageProc::TCropMargins m = ImageProc::ClampCropMargins(
            slot.LoadedBitmap->Width(), slot.LoadedBitmap->Height(), ImageProc::CropMarginsOf(a.Params));
        a.Params[kParamCropLeft] = m.Left;
        a.Params[kParamCropTop] = m.Top;
        a.Params[kParamCropRight] = m.Right;
        a.Params[kParamCropBottom] = m.Bottom;
    }
    return a;
}

// The record's edits are re-applied to the unedited pictures. A picture
// re-imported since the record was taken may be smaller: the record's crop
// is first fitted to the picture now in the slot (and kept so in the view's
// line, which keeps the crop origin and so the points where they are). A
// slot without a picture has nothing to re-apply and is left alone.
void TForm1::RestoreRecord(const MorphVector& record) {
    MorphView2->Line = record.Line1;
    MorphView3->Line = record.Line2;
    CImage* pics[4] = {nullptr, nullptr, nullptr, nullptr};
    if (MorphView2->Cylinder.Range) pics[0] = &MorphView2->Cylinder.Range->Slots[0];
    if (MorphView3->Cylinder.Range) pics[1] = &MorphView3->Cylinder.Range->Slots[0];
    if (MorphView1->Cylinder.Range && MorphView1->Cylinder.Range->Slots.size() >= 2) {
        pics[2] = &MorphView1->Cylinder.Range->Slots[0];
        pics[3] = &MorphView1->Cylinder.Range->Slots[1];
    }
    if (pics[0] && pics[0]->HasPicture()) {
        const MAdjust a = FitToPicture(MorphView2->Line, *pics[0]);
        MorphView2->Line.Params = a.Params;
        // The partner form keeps the pairs: a point that no longer lies on
        // the picture goes together with its partner.
        MorphView2->SetCrop(0, a, MorphView3->Line);
    }
    if (pics[1] && pics[1]->HasPicture()) {
        const MAdjust a = FitToPicture(MorphView3->Line, *pics[1]);
        MorphView3->Line.Params = a.Params;
        MorphView3->SetCrop(0, a, MorphView2->Line);
    }
    if (pics[2] && pics[2]->HasPicture()) MorphView1->SetCrop(0, FitToPicture(MorphView2->Line, *pics[2]), false);
    if (pics[3] && pics[3]->HasPicture()) MorphView1->SetCrop(1, FitToPicture(MorphView3->Line, *pics[3]), false);
    MorphView2->RefreshTriangleList();
    MorphView3->RefreshTriangleList();
    MorphView2->Paint();
    MorphView3->Paint();
    MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
}

// ---------------------------------------------------------------- playback

void TForm1::Button6Click(TObject*) { Timer1->SetEnabled(!Timer1->Enabled()); }

void TForm1::Timer1Timer(TObject*) {
    const int v = TrackBar1->Position();
    TrackBar1->SetPosition(Timer1->Tag == 0 ? (v < TrackBar1->Max() ? v + 1 : v) : (v > TrackBar1->Min() ? v - 1 : v));
    if (TrackBar1->Position() == TrackBar1->Max()) Timer1->Tag = 1;
    if (TrackBar1->Position() == 1) Timer1->Tag = 0;
}

// Frame n of a count of c stands at n x 360 / (c + 1), in 64-bit whole
// numbers. For counts of 359 and more the last frames would reach 359, the
// target picture's own place, where the range draws nothing: the position is
// held below it.
double FramePositionOf(std::int64_t value, std::int64_t count) {
    if (count < 1) count = 1;
    std::int64_t q = value * 360 / (count + 1);
    q = std::max<std::int64_t>(0, std::min<std::int64_t>(q, 358));
    return double(q);
}

double TForm1::FramePosition(int value, int count) { return FramePositionOf(value, count); }

void TForm1::TrackBar1Change(TObject*) {
    const int v = TrackBar1->Position();
    spSkinStdLabel1->SetCaption(IntToStr(v) + " / ");
    MorphView1->Position = FramePosition(v, TrackBar1->Max());
    MorphView1->Paint();
}

// The count sets the slider's maximum (counts of 1 and less are not taken);
// the position is recomputed for the new count even when the slider's value
// stays where it was.
void TForm1::Edit1Change(TObject*) {
    const int count = StrToInt(Edit1->Text());
    const int before = TrackBar1->Position();
    TrackBar1->SetMax(count);
    if (TrackBar1->Position() == before) TrackBar1Change(TrackBar1);
}

void TForm1::FirstFrame1Click(TObject*) { TrackBar1->SetPosition(TrackBar1->Min()); }
void TForm1::LastFrame1Click(TObject*) { TrackBar1->SetPosition(TrackBar1->Max()); }
void TForm1::PreviousFrame1Click(TObject*) {
    if (TrackBar1->Position() > TrackBar1->Min()) TrackBar1->SetPosition(TrackBar1->Position() - 1);
}
void TForm1::NextFrame1Click(TObject*) {
    if (TrackBar1->Position() < TrackBar1->Max()) TrackBar1->SetPosition(TrackBar1->Position() + 1);
}

// ---------------------------------------------------------------- point editing

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Showing or hiding a scroll bar resizes its view, which can change
    // whether the bars are needed: once the view has its new size, it is
    // drawn and its bars are brought in line again (nothing is mirrored).
    if (event->type() == QEvent::Resize && (watched == MorphView1 || watched == MorphView2 || watched == MorphView3)) {
        const int view = watched == MorphView1 ? 1 : watched == MorphView2 ? 2 : 3;
        QMetaObject::invokeMethod(
            this,
            [this, view] {
                Guarded([this, view] {
                    Controls(view).View->Paint();
                    SyncBars(view);
                });
            },
            Qt::QueuedConnection);
    }
    if (watched == MorphView2 || watched == MorphView3) {
        bool refuse = false;
        Guarded([&] { refuse = RefusePress(static_cast<TMorphView*>(watched), event); });
        if (refuse) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::RefusePress(TMorphView* view, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    // A disabled view gets no mouse messages at all.
    if (!view->isEnabled()) return false;
    if (view->Mode != kModeAddPoint && view->Mode != kModeDeletePoint) return false;
    const bool first = view == MorphView2;
    if (!(first ? ImageFile2 : ImageFile1).empty()) return false;
    ShowMessage(first ? kRefusePicture2Text : kRefusePicture1Text);
    return true;
}

void TForm1::MorphView2MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    PictureMouseDown(MorphView2, MorphView3, Button, X, Y);
}

void TForm1::MorphView3MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    PictureMouseDown(MorphView3, MorphView2, Button, X, Y);
}

// The view has edited its own points and reports in LastPress what the press
// did; the partner follows that and nothing else, so a press that did
// nothing in this view (off the picture, on no point) never touches the
// partner.
void TForm1::PictureMouseDown(TMorphView* view, TMorphView* partner, TMouseButton Button, int X, int Y) {
    const PressOutcome out = view->LastPress;
    switch (out.Action) {
        case PressAction::Added: {
            // Indices of the partner change below: a point it carries is put
            // down where it stands first.
            partner->DropCarriedPoint();
            const float z = float(view->Zoom), l = float(view->GetLeft()), t = float(view->GetTop());
            const float w = float(view->Cylinder.GetWidth()), h = float(view->Cylinder.GetHeight());
            if (z > 0 && w > 0 && h > 0) {
                float nx = ((float(X) + l) / z) / w;
                float ny = 1.0f - ((float(Y) + t) / z) / h;
                // The view took the press as over its picture: the partner
                // must get its point, also where rounding at the very edge
                // strays a hair past 0 or 1.
                nx = std::clamp(nx, 0.0f, 1.0f);
                ny = std::clamp(ny, 0.0f, 1.0f);
                partner->SimeDown(mbLeft, nx, ny);
            }
            PushUndoSnapshot();
            break;
        }
        case PressAction::PutDown: PushUndoSnapshot(); break;
        case PressAction::Deleted:
            partner->DropCarriedPoint();
            partner->DelPoint(out.Index);
            view->SelectPoint = -1;
            partner->RefreshTriangleList();
            partner->Paint();
            PushUndoSnapshot();
            break;
        case PressAction::None:
            // A left click that changed nothing still records the state.
            if (Button == mbLeft && view->MovePoint == -1) PushUndoSnapshot();
            break;
        case PressAction::PickedUp: break;
    }
}

void TForm1::MorphView2MouseMove(TObject*, TMouseButton, TShiftState, int X, int Y) {
    PictureMouseMove(MorphView2, MorphView3, X, Y);
}

void TForm1::MorphView3MouseMove(TObject*, TMouseButton, TShiftState, int X, int Y) {
    PictureMouseMove(MorphView3, MorphView2, X, Y);
}

// Shows the partner of the point under the mouse (or of the carried point)
// as selected in the other picture. A partner that carries a point of its
// own keeps its selection: it names the point it carries.
void TForm1::PictureMouseMove(TMorphView* view, TMorphView* partner, int X, int Y) {
    const bool partnerCarries = partner->MovePoint == 1;
    if (view->MovePoint == -1) {
        int i = -1;
        view->CheckPoint(MPoint(float(X), float(Y)), view->Line, i);
        if (!partnerCarries) partner->SelectPoint = i;
        const bool on = view->SelectPoint != -1;
        for (TMorphView* v : {MorphView2, MorphView3}) {
            if (on && !v->BlinkTimer->isActive()) v->BlinkTimer->start();
            if (!on) v->BlinkTimer->stop();
        }
        partner->Paint();
    } else {
        if (!partnerCarries) partner->SelectPoint = view->SelectPoint;
        partner->Paint();
    }
    if (view->Mode == kModePanning) {
        Pan(view == MorphView2 ? 2 : 3, X, Y);
        view->PanX = X;
        view->PanY = Y;
    }
}

void TForm1::MorphView1MouseMove(TObject*, TMouseButton, TShiftState, int X, int Y) {
    if (MorphView1->Mode != kModePanning) return;
    Pan(1, X, Y);
    MorphView1->PanX = X;
    MorphView1->PanY = Y;
}

// One scroll unit per pixel of mouse travel, carried over to the mirrored
// views with their bars' handlers detached.
void TForm1::Pan(int view, int X, int Y) {
    const ViewControls c = Controls(view);
    const std::int64_t dx = std::int64_t(X) - c.View->PanX, dy = std::int64_t(Y) - c.View->PanY;
    const int sx = int(std::clamp<std::int64_t>(c.HBar->Position() + dx, 0, 100));
    const int sy = int(std::clamp<std::int64_t>(c.VBar->Position() + dy, 0, 100));
    std::vector<int> views{view};
    if (view == 2 || view == 3) {
        if (LeftRight->Checked()) views.push_back(view == 2 ? 3 : 2);
        if (TopBottom->Checked()) views.push_back(1);
    } else if (TopBottom->Checked()) {
        views.push_back(2);
        views.push_back(3);
    }
    for (int v : views) {
        const ViewControls m = Controls(v);
        EventDetach<TNotifyEvent> h(m.HBar->OnChange), w(m.VBar->OnChange);
        m.HBar->SetPosition(sx);
        m.VBar->SetPosition(sy);
        m.View->ScrollX = sx;
        m.View->ScrollY = sy;
        m.View->Paint();
    }
}

// ---------------------------------------------------------------- zoom and scroll mirroring

void TForm1::SyncBars(int view) {
    const ViewControls c = Controls(view);
    EventDetach<TNotifyEvent> h(c.HBar->OnChange), v(c.VBar->OnChange);
    c.HBar->setVisible(c.View->NeedScrollX);
    c.VBar->setVisible(c.View->NeedScrollY);
    c.HBar->SetPosition(c.View->ScrollX);
    c.VBar->SetPosition(c.View->ScrollY);
    const int px = SafePage(c.View->VisibleX), py = SafePage(c.View->VisibleY);
    c.HBar->SetMax(px + 99);
    c.VBar->SetMax(py + 99);
    c.HBar->SetPageSize(px);
    c.VBar->SetPageSize(py);
}

void TForm1::ZoomListChange(int view) {
    const ViewControls c = Controls(view);
    {
        EventDetach<TNotifyEvent> h(c.HBar->OnChange), v(c.VBar->OnChange);
        c.View->SetView(c.Zoom->ItemIndex());
    }
    SyncBars(view);
    const int entry = c.Zoom->ItemIndex();
    if (view == 2 || view == 3) {
        if (LeftRight->Checked()) Controls(view == 2 ? 3 : 2).Zoom->SetItemIndex(entry);
        if (TopBottom->Checked()) ComboBox3->SetItemIndex(entry);
    } else if (TopBottom->Checked()) {
        ComboBox1->SetItemIndex(entry);
        ComboBox2->SetItemIndex(entry);
    }
}

void TForm1::ComboBox1Change(TObject*) { ZoomListChange(2); }
void TForm1::ComboBox2Change(TObject*) { ZoomListChange(3); }
void TForm1::ComboBox3Change(TObject*) { ZoomListChange(1); }

void TForm1::ScrollBarChange(int bar) {
    // Bars 1 and 2 belong to picture 1, 3 and 4 to picture 2, 5 and 6 to
    // the result; odd bars are horizontal.
    const int view = bar <= 2 ? 2 : bar <= 4 ? 3 : 1;
    const bool horizontal = bar % 2 == 1;
    const ViewControls c = Controls(view);
    const int p = (horizontal ? c.HBar : c.VBar)->Position();
    (horizontal ? c.View->ScrollX : c.View->ScrollY) = p;
    c.View->Paint();
    auto mirror = [&](int v) {
        const ViewControls m = Controls(v);
        (horizontal ? m.HBar : m.VBar)->SetPosition(p);
    };
    if (view == 2 || view == 3) {
        if (LeftRight->Checked()) mirror(view == 2 ? 3 : 2);
        if (TopBottom->Checked()) mirror(1);
    } else if (TopBottom->Checked()) {
        mirror(2);
        mirror(3);
    }
}

void TForm1::SyncMorphView1Bars(TObject*, TShiftState, int, const TPoint&, bool&) {
    SyncBars(1);
    const ViewControls c = Controls(1);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(SafeTrunc(c.View->Zoom * 100)) + "%");
}

void TForm1::SyncMorphView2Bars(TObject*, TShiftState, int, const TPoint&, bool&) {
    SyncBars(2);
    const ViewControls c = Controls(2);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(SafeTrunc(c.View->Zoom * 100)) + "%");
}

void TForm1::SyncMorphView3Bars(TObject*, TShiftState, int, const TPoint&, bool&) {
    SyncBars(3);
    const ViewControls c = Controls(3);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(SafeTrunc(c.View->Zoom * 100)) + "%");
}

// A wheel step sent to one view: its own bar synchronisation stands in for
// its wheel event, so it zooms one step and forwards nothing.
void TForm1::SendWheel(int view, int direction) {
    using namespace std::placeholders;
    TMorphView* v = Controls(view).View;
    TMouseWheelEvent sync = view == 1   ? std::bind(&TForm1::SyncMorphView1Bars, this, _1, _2, _3, _4, _5)
                            : view == 2 ? std::bind(&TForm1::SyncMorphView2Bars, this, _1, _2, _3, _4, _5)
                                        : std::bind(&TForm1::SyncMorphView3Bars, this, _1, _2, _3, _4, _5);
    v->setFocusPolicy(Qt::WheelFocus);  // its tab stop
    WheelSwap swap(v, std::move(sync));
    QWheelEvent wheel(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, direction > 0 ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &wheel);
}

void TForm1::MorphView1MouseWhell(TObject* s, TShiftState sh, int d, const TPoint& p, bool& h) {
    SyncMorphView1Bars(s, sh, d, p, h);
    if (!MorphView1->Active) return;
    if (TopBottom->Checked()) {
        SendWheel(2, d);
        SendWheel(3, d);
    }
}

void TForm1::MorphView2MouseWhell(TObject* s, TShiftState sh, int d, const TPoint& p, bool& h) {
    SyncMorphView2Bars(s, sh, d, p, h);
    if (!MorphView2->Active) return;
    if (LeftRight->Checked()) SendWheel(3, d);
    if (TopBottom->Checked()) SendWheel(1, d);
}

void TForm1::MorphView3MouseWhell(TObject* s, TShiftState sh, int d, const TPoint& p, bool& h) {
    SyncMorphView3Bars(s, sh, d, p, h);
    if (!MorphView3->Active) return;
    if (LeftRight->Checked()) SendWheel(2, d);
    if (TopBottom->Checked()) SendWheel(1, d);
}

// ---------------------------------------------------------------- commands and keys

void TForm1::SetTool(int mode) {
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->Mode = mode;
}

void TForm1::MoveClick(TObject*) { SetTool(kModePan); }
void TForm1::Zoom1Click(TObject*) { SetTool(kModeZoomIn); }
void TForm1::Zoom2Click(TObject*) { SetTool(kModeZoomOut); }
void TForm1::Hot1Click(TObject*) { SetTool(kModeAddPoint); }
void TForm1::Hot2Click(TObject*) { SetTool(kModeDeletePoint); }

void TForm1::FormKeyDown(int Key, TShiftState Shift) {
    if (Shift & ssCtrl) {
        TMenuItem* item = nullptr;
        switch (Key) {
            case Qt::Key_Z: item = Undo1; break;
            case Qt::Key_Y: item = Redo1; break;
            case Qt::Key_P: item = Play2; break;
            case Qt::Key_S: item = SaveProject1; break;
            case Qt::Key_O: item = OpenProject1; break;
            case Qt::Key_N: item = NewProject2; break;
            case Qt::Key_W: NewProject1->Click(); return;
            default: break;
        }
        if (item) item->Click();
    }
    switch (Key) {
        case Qt::Key_F1: Help2->Click(); break;
        case Qt::Key_F4: Show1->Click(); break;
        case Qt::Key_F8: SwapImage1->Click(); break;
        case Qt::Key_Home: FirstFrame1->Click(); break;
        case Qt::Key_End: LastFrame1->Click(); break;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: PreviousFrame1->Click(); break;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: NextFrame1->Click(); break;
        case Qt::Key_H:
            MoveClick(this);
            Move->SetDown(true);
            break;
        case Qt::Key_0:
            ComboBox1->SetItemIndex(0);
            ComboBox2->SetItemIndex(0);
            ComboBox3->SetItemIndex(0);
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            for (int v : {1, 2, 3}) SendWheel(v, +1);
            break;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            for (int v : {1, 2, 3}) SendWheel(v, -1);
            break;
        case Qt::Key_Q:
            Zoom1Click(this);
            Zoom1->SetDown(true);
            break;
        case Qt::Key_W:
            Zoom2Click(this);
            Zoom2->SetDown(true);
            break;
        case Qt::Key_A:
            Hot1Click(this);
            Hot1->SetDown(true);
            break;
        case Qt::Key_E:
            Hot2Click(this);
            Hot2->SetDown(true);
            break;
        default: break;
    }
}

FileDialogResult TForm1::AskSaveName(const std::string& defaultExt, const std::string& fileName,
                                     const std::string& filter) {
    FileDialogRequest r;
    r.DefaultExt = defaultExt;
    r.FileName = fileName;
    r.Filter = filter;
    r.OverwritePrompt = true;
    return AppDialogs().SaveFile(r);
}

void TForm1::Button5Click(TObject*) {
    const FileDialogResult chosen = AskSaveName("bmp", "MyPhoto.jpg", kPictureFilter);
    if (!chosen.Accepted) return;
    std::string error;
    if (!MorphView1->SaveFile(chosen.FileName, &error)) ShowMessage(kSaveFrameFailedText + error);
}

void TForm1::SwapImage1Click(TObject*) {
    const int x22 = Panel22->x();
    Panel22->move(Panel33->x(), Panel22->y());
    Panel33->move(x22, Panel33->y());
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetForward(!SwapImage1->Checked());
    MorphView1->Paint();
}

void TForm1::Show1Click(TObject*) {
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->ShowMesh(Show1->Checked());
}

void TForm1::Exportloopmovie1Click(TObject*) {
    TIniFile ini(WritableConfigFilePath());
    ini.WriteString("Options", "ExportLoop", Exportloopmovie1->Checked() ? "1" : "0");
}

// ---------------------------------------------------------------- export

void TForm1::Button12Click(TObject*) { ExportMovie(kExportGif); }
void TForm1::Button11Click(TObject*) { ExportMovie(kExportFlash); }
void TForm1::Button10Click(TObject*) { ExportMovie(kExportAvi); }
void TForm1::spSkinButton1Click(TObject*) { ExportMovie(kExportHtml); }
void TForm1::spSkinButton4Click(TObject*) { ExportMovie(kExportSequence); }

// The save dialog of the mode, then the export dialog, modally; nothing
// follows when it closes.
void TForm1::ExportMovie(int mode) {
    if (!Export) return;
    const FileDialogResult chosen = AppDialogs().SaveFile(ExportSaveRequest(mode));
    if (!chosen.Accepted) return;
    ExportSource source;
    source.FrameSlider = TrackBar1;
    source.View = MorphView1;
    source.LoopMovie = Exportloopmovie1->Checked();
    source.AddGifFrame = [this](TGIFImage& image, TBitmap& bitmap, bool transparent) {
        AddGifFrame(image, bitmap, transparent);
    };
    Export->Execute(mode, chosen.FileName, source);
}

// Appends the picture as a frame of the GIF with its graphic control
// extension (see AppendGifFrame).
void TForm1::AddGifFrame(TGIFImage& image, TBitmap& bitmap, bool transparent) {
    AppendGifFrame(image, bitmap, transparent);
}
