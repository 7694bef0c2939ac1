// The event rules of the platform controls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

#include "platform/core/Exceptions.h"
#include "platform/qt/Controls.h"
#include "tests/support/FakeDialogs.h"

namespace {

struct Counter {
    int n = 0;
    TNotifyEvent Event() {
        return [this](TObject*) { ++n; };
    }
};

}  // namespace

TEST(Controls, ComboBoxFiresOnlyWhenTheShownTextChanges) {
    TComboBox list(nullptr, false);
    for (const char* s : {"a", "b", "a"}) list.AddItem(s);
    Counter c;
    list.OnChange = c.Event();
    list.SetItemIndex(0);
    EXPECT_EQ(c.n, 1);
    list.SetItemIndex(0);
    EXPECT_EQ(c.n, 1);
    list.SetItemIndex(2);  // same text "a": no change event
    EXPECT_EQ(c.n, 1);
    EXPECT_EQ(list.ItemIndex(), 2);
    list.SetItemIndex(1);
    EXPECT_EQ(c.n, 2);
    // Rewriting an item keeps the selection and fires nothing.
    list.SetItem(1, "B");
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(list.Text(), "B");
    EXPECT_EQ(c.n, 2);
    {
        EventDetach<TNotifyEvent> off(list.OnChange);
        list.SetItemIndex(0);
        EXPECT_FALSE(list.OnChange);
    }
    EXPECT_TRUE(bool(list.OnChange));
    EXPECT_EQ(c.n, 2);
}

TEST(Controls, EditableComboSelectsByPrefixAsTheUserTypes) {
    QWidget w;
    auto* list = new TComboBox(&w, true);
    for (const char* s : {"最适合  ", "25%", "250%", "50%"}) list->AddItem(s);
    list->SetItemIndex(3);
    Counter c;
    list->OnChange = c.Event();
    w.show();
    list->lineEdit()->setFocus();
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), "2");
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(c.n, 1);
    QTest::keyClicks(list->lineEdit(), "50");
    EXPECT_EQ(list->ItemIndex(), 2);
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), "x");
    EXPECT_EQ(list->ItemIndex(), 2);  // no match: the previous item stays
    EXPECT_EQ(c.n, 4);
    // Code sets a text the list does not hold; the item stays.
    list->SetText("110%");
    EXPECT_EQ(list->Text(), "110%");
    EXPECT_EQ(list->ItemIndex(), 2);
}

// An entry chosen from the drop-down list of an editable box, with the
// mouse or the keys, is a change: the handler runs once for it (the box's
// own line edit already shows the entry by the time the choice arrives).
TEST(Controls, EditableComboFiresWhenTheUserChoosesAnEntry) {
    QWidget w;
    auto* list = new TComboBox(&w, true);
    for (const char* s : {"最适合  ", "25%", "50%", "100%"}) list->AddItem(s);
    list->SetItemIndex(0);
    Counter c;
    list->OnChange = c.Event();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    list->showPopup();
    QAbstractItemView* popup = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a release right after opening is not a choice
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->Text(), "50%");
    EXPECT_EQ(c.n, 1);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(c.n, 2);
    QTest::keyClick(list, Qt::Key_Down);  // the last entry already: nothing changes
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(c.n, 2);
}

TEST(Controls, TrackBarClampsAndTakesOnlyMaximaAboveItsMinimum) {
    TTrackBar bar;
    Counter c;
    bar.OnChange = c.Event();
    bar.SetPosition(80);
    EXPECT_EQ(bar.Position(), 50);
    EXPECT_EQ(c.n, 1);
    bar.SetPosition(60);
    EXPECT_EQ(c.n, 1);
    bar.SetMax(1);
    bar.SetMax(-3);
    EXPECT_EQ(bar.Max(), 50);
    bar.SetMax(10);
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_EQ(c.n, 2);
    bar.SetMax(20);
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_EQ(c.n, 2);
    // The user's drag goes through the same rule.
    bar.setValue(15);
    EXPECT_EQ(bar.Position(), 15);
    EXPECT_EQ(c.n, 3);
}

