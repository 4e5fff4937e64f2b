// Test entry for GUI tests: one QApplication for the whole program, offscreen by default.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Once fonts are loaded, a forked death-test child (one thread left) can no longer reach
// the font configuration's caches, and the leak checker would call them leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
