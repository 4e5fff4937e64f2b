#include "vcl/seam.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMessageBox>

namespace vcl {

namespace {

struct ButtonMap {
    TMsgDlgBtn button;
    QMessageBox::StandardButton qt;
    TModalResult result;
};

constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrNone},
    {mbClose, QMessageBox::Close, mrClose},
};

class DesktopInterface final : public TUserInterface {
public:
    TModalResult MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        QMessageBox box;
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setWindowTitle(QApplication::applicationName());
        switch (type) {
        case mtWarning: box.setIcon(QMessageBox::Warning); break;
        case mtError: box.setIcon(QMessageBox::Critical); break;
        case mtInformation: box.setIcon(QMessageBox::Information); break;
        case mtConfirmation: box.setIcon(QMessageBox::Question); break;
        case mtCustom: break;
        }
        QMessageBox::StandardButtons qtButtons;
        for (const ButtonMap& b : kButtons)
            if (buttons.Contains(b.button))
                qtButtons |= b.qt;
        box.setStandardButtons(qtButtons ? qtButtons : QMessageBox::Ok);
        const int chosen = box.exec();
        for (const ButtonMap& b : kButtons)
            if (chosen == b.qt && buttons.Contains(b.button))
                return b.result;
        return chosen == QMessageBox::Ok ? mrOk : mrCancel;
    }

    TModalResult ShowModal(QDialog& dialog) override { return dialog.exec(); }

    void Beep(unsigned) override { QApplication::beep(); }

    String GetClipboardText() override { return QGuiApplication::clipboard()->text(); }

    void SetClipboardText(const String& text) override { QGuiApplication::clipboard()->setText(text); }

    void SetScreenCursor(TCursor cursor) override
    {
        if (cursor == crDefault) {
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
        } else if (QGuiApplication::overrideCursor()) {
            QGuiApplication::changeOverrideCursor(CursorToQCursor(cursor));
        } else {
            QGuiApplication::setOverrideCursor(CursorToQCursor(cursor));
        }
    }
};

DesktopInterface& Desktop()
{
    static DesktopInterface desktop;
    return desktop;
}

TUserInterface* current = nullptr;

} // namespace

TUserInterface& UserInterface()
{
    return current ? *current : Desktop();
}

TUserInterface* SetUserInterface(TUserInterface* ui)
{
    TUserInterface* previous = current;
    current = ui;
    return previous;
}

} // namespace vcl
