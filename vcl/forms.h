// The application object with its exception hook and hints, the screen cursor, the
// dispatcher guard that keeps exceptions of event handlers out of Qt, control
// alignment, forms, frames and scroll boxes.
#pragma once

#include "vcl/controls.h"
#include "vcl/customform.h"
#include "vcl/uitypes.h"

#include <exception>
#include <functional>
#include <vector>

class QDialog;
class QKeyEvent;
class QScrollBar;

namespace vcl {

// Sender and the exception that escaped an event handler.
using TExceptionEvent = std::function<void(TObject* Sender, std::exception_ptr E)>;

class TApplicationEvents;
class TForm;

class TApplication : public TObject {
public:
    // Receives every exception that escapes a handler the layer dispatches, unless an
    // application-events component takes it first. When neither is assigned, a
    // std::exception's text is shown in an error message box.
    TExceptionEvent OnException;
    // The long part of a hint changed (see GetHint).
    TNotifyEvent OnHint;

    // Hands the exception being handled to the hooks; call it inside a catch block.
    // Never throws.
    void HandleException(TObject* Sender) noexcept;
    // Shows an exception as the application does when no hook takes it.
    void ShowException(std::exception_ptr E) noexcept;

    // Runs the pending events of the event loop.
    void ProcessMessages();
    // Runs the event loop until the main form closes.
    void Run();
    void Terminate();

    String GetTitle() const { return FTitle; }
    void SetTitle(const String& title);
    bool MainFormOnTaskBar = false;
    // The first form created through CreateForm.
    TForm* GetMainForm() const { return FMainForm; }
    void SetMainForm(TForm* form) { FMainForm = form; }

    // The long part of the hint of the control under the mouse ("short|long": after
    // the bar; the whole text when it has none). Status bars with AutoHint show it.
    String GetHint() const { return FHint; }
    void SetHint(const String& hint);
    // Follows the mouse over controls and keeps GetHint up to date.
    void TrackHints();

    // Creates a form owned by the application; the first becomes the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        reference = new Form(nullptr);
        if (!FMainForm)
            FMainForm = reference;
    }

private:
    friend class TApplicationEvents;
    String FTitle;
    String FHint;
    TForm* FMainForm = nullptr;
    bool FTracking = false;
    std::vector<TApplicationEvents*> FEvents;
};

extern TApplication* const Application;

// The short part of a hint (before the bar) and the long part (after it; the whole
// hint when there is no bar).
String GetShortHint(const String& hint);
String GetLongHint(const String& hint);

// Runs an event handler; an exception that escapes it goes to the application's
// exception hook and no further.
template <class Handler>
void Dispatch(TObject* sender, Handler&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        Application->HandleException(sender);
    }
}

// Receives the application's exceptions; with several, each in creation order until
// one calls CancelDispatch.
class TApplicationEvents : public TObject {
public:
    explicit TApplicationEvents(QObject* AOwner = nullptr);
    ~TApplicationEvents() override;
    TApplicationEvents(const TApplicationEvents&) = delete;
    TApplicationEvents& operator=(const TApplicationEvents&) = delete;

    TExceptionEvent OnException;
    // Stops the event in progress from reaching the components after this one.
    void CancelDispatch() { FCancelled = true; }

private:
    friend class TApplication;
    bool FCancelled = false;
};

class TScreen : public TObject {
public:
    TCursor GetCursor() const { return FCursor; }
    // Sets the cursor of the whole application; crDefault lets each control show its own.
    void SetCursor(TCursor cursor);

private:
    TCursor FCursor = crDefault;
};

extern TScreen* const Screen;

// Sets the screen cursor for the life of the guard and then puts the previous one back,
// also when an exception leaves the scope.
class CursorGuard {
public:
    explicit CursorGuard(TCursor cursor) : previous_(Screen->GetCursor()) { Screen->SetCursor(cursor); }
    ~CursorGuard() { Screen->SetCursor(previous_); }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    TCursor previous_;
};

// --- keys ---------------------------------------------------------------------------

