/*
 * Wraps Qt widgets, timers and menu actions in classes whose callback fields (OnClick, OnChange,
 * OnDropDown, OnTimer, OnKey) run both when the user acts and when code calls their setters. Every
 * Qt signal handler runs its callback inside Guarded, so an exception becomes an error dialog
 * instead of leaving the event loop. Setters mute Qt's own signals (QSignalBlocker or a Setting
 * flag) while they change the widget, then most call the callback themselves, and only when the
 * value actually changed. TComboBox, TScrollBar and TTrackBar keep their own state and push it
 * into the Qt widget through ShowIndex or Sync; KeyPreview watches key presses application-wide
 * for one window.
 */
#include "platform/qt/Controls.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

namespace {

const char* const kUnexpectedErrorText = "发生了意外错误";

}  // namespace

// Runs f and lets nothing escape: a std::exception is shown through ShownText with the generic
// text alongside, anything else with the generic text, and a failure while showing the dialog is
// dropped as well.
void Guarded(const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        try {
            AppDialogs().ShowError(ShownText(e, kUnexpectedErrorText));
        } catch (...) {
        }
    } catch (...) {
        try {
            AppDialogs().ShowError(kUnexpectedErrorText);
        } catch (...) {
        }
    }
}

// The length is passed, so a std::string holding NUL bytes converts whole; its bytes are read as
// UTF-8.
QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), int(s.size())); }
std::string FromQ(const QString& s) { return s.toUtf8().toStdString(); }

// Maps Qt modifiers to TShiftState bits, dropping any others; Ctrl+Shift gives ssShift | ssCtrl.
TShiftState ShiftOf(Qt::KeyboardModifiers m) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

// ---- texts and buttons

TLabel::TLabel(QWidget* parent, const std::string& caption) : QLabel(ToQ(caption), parent) {}

TButton::TButton(QWidget* parent, const std::string& caption) : QPushButton(ToQ(caption), parent) {
    // Without this, a focused button in a dialog becomes its default button and takes the Enter
    // key.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Guarded([this] { Click(); }); });
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

TSpeedButton::TSpeedButton(QWidget* parent, const std::string& caption) : QToolButton(parent) {
    setText(ToQ(caption));
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click on a button that is down leaves it down; otherwise it goes down
    // and the others come up. Either way the click handler runs.
    connect(this, &QToolButton::clicked, this, [this] {
        // Qt has already toggled the checkable button, so a click on a down button left it up;
        // SetDown puts it back down and raises the rest of its group before OnClick sees the
        // state.
        SetDown(true);
        Guarded([this] { Click(); });
    });
}

void TSpeedButton::SetDown(bool down) {
    // The group is the other TSpeedButton children of the same parent with the same GroupIndex;
    // raising this one (down == false) touches no other.
    QSignalBlocker block(this);
    setChecked(down);
    if (!down || !parentWidget()) return;
    for (QObject* o : parentWidget()->children()) {
        auto* b = dynamic_cast<TSpeedButton*>(o);
        if (b && b != this && b->GroupIndex == GroupIndex && b->isChecked()) {
            QSignalBlocker other(b);
            b->setChecked(false);
        }
    }
}

void TSpeedButton::Click() {
    if (OnClick) OnClick(this);
}

TCheckBox::TCheckBox(QWidget* parent, const std::string& caption) : QCheckBox(ToQ(caption), parent) {
    connect(this, &QCheckBox::toggled, this, [this](bool) {
        // SetChecked raises Setting so this handler stays quiet; it calls OnClick itself
        // afterwards.
        if (Setting) return;
        Guarded([this] {
            if (OnClick) OnClick(this);
        });
    });
}

void TCheckBox::SetChecked(bool checked) {
    if (checked == isChecked()) return;
    Setting = true;
    setChecked(checked);
    Setting = false;
    // Called outside Guarded, so an exception reaches the caller of SetChecked.
    if (OnClick) OnClick(this);
}

TRadioButton::TRadioButton(QWidget* parent, const std::string& caption) : QRadioButton(ToQ(caption), parent) {
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        // In an exclusive group toggled fires for the button going off and the one going on; only
        // the one going on reports.
        if (Setting || !on) return;
        Guarded([this] {
            if (OnClick) OnClick(this);
        });
    });
}

