#include "vcl/forms.h"

#include "vcl/dialogs.h"
#include "vcl/sysutils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vcl {

namespace {
TApplication application;
TScreen screen;
} // namespace

TApplication* const Application = &application;
TScreen* const Screen = &screen;

// --- application ----------------------------------------------------------------------

void TApplication::HandleException(TObject* Sender) noexcept
{
    const std::exception_ptr e = std::current_exception();
    try {
        // A copy: a handler may create or destroy components.
        const std::vector<TApplicationEvents*> events = FEvents;
        bool handled = false;
        for (TApplicationEvents* component : events)
            component->FCancelled = false;
        for (TApplicationEvents* component : events) {
            if (std::find(FEvents.begin(), FEvents.end(), component) == FEvents.end() || !component->OnException)
                continue;
            handled = true;
            component->OnException(Sender, e);
            if (component->FCancelled)
                break;
        }
        if (handled)
            return;
        if (OnException) {
            OnException(Sender, e);
            return;
        }
    } catch (...) {
        // the hook's own failure has nowhere else to go
        return;
    }
    ShowException(e);
}

void TApplication::ShowException(std::exception_ptr E) noexcept
{
    try {
        if (E)
            std::rethrow_exception(E);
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

void TApplication::Run()
{
    if (FMainForm)
        FMainForm->Show();
    QApplication::exec();
}

void TApplication::Terminate()
{
    QCoreApplication::quit();
}

void TApplication::SetTitle(const String& title)
{
    FTitle = title;
    QApplication::setApplicationName(title);
}

String GetShortHint(const String& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

String GetLongHint(const String& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void TApplication::SetHint(const String& hint)
{
    if (hint == FHint)
        return;
    FHint = hint;
    Fire(OnHint, this);
}

namespace {

// Watches the mouse entering and leaving widgets and gives the application the long
// hint of the nearest control under the mouse that has one.
class HintTracker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget) {
                if (event->type() == QEvent::Leave)
                    widget = widget->parentWidget();
                String hint;
                for (QWidget* w = widget; w; w = w->parentWidget()) {
                    if (auto* control = dynamic_cast<TControl*>(w); control && !control->GetHint().isEmpty()) {
                        hint = GetLongHint(control->GetHint());
                        break;
                    }
                }
                Dispatch(Application, [&] { Application->SetHint(hint); });
            }
        }
        return false;
    }
};

} // namespace

void TApplication::TrackHints()
{
    if (FTracking || !qApp)
        return;
    FTracking = true;
    qApp->installEventFilter(new HintTracker(qApp));
}

TApplicationEvents::TApplicationEvents(QObject*)
{
    Application->FEvents.push_back(this);
}

TApplicationEvents::~TApplicationEvents()
{
    auto& list = Application->FEvents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TScreen::SetCursor(TCursor cursor)
{
    FCursor = cursor;
    UserInterface().SetScreenCursor(cursor);
}

// --- keys -------------------------------------------------------------------------------

int VirtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    default: return 0;
    }
}

TShiftState KeyShiftState(const QKeyEvent* event)
{
    return ShiftStateOf(event->modifiers(), Qt::NoButton);
}

// --- alignment --------------------------------------------------------------------------

namespace {

constexpr const char* kAlignProperty = "vclAlign";

// Lays out the aligned children of the widget it watches, and again when one of them
// changes size or visibility.
class Aligner : public QObject {
public:
    explicit Aligner(QWidget* parent) : QObject(parent), parent_(parent) { parent->installEventFilter(this); }

    void Watch(QWidget* child) { child->installEventFilter(this); }

    void Layout()
    {
        if (busy_)
            return;
        busy_ = true;
        QRect r = parent_->contentsRect();
        const QObjectList children = parent_->children();
        for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
            for (QObject* o : children) {
                auto* w = qobject_cast<QWidget*>(o);
                if (!w || w->isWindow() || w->isHidden() || GetAlign(w) != pass)
                    continue;
                QRect g;
                switch (pass) {
                case alTop:
                    g = QRect(r.left(), r.top(), r.width(), w->height());
                    r.setTop(r.top() + w->height());
                    break;
                case alBottom:
                    g = QRect(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
                    r.setBottom(r.bottom() - w->height());
                    break;
                case alLeft:
                    g = QRect(r.left(), r.top(), w->width(), std::max(r.height(), 0));
                    r.setLeft(r.left() + w->width());
                    break;
                case alRight:
                    g = QRect(r.right() + 1 - w->width(), r.top(), w->width(), std::max(r.height(), 0));
                    r.setRight(r.right() - w->width());
                    break;
                default: g = QRect(r.left(), r.top(), std::max(r.width(), 0), std::max(r.height(), 0)); break;
                }
                if (auto* control = dynamic_cast<TControl*>(w))
                    control->SetBounds(g.x(), g.y(), g.width(), g.height());
                else
                    w->setGeometry(g);
            }
        }
        busy_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ChildRemoved:
        case QEvent::LayoutRequest:
            if (watched == parent_ || (watched->parent() == parent_ && event->type() != QEvent::ChildRemoved))
                Dispatch(Application, [this] { Layout(); });
            break;
        default: break;
        }
        return false;
    }

private:
    QWidget* parent_;
    bool busy_ = false;
};

