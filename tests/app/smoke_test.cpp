// The real program under a virtual X server: it opens the sample passage, shows its
// window with the traces drawn, and ends cleanly when the window is closed.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Polls `done` every 50 ms until it holds or `ms` pass.
bool WaitFor(int ms, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

std::string WindowName(Display* display, Window w)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return name;
}

// The first window below `parent` whose name begins with `prefix`.
Window FindWindow(Display* display, Window parent, const std::string& prefix)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (WindowName(display, children[i]).rfind(prefix, 0) == 0)
            found = children[i];
        else
            found = FindWindow(display, children[i], prefix);
    }
    if (children)
        XFree(children);
    return found;
}

struct Counts {
    int blue = 0, green = 0, red = 0;
};

// Pixels of the first three trace colours in the graph's part of the window (right of
// the label strip, between the bars above and the buttons below).
Counts TracePixels(Display* display, Window w)
{
    XWindowAttributes a;
    Counts c;
    if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable)
        return c;
    XImage* image = XGetImage(display, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return c;
    for (int y = 70; y < a.height - 110; ++y)
        for (int x = 170; x < a.width - 50; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
            c.blue += p == 0x0000FF;
            c.green += p == 0x008000;
            c.red += p == 0xFF0000;
        }
    XDestroyImage(image);
    return c;
}

// Whether the running process ignores the signal (its SigIgn mask in /proc).
bool IgnoresSignal(qint64 pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

} // namespace

TEST(ViewerSmoke, ShowsTheSamplePassageUnderAVirtualServerAndClosesCleanly)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";

    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    ASSERT_TRUE(WaitFor(10000, [&] {
        server.waitForReadyRead(50);
        number += server.readAllStandardOutput();
        return number.contains('\n');
    })) << "Xvfb gave no display number";
    const QString displayName = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    Display* display = XOpenDisplay(displayName.toLatin1().constData());
    ASSERT_NE(display, nullptr);

    Temp_Dir dir;
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Under the leak checker: the desktop libraries Qt loads keep caches to the end.
    const std::string suppressions = dir / "lsan.supp";
    put_file(suppressions, "leak:libdbus-1.so\nleak:libfontconfig.so\n");
    const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), (lsan.isEmpty() ? QString() : lsan + u':') + QStringLiteral("suppressions=") +
                                                  QString::fromStdString(suppressions));
    viewer.setProcessEnvironment(env);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QStringLiteral(ORV_VIEWER_EXE), {QStringLiteral(ORV_SAMPLES_DIR "/passage.event")});
    ASSERT_TRUE(viewer.waitForStarted(5000));

    Window window = 0;
    EXPECT_TRUE(WaitFor(30000, [&] {
        window = FindWindow(display, DefaultRootWindow(display), "ORVEL Event View v");
        return window != 0 || viewer.state() == QProcess::NotRunning;
    }));
    ASSERT_NE(window, 0u) << "no window captioned \"ORVEL Event View v...\"";

    // A write past the file size limit is an error the viewer reports, not its end.
    EXPECT_TRUE(IgnoresSignal(viewer.processId(), SIGXFSZ));

    Counts counts;
    EXPECT_TRUE(WaitFor(30000, [&] {
        counts = TracePixels(display, window);
        return counts.blue > 200 && counts.green > 200 && counts.red > 200;
    })) << "trace pixels: blue " << counts.blue << ", green " << counts.green << ", red " << counts.red;

    // Closing the window as a window manager does ends the program.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    EXPECT_TRUE(viewer.waitForFinished(30000));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);

    if (viewer.state() != QProcess::NotRunning) {
        viewer.kill();
        viewer.waitForFinished(5000);
    }
    XCloseDisplay(display);
    server.terminate();
    server.waitForFinished(5000);
}
