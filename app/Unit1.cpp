// The main window's face: the application's forms, the window's texts, the
// constructor that builds the window (MainLayout.cpp) and wires its events,
// and the one table of each view's controls.
//
// Where the commands live:
//   MainLayout.cpp    building the window, start-up, layout, menu state, about, exit
//   MainImport.cpp    importing pictures, output size, morph type
//   CropAdjustCommands.cpp  crop and colour edits of a picture
//   MainPoints.cpp    point editing across the two pictures
//   MainUndo.cpp      undo and redo
//   MainPlayback.cpp  play, frame slider, frame count, frame keys
//   MainZoom.cpp      zoom lists, scroll bars, wheel and panning mirrored between views
//   MainCommands.cpp  keys, tools, save frame, exchange, mesh, export loop
//   MainExport.cpp    the export commands
//   ProjectCommands.cpp  open, save, save as, close
#include "app/Unit1.h"

#include "app/CustomSizeUnit.h"
#include "app/FlashUnit.h"
#include "app/WizardUnit.h"
#include "platform/qt/Font.h"

TForm1* Form1 = nullptr;
TFlash* Flash = nullptr;
TCustomSize* CustomSize = nullptr;
TCropForm* CropForm = nullptr;
TAdjustForm* AdjustForm = nullptr;
TWizard* Wizard = nullptr;

const char* const kRefusePicture1Text = "请输入图片 1         ";
const char* const kRefusePicture2Text = "请输入图片 2         ";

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
    // Key preview: the form sees every key before the focused control. F4
    // acts once, as the mesh entry: a focused list does not also open.
    new KeyPreview(this, [this](int key, TShiftState shift) {
        FormKeyDown(key, shift);
        return key == Qt::Key_F4;
    });

    Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

TForm1::ViewControls TForm1::Controls(ViewId view) const {
    switch (view) {
        case ViewId::Result: return {MorphView1, ComboBox3, ScrollBar5, ScrollBar6};
        case ViewId::Picture1: return {MorphView2, ComboBox1, ScrollBar1, ScrollBar2};
        case ViewId::Picture2: break;
    }
    return {MorphView3, ComboBox2, ScrollBar3, ScrollBar4};
}

ViewId TForm1::ViewOf(const TMorphView* view) const {
    return view == MorphView1 ? ViewId::Result : view == MorphView2 ? ViewId::Picture1 : ViewId::Picture2;
}
