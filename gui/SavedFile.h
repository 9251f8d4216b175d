#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Asks where to save, in Qt's own dialog; "" when the user cancels.
QString askSaveFileName(QWidget* parent, const QString& suggestedName);

// Writes the bytes beside the target and puts them in its place only when complete: a full disk
// or a quota leaves the file that stood there as it was. Throws std::runtime_error with the
// reason when it cannot.
void writeWholeFile(const QString& target, const QByteArray& bytes);