TEST(Controls, TrackBarTakesOnlyMinimaBelowItsMaximum) {
    TTrackBar bar;
    Counter c;
    bar.OnChange = c.Event();
    bar.SetMax(255);
    bar.SetMin(-255);
    bar.SetPosition(-300);
    EXPECT_EQ(bar.Position(), -255);
    EXPECT_EQ(c.n, 1);
    bar.SetMin(255);
    bar.SetMin(400);
    EXPECT_EQ(bar.Min(), -255);
    bar.SetMin(-10);
    EXPECT_EQ(bar.Position(), -10);
    EXPECT_EQ(c.n, 2);
    EXPECT_EQ(bar.minimum(), -10);
}

// A mouse-only bar moves when its handle is dragged, never by a click beside
// the handle or by a key.
TEST(Controls, MouseOnlyTrackBarMovesByDraggingItsHandle) {
    QDialog window;
    auto* bar = new TTrackBar(&window);
    bar->setGeometry(10, 10, 145, 20);
    bar->SetMax(100);
    bar->SetMin(-100);
    bar->SetPosition(0);
    bar->SetMouseOnly(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(140, 10));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(4, 10));
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(bar->Position(), 0);
    const QPoint handle(bar->width() / 2, 10);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, handle);
    QTest::mouseMove(bar, handle + QPoint(30, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, handle + QPoint(30, 0));
    EXPECT_GT(bar->Position(), 20);
}

TEST(Controls, ScrollBarKeepsItsPositionInsideThePage) {
    TScrollBar bar(Qt::Horizontal);
    Counter c;
    bar.OnChange = c.Event();
    bar.SetMax(99);
    bar.SetPageSize(0);
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 99);
    bar.SetMax(40 + 99);
    bar.SetPageSize(40);
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(c.n, 3);
    bar.SetPosition(0);
    EXPECT_EQ(c.n, 3);
}

// Typed text takes a minus sign and digits only; a text that is no number
// reads as 0, never as an error.
TEST(Controls, SpinEditTakesDigitsAndReadsNoNumberAsZero) {
    TSpinEdit edit(nullptr, 50);
    Counter c;
    edit.OnChange = c.Event();
    edit.SetValue(50);
    EXPECT_EQ(c.n, 0);
    edit.SetText("7");
    EXPECT_EQ(c.n, 1);
    EXPECT_EQ(edit.Value(), 7);
    for (const char* text : {"", "-", " 7", "99999999999"}) {
        edit.SetText(text);
        EXPECT_EQ(edit.Value(), 0) << text;
    }
    edit.SetText("");
    edit.show();
    edit.Editor()->setFocus();
    QTest::keyClicks(edit.Editor(), "-3=a 0x");
    EXPECT_EQ(edit.Text(), "-30");
    EXPECT_EQ(edit.Value(), -30);
}

// A radio button reports becoming checked, by a click or by code, once;
// the button it unchecks reports nothing.
TEST(Controls, RadioButtonsOfOneParentCheckOneAtATime) {
    QWidget group;
    auto* a = new TRadioButton(&group, "a");
    auto* b = new TRadioButton(&group, "b");
    a->setGeometry(0, 0, 80, 25);
    b->setGeometry(0, 30, 80, 25);
    Counter ca, cb;
    a->OnClick = ca.Event();
    b->OnClick = cb.Event();
    a->SetChecked(true);
    a->SetChecked(true);
    EXPECT_EQ(ca.n, 1);
    group.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, 12));
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(cb.n, 1);
    EXPECT_EQ(ca.n, 1);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, 12));  // already checked
    EXPECT_EQ(cb.n, 1);
    // Code may leave the group with none checked.
    b->SetChecked(false);
    EXPECT_FALSE(a->Checked() || b->Checked());
    EXPECT_EQ(cb.n, 1);
    a->SetChecked(true);
    EXPECT_EQ(ca.n, 2);
}

