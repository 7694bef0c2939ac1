// Qt's standard dialogs and buttons speak Chinese once Qt's own catalogue
// is installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/qt/Translations.h"

TEST(Translations, StandardButtonsAndDialogsSpeakChinese) {
    // The catalogue is installed before the box and the dialog below are built, so that they take
    // their texts from it.
    ASSERT_TRUE(InstallQtTranslations(*qApp));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text().toStdString(), "确定");
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().toStdString(), "保存");
    QFileDialog dialog;
    // Only Qt's own dialog, not the platform's, is made of widgets such as the label named
    // lookInLabel that is found below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text().toStdString(), "查找范围：");
    // The replace prompt is looked up under the QFileDialog context and %1 is filled afterwards,
    // so the translation must keep that placeholder.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                  .arg("a.mph")
                  .toStdString(),
              "a.mph 已存在。\n您想要替换它吗？");
}
