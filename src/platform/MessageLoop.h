// Per-thread message queues, message-only windows, registered messages and timers.
// Any thread may post; messages reach the window's own thread in posting order.
// WM_TIMER is made when the queue is empty and a timer is due, and never piles up.
// A handler may pump messages itself; a window destroyed inside a dispatch gets no
// further messages. A VerifyFailure thrown by a handler fails that message only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace os {

using HWND = struct WindowHandle*;  // an id, never dereferenced
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

using WindowProc = std::function<LRESULT(HWND, uint32_t message, WPARAM, LPARAM)>;

// A message id unique to the name (compared without ASCII case), from 0xC000;
// 0 when the name is empty or the ids are used up. Any thread.
uint32_t RegisterWindowMessage(std::u16string_view name);

// Creates a message-only window owned by the calling thread; null when proc is empty.
HWND CreateMessageWindow(WindowProc proc);
// Destroys a window of any thread: its timers stop and its queued messages are dropped.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

// Queues a message for the window's thread. False (last error set) when the
// window is gone or its queue is full. Any thread.
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Runs the handler and answers its result: at once on the window's own thread,
// otherwise through that thread's queue, waiting for it. 0 when the window is gone.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Sets or resets timer `id` (non-zero) of the window to fire every elapse ms;
// answers id, or 0 when the window is gone or id is 0. Any thread.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs);
// False when the window holds no such timer.
bool KillTimer(HWND window, uintptr_t id);

// Dispatches the calling thread's messages until PostQuitMessage; answers its code.
int RunMessageLoop();
// Dispatches messages and timers until `until` answers true (checked before each
// wait) or timeoutMs of real time pass; answers whether `until` was met. With a
// null `until` it dispatches for the whole time-out (0: what is ready now).
bool PumpMessages(const std::function<bool()>& until, uint32_t timeoutMs);
void PostQuitMessage(int code);

// The most messages the calling thread's queue holds before posts fail (10000 at start).
void SetMessageQueueLimit(uint32_t limit);

}  // namespace os
