#include "gui/SavedFile.h"

#include <QFileDialog>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

QString askSaveFileName(QWidget* parent, const QString& suggestedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    // Qt's own dialog speaks the program's German; a desktop's dialog would speak the desktop's
    // language instead.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(suggestedName);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void writeWholeFile(const QString& target, const QByteArray& bytes)
{
    QSaveFile file(target);
    // Unbuffered: a write cut short shows in the count written. A buffered file would flush the
    // part that fits and let the rest go unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error(u"Cannot create \"%1\": %2"_s.arg(target, file.errorString()).toStdString());
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw std::runtime_error(u"Cannot write \"%1\": %2"_s.arg(target, reason).toStdString());
        }
        written += count;
    }
    if (!file.commit())
        throw std::runtime_error(u"Cannot write \"%1\": %2"_s.arg(target, file.errorString()).toStdString());
}