void TRadioButton::SetChecked(bool checked) {
    if (checked == isChecked()) return;
    Setting = true;
    // Qt keeps the checked button of a group checked; it is let go here.
    if (!checked) setAutoExclusive(false);
    setChecked(checked);
    // Exclusivity is restored in both cases, so user clicks behave as a group again; unchecking
    // runs no callback.
    setAutoExclusive(true);
    Setting = false;
    if (checked && OnClick) OnClick(this);
}

TEdit::TEdit(QWidget* parent, const std::string& text) : QLineEdit(ToQ(text), parent) {
    // textEdited fires only for user edits, never for setText, which is why SetText calls OnChange
    // itself.
    connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
        Guarded([this] {
            if (OnChange) OnChange(this);
        });
    });
}

void TEdit::SetText(const std::string& s) {
    if (s == Text()) return;
    setText(ToQ(s));
    if (OnChange) OnChange(this);
}

// ---- lists

TComboBox::TComboBox(QWidget* parent, bool editable) : QComboBox(parent) {
    setEditable(editable);
    // Typed text never becomes a new list item.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    if (editable) {
        // Our own prefix matching below replaces Qt's completer.
        setCompleter(nullptr);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { UserTyped(t); });
    }
    // activated fires only for a user's choice, not for setCurrentIndex.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { UserChose(i); });
}

void TComboBox::AddItem(const std::string& s) {
    QSignalBlocker block(this);
    // Adding to an empty list makes Qt select the first item and, when editable, replace the typed
    // text; the text is saved and put back.
    const QString shown = isEditable() ? lineEdit()->text() : QString();
    addItem(ToQ(s));
    if (isEditable()) lineEdit()->setText(shown);
    // A non-editable box with nothing chosen stays blank instead of showing the item Qt selected.
    if (FItemIndex < 0 && !isEditable()) setCurrentIndex(-1);
}

std::string TComboBox::Item(int i) const { return i >= 0 && i < count() ? FromQ(itemText(i)) : std::string(); }

void TComboBox::SetItem(int i, const std::string& s) {
    if (i < 0 || i >= count()) return;
    QSignalBlocker block(this);
    const QString shown = isEditable() ? lineEdit()->text() : QString();
    setItemText(i, ToQ(s));
    if (isEditable()) lineEdit()->setText(shown);
}

// No OnChange here, even though Text() may change.
void TComboBox::ClearItems() {
    QSignalBlocker block(this);
    clear();
    FItemIndex = -1;
    FShownText = Text();
}

// Editable boxes report whatever is typed, matching an item or not; others report item FItemIndex,
// not Qt's current index.
std::string TComboBox::Text() const {
    if (isEditable()) return FromQ(lineEdit()->text());
    return FItemIndex >= 0 ? Item(FItemIndex) : std::string();
}

void TComboBox::ShowIndex(int i) {
    QSignalBlocker block(this);
    setCurrentIndex(i);
    // A text already shown stays as it is, with its selection: the user may
    // be typing into it while a mirrored list selects the same entry.
    const QString text = i >= 0 ? itemText(i) : QString();
    if (isEditable() && lineEdit()->text() != text) lineEdit()->setText(text);
    FShownText = Text();
}

void TComboBox::SetItemIndex(int i) {
    // Any index outside the list, below -1 included, becomes -1 (nothing chosen); SetItemIndex(5)
    // on three items gives -1.
    if (i < -1 || i >= count()) i = -1;
    const std::string before = Text();
    FItemIndex = i;
    ShowIndex(i);
    // Choosing another item with the same text reports nothing.
    if (Text() != before && OnChange) OnChange(this);
}

