// A top-level window built in code. Its owner (may be null) destroys it with itself;
// the form stays a window of its own. Closing it (Close, or the window's close
// button) runs DoClose, whose action decides what follows: caHide hides the form (the
// default), caFree hides and releases it, caMinimize minimises it, caNone keeps it.
#pragma once

#include "vcl/controls.h"
#include "vcl/messages.h"

namespace vcl {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TCustomForm : public TControl {
public:
    explicit TCustomForm(QWidget* AOwner);
    ~TCustomForm() override;

    String GetCaption() const { return windowTitle(); }
    void SetCaption(const String& caption) { setWindowTitle(caption); }
    void SetClientWidth(int v) { SetWidth(v); }
    void SetClientHeight(int v) { SetHeight(v); }
    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TWindowState GetWindowState() const { return FWindowState; }
    void SetWindowState(TWindowState state);

    void Show();
    void Hide();
    void Close();
    // Destroys the form once the event in progress is handled.
    void Release();

    TCloseEvent OnClose;

protected:
    // Fires OnClose.
    virtual void DoClose(TCloseAction& Action);
    void closeEvent(QCloseEvent* event) override;

private:
    TFormBorderStyle FBorderStyle = bsSizeable;
    TWindowState FWindowState = wsNormal;
};

} // namespace vcl
