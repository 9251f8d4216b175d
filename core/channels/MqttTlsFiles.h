#pragma once

#include <QString>

// The files of a TLS connection to the MQTT broker, as paths already looked up. No CA file: the
// system's trusted CAs. No key file: the key stands in the certificate file.
struct MqttTlsFiles {
    QString caFile;
    QString certFile;
    QString keyFile;
};
