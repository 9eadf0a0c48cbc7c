// Event tables: per-class lists of message, command and notification entries,
// each chained to the base class's table.
//
// A window class declares its table with DECLARE_MESSAGE_MAP() and defines it
// in its source file:
//
//     BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//         ON_WM_PAINT()
//         ON_WM_LBUTTONDOWN()
//         ON_COMMAND(1024, &CMyWnd::OnZoomIn)
//         ON_NOTIFY(NM_CLICK, 1023, &CMyWnd::OnClickTree)
//         ON_MESSAGE(WM_APP, &CMyWnd::OnAppMessage)
//     END_MESSAGE_MAP()
//
// The ON_WM_ entries call the handler of the usual name and signature
// (OnPaint(), OnLButtonDown(UINT nFlags, CPoint point), ...), looked up in the
// class being defined, so a handler inherited from a base class is found too.
// ON_COMMAND, ON_NOTIFY and ON_MESSAGE take a pointer to a member function.
#pragma once

#include <functional>

#include "platform/gdi/geometry.h"
#include "platform/ui/win_messages.h"

class CCmdTarget;

// Cracks wParam and lParam, calls the handler, and gives the message's result.
using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

enum class AfxEntryKind : unsigned char {
    End,     // closes a table
    Message, // any message with this number
    Command, // WM_COMMAND with this notification code and control id
    Notify,  // WM_NOTIFY with this notification code and control id
    // WM_COMMAND with this notification code and a control id in [nID, nLastID]
    CommandRange,
};

struct AFX_MSGMAP_ENTRY {
    AfxEntryKind kind;
    UINT nMessage;
    UINT nCode;
    UINT nID;
    AFX_PMSG pfn;
    UINT nLastID = 0; // CommandRange only
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)(); // null for the root of the chain
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The first entry along the chain from map to its root that takes the message,
// or null. A class's own entries come before its base class's, and within one
// table the earlier entry wins.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam,
                                            LPARAM lParam);

namespace afx_detail {
inline CPoint PointFromLParam(LPARAM lParam) {
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}
} // namespace afx_detail

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {

// clang-format off
#define END_MESSAGE_MAP()                                                                          \
            {AfxEntryKind::End, 0, 0, 0, nullptr}};                                                \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, &entries[0]};             \
        return &map;                                                                               \
    }
// clang-format on

// Handlers with no result give 0.
#define AFX_VOID_ENTRY(message, call)                                                              \
    {AfxEntryKind::Message, message, 0, 0,                                                         \
     [](CCmdTarget* wnd, [[maybe_unused]] WPARAM wParam,                                           \
        [[maybe_unused]] LPARAM lParam) -> LRESULT {                                               \
         static_cast<ThisClass*>(wnd)->call;                                                       \
         return 0;                                                                                 \
     }},

// void OnPaint()
#define ON_WM_PAINT() AFX_VOID_ENTRY(WM_PAINT, OnPaint())
// void OnDestroy()
#define ON_WM_DESTROY() AFX_VOID_ENTRY(WM_DESTROY, OnDestroy())
#define ON_WM_MOUSELEAVE() AFX_VOID_ENTRY(WM_MOUSELEAVE, OnMouseLeave())

// void OnXxx(UINT nFlags, CPoint point): key flags and the point in client coordinates.
#define AFX_MOUSE_ENTRY(message, handler)                                                          \
    AFX_VOID_ENTRY(message, handler(static_cast<UINT>(wParam), afx_detail::PointFromLParam(lParam)))
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)

// BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt): pt in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                         \
    {AfxEntryKind::Message, WM_MOUSEWHEEL, 0, 0,                                                   \
     [](CCmdTarget* wnd, WPARAM wParam, LPARAM lParam) -> LRESULT {                                \
         return static_cast<ThisClass*>(wnd)->OnMouseWheel(                                        \
             static_cast<UINT>(GET_KEYSTATE_WPARAM(wParam)), GET_WHEEL_DELTA_WPARAM(wParam),       \
             afx_detail::PointFromLParam(lParam));                                                 \
     }},

// void memberFxn(): a command with this id, such as a menu choice or a button click
// (notification code 0).
#define ON_COMMAND(id, memberFxn)                                                                  \
    {AfxEntryKind::Command, WM_COMMAND, 0, static_cast<UINT>(id),                                  \
     [](CCmdTarget* wnd, WPARAM, LPARAM) -> LRESULT {                                              \
         std::invoke(memberFxn, static_cast<ThisClass*>(wnd));                                     \
         return 0;                                                                                 \
     }},

