// The viewer program.
#include "app/about.h"
#include "app/eventviewermain.h"
#include "vcl/forms.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A file written past the size limit (ulimit -f) fails with EFBIG, which the writers
    // report, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication qt(argc, argv);
    using vcl::Application;
    try {
        Application->MainFormOnTaskBar = true;
        Application->SetTitle(QStringLiteral("Orvel Event View"));
        Application->CreateForm(frmEventViewerMain);
        Application->CreateForm(frmAbout);
        Application->Run();
    } catch (...) {
        Application->ShowException(std::current_exception());
    }
    delete frmAbout;
    frmAbout = nullptr;
    delete frmEventViewerMain;
    return 0;
}
