// The application object with its exception hook, the screen cursor, and the
// dispatcher guard that keeps exceptions of event handlers out of Qt.
#pragma once

#include "vcl/uitypes.h"

#include <exception>
#include <functional>

namespace vcl {

// Sender and the exception that escaped an event handler.
using TExceptionEvent = std::function<void(TObject* Sender, std::exception_ptr E)>;

class TApplication : public TObject {
public:
    // Receives every exception that escapes a handler the layer dispatches. When
    // unassigned, a std::exception's text is shown in an error message box.
    TExceptionEvent OnException;

    // Hands the exception being handled to OnException; call it inside a catch block.
    // Never throws.
    void HandleException(TObject* Sender) noexcept;

    // Runs the pending events of the event loop.
    void ProcessMessages();
};

extern TApplication* const Application;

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

class TScreen : public TObject {
public:
    TCursor GetCursor() const { return FCursor; }
    // Sets the cursor of the whole application; crDefault lets each control show its own.
    void SetCursor(TCursor cursor);

private:
    TCursor FCursor = crDefault;
};

extern TScreen* const Screen;

} // namespace vcl
