#include "components/dockpagecontrol.h"

#include "vcl/statusbar.h"

using namespace vcl;

namespace {

// The first child widget that is a control of the parent, not a window of its own.
QWidget* FirstControl(QWidget* parent)
{
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow())
            return widget;
    }
    return nullptr;
}

} // namespace

void MoveControls(QWidget* from, QWidget* to)
{
    while (QWidget* control = FirstControl(from)) {
        const bool visible = !control->isHidden();
        control->setParent(to);
        control->setVisible(visible);
    }
}

// --- page control --------------------------------------------------------------------

TDockPageControl::TDockPageControl(QWidget* AOwner) : TPageControl(AOwner) {}

TDockPageControl::~TDockPageControl() = default;

void TDockPageControl::release(QWidget* form)
{
    for (auto it = floatingForms.begin(); it != floatingForms.end(); ++it) {
        if (it->second == form) {
            floatingForms.erase(it);
            return;
        }
    }
}

void TDockPageControl::setBorderStyle(TFormBorderStyle value)
{
    if (value == dockFormBorderStyle)
        return;
    dockFormBorderStyle = value;
    for (const auto& [key, form] : floatingForms)
        form->SetBorderStyle(value);
}

TCustomForm* TDockPageControl::FloatingForm(unsigned key) const
{
    const auto it = floatingForms.find(key);
    return it == floatingForms.end() ? nullptr : it->second;
}

void TDockPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TPageControl::MouseDown(Button, Shift, X, Y);
    if (!Shift.Contains(ssDouble) || !Shift.Contains(ssLeft))
        return;
    TTabSheet* page = GetActivePage();
    if (!page || page->GetTabIndex() < 0)
        return; // no page to float
    const unsigned key = static_cast<unsigned>(page->GetTabIndex());

    if (const auto it = floatingForms.find(key); it != floatingForms.end()) {
        TCustomForm* form = it->second;
        form->Close();
        floatingForms.erase(key);
        return;
    }

    auto* form = new TDockPageForm(this, page);
    form->SetClientWidth(page->GetClientWidth());
    form->SetClientHeight(page->GetClientHeight());
    QWidget* top = page;
    while (top->parentWidget())
        top = top->parentWidget();
    String caption;
    if (const auto* topForm = dynamic_cast<const TCustomForm*>(top))
        caption = topForm->GetCaption() + QStringLiteral("   ");
    form->SetCaption(caption + page->GetCaption());
    MoveControls(page, form);
    floatingForms[key] = form;
    form->Show();
}

// --- floating form ---------------------------------------------------------------------

TDockPageForm::TDockPageForm(QWidget* AOwner, QWidget* sheet) : TCustomForm(AOwner), hostSheet(sheet)
{
    statusBar = new TCustomStatusBar(this);
    statusBar->SetSimplePanel(true);
    statusBar->SetAutoHint(true);
    oldWindowProc = WindowProc;
    WindowProc = [this](TMessage& Message) { FormWindowProc(Message); };
    if (const auto* owner = dynamic_cast<const TDockPageControl*>(AOwner))
        SetBorderStyle(owner->GetDockFormBorderStyle());
}

TDockPageForm::~TDockPageForm()
{
    delete statusBar.data();
}

void TDockPageForm::FormWindowProc(TMessage& Message)
{
    if (Message.Msg == WM_NCLBUTTONDBLCLK) {
        SetWindowState(GetWindowState() == wsMaximized ? wsNormal : wsMaximized);
        return;
    }
    oldWindowProc(Message);
}

void TDockPageForm::DoClose(TCloseAction& Action)
{
    TCustomForm::DoClose(Action);
    if (hostSheet) {
        SetClientWidth(hostSheet->width());
        SetClientHeight(hostSheet->height());
        Resize();
        MoveControls(this, hostSheet);
    }
    if (auto* owner = dynamic_cast<TDockPageControl*>(parentWidget()))
        owner->release(this);
    Release();
}
