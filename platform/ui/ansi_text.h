// Texts of the "A" calls: one byte per character in the single-byte code page,
// which is Latin-1 here, so every byte value stays exactly one character.
#pragma once

#include <string>

#include <QString>

#include "platform/win_types.h"

inline QString TextFromAnsi(LPCSTR text) {
    return text != nullptr ? QString::fromLatin1(text) : QString();
}

// Characters outside Latin-1 become '?', as the platform's conversion does.
inline std::string AnsiFromText(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
