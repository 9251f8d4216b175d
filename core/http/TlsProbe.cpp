#include "core/http/TlsProbe.h"

#include <dlfcn.h>

TlsInfo probeTls()
{
    void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
    void* ssl = crypto ? dlopen("libssl.so.3", RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (!ssl) {
        // libssl is only tried once libcrypto has loaded: only that one can be left to release.
        if (crypto)
            dlclose(crypto);
        return {};
    }

    TlsInfo info;
    info.available = true;
    using VersionFunction = const char* (*)(int);
    if (auto version = reinterpret_cast<VersionFunction>(dlsym(crypto, "OpenSSL_version")))
        info.version = QString::fromUtf8(version(0));
    return info;
}
