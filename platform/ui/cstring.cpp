// CString's resource lookup and formatting.
#include "platform/ui/cstring.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui/resources.h"

BOOL CString::LoadString(UINT id) {
    LPCSTR text = FindStringResource(id);
    // A missing resource also replaces the previous text, so a failed load never leaves stale
    // contents.
    m_text = text != nullptr ? text : "";
    return text != nullptr;
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass consumes args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        m_text.clear();
        return;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(length));
    // Assigned last, so an argument may point into this string's own text.
    m_text = std::move(text);
}
