// Small control classes on Qt widgets with the properties and events the
// windows are written against: Caption, Text, Position, Min, Max, ItemIndex,
// Checked, Enabled, Tag, OnClick, OnChange, OnTimer ...
//
// Event rules (the windows rely on every one of them):
// - A change event fires when the value or the shown text really changes,
//   whether the user or the code changed it. Setting the value a control
//   already has fires nothing, which is what ends the mirroring chains
//   between controls.
// - Each event is a plain std::function; code that must set a value without
//   its handler running detaches the handler with an EventDetach guard,
//   which puts it back however the block is left.
// - Handlers run synchronously: a value set from code runs the handler
//   before the setter returns, and an exception from it goes back to the
//   code that set the value.
// - Where Qt delivers a user action (a click, a key, a timer tick) the
//   handler runs inside Guarded(): an exception is shown in the error box
//   and the program carries on. No exception crosses Qt's event dispatch.
// - Modal forms run a nested event loop (QDialog::exec), so every timer
//   keeps running while they are shown.
// - Menu items carry no Qt shortcuts: the main window's key preview calls
//   their click handlers directly (check marks do not change then, and
//   handlers of disabled items still run).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

class QAction;
class QTimer;

// Runs f; an exception is shown in the application's error box, in the
// program's own words (ShownText: an allocation failure as "内存不足", one
// whose text is a library's as "发生了意外错误"). For the boundaries where Qt
// calls our code.
void Guarded(const std::function<void()>& f) noexcept;

// Detaches a handler for the life of the guard and puts it back afterwards.
template <class Event>
class EventDetach {
public:
    explicit EventDetach(Event& event) : Slot(event), Saved(std::move(event)) { Slot = nullptr; }
    ~EventDetach() { Slot = std::move(Saved); }
    EventDetach(const EventDetach&) = delete;
    EventDetach& operator=(const EventDetach&) = delete;

private:
    Event& Slot;
    Event Saved;
};

QString ToQ(const std::string& s);
std::string FromQ(const QString& s);

// ---- texts and buttons

class TLabel : public QLabel, public TObject {
public:
    explicit TLabel(QWidget* parent = nullptr, const std::string& caption = "");
    std::string Caption() const { return FromQ(text()); }
    void SetCaption(const std::string& s) { setText(ToQ(s)); }
};

class TButton : public QPushButton, public TObject {
public:
    explicit TButton(QWidget* parent = nullptr, const std::string& caption = "");
    std::string Caption() const { return FromQ(text()); }
    void SetCaption(const std::string& s) { setText(ToQ(s)); }
    // Runs the click handler as a click would.
    void Click();
    TNotifyEvent OnClick;
    int Tag = 0;
};

// A tool button of a group in which exactly one button is down.
class TSpeedButton : public QToolButton, public TObject {
public:
    explicit TSpeedButton(QWidget* parent = nullptr, const std::string& caption = "");
    std::string Caption() const { return FromQ(text()); }
    bool Down() const { return isChecked(); }
    // Putting one button down puts the others of its group up.
    void SetDown(bool down);
    void Click();
    TNotifyEvent OnClick;
    int GroupIndex = 0;
    int Tag = 0;
};

class TCheckBox : public QCheckBox, public TObject {
public:
    explicit TCheckBox(QWidget* parent = nullptr, const std::string& caption = "");
    std::string Caption() const { return FromQ(text()); }
    bool Checked() const { return isChecked(); }
    // Fires OnClick when the state changes.
    void SetChecked(bool checked);
    TNotifyEvent OnClick;
    int Tag = 0;

private:
    bool Setting = false;
};

// A radio button. The radio buttons directly inside one parent form a group
// in which at most one is checked: checking one unchecks the others.
class TRadioButton : public QRadioButton, public TObject {
public:
    explicit TRadioButton(QWidget* parent = nullptr, const std::string& caption = "");
    std::string Caption() const { return FromQ(text()); }
    bool Checked() const { return isChecked(); }
    // Fires OnClick when the button becomes checked; unchecking fires
    // nothing.
    void SetChecked(bool checked);
    TNotifyEvent OnClick;
    int Tag = 0;

private:
    bool Setting = false;
};

// A one-line edit. OnChange fires when the text changes, typed or set by
// code.
class TEdit : public QLineEdit, public TObject {
public:
    explicit TEdit(QWidget* parent = nullptr, const std::string& text = "");
    std::string Text() const { return FromQ(text()); }
    void SetText(const std::string& s);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    TNotifyEvent OnChange;
    int Tag = 0;
};

// ---- lists

// A combo box, fixed list or editable. Changing an item's text leaves the
// selection as it is and fires nothing. In an editable box typing selects
// the first item whose text begins with what was typed (ignoring case) and
// keeps the previous item when none does; each change of the shown text
// fires OnChange.
class TComboBox : public QComboBox, public TObject {
public:
    explicit TComboBox(QWidget* parent = nullptr, bool editable = false);
    int Count() const { return count(); }
    void AddItem(const std::string& s);
    std::string Item(int i) const;
    void SetItem(int i, const std::string& s);
    void ClearItems();
    int ItemIndex() const { return FItemIndex; }
    // Fires OnChange when the shown text changes.
    void SetItemIndex(int i);
    std::string Text() const;
    // Editable boxes only: shows the text; the selected item stays.
    void SetText(const std::string& s);
    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    int Tag = 0;