void TComboBox::SetText(const std::string& s) {
    // Ignored on a non-editable box.
    if (!isEditable()) return;
    const std::string before = Text();
    {
        QSignalBlocker block(this);
        lineEdit()->setText(ToQ(s));
    }
    FShownText = Text();
    if (Text() != before && OnChange) OnChange(this);
}

void TComboBox::UserTyped(const QString& typed) {
    Guarded([&] {
        // Takes the first item, in list order, starting with the typed text without regard to
        // case; with no match FItemIndex keeps its previous value, yet OnChange still runs.
        int match = -1;
        if (!typed.isEmpty())
            for (int i = 0; i < count() && match < 0; ++i)
                if (itemText(i).startsWith(typed, Qt::CaseInsensitive)) match = i;
        if (match >= 0) {
            FItemIndex = match;
            QSignalBlocker block(this);
            setCurrentIndex(match);
            // Show the whole item with the part not typed selected, so the
            // next key goes on typing.
            lineEdit()->setText(itemText(match));
            // Items "Apple", "apricot" and typed "ap" give index 0, the line showing "Apple" with
            // "ple" selected (start 2, length 5 - 2 = 3).
            lineEdit()->setSelection(int(typed.size()), int(itemText(match).size() - typed.size()));
        }
        FShownText = Text();
        if (OnChange) OnChange(this);
    });
}

void TComboBox::UserChose(int index) {
    Guarded([&] {
        // By the time activated fires Qt has already put the chosen item's text in the line edit,
        // so the comparison uses FShownText, the text as last shown or typed.
        const std::string before = isEditable() ? FShownText : Text();
        FItemIndex = index;
        ShowIndex(index);
        if (Text() != before && OnChange) OnChange(this);
    });
}

// OnDropDown runs before the list opens, so it can refill it; if it throws, the error is shown and
// the list still opens.
void TComboBox::showPopup() {
    Guarded([this] {
        if (OnDropDown) OnDropDown(this);
    });
    QComboBox::showPopup();
}

// ---- ranges

TScrollBar::TScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {
    Sync();
    connect(this, &QScrollBar::valueChanged, this, [this](int v) { Guarded([this, v] { SetPosition(v); }); });
}

// With a page, the highest position is FMax - FPage + 1 so the page ends at FMax: FMin 0, FMax 99,
// FPage 10 give 90, so Clamp(95) is 90 and Clamp(-3) is 0.
int TScrollBar::Clamp(int p) const {
    const int hi = FPage == 0 ? FMax : FMax - FPage + 1;
    return std::max(FMin, std::min(p, std::max(FMin, hi)));
}

void TScrollBar::Sync() {
    // Blocked so setValue does not re-enter SetPosition through valueChanged; Qt's range matches
    // Clamp's and a page of 0 becomes a step of 1.
    QSignalBlocker block(this);
    const int hi = FPage == 0 ? FMax : FMax - FPage + 1;
    setRange(FMin, std::max(FMin, hi));
    setPageStep(std::max(1, FPage));
    setValue(FPosition);
}

void TScrollBar::SetPosition(int p) {
    p = Clamp(p);
    if (p == FPosition) {
        Sync();
        return;
    }
    FPosition = p;
    Sync();
    if (OnChange) OnChange(this);
}

void TScrollBar::SetMax(int m) {
    // Never below FMin; the position is then re-clamped, which may run OnChange.
    FMax = std::max(FMin, m);
    Sync();
    SetPosition(FPosition);
}

void TScrollBar::SetPageSize(int p) {
    // Kept within 0 to the range's length: FMin 0, FMax 99 and SetPageSize(200) give 100, so the
    // only position is 0.
    FPage = std::max(0, std::min(p, FMax - FMin + 1));
    Sync();
    SetPosition(FPosition);
}

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    Sync();
    connect(this, &QSlider::valueChanged, this, [this](int v) { Guarded([this, v] { SetPosition(v); }); });
}

