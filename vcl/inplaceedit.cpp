#include "vcl/inplaceedit.h"

#include "vcl/forms.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace vcl {

TInplaceEdit::TInplaceEdit(QWidget* AOwner) : TEdit(AOwner), FLine(findChild<QLineEdit*>())
{
}

bool TInplaceEdit::Focused() const
{
    return hasFocus();
}

void TInplaceEdit::KeyPress(QChar& Key)
{
    Fire(OnKeyPress, this, Key);
}

void TInplaceEdit::DoExit()
{
    Fire(OnExit, this);
}

void TInplaceEdit::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_GETDLGCODE)
        Message.Result = DLGC_WANTCHARS | DLGC_WANTARROWS;
    else
        TEdit::WndProc(Message);
}

bool TInplaceEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FLine && event->type() == QEvent::FocusOut) {
        Dispatch(this, [this] { DoExit(); });
    } else if (watched == FLine && event->type() == QEvent::KeyPress) {
        const auto* e = static_cast<QKeyEvent*>(event);
        QChar key;
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: key = QChar(13); break;
        case Qt::Key_Escape: key = QChar(27); break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(Perform(WM_GETDLGCODE) & DLGC_WANTTAB))
                return TEdit::eventFilter(watched, event); // moves the focus
            key = QChar(9);
            break;
        default:
            if (!e->text().isEmpty())
                key = e->text().front();
            break;
        }
        if (key.isNull())
            return TEdit::eventFilter(watched, event);
        FShift = e->modifiers().testFlag(Qt::ShiftModifier);
        bool swallowed = false;
        Dispatch(this, [&] {
            KeyPress(key);
            swallowed = key.isNull();
        });
        // A wanted Tab never moves the focus.
        if (swallowed || key == QChar(9))
            return true;
    }
    return TEdit::eventFilter(watched, event);
}

} // namespace vcl
