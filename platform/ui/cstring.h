// CString: a text the window layer's callers compose and pass around.
#pragma once

#include <string>

#include "platform/win_types.h"

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_text(text != nullptr ? text : "") {}

    // The string resource of that number; FALSE, leaving the text empty, when
    // there is none.
    BOOL LoadString(UINT id);
    // Composes the text with a printf-style format.
    void Format(LPCSTR format, ...);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    operator LPCSTR() const { return m_text.c_str(); }
    LPCSTR GetString() const { return m_text.c_str(); }

    CString& operator+=(LPCSTR text) {
        m_text += text != nullptr ? text : "";
        return *this;
    }
    bool operator==(LPCSTR text) const { return m_text == (text != nullptr ? text : ""); }

private:
    std::string m_text;
};