    void showPopup() override;

private:
    void UserTyped(const QString& text);
    void UserChose(int index);
    void ShowIndex(int i);
    int FItemIndex = -1;
    // Editable boxes: the text shown before the box's own line edit took a
    // chosen entry (it shows the entry before the choice is reported).
    std::string FShownText;
};

// ---- ranges

// A scroll bar. Its position is kept in 0 .. Max when the page size is 0,
// else in Min .. Max - PageSize + 1.
class TScrollBar : public QScrollBar, public TObject {
public:
    explicit TScrollBar(Qt::Orientation o, QWidget* parent = nullptr);
    int Position() const { return FPosition; }
    void SetPosition(int p);  // fires OnChange when the position changes
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int PageSize() const { return FPage; }
    void SetMax(int m);
    void SetPageSize(int p);
    TNotifyEvent OnChange;
    int Tag = 0;

private:
    int Clamp(int p) const;
    void Sync();
    int FMin = 0, FMax = 99, FPage = 0, FPosition = 0;
};

// A slider: setting the value clamps it into the range and fires OnChange
// only when it moves; a new maximum is taken only when it is above the
// minimum, a new minimum only when it is below the maximum, and the value is
// clamped into the new range.
class TTrackBar : public QSlider, public TObject {
public:
    explicit TTrackBar(QWidget* parent = nullptr);
    int Position() const { return FPosition; }
    void SetPosition(int p);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetMin(int m);
    void SetMax(int m);
    // Mouse only: the bar takes no keyboard focus and no keys, and a click
    // beside the handle does not move it; dragging the handle does.
    void SetMouseOnly(bool on);
    TNotifyEvent OnChange;
    int Tag = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Sync();
    int FMin = 1, FMax = 50, FPosition = 1;
    bool FMouseOnly = false;
};

// A whole-number spin edit: a text field with up and down buttons. Typing
// takes a minus sign and digits only (at most 10); Value() is the text's
// number, or 0 while the text is none (empty, a lone sign, beyond 32 bits).
class TSpinEdit : public QWidget, public TObject {
public:
    explicit TSpinEdit(QWidget* parent = nullptr, int value = 0);
    std::string Text() const;
    void SetText(const std::string& s);  // fires OnChange when the text changes
    int Value() const;
    void SetValue(int v);
    QLineEdit* Editor() const { return FEdit; }
    int Increment = 1;
    TNotifyEvent OnChange;
    int Tag = 0;

private:
    void Step(int sign);
    QLineEdit* FEdit = nullptr;
};

// ---- timers and menus

class TTimer : public QObject, public TObject {
public:
    explicit TTimer(QObject* parent = nullptr, int interval = 1000, bool enabled = true);
    bool Enabled() const;
    void SetEnabled(bool e);
    int Interval() const;
    void SetInterval(int ms);
    TNotifyEvent OnTimer;
    int Tag = 0;

private:
    QTimer* FTimer = nullptr;
};

// One menu entry (a QAction), or a submenu when it has items.
class TMenuItem : public QObject, public TObject {
public:
    // A top-level menu of the bar, or a submenu under parent.
    TMenuItem(QObject* owner, const std::string& name, const std::string& caption);
    std::string Name() const { return FromQ(objectName()); }
    std::string Caption() const;
    void SetCaption(const std::string& s);
    bool Checked() const { return FChecked; }
    // Checking a radio item unchecks the other radio items of its group
    // under the same parent.
    void SetChecked(bool c);
    bool Enabled() const;
    void SetEnabled(bool e);
    // Runs the click handler directly, as a key shortcut does: the check
    // mark stays as it is.
    void Click();
    // Adds an entry (or a submenu when the new item later gets items).
    TMenuItem* Add(const std::string& name, const std::string& caption);
    void AddSeparator();
    const std::vector<TMenuItem*>& Items() const { return FItems; }
    QAction* Action() const { return FAction; }
    QMenu* Menu();  // the submenu, made on first use

    bool AutoCheck = false;
    bool RadioItem = false;
    int GroupIndex = 0;
    TNotifyEvent OnClick;
    int Tag = 0;

private:
    void Triggered();
    TMenuItem* FParent = nullptr;
    QAction* FAction = nullptr;
    QMenu* FMenu = nullptr;
    bool FChecked = false;
    std::vector<TMenuItem*> FItems;
};

// A form's key preview: every key press delivered to a widget of the window
// reaches the callback first (once, however the key then travels up the
// parent chain), and then goes on as usual, unless the callback returns true
// (the form has taken the key).
class KeyPreview : public QObject {
public:
    using Handler = std::function<bool(int key, TShiftState shift)>;
    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Window;
    Handler OnKey;
    QPointer<QObject> LastReceiver;
    int LastKey = 0;
    unsigned long LastTime = 0;
};

// The shift state of a Qt modifier set.
TShiftState ShiftOf(Qt::KeyboardModifiers m);