// Virtual key codes of the original platform.
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
              VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
              VK_DELETE = 46, VK_F1 = 112, VK_ADD = 107, VK_SUBTRACT = 109;
// The virtual key of a Qt key (letters and digits are their upper-case character); 0 when none.
int VirtualKeyOf(int qtKey);
// The shift state of a key event's modifiers.
TShiftState KeyShiftState(const QKeyEvent* event);

// Sender, virtual key (the handler may set it to 0 to swallow it) and shift state.
using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;

// --- alignment ----------------------------------------------------------------------

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Aligns a control in its parent: alTop and alBottom controls take the full width and
// keep their height, alLeft and alRight the height that is left and keep their width,
// alClient takes what remains; each kind in the order the controls were created. The
// parent lays its aligned controls out again whenever it or one of them changes size
// or visibility. A parent's contents margins are kept free.
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);
// Lays out the aligned children of a widget now.
void Realign(QWidget* parent);

// --- forms and frames ---------------------------------------------------------------

enum TPosition { poDesigned, poScreenCenter };

// A window. A form without owner is a top-level window; its caption is the window title.
class TForm : public TCustomControl {
public:
    explicit TForm(QWidget* AOwner);
    ~TForm() override;

    String GetCaption() const { return windowTitle(); }
    void SetCaption(const String& caption) { setWindowTitle(caption); }
    // The area inside the menu bar.
    void SetClientWidth(int w);
    void SetClientHeight(int h);
    int GetClientWidth() const;
    int GetClientHeight() const;
    void SetPosition(TPosition position) { FPosition = position; }
    void SetBorderStyle(TFormBorderStyle style);
    // The form sees key events before its controls.
    bool KeyPreview = false;

    // The menu bar widget; the menu of Menus attaches itself here.
    void SetMenuBar(QWidget* bar);
    QWidget* GetMenuBar() const { return FMenuBar; }

    void Show();
    // Shows the form modally (through the user-interface seam) until a button sets
    // ModalResult or the form is closed; returns the result.
    TModalResult ShowModal();
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result);
    // Closes the form: OnClose decides; the main form's close ends the application.
    void Close();

    TNotifyEvent OnCreate;
    // Fire when Show or ShowModal shows the form and when it is hidden again (Close,
    // the end of the modal loop).
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    // Fires OnCreate; a derived form calls it at the end of its constructor.
    void DoCreate();
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Place();
    QWidget* FMenuBar = nullptr;
    QDialog* FModal = nullptr;
    TModalResult FModalResult = mrNone;
    TPosition FPosition = poDesigned;
    bool FPlaced = false;
};

// The form a control sits on; null when none.
TForm* GetParentForm(QWidget* control);

// A container built in code and placed on a form (the frame of a form designer).
class TFrame : public TCustomControl {
public:
    explicit TFrame(QWidget* AOwner);
    // While the frame is being destroyed (csDestroying).
    bool Destroying() const { return FDestroying; }

protected:
    // Derived destructors call it first.
    void BeginDestroy() { FDestroying = true; }

private:
    bool FDestroying = false;
};

// A container that scrolls its controls vertically: the scroll position moves the
// controls themselves, as the original platform does, so a control placed at top t
// while the box is scrolled by p appears at t and lies at t + p in the scrolled area.
class TScrollBox : public TCustomControl {
public:
    explicit TScrollBox(QWidget* AOwner);
    // The vertical scroll position in pixels.
    int GetVertPosition() const { return FPosition; }
    void SetVertPosition(int position);
    // The height of the scrolled area: the lowest bottom of the visible controls.
    int GetVertRange() const;

protected:
    void Resize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void UpdateBar();
    // Moves the controls to the position; the bar is left as it is.
    void ScrollTo(int position);
    // The bar's update after a child's change, made once when the events at hand have
    // been handled: a box taking in many controls measures them once, not per control.
    void UpdateBarLater();
    QScrollBar* FBar = nullptr;
    int FPosition = 0;
    bool FBarPending = false;
};

} // namespace vcl