void TTrackBar::Sync() {
    QSignalBlocker block(this);
    setRange(FMin, FMax);
    setValue(FPosition);
}

void TTrackBar::SetPosition(int p) {
    p = std::max(FMin, std::min(p, FMax));
    if (p == FPosition) {
        Sync();
        return;
    }
    FPosition = p;
    Sync();
    if (OnChange) OnChange(this);
}

void TTrackBar::SetMin(int m) {
    // Refused unless the minimum stays below the maximum; SetMax keeps the same rule.
    if (m >= FMax) return;
    FMin = m;
    Sync();
    SetPosition(FPosition);
}

void TTrackBar::SetMax(int m) {
    if (m <= FMin) return;
    FMax = m;
    Sync();
    SetPosition(FPosition);
}

void TTrackBar::SetMouseOnly(bool on) {
    FMouseOnly = on;
    // Without focus and with a page step of 0 the slider answers only to the mouse; keyPressEvent
    // ignores keys so they go to the parent.
    setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
    setPageStep(on ? 0 : 10);
}

void TTrackBar::keyPressEvent(QKeyEvent* e) {
    if (FMouseOnly) {
        e->ignore();
        return;
    }
    QSlider::keyPressEvent(e);
}

TSpinEdit::TSpinEdit(QWidget* parent, int value) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FEdit = new QLineEdit(ToQ(IntToStr(value)), this);
    // An optional minus and up to ten digits, so partial text such as "" or "-" is accepted;
    // Value() gives 0 for any text TryStrToInt rejects.
    FEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,10}"), FEdit));
    row->addWidget(FEdit, 1);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (int sign : {1, -1}) {
        auto* b = new QToolButton(this);
        b->setArrowType(sign > 0 ? Qt::UpArrow : Qt::DownArrow);
        // Holding an arrow steps again and again; without focus the arrows leave it in the text
        // field.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(14, 10);
        connect(b, &QToolButton::clicked, this, [this, sign] { Guarded([this, sign] { Step(sign); }); });
        arrows->addWidget(b);
    }
    row->addLayout(arrows);
    connect(FEdit, &QLineEdit::textEdited, this, [this](const QString&) {
        Guarded([this] {
            if (OnChange) OnChange(this);
        });
    });
}

std::string TSpinEdit::Text() const { return FromQ(FEdit->text()); }

void TSpinEdit::SetText(const std::string& s) {
    if (s == Text()) return;
    FEdit->setText(ToQ(s));
    if (OnChange) OnChange(this);
}

int TSpinEdit::Value() const {
    int v = 0;
    return TryStrToInt(Text(), v) ? v : 0;
}

void TSpinEdit::SetValue(int v) { SetText(IntToStr(v)); }

void TSpinEdit::Step(int sign) {
    int v = 0;
    if (!TryStrToInt(Text(), v)) v = 0;
    // Summed in long long so that 2147483647 plus an Increment of 1 gives 2147483648, which is
    // dropped rather than wrapped; text that does not parse steps from 0.
    const long long next = (long long)v + (long long)sign * Increment;
    if (next > 2147483647LL || next < -2147483647LL - 1) return;
    SetValue(int(next));
}

// ---- timers and menus

TTimer::TTimer(QObject* parent, int interval, bool enabled) : QObject(parent) {
    // A child of this object, so it is deleted with it.
    FTimer = new QTimer(this);
    FTimer->setInterval(interval);
    connect(FTimer, &QTimer::timeout, this, [this] {
        Guarded([this] {
            if (OnTimer) OnTimer(this);
        });
    });
    if (enabled) FTimer->start();
}

bool TTimer::Enabled() const { return FTimer->isActive(); }

void TTimer::SetEnabled(bool e) {
    // QTimer::start on a running timer restarts its count, so an unchanged state returns early.
    if (e == FTimer->isActive()) return;
    if (e) FTimer->start();
    else FTimer->stop();
}

int TTimer::Interval() const { return FTimer->interval(); }

void TTimer::SetInterval(int ms) { FTimer->setInterval(ms); }

