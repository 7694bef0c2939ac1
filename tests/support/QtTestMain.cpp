// main() for test executables that need Qt widgets and OpenGL: one share
// group for every context, a legacy GL context, then the GoogleTest run.
#include <QApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/qt/GLContext.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Keep Mesa's driver loaded until the very end, so the leak checker can
    // still name (and suppress) what the driver keeps until exit.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    PrepareOpenGLApplication();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
