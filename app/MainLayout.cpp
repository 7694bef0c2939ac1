// Building the main window, start-up, the layout rule, the menu state and
// the size texts.
#include "app/Unit1.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cstdint>

#include "app/FlashUnit.h"
#include "app/WizardUnit.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"

namespace {

// The zoom presets of the three zoom lists and views; -4 ends the table.
const int kZoomPresets[] = {-1, -2, -3, 25, 50, 70, 90, 100, 150, 250, 300, 350, 400, 450, 500, 600, 700, 800, -4};

// The fitting entries' trailing spaces are part of the list texts and must stay: RefitResult
// compares the list's text with its entry word for word. Percentages read like "250%".
std::string ZoomText(int preset) {
    switch (preset) {
        case kZoomBestFit: return "最适合  ";
        case kZoomFitWidth: return "宽度适合    ";
        case kZoomFitHeight: return "高度适合     ";
        default: return IntToStr(preset) + "%";
    }
}

// The output sizes' captions at start: the picture sizes are filled in
// later, the fixed sizes come from their table, the custom size last.
std::vector<std::string> SizeCaptions() {
    // The first kSizeVcdNtsc captions start empty, so the first fixed row lands at index
    // kSizeVcdNtsc. RefreshSizeTexts later writes entries 0 to 2.
    std::vector<std::string> captions(kSizeVcdNtsc);
    for (const FixedSizeRow& row : kFixedSizes) captions.push_back(row.Caption);
    captions.push_back("自定义大小...");
    return captions;
}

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

// Only direct children are set. Qt disables every descendant of a disabled widget, so a container
// that stays enabled (self false) leaves room to re-enable single children.
void SetAllEnabled(QWidget* container, bool enabled, bool self) {
    if (self) container->setEnabled(enabled);
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enabled);
}

}  // namespace

// ---------------------------------------------------------------- building