Aligner* AlignerOf(QWidget* parent, bool create)
{
    Aligner* aligner = nullptr;
    for (QObject* o : parent->children())
        if (auto* a = dynamic_cast<Aligner*>(o))
            aligner = a;
    if (!aligner && create)
        aligner = new Aligner(parent);
    return aligner;
}

} // namespace

void SetAlign(QWidget* control, TAlign align)
{
    control->setProperty(kAlignProperty, static_cast<int>(align));
    if (QWidget* parent = control->parentWidget()) {
        Aligner* aligner = AlignerOf(parent, true);
        aligner->Watch(control);
        aligner->Layout();
    }
}

TAlign GetAlign(const QWidget* control)
{
    const QVariant v = control->property(kAlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void Realign(QWidget* parent)
{
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && GetAlign(w) != alNone)
            AlignerOf(parent, true)->Watch(w);
    if (Aligner* aligner = AlignerOf(parent, false))
        aligner->Layout();
}

// --- forms --------------------------------------------------------------------------------

TForm::TForm(QWidget* AOwner) : TCustomControl(AOwner)
{
    if (!AOwner)
        hide();
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetColor(clBtnFace);
    qApp->installEventFilter(this);
}

TForm::~TForm()
{
    if (Application->GetMainForm() == this)
        Application->SetMainForm(nullptr);
}

void TForm::DoCreate()
{
    Dispatch(this, [this] { Fire(OnCreate, this); });
}

int TForm::GetClientWidth() const
{
    return width();
}

int TForm::GetClientHeight() const
{
    return height() - (FMenuBar ? FMenuBar->sizeHint().height() : 0);
}

void TForm::SetClientWidth(int w)
{
    resize(w, height());
}

void TForm::SetClientHeight(int h)
{
    resize(width(), h + (FMenuBar ? FMenuBar->sizeHint().height() : 0));
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == bsToolWindow)
        setWindowFlag(Qt::Tool, true);
    else if (style == bsDialog)
        setWindowFlag(Qt::Dialog, true);
}

void TForm::SetMenuBar(QWidget* bar)
{
    const int client = GetClientHeight();
    FMenuBar = bar;
    bar->setParent(this);
    bar->setFixedHeight(bar->sizeHint().height());
    SetAlign(bar, alTop);
    bar->show();
    // The alignment puts the bar first: it was created after the other controls.
    bar->lower();
    SetClientHeight(client);
    Realign(this);
}

