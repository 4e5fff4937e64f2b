#include "vcl/forms.h"

#include "vcl/dialogs.h"

#include <QCoreApplication>

namespace vcl {

namespace {
TApplication application;
TScreen screen;
} // namespace

TApplication* const Application = &application;
TScreen* const Screen = &screen;

void TApplication::HandleException(TObject* Sender) noexcept
{
    const std::exception_ptr e = std::current_exception();
    if (OnException) {
        try {
            OnException(Sender, e);
        } catch (...) {
            // the hook's own failure has nowhere else to go
        }
        return;
    }
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& x) {
        try {
            MessageDlg(String::fromUtf8(x.what()), mtError, {mbOK});
        } catch (...) {
        }
    } catch (...) {
    }
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TScreen::SetCursor(TCursor cursor)
{
    FCursor = cursor;
    UserInterface().SetScreenCursor(cursor);
}

} // namespace vcl