void TForm1::BuildMenus() {
    spSkinMainMenuBar1 = menuBar();
    spSkinMainMenuBar1->setObjectName("spSkinMainMenuBar1");
    // Each top-level entry is owned by the form, and its menu is added to the bar in call order,
    // which fixes the bar's left-to-right order.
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
    for (const SampleProject& s : kSampleProjects) {
        TMenuItem* item = (s.Warp ? Warping1 : Morphing1)->Add(s.Name, s.Caption);
        // The name is copied into a std::string so each lambda holds its own file name,
        // independent of the loop's row.
        const std::string file = s.File;
        item->OnClick = [this, file](TObject*) { OpenSample(file); };
        SampleItems.push_back(item);
    }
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
    // An AutoCheck mark toggles on a menu click. The F4 and F8 keys reach Show1 and SwapImage1
    // through ClickWithMark, which toggles the mark before calling Click.
    SwapImage1->AutoCheck = true;
    SwapImage1->SetChecked(false);

    View1 = top("View1", "查看");
    Show1 = View1->Add("Show1", "显示三角形        F4");
    Show1->AutoCheck = true;
    Show1->SetChecked(false);

    Movie1 = top("Movie1", "动画");
    Size1 = Movie1->Add("Size1", "变形大小");
    const std::vector<std::string> captions = SizeCaptions();
    // Exactly 8 entries are read: captions[i] is indexed without a check and ms has those slots.
    // Each entry is a radio in group 1, with the first checked. msClick only sets ComboBox4's
    // index, and the size change itself is left to ComboBox4's change handler.
    for (int i = 0; i < 8; ++i) {
        ms[i] = Size1->Add("ms" + std::to_string(i + 1), captions[std::size_t(i)]);
        ms[i]->RadioItem = true;
        ms[i]->GroupIndex = 1;
        ms[i]->SetChecked(i == 0);
        ms[i]->OnClick = [this, i](TObject*) { msClick(i); };
    }
    MorphType1 = Movie1->Add("MorphType1", "变形类型");
    Morphing2 = MorphType1->Add("Morphing2", "变形 图片1 为 图片2");
    WarpingImage11 = MorphType1->Add("WarpingImage11", "扭曲图片1");
    WarpingImage21 = MorphType1->Add("WarpingImage21", "扭曲图片2");
    // The morph types are a second radio group (2), separate from the sizes, with Morphing2
    // checked at start.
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

    // Menu entries share the buttons' handlers; for example Export1 runs Button12Click (GIF
    // export) and Play2 runs Button6Click.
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
    NewProject1->OnClick = [this](TObject* s) { NewProject1Click(s); };
    NewProject2->OnClick = [this](TObject* s) { NewProject2Click(s); };
    Help2->OnClick = [this](TObject* s) { Help2Click(s); };
    RivuredProducts1->OnClick = [this](TObject* s) { RivuredProducts1Click(s); };
    SubmitMyQuestion1->OnClick = [this](TObject* s) { SubmitMyQuestion1Click(s); };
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
    // The list is filled from the same SizeCaptions as ms, so entry i and ms[i] stand for the same
    // output size, which ComboBox4Change and ApplyCustomSize rely on.
    for (const std::string& s : SizeCaptions()) ComboBox4->AddItem(s);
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
    // The middle grid gets stretch 1, so it takes all the height the two fixed-height bars leave.
    column->addLayout(middle, 1);

    spSkinPanel9 = Bar(Panel11, "spSkinPanel9", 34);
    auto* bottom = new QHBoxLayout(spSkinPanel9);
    bottom->setContentsMargins(4, 2, 4, 2);
    Button6 = new TButton(spSkinPanel9, "播放 / 停止");
    Button6->setObjectName("Button6");
    Button6->setFixedWidth(100);
    TrackBar1 = new TTrackBar(spSkinPanel9);
    TrackBar1->setObjectName("TrackBar1");
    spSkinStdLabel1 = new TLabel(spSkinPanel9, kStartCounterText);
    spSkinStdLabel1->setObjectName("spSkinStdLabel1");
    spSkinStdLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spSkinStdLabel1->setFixedWidth(44);
    Edit1 = new TSpinEdit(spSkinPanel9, kStartFrameCount);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(56);
    bottom->addWidget(Button6);
    // The slider takes the bar's stretch; the button, label and frame count edit keep fixed
    // widths.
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
    // Only k == 1 builds picture 1's controls (Panel22, MorphView2, ComboBox1); any other k builds
    // picture 2's.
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
    // Only the two picture views turn this on, and only they get OnMouseDown in WireViews.
    view->EnableMouseEvent = true;
    fill->addWidget(view);
    auto* hbar = new TScrollBar(Qt::Horizontal, panel);
    hbar->setObjectName(k == 1 ? "ScrollBar1" : "ScrollBar3");
    auto* vbar = new TScrollBar(Qt::Vertical, panel);
    vbar->setObjectName(k == 1 ? "ScrollBar2" : "ScrollBar4");
    // Unlike the result's bars, the picture bars start with page 0 and position 50, the middle of
    // 0 to 99.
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

    // The named members are set only here, at the end. WireViews, LayOut and UpdateMenuState use
    // both sets, so both calls must have run before any of them.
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
    // Every tool sets the same mode on all three views through SetTool. GroupIndex 1 makes the
    // five buttons exclusive, so pressing one releases the others.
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
    // Hot1 starts pressed; FormCreate's Hot1Click puts the views in the matching mode.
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
    // The three arrays run in parallel. For example, i = 0 makes Button11, captioned "保存 Flash",
    // at y = 32, and WireViews gives it Button11Click. Button i sits at y = 32 + 40 i, so the
    // sixth ends at 257 inside the box's 289.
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
    // Button3 and Button7 are hidden and have no layout place; only their handlers are wired.
    Button3 = new TButton(Client);
    Button3->setObjectName("Button3");
    Button3->setVisible(false);
    Button7 = new TButton(Client);
    Button7->setObjectName("Button7");
    Button7->setVisible(false);
}