void TForm::Place()
{
    if (FPlaced || parentWidget())
        return;
    FPlaced = true;
    if (FPosition == poScreenCenter) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect area = s->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

void TForm::showEvent(QShowEvent* event)
{
    Place();
    TCustomControl::showEvent(event);
}

void TForm::Show()
{
    const bool hidden = isHidden();
    show();
    raise();
    if (hidden)
        Dispatch(this, [this] { Fire(OnShow, this); });
}

TModalResult TForm::ShowModal()
{
    QDialog dialog;
    dialog.setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    const QSize size = this->size();
    // A form owned by another widget is a window of its own under it; it goes back
    // there afterwards, so that its owner still destroys it.
    QWidget* const owner = parentWidget();
    const Qt::WindowFlags flags = windowFlags();
    setParent(&dialog);
    layout->addWidget(this);
    show();
    dialog.resize(size);
    FModal = &dialog;
    FModalResult = mrNone;
    Dispatch(this, [this] { Fire(OnShow, this); });
    const auto restore = [this, size, owner, flags] {
        FModal = nullptr;
        hide();
        setParent(owner, flags);
        resize(size);
        Dispatch(this, [this] { Fire(OnHide, this); });
    };
    TModalResult result;
    try {
        result = UserInterface().ShowModal(dialog);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (FModalResult != mrNone)
        result = FModalResult;
    if (result == mrNone)
        result = mrCancel;
    FModalResult = result;
    return result;
}

void TForm::SetModalResult(TModalResult result)
{
    FModalResult = result;
    if (FModal && result != mrNone)
        FModal->done(result);
}

void TForm::Close()
{
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = Application->GetMainForm() == this ? caFree : caHide;
    Fire(OnClose, this, action);
    if (action == caNone)
        return;
    const bool shown = !isHidden();
    hide();
    if (shown)
        Dispatch(this, [this] { Fire(OnHide, this); });
    if (Application->GetMainForm() == this)
        Application->Terminate();
}

void TForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Dispatch(this, [this] { Close(); });
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    // Key preview: the form's key handlers see the keys of its controls first.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !(KeyPreview && isAncestorOf(widget))) || widget->window() != window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    int vk = VirtualKeyOf(key->key());
    if (vk == 0)
        return false;
    const TKeyEvent& handler = event->type() == QEvent::KeyPress ? OnKeyDown : OnKeyUp;
    if (!handler)
        return false;
    Dispatch(this, [&] { handler(this, vk, KeyShiftState(key)); });
    return vk == 0;
}

TForm* GetParentForm(QWidget* control)
{
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* form = dynamic_cast<TForm*>(w))
            return form;
    return nullptr;
}

TFrame::TFrame(QWidget* AOwner) : TCustomControl(AOwner) {}

// --- scroll box ---------------------------------------------------------------------------

TScrollBox::TScrollBox(QWidget* AOwner) : TCustomControl(AOwner)
{
    FBar = new QScrollBar(Qt::Vertical, this);
    SetColor(clBtnFace);
    FBar->setObjectName(QStringLiteral("vclScrollBoxBar"));
    QObject::connect(FBar, &QScrollBar::valueChanged, this,
                     [this](int v) { Dispatch(this, [this, v] { SetVertPosition(v); }); });
    UpdateBar();
}

int TScrollBox::GetVertRange() const
{
    int bottom = 0;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != FBar && !w->isHidden())
            bottom = std::max(bottom, w->geometry().bottom() + 1 + FPosition);
    }
    return bottom;
}

void TScrollBox::SetVertPosition(int position)
{
    const int limit = std::max(GetVertRange() - height(), 0);
    position = std::clamp(position, 0, limit);
    if (position == FPosition)
        return;
    ScrollTo(position);
    UpdateBar();
}

void TScrollBox::ScrollTo(int position)
{
    const int delta = FPosition - position;
    FPosition = position;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != FBar)
            w->move(w->x(), w->y() + delta);
}

void TScrollBox::UpdateBar()
{
    if (!FBar)
        return;
    const int w = FBar->sizeHint().width();
    FBar->setGeometry(width() - w, 0, w, height());
    const int limit = std::max(GetVertRange() - height(), 0);
    // Content that shrank (or a box that grew) takes the position back within the new
    // range, so that the controls, the position and the bar agree.
    if (FPosition > limit)
        ScrollTo(limit);
    const QSignalBlocker block(FBar);
    FBar->setRange(0, limit);
    FBar->setPageStep(std::max(height(), 1));
    FBar->setSingleStep(14);
    FBar->setValue(FPosition);
    FBar->setVisible(limit > 0);
    FBar->raise();
}

void TScrollBox::UpdateBarLater()
{
    // Before the bar is made (its own arrival) there is nothing to update.
    if (!FBar || std::exchange(FBarPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FBarPending = false;
            Dispatch(this, [this] { UpdateBar(); });
        },
        Qt::QueuedConnection);
}

void TScrollBox::Resize()
{
    UpdateBar();
    TCustomControl::Resize();
}

bool TScrollBox::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (event->type() == QEvent::ChildAdded && child->isWidgetType() && child != FBar)
            child->installEventFilter(this);
        UpdateBarLater();
    } else if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        Dispatch(this, [&] { SetVertPosition(FPosition - wheel->angleDelta().y() / 120 * 14 * 3); });
        return true;
    }
    return TCustomControl::event(event);
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (watched->parent() == this)
            UpdateBarLater();
        break;
    default: break;
    }
    return TCustomControl::eventFilter(watched, event);
}

} // namespace vcl
