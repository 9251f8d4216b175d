/*
 * Opens a ZIP archive from a byte buffer through libzip, lists its members and unpacks one at a
 * time into a new byte array. The constructor either leaves m_zip open or throws, so the other
 * methods use the handle without testing it. A failed extraction is not reported as an error.
 */
#include "gui/help/HelpPackage.h"

#include <zip.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

void HelpPackage::ZipDiscard::operator()(zip* archive) const
{
    zip_discard(archive);
}

HelpPackage::HelpPackage(QByteArray archive)
    : m_bytes(std::move(archive))
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the buffer with m_bytes. That member is declared before m_zip, so
    // the archive is discarded first on destruction and the buffer freed after it; keep this
    // order.
    zip_source_t* source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!opened) {
        // A failed open leaves the source with the caller, while a successful one hands it to the
        // archive.
        if (source)
            zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw std::runtime_error((u"Cannot open the help package: "_s + reason).toStdString());
    }
    zip_error_fini(&error);
    m_zip.reset(opened);
}

HelpPackage::~HelpPackage() = default;

int HelpPackage::count() const
{
    return int(zip_get_num_entries(m_zip.get(), 0));
}

QString HelpPackage::name(int index) const
{
    return QString::fromUtf8(zip_get_name(m_zip.get(), zip_uint64_t(index), 0));
}

QByteArray HelpPackage::extract(const QString& name) const
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return {};
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return {};
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0));
    if (!file)
        return {};
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const zip_int64_t read = zip_fread(file.get(), bytes.data() + filled, zip_uint64_t(bytes.size() - filled));
        // Covers a read error (-1) and data that ends before the stated size (0), so a partly
        // filled buffer is not returned.
        if (read <= 0)
            return {};
        filled += qsizetype(read);
    }
    // Reading on to the end is what makes libzip check the member's CRC.
    char beyond = 0;
    if (zip_fread(file.get(), &beyond, 1) != 0)
        return {};
    return bytes;
}
