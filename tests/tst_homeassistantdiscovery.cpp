#include "core/channels/HomeAssistantDiscovery.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The object id under which Home Assistant keeps the sensor: stable for one watcher, different
// for two, and only in the characters discovery allows.
class TestHomeAssistantDiscovery : public QObject {
    Q_OBJECT

private slots:
    void objectId_data();
    void objectId();
    void objectIdsOfTwoWatchersDiffer_data();
    void objectIdsOfTwoWatchersDiffer();
};

void TestHomeAssistantDiscovery::objectId_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("readablePart");  // the id before its eight hex digits

    QTest::newRow("plain") << u"nas"_s << u"haus/wan/ip"_s << u"quorix_nas_haus_wan_ip_"_s;
    QTest::newRow("capitals and a dotted host") << u"Pi4.fritz.box"_s << u"WAN/IPv6"_s << u"quorix_pi4_fritz_box_wan_ipv6_"_s;
    QTest::newRow("hyphen kept, runs of others become one _") << u"home-server"_s << u"wan//ip  (v4)"_s
                                                              << u"quorix_home-server_wan_ip_v4_"_s;
    QTest::newRow("umlauts and a leading slash") << u"küche"_s << u"/wan/ip"_s << u"quorix_k_che_wan_ip_"_s;
    QTest::newRow("nothing usable in the topic") << u"nas"_s << u"§$%"_s << u"quorix_nas_"_s;
}

void TestHomeAssistantDiscovery::objectId()
{
    QFETCH(QString, hostName);
    QFETCH(QString, topic);
    QFETCH(QString, readablePart);

    const QString id = discoveryObjectId(hostName, topic);
    QVERIFY2(QRegularExpression(u"^[a-z0-9_-]+$"_s).match(id).hasMatch(), qPrintable(id));
    QCOMPARE(id.left(id.size() - 8), readablePart);
    // The same watcher after a restart.
    QCOMPARE(discoveryObjectId(hostName, topic), id);
    QCOMPARE(discoveryConfigTopic(u"homeassistant"_s, id), (u"homeassistant/sensor/"_s + id + u"/config"_s).toUtf8());
}

void TestHomeAssistantDiscovery::objectIdsOfTwoWatchersDiffer_data()
{
    QTest::addColumn<QString>("host1");
    QTest::addColumn<QString>("topic1");
    QTest::addColumn<QString>("host2");
    QTest::addColumn<QString>("topic2");

    QTest::newRow("IPv4 and IPv6 of one machine") << u"nas"_s << u"wan/ip"_s << u"nas"_s << u"wan/ip6"_s;
    QTest::newRow("topics that read alike") << u"nas"_s << u"wan/ip"_s << u"nas"_s << u"wan_ip"_s;
    QTest::newRow("letter case only") << u"nas"_s << u"wan/ip"_s << u"nas"_s << u"WAN/ip"_s;
    QTest::newRow("one topic on two machines") << u"pi-1"_s << u"wan/ip"_s << u"pi-2"_s << u"wan/ip"_s;
}

void TestHomeAssistantDiscovery::objectIdsOfTwoWatchersDiffer()
{
    QFETCH(QString, host1);
    QFETCH(QString, topic1);
    QFETCH(QString, host2);
    QFETCH(QString, topic2);

    QVERIFY(discoveryObjectId(host1, topic1) != discoveryObjectId(host2, topic2));
}

QTEST_GUILESS_MAIN(TestHomeAssistantDiscovery)
#include "tst_homeassistantdiscovery.moc"
