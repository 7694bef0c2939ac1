// main() for test executables that need Qt widgets and OpenGL: one share
// group for every context, a legacy GL context, then the GoogleTest run.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt/GLContext.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    PrepareOpenGLApplication();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
