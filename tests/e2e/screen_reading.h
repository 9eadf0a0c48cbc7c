// Reading what a screenshot shows a person: colours in an area, and text by OCR.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// How many pixels of each map colour an area holds.
struct MapColours {
    int red = 0;
    int green = 0;
    int blue = 0;
    int gray = 0;
    int yellow = 0;
    int black = 0;
    int other = 0;
};

MapColours CountMapColours(const QImage& shot, QRect area);

// The gray level that most pixels of the area have: the face of a button, whatever its text.
int CommonGray(const QImage& shot, QRect area);

// The text that tesseract reads in an area, scaled up first (screen fonts are too small for
// it), with only the given characters allowed. Empty and `error` set when it failed.
QString ReadText(const QImage& shot, QRect area, const QString& allowedCharacters, QString* error);

// 1 for equal texts, falling towards 0 with the edit distance.
double TextSimilarity(const QString& a, const QString& b);
