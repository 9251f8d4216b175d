#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct zip;

// The help package: a ZIP archive held in memory, read by member name. Nothing is ever written
// to it.
class HelpPackage {
public:
    // Reads the member directory of the archive. Throws std::runtime_error when the bytes are no
    // readable ZIP archive.
    explicit HelpPackage(QByteArray archive);
    ~HelpPackage();
    HelpPackage(const HelpPackage&) = delete;
    HelpPackage& operator=(const HelpPackage&) = delete;

    int count() const;
    // Full name of member `index` (0 to count() - 1, archive order), folders included.
    QString name(int index) const;
    // The uncompressed bytes of the member whose name equals `name` without regard to ASCII case.
    // Empty when no member has that name or it cannot be decompressed: callers treat an empty
    // member like a missing one.
    QByteArray extract(const QString& name) const;

private:
    struct ZipDiscard {
        void operator()(zip* archive) const;
    };

    QByteArray m_bytes;  // libzip reads straight from this buffer for the package's whole life
    std::unique_ptr<zip, ZipDiscard> m_zip;
};
