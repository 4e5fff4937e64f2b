#include "vcl/customform.h"

#include "vcl/forms.h"

#include <QCloseEvent>

namespace vcl {

TCustomForm::TCustomForm(QWidget* AOwner) : TControl(nullptr)
{
    setParent(AOwner, Qt::Window);
    hide();
}

TCustomForm::~TCustomForm() = default;

void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == FBorderStyle)
        return;
    FBorderStyle = style;
    Qt::WindowFlags flags = Qt::Window;
    switch (style) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsSingle:
    case bsSizeable: break;
    }
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible)
        show();
}

void TCustomForm::SetWindowState(TWindowState state)
{
    FWindowState = state;
    switch (state) {
    case wsNormal: setWindowState(Qt::WindowNoState); break;
    case wsMinimized: setWindowState(Qt::WindowMinimized); break;
    case wsMaximized: setWindowState(Qt::WindowMaximized); break;
    }
}

void TCustomForm::Show()
{
    show();
}

void TCustomForm::Hide()
{
    hide();
}

void TCustomForm::Close()
{
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caFree:
        Hide();
        Release();
        break;
    case caMinimize: SetWindowState(wsMinimized); break;
    }
}

void TCustomForm::Release()
{
    deleteLater();
}

void TCustomForm::DoClose(TCloseAction& Action)
{
    Fire(OnClose, this, Action);
}

void TCustomForm::closeEvent(QCloseEvent* event)
{
    // The form decides itself whether it hides or goes.
    event->ignore();
    Dispatch(this, [this] { Close(); });
}

} // namespace vcl
