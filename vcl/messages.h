// Window messages for the controls that let their owner replace their window
// procedure: a message goes to the control's WindowProc, which starts as the
// control's own WndProc; a replacement usually keeps the old one and calls it.
#pragma once

#include <cstdint>
#include <functional>

namespace vcl {

struct TMessage {
    unsigned Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

using TWndMethod = std::function<void(TMessage& Message)>;

// Asks a control to show its cursor again: the screen cursor while one is set, else
// the control's own.
constexpr unsigned WM_SETCURSOR = 0x0020;
constexpr unsigned WM_GETDLGCODE = 0x0087;
constexpr unsigned WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_VSCROLL = 0x0115;

// Results of WM_GETDLGCODE.
constexpr intptr_t DLGC_WANTARROWS = 0x0001;
constexpr intptr_t DLGC_WANTTAB = 0x0002;
constexpr intptr_t DLGC_WANTCHARS = 0x0080;

// A receiver of messages: Perform sends one through WindowProc, which starts as the
// receiver's own WndProc.
class TMessageTarget {
public:
    TMessageTarget() : WindowProc([this](TMessage& Message) { WndProc(Message); }) {}
    virtual ~TMessageTarget() = default;
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    // Sends a message through WindowProc and returns its result.
    intptr_t Perform(unsigned Msg, intptr_t WParam = 0, intptr_t LParam = 0)
    {
        TMessage message{Msg, WParam, LParam, 0};
        if (WindowProc)
            WindowProc(message);
        return message.Result;
    }

    TWndMethod WindowProc;

protected:
    // The receiver's own handling; the default handles nothing.
    virtual void WndProc(TMessage&) {}
};

} // namespace vcl
