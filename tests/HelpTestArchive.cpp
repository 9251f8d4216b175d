/*
 * Builds a ZIP archive in memory with libzip and returns its bytes. A growing buffer source takes
 * the place of a file: the members are added, zip_close writes the archive into the buffer, and
 * the buffer is then read back. Failed steps end in fail, which throws.
 */
#include "HelpTestArchive.h"

#include <zip.h>

#include <cstdio>
#include <string>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* step, const std::string& reason)
{
    throw std::runtime_error(std::string("Cannot write a test archive (") + step + "): " + reason);
}

} // namespace

QByteArray makeZipArchive(const QList<ArchiveMember>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        fail("buffer", zip_error_strerror(&error));
    // The buffer must outlive zip_close, which writes the archive into it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        fail("open", zip_error_strerror(&error));
    }

    for (const ArchiveMember& member : members) {
        // libzip does not copy the bytes here but reads them during zip_close, so the members must
        // stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, member.bytes.constData(), zip_uint64_t(member.bytes.size()), 0);
        const QByteArray name = member.name.toUtf8();
        const zip_int64_t index = data ? zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // Copied first, because the text belongs to the archive that zip_discard frees.
            const std::string reason = zip_strerror(archive);
            // Only a successful zip_file_add takes over data; after a failure it still has to be
            // freed here.
            if (data)
                zip_source_free(data);
            zip_discard(archive);
            zip_source_free(buffer);
            fail("add", reason);
        }
        zip_set_file_compression(archive, zip_uint64_t(index), member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        zip_source_free(buffer);
        fail("close", reason);
    }

    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        bytes.resize(qsizetype(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}