void TForm1::BuildTimers() {
    // Both timers start disabled. Timer2 is enabled only by FormCreate, when ShowWizard is "1".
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
    spSkinButton5->OnClick = [this](TObject* s) { spSkinButton5Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button7->OnClick = [this](TObject* s) { Button7Click(s); };
    Button6->OnClick = [this](TObject* s) { Button6Click(s); };
    TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
    ComboBox2->OnChange = [this](TObject* s) { ComboBox2Change(s); };
    ComboBox3->OnChange = [this](TObject* s) { ComboBox3Change(s); };
    ComboBox4->OnChange = [this](TObject* s) { ComboBox4Change(s); };
    ComboBox4->OnDropDown = [this](TObject* s) { ComboBox4DropDown(s); };
    // Controls(view) supplies each view's own bars; the ViewId copy in each lambda tells
    // ScrollBarChange which view to scroll.
    for (ViewId view : {ViewId::Result, ViewId::Picture1, ViewId::Picture2}) {
        const ViewControls c = Controls(view);
        c.HBar->OnChange = [this, view](TObject*) { ScrollBarChange(view, true); };
        c.VBar->OnChange = [this, view](TObject*) { ScrollBarChange(view, false); };
    }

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
    // std::bind forwards the five arguments as the lambdas above do.
    MorphView1->OnMouseWhell = std::bind(&TForm1::MorphView1MouseWhell, this, _1, _2, _3, _4, _5);
    MorphView2->OnMouseWhell = std::bind(&TForm1::MorphView2MouseWhell, this, _1, _2, _3, _4, _5);
    MorphView3->OnMouseWhell = std::bind(&TForm1::MorphView3MouseWhell, this, _1, _2, _3, _4, _5);
}

// ---------------------------------------------------------------- start-up

void TForm1::FormCreate(TObject* Sender) {
    setWindowState(Qt::WindowMaximized);
    // The layout is done once now, from the window's current frame, rather than left waiting for a
    // resize event.
    FormResize(Sender);

    // With the 18 presets before the end mark, every list gets 18 entries and ZoomList[0..17] take
    // the presets. The bound of 30 keeps both loops within 30 entries even if the end mark were
    // missing.
    for (int i = 0; i < 30 && kZoomPresets[i] != kZoomEnd; ++i) {
        const int p = kZoomPresets[i];
        for (TComboBox* list : {ComboBox1, ComboBox2, ComboBox3}) list->AddItem(ZoomText(p));
        for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->ZoomList[std::size_t(i)] = p;
    }
    // Entries behind the presets read 0 (the view starts its table with
    // end marks).
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3})
        for (int i = ComboBox1->Count(); i < 30; ++i) v->ZoomList[std::size_t(i)] = 0;

    // The views are set up before RefreshSizeTexts, which reads their cylinders' sizes for the
    // size captions.
    MorphView1->InitFile();
    MorphView2->InitFile();
    MorphView3->InitFile();
    RefreshSizeTexts();
    ComboBox1->SetItemIndex(0);
    ComboBox2->SetItemIndex(0);
    ComboBox3->SetItemIndex(0);
    ComboBox4->SetItemIndex(0);
    Hot1Click(Sender);
    // No pictures yet: everything is disabled except the two open buttons.
    UpdateMenuState(false);
    // The splash is modal, so the settings below are read and the wizard timer is started only
    // after it closes.
    if (Flash) Flash->ShowModal();

    const TIniFile ini(ConfigFilePath());
    // Only the exact text "1" turns the wizard on; a missing key reads "0". Loop export defaults
    // to off.
    const std::string showWizard = ini.ReadString("Options", "ShowWizard", "0");
    Exportloopmovie1->SetChecked(ini.ReadInteger("Options", "ExportLoop", 0) != 0);
    // The wizard is not shown here: Timer2 opens it from the event loop, once events run.
    if (showWizard == "1") Timer2->SetEnabled(true);
    // What the lists' handlers did above is the new window's own state.
    Modified = false;
}

void TForm1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // The base class handles the event first; the layout then uses the new frame size.
    Guarded([this] { FormResize(this); });
}

void TForm1::closeEvent(QCloseEvent* e) {
    bool leave = false;
    // leave starts false, so unless AskToSaveChanges returns true, the close is ignored and the
    // window stays.
    Guarded([&] { leave = AskToSaveChanges(); });
    if (leave)
        e->accept();
    else
        e->ignore();
}

