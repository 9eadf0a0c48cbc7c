#include "platform/ui/detail/ansi_text.h"

#include <QByteArray>
#include <QFile>

namespace {

// The longest byte sequence that one character of any encoding here takes.
constexpr qsizetype kLongestCharacter = 4;

// Whether the bytes are text of the system's encoding: they decode, and back to themselves.
bool Decodes(const QByteArray& bytes, QString* text) {
    *text = QFile::decodeName(bytes);
    return QFile::encodeName(*text) == bytes;
}

} // namespace

QString TextFromAnsi(LPCSTR text) {
    if (text == nullptr)
        return QString();
    const QByteArray bytes(text);
    QString shown;
    if (Decodes(bytes, &shown))
        return shown;
    // Character by character: the shortest run of bytes that decodes is one character, and
    // a byte that begins none is shown by its number.
    shown.clear();
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype taken = 0;
        QString character;
        for (qsizetype length = 1; length <= kLongestCharacter && at + length <= bytes.size();
             ++length) {
            if (Decodes(bytes.mid(at, length), &character) && !character.isEmpty()) {
                taken = length;
                break;
            }
        }
        if (taken == 0) {
            shown += QString::asprintf("\\x%02x", static_cast<unsigned char>(bytes[at]));
            taken = 1;
        } else {
            shown += character;
        }
        at += taken;
    }
    return shown;
}

std::string AnsiFromText(const QString& text) {
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