TEST(Controls, EditFiresOnTypedAndSetTextAndRefusesTypingWhenReadOnly) {
    TEdit edit(nullptr, "x");
    Counter c;
    edit.OnChange = c.Event();
    edit.SetText("x");
    EXPECT_EQ(c.n, 0);
    edit.SetText("y");
    EXPECT_EQ(c.n, 1);
    QTest::keyClicks(&edit, "z");
    EXPECT_EQ(edit.Text(), "yz");
    EXPECT_EQ(c.n, 2);
    edit.SetReadOnly(true);
    QTest::keyClicks(&edit, "w");
    EXPECT_EQ(edit.Text(), "yz");
    EXPECT_EQ(c.n, 2);
}

TEST(Controls, MenuShortcutsRunTheHandlerWithoutTouchingTheMark) {
    QWidget owner;
    TMenuItem top(&owner, "View1", "查看");
    TMenuItem* show = top.Add("Show1", "显示三角形        F4");
    show->AutoCheck = true;
    Counter c;
    show->OnClick = c.Event();
    show->Click();
    EXPECT_FALSE(show->Checked());
    EXPECT_EQ(c.n, 1);
    show->Action()->trigger();
    EXPECT_TRUE(show->Checked());
    EXPECT_EQ(c.n, 2);
    show->SetEnabled(false);
    show->Click();  // a disabled item's handler still runs from a key
    EXPECT_EQ(c.n, 3);

    TMenuItem* a = top.Add("a", "a");
    TMenuItem* b = top.Add("b", "b");
    for (TMenuItem* m : {a, b}) m->RadioItem = true;
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    a->Action()->trigger();  // not auto-check: the handler decides
    EXPECT_FALSE(a->Checked());
}

// An exception from a handler the user set off goes to the error box in the
// program's own words: its own exceptions' messages, "内存不足" for an
// allocation failure, a plain note for a library's English text.
TEST(Controls, AnExceptionInAUserEventGoesToTheErrorBox) {
    const struct {
        std::function<void()> Raise;
        const char* Shown;
    } cases[] = {
        {[] { throw EReadError("无法读取文件"); }, "无法读取文件"},
        {[] { throw std::bad_alloc(); }, "内存不足"},
        {[] { throw std::length_error("vector::_M_default_append"); }, "发生了意外错误"},
        {[] { throw 7; }, "发生了意外错误"},
    };
    for (const auto& c : cases) {
        FakeDialogs dialogs;
        TButton button(nullptr, "x");
        button.OnClick = [&](TObject*) { c.Raise(); };
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_EQ(dialogs.Log.size(), 1u);
        EXPECT_EQ(dialogs.Log[0].Kind, "error");
        EXPECT_EQ(dialogs.Log[0].Text, c.Shown);
    }
    // From code the exception goes back to the caller.
    TButton button(nullptr, "x");
    button.OnClick = [](TObject*) { throw EReadError("无法读取文件"); };
    EXPECT_THROW(button.Click(), EReadError);
}

TEST(Controls, TimersKeepRunningInAModalDialog) {
    TTimer timer(nullptr, 5, true);
    int ticks = 0;
    QDialog dialog;
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 3) dialog.accept();
    };
    dialog.exec();
    EXPECT_GE(ticks, 3);
}

TEST(Controls, KeyPreviewSeesEachKeyOnceBeforeTheFocusedControl) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    std::vector<std::pair<int, TShiftState>> keys;
    new KeyPreview(&window, [&](int key, TShiftState shift) {
        if (key == Qt::Key_Control) return false;  // the modifier's own press
        keys.emplace_back(key, shift);
        if (key == Qt::Key_0) {
            EXPECT_TRUE(edit->text().isEmpty());  // before the edit has it
        }
        return key == Qt::Key_1;  // the form takes "1"
    });
    window.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_0);
    QTest::keyClick(edit, Qt::Key_F4);  // ignored by the edit: travels to the window
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_1);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].first, Qt::Key_0);
    EXPECT_EQ(keys[1].first, Qt::Key_F4);
    EXPECT_EQ(keys[2], std::make_pair(int(Qt::Key_Z), TShiftState(ssCtrl)));
    EXPECT_EQ(keys[3].first, Qt::Key_1);
    EXPECT_FALSE(edit->text().contains("1")) << "a key the form took does not reach the edit";
}