// void memberFxn(): the notification code from the control with this id.
#define ON_CONTROL(code, id, memberFxn)                                                            \
    {AfxEntryKind::Command, WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id),            \
     [](CCmdTarget* wnd, WPARAM, LPARAM) -> LRESULT {                                              \
         std::invoke(memberFxn, static_cast<ThisClass*>(wnd));                                     \
         return 0;                                                                                 \
     }},

// void memberFxn(): a button's click (BN_CLICKED) sent by the control with this id.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(0 /* BN_CLICKED */, id, memberFxn)

// void memberFxn(): the text of the edit control with this id changed (EN_CHANGE).
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300 /* EN_CHANGE */, id, memberFxn)

// void memberFxn(UINT id): the notification code from a control with an id
// from first to last (BN_CLICKED from a set of buttons, say).
#define ON_CONTROL_RANGE(code, first, last, memberFxn)                                             \
    {AfxEntryKind::CommandRange,                                                                   \
     WM_COMMAND,                                                                                   \
     static_cast<UINT>(code),                                                                      \
     static_cast<UINT>(first),                                                                     \
     [](CCmdTarget* wnd, WPARAM wParam, LPARAM) -> LRESULT {                                       \
         std::invoke(memberFxn, static_cast<ThisClass*>(wnd), static_cast<UINT>(LOWORD(wParam)));  \
         return 0;                                                                                 \
     },                                                                                            \
     static_cast<UINT>(last)},

// void memberFxn(UINT id): a command with an id from first to last.
#define ON_COMMAND_RANGE(first, last, memberFxn) ON_CONTROL_RANGE(0, first, last, memberFxn)

// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND()                                                                         \
    AFX_VOID_ENTRY(WM_SYSCOMMAND, OnSysCommand(static_cast<UINT>(wParam), lParam))
// void OnSize(UINT nType, int cx, int cy): SIZE_RESTORED, SIZE_MINIMIZED or
// SIZE_MAXIMIZED, and the client area's new size.
#define ON_WM_SIZE()                                                                               \
    AFX_VOID_ENTRY(WM_SIZE, OnSize(static_cast<UINT>(wParam),                                      \
                                   static_cast<int>(LOWORD(static_cast<UINT_PTR>(lParam))),        \
                                   static_cast<int>(HIWORD(static_cast<UINT_PTR>(lParam)))))
// void OnClose()
#define ON_WM_CLOSE() AFX_VOID_ENTRY(WM_CLOSE, OnClose())
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER() AFX_VOID_ENTRY(WM_TIMER, OnTimer(static_cast<UINT_PTR>(wParam)))
// void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags): the repeat count is
// lParam's low word, the flags its high word.
#define ON_WM_KEYDOWN()                                                                            \
    AFX_VOID_ENTRY(WM_KEYDOWN,                                                                     \
                   OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<UINT_PTR>(lParam)),     \
                             HIWORD(static_cast<UINT_PTR>(lParam))))
// HCURSOR OnQueryDragIcon(): the picture shown while a minimised window is dragged.
#define ON_WM_QUERYDRAGICON()                                                                      \
    {AfxEntryKind::Message, WM_QUERYDRAGICON, 0, 0,                                                \
     [](CCmdTarget* wnd, WPARAM, LPARAM) -> LRESULT {                                              \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(wnd)->OnQueryDragIcon());        \
     }},

// void memberFxn(NMHDR* header, LRESULT* result): the result slot starts at 0 and
// is what the sender gets back.
#define ON_NOTIFY(code, id, memberFxn)                                                             \
    {AfxEntryKind::Notify, WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id),              \
     [](CCmdTarget* wnd, WPARAM, LPARAM lParam) -> LRESULT {                                       \
         LRESULT result = 0;                                                                       \
         std::invoke(memberFxn, static_cast<ThisClass*>(wnd), reinterpret_cast<NMHDR*>(lParam),    \
                     &result);                                                                     \
         return result;                                                                            \
     }},

// LRESULT memberFxn(WPARAM wParam, LPARAM lParam)
#define ON_MESSAGE(message, memberFxn)                                                             \
    {AfxEntryKind::Message, static_cast<UINT>(message), 0, 0,                                      \
     [](CCmdTarget* wnd, WPARAM wParam, LPARAM lParam) -> LRESULT {                                \
         return std::invoke(memberFxn, static_cast<ThisClass*>(wnd), wParam, lParam);              \
     }},