void TForm1::FormResize(TObject*) {
    // The frame geometry includes the title bar and borders, so the layout works from the outer
    // size, not the client area.
    const QRect outer = frameGeometry();
    LayOut(outer.width(), outer.height());
}

void TForm1::LayOut(int W, int H) {
    auto half = [](int x) { return x / 2; };
    // Halves are truncated. Example W = 1280, H = 800: rw = 610, rh = 360, rl = (1280 - 610) / 2 =
    // 335, so the result panel takes (335, 30, 610 x 360).
    const int rw = half(W) - 30, rh = half(H) - 40, rl = half(W - rw);
    Panel11->setGeometry(rl, 30, rw, rh);
    // The product box sits 20 left of the result panel and is centred on its height: x = 335 - 137
    // - 20 = 178, y = (360 - 257) / 2 + 30 = 81.
    Panel66->move(rl - Panel66->width() - 20, half(rh - Panel66->height()) + 30);
    Panel55->move(Panel11->x() + Panel11->width() + 20, Panel11->y() + half(Panel11->height() - Panel55->height()));
    // Same example: pw = 580, ph = 340, pt = 405. The left panel spans 16 .. 596, the tool column
    // starts at 601, and the right panel starts at 679 and ends at 1259.
    const int pw = half(W) - 60, ph = half(H) - 60, pt = half(H) + 5;
    const int tw = Panel00->width();
    // After an exchange of the pictures the two panels have swapped places.
    const bool swapped = SwapImage1 && SwapImage1->Checked();
    // SwapImage1Click only moves the panels' x; choosing sides by the mark here keeps the
    // exchanged order across later resizes.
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
    // Only the entries change; the top-level menus stay enabled so they can still open. The File
    // menu's new, open, import and exit entries are not in the list above and stay enabled.
    for (TMenuItem* menu : {Edit2, View1, Movie1, Play1})
        for (TMenuItem* m : menu->Items()) m->SetEnabled(enabled);
    // The list is given its type because the members differ (QFrame, QGroupBox, QWidget) and a
    // plain braced list could not deduce one.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel00, Panel11, Panel55, spSkinPanel14})
        SetAllEnabled(w, enabled, true);
    // The two picture bars stay enabled themselves (self false). Otherwise Qt would keep Button1
    // and Button2 disabled despite the two calls below, which must come after these loops.
    SetAllEnabled(spSkinPanel5, enabled, false);
    SetAllEnabled(spSkinPanel6, enabled, false);
    Button1->setEnabled(true);
    Button2->setEnabled(true);
}

void TForm1::RefreshSizeTexts() {
    // 64-bit values keep the sums for the average from overflowing. For example, 640 x 480 and 800
    // x 600 give "720x540".
    const std::int64_t w1 = MorphView2->Cylinder.GetWidth(), h1 = MorphView2->Cylinder.GetHeight();
    const std::int64_t w2 = MorphView3->Cylinder.GetWidth(), h2 = MorphView3->Cylinder.GetHeight();
    ComboBox4->SetItem(0, IntToStr(w1) + "x" + IntToStr(h1) + " 样本图片1    ");
    ComboBox4->SetItem(1, IntToStr(w2) + "x" + IntToStr(h2) + " 样本图片2    ");
    ComboBox4->SetItem(2, IntToStr((w1 + w2) / 2) + "x" + IntToStr((h1 + h2) / 2) + " 平均值 ");
    // The first three menu entries copy the list's texts, so both read the same.
    for (int i = 0; i < 3; ++i) ms[i]->SetCaption(ComboBox4->Item(i));
}

void TForm1::Timer2Timer(TObject*) {
    // Disabled before the modal wizard runs: its event loop would otherwise keep delivering the 1
    // ms ticks and open more wizards.
    Timer2->SetEnabled(false);
    if (Wizard) Wizard->ShowModal();
}

// Closing the window asks about unsaved work first (closeEvent).
void TForm1::ExitProgram1Click(TObject*) { close(); }

void TForm1::About1Click(TObject*) {
    // The about box is the same splash form, shown modally again.
    if (Flash) Flash->ShowModal();
}
