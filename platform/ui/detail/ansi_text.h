// Texts of the "A" calls: bytes in the system's own encoding, as the locale says (UTF-8 on
// most systems), which is also how the system names files. Bytes that do not decode are
// shown as \xNN, never dropped.
#pragma once

#include <string>

#include <QString>

#include "platform/win_types.h"

QString TextFromAnsi(LPCSTR text);

// The text in the system's encoding.
std::string AnsiFromText(const QString& text);