TMenuItem::TMenuItem(QObject* owner, const std::string& name, const std::string& caption) : QObject(owner) {
    setObjectName(ToQ(name));
    FAction = new QAction(ToQ(caption), this);
    connect(FAction, &QAction::triggered, this, [this] { Guarded([this] { Triggered(); }); });
}

std::string TMenuItem::Caption() const { return FromQ(FAction->text()); }

void TMenuItem::SetCaption(const std::string& s) {
    FAction->setText(ToQ(s));
    if (FMenu) FMenu->setTitle(ToQ(s));
}

void TMenuItem::SetChecked(bool c) {
    FChecked = c;
    // Once checkable, an action stays so; it becomes checkable when checked, AutoCheck or
    // RadioItem.
    FAction->setCheckable(FAction->isCheckable() || c || AutoCheck || RadioItem);
    {
        QSignalBlocker block(FAction);
        FAction->setChecked(c);
    }
    // Clears only the sibling radio items under the same parent with the same GroupIndex, with
    // their signals blocked.
    if (c && RadioItem && FParent)
        for (TMenuItem* other : FParent->FItems)
            if (other != this && other->RadioItem && other->GroupIndex == GroupIndex && other->FChecked) {
                other->FChecked = false;
                QSignalBlocker block(other->FAction);
                other->FAction->setChecked(false);
            }
}

bool TMenuItem::Enabled() const { return FAction->isEnabled(); }

void TMenuItem::SetEnabled(bool e) {
    FAction->setEnabled(e);
    if (FMenu) FMenu->setEnabled(e);
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

void TMenuItem::Triggered() {
    // An auto-checked radio item always ends checked, so clicking the checked one keeps it; a
    // plain auto-check item toggles.
    if (AutoCheck) SetChecked(RadioItem ? true : !FChecked);
    else {
        // Qt toggles a checkable action on its own; the mark only changes
        // through SetChecked.
        QSignalBlocker block(FAction);
        FAction->setChecked(FChecked);
    }
    // Runs after the mark is settled, so OnClick sees the new state.
    Click();
}

TMenuItem* TMenuItem::Add(const std::string& name, const std::string& caption) {
    auto* item = new TMenuItem(this, name, caption);
    // FParent lets SetChecked find the item's radio siblings; the first Add creates the submenu
    // through Menu().
    item->FParent = this;
    FItems.push_back(item);
    Menu()->addAction(item->FAction);
    return item;
}

void TMenuItem::AddSeparator() { Menu()->addSeparator(); }

QMenu* TMenuItem::Menu() {
    if (!FMenu) {
        // The menu has no QObject parent; the connection below deletes it when this item is
        // destroyed.
        FMenu = new QMenu(FAction->text());
        FMenu->setObjectName(objectName());
        connect(this, &QObject::destroyed, FMenu, &QObject::deleteLater);
        FAction->setMenu(FMenu);
    }
    return FMenu;
}

// ---- key preview

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), Window(window), OnKey(std::move(handler)) {
    // Installed on the whole application, it sees every key press before its receiver; the
    // destructor removes it, checking that qApp still exists.
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses to widgets in Window are looked at.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != Window) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // An ignored key goes on to the parents of its receiver, and the filter
    // sees it again for each: only the first delivery counts.
    if (LastReceiver && LastKey == key->key() && LastTime == key->timestamp() && watched != LastReceiver) {
        // A repeat delivery has the same key and timestamp and goes to an ancestor of the last
        // receiver: a key ignored by a line edit and passed to its group box is let through here.
        for (QObject* p = LastReceiver->parent(); p; p = p->parent())
            if (p == watched) return false;
    }
    LastReceiver = watched;
    LastKey = key->key();
    LastTime = key->timestamp();
    bool taken = false;
    Guarded([&] {
        if (OnKey) taken = OnKey(key->key(), ShiftOf(key->modifiers()));
    });
    // True stops Qt from delivering the key any further.
    return taken;
}
