// The pieces of publishing that need no broker: the address, the
// credentials file, the topics, the state message and the discovery
// configs, the back-off, the meter's id and the loading of libmosquitto.
#include "TempDir.h"

#include "data/ReadingStore.h"
#include "data/RunView.h"
#include "publish/MosquittoLibrary.h"
#include "publish/MqttCredentials.h"
#include "publish/MqttMessages.h"
#include "publish/MqttPublisher.h"
#include "publish/MqttUrl.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(MqttUrlParse, ReadsHostPortAndTls)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
        bool tls;
    };
    const Case cases[] = {
        {"mqtt://broker.local", "broker.local", 1883, false},
        {"mqtt://127.0.0.1:1884", "127.0.0.1", 1884, false},
        {"mqtts://broker", "broker", 8883, true},
        {"MQTTS://broker:443/", "broker", 443, true},
        {"mqtt://[::1]:1999", "::1", 1999, false},
        {"mqtts://[fe80::1]", "fe80::1", 8883, true},
        {"  mqtt://a-b_c.d  ", "a-b_c.d", 1883, false},
    };
    for (const Case& c : cases) {
        MqttUrl url;
        const Status s = parseMqttUrl(QString::fromUtf8(c.text), url);
        ASSERT_TRUE(s.ok()) << c.text << ": " << s.message().toStdString();
        EXPECT_EQ(url.host.toStdString(), c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.tls, c.tls) << c.text;
    }
    MqttUrl v6;
    ASSERT_TRUE(parseMqttUrl(QStringLiteral("mqtt://[::1]:1999"), v6).ok());
    EXPECT_EQ(v6.text(), QStringLiteral("mqtt://[::1]:1999"));
}

TEST(MqttUrlParse, RefusesWhatIsNoBrokerAddressInOneSentence)
{
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "it is empty"},
        {"broker:1883", "no mqtt:// or mqtts://"},
        {"http://broker", "'http://' is not mqtt:// or mqtts://"},
        {"mqtt://", "the host is missing"},
        {"mqtt://:1883", "the host is missing"},
        {"mqtt://broker:", "the port after ':' is missing"},
        {"mqtt://broker:0", "the port '0' is not a number 1..65535"},
        {"mqtt://broker:65536", "the port '65536' is not a number 1..65535"},
        {"mqtt://broker:+80", "the port '+80' is not a number"},
        {"mqtt://broker:12ab", "the port '12ab' is not a number"},
        {"mqtt://broker/topic", "no path"},
        {"mqtt://broker?x=1", "no path"},
        {"mqtt://bro ker", "is not a host name"},
        {"mqtt://[::1", "is not closed"},
        {"mqtt://[::1]x", "something follows"},
        {"mqtt://[zz::1]", "is not an IPv6 address"},
    };
    for (const Case& c : cases) {
        MqttUrl url;
        const Status s = parseMqttUrl(QString::fromUtf8(c.text), url);
        ASSERT_FALSE(s.ok()) << c.text;
        const std::string m = s.message().toStdString();
        EXPECT_NE(m.find(c.says), std::string::npos) << c.text << ": " << m;
        EXPECT_NE(m.find("give mqtt://host[:port] or mqtts://host[:port]"), std::string::npos) << m;
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
}

TEST(MqttUrlParse, NeverRepeatsAPasswordInTheAddress)
{
    MqttUrl url;
    const Status s = parseMqttUrl(QStringLiteral("mqtt://alice:s3cret-pw@broker:1883"), url);
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(s.message().contains(QStringLiteral("s3cret-pw"))) << s.message().toStdString();
    EXPECT_FALSE(s.message().contains(QStringLiteral("alice")));
    EXPECT_TRUE(s.message().contains(QStringLiteral("credentials file")));
    EXPECT_TRUE(s.message().contains(QStringLiteral("broker:1883")));
}

class MqttCredentialsFile : public TempDirTest {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString p = path(QStringLiteral("credentials"));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    }
};

TEST_F(MqttCredentialsFile, ReadsAUserAndAPassword)
{
    struct Case {
        QByteArray bytes;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"alice\ns3cret\n", "alice", "s3cret"},
        {"alice\ns3cret", "alice", "s3cret"},
        {"alice\r\npass word \r\n", "alice", "pass word "},
        {"alice\n", "alice", ""},
        {"ålice\npässwörd\n", "ålice", "pässwörd"},
    };
    for (const Case& c : cases) {
        MqttCredentials creds;
        const Status s = readMqttCredentials(write(c.bytes), creds);
        ASSERT_TRUE(s.ok()) << s.message().toStdString();
        EXPECT_EQ(creds.user.toStdString(), c.user);
        EXPECT_EQ(creds.password.toStdString(), c.password);
    }
}

TEST_F(MqttCredentialsFile, RefusesOtherFilesWithoutShowingTheirContents)
{
    struct Case {
        QByteArray bytes;
        const char* says;
    };
    const Case cases[] = {
        {"", "no user name"},
        {"\nhunter2\n", "no user name"},
        {"alice\nhunter2\nextra-hunter2\n", "more than two lines"},
        {QByteArray(5000, 'x'), "too long"},
    };
    for (const Case& c : cases) {
        MqttCredentials creds;
        const Status s = readMqttCredentials(write(c.bytes), creds);
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.message().contains(QLatin1String(c.says))) << s.message().toStdString();
        EXPECT_FALSE(s.message().contains(QStringLiteral("hunter2")));
    }
    MqttCredentials creds;
    EXPECT_EQ(readMqttCredentials(path(QStringLiteral("missing")), creds).code(), Status::Code::CannotOpen);
    EXPECT_EQ(readMqttCredentials(m_tmp.path(), creds).code(), Status::Code::NotRegularFile);
}

TEST(MqttTopics, PrefixesAndIds)
{
    EXPECT_EQ(MqttMessages::defaultTopic(QStringLiteral("simulated")), QStringLiteral("zb740/simulated"));
    EXPECT_EQ(MqttMessages::defaultTopic(QStringLiteral("usb-a+b#c/d")), QStringLiteral("zb740/usb-a_b_c_d"));
    EXPECT_EQ(MqttMessages::nodeId(QStringLiteral("usb-FTDI_FT232R.0:1")), QStringLiteral("usb-FTDI_FT232R_0_1"));
    EXPECT_EQ(MqttMessages::clientId(QStringLiteral("simulated")), QStringLiteral("zb740-simulated"));
    EXPECT_EQ(MqttMessages::alarmTopic(QStringLiteral("p"), kRh, 1), QByteArray("p/alarm/rh_low"));
    EXPECT_EQ(MqttMessages::alarmTopic(QStringLiteral("p"), kAir, 0), QByteArray("p/alarm/air_high"));
    for (const char* good : {"zb740/lab", "site/room 2/meter", "x"})
        EXPECT_TRUE(MqttMessages::checkTopicPrefix(QString::fromUtf8(good)).ok()) << good;
    for (const char* bad : {"", "zb740/#", "a/+/b", "/lead", "trail/", "a//b"})
        EXPECT_FALSE(MqttMessages::checkTopicPrefix(QString::fromUtf8(bad)).ok()) << bad;
}

TEST_F(MqttCredentialsFile, MeterIdIsTheStableNameOfThePort)
{
    // A by-id folder of links to the devices, as udev makes it.
    QDir().mkpath(path(QStringLiteral("by-id")));
    QFile(path(QStringLiteral("ttyUSB3"))).open(QIODevice::WriteOnly);
    QFile(path(QStringLiteral("ttyUSB4"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("ttyUSB3")), path(QStringLiteral("by-id/usb-Meter_ZB740_A1-if00"))));
    const QString byId = path(QStringLiteral("by-id"));
    EXPECT_EQ(MqttMessages::meterIdForDevice(path(QStringLiteral("ttyUSB3")), byId),
              QStringLiteral("usb-Meter_ZB740_A1-if00"));
    EXPECT_EQ(MqttMessages::meterIdForDevice(path(QStringLiteral("by-id/usb-Meter_ZB740_A1-if00")), byId),
              QStringLiteral("usb-Meter_ZB740_A1-if00"));
    // A device without a stable name keeps its own.
    EXPECT_EQ(MqttMessages::meterIdForDevice(path(QStringLiteral("ttyUSB4")), byId), QStringLiteral("ttyUSB4"));
    EXPECT_EQ(MqttMessages::meterIdForDevice(QStringLiteral("/dev/ttyUSB9"), path(QStringLiteral("none"))),
              QStringLiteral("ttyUSB9"));
}

TEST(MqttState, IsTheJsonSampleFormWithTheFile)
{
    auto live = std::make_unique<LiveSeries>();
    RunInfo info;
    info.start = 1796950807; // 2026-12-11T01:00:07Z
    info.interval = 1;
    info.count = 2;
    info.unit = QStringLiteral("C");
    live->values[kAir][1] = 22.5f;
    live->values[kWb][1] = 16.3f;
    live->values[kDp][1] = 12.5f;
    live->values[kKir][1] = kKirNoReading;
    live->values[kRh][1] = 53.1f;
    const RunView run = RunView::of(*live, info);
    qputenv("TZ", "UTC0");
    tzset();
    char out[MqttMessages::kMaxStateLength];
    const size_t n = MqttMessages::stateInto(out, run, 1, MqttMessages::jsonString(QStringLiteral("room \"1\".AsmDat")));
    const QByteArray text(out, qsizetype(n));
    EXPECT_EQ(text, QByteArray("{\"time\":\"2026-12-11T01:00:08+00:00\",\"air\":22.5,\"wet_bulb\":16.3,"
                               "\"dew_point\":12.5,\"k_ir\":null,\"rh\":53.1,\"unit\":\"C\",\"sample\":2,"
                               "\"file\":\"room \\\"1\\\".AsmDat\"}"));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(o[QStringLiteral("file")].toString(), QStringLiteral("room \"1\".AsmDat"));
}

TEST(MqttDiscovery, FiveSensorsAndTenAlarmsOfOneDevice)
{
    for (bool fahrenheit : {false, true}) {
        const auto configs = MqttMessages::discoveryConfigs(QStringLiteral("usb-X.1"), QStringLiteral("site/a"),
                                                            fahrenheit);
        ASSERT_EQ(configs.size(), 15u);
        int sensors = 0, alarms = 0;
        for (const auto& c : configs) {
            const QJsonObject o = QJsonDocument::fromJson(c.payload).object();
            ASSERT_FALSE(o.isEmpty()) << c.topic.toStdString();
            EXPECT_EQ(o[QStringLiteral("availability_topic")].toString(), QStringLiteral("site/a/availability"));
            const QJsonObject device = o[QStringLiteral("device")].toObject();
            EXPECT_EQ(device[QStringLiteral("model")].toString(), QStringLiteral("ZB740"));
            EXPECT_EQ(device[QStringLiteral("name")].toString(), QStringLiteral("ZB740 usb-X.1"));
            EXPECT_TRUE(o[QStringLiteral("unique_id")].toString().startsWith(QStringLiteral("zb740_usb-X_1_")));
            if (c.topic.startsWith("homeassistant/sensor/usb-X_1/")) {
                ++sensors;
                EXPECT_EQ(o[QStringLiteral("state_topic")].toString(), QStringLiteral("site/a/state"));
                const QString key = QString::fromUtf8(c.topic.split('/')[3]);
                EXPECT_EQ(o[QStringLiteral("value_template")].toString(),
                          QStringLiteral("{{ value_json.%1 }}").arg(key));
                if (key == QLatin1String("rh")) {
                    EXPECT_EQ(o[QStringLiteral("device_class")].toString(), QStringLiteral("humidity"));
                    EXPECT_EQ(o[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("%"));
                } else {
                    EXPECT_EQ(o[QStringLiteral("device_class")].toString(), QStringLiteral("temperature"));
                    EXPECT_EQ(o[QStringLiteral("unit_of_measurement")].toString(),
                              fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));
                }
            } else if (c.topic.startsWith("homeassistant/binary_sensor/usb-X_1/")) {
                ++alarms;
                EXPECT_TRUE(c.topic.endsWith("_alarm/config")) << c.topic.toStdString();
                EXPECT_TRUE(o[QStringLiteral("state_topic")].toString().startsWith(QStringLiteral("site/a/alarm/")));
                EXPECT_EQ(o[QStringLiteral("payload_on")].toString(), QStringLiteral("ON"));
            } else {
                ADD_FAILURE() << c.topic.toStdString();
            }
        }
        EXPECT_EQ(sensors, 5);
        EXPECT_EQ(alarms, 10);
    }
}

TEST(MqttBackOffWaits, OneSecondDoublingToAMinuteAndBackAfterAConnection)
{
    MqttBackOff b;
    const int expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (int ms : expected)
        EXPECT_EQ(b.next(), ms);
    b.reset();
    EXPECT_EQ(b.next(), 1000);
    EXPECT_EQ(b.next(), 2000);
}

TEST(MqttPublisherStart, RefusesBadSettingsAndStaysOff)
{
    struct Case {
        MqttSettings settings;
        const char* says;
    };
    MqttSettings badUrl;
    badUrl.url = QStringLiteral("htp://x");
    MqttSettings badTopic;
    badTopic.url = QStringLiteral("mqtt://127.0.0.1:1");
    badTopic.topic = QStringLiteral("a/#");
    MqttSettings noCredentials = badTopic;
    noCredentials.topic.clear();
    noCredentials.credentialsFile = QStringLiteral("/nonexistent/credentials");
    MqttSettings caWithoutTls = noCredentials;
    caWithoutTls.credentialsFile.clear();
    caWithoutTls.caFile = QStringLiteral("/etc/hostname");
    const Case cases[] = {
        {badUrl, "not a broker address"},
        {badTopic, "no topic prefix"},
        {noCredentials, "the credentials file /nonexistent/credentials cannot be read"},
        {caWithoutTls, "goes with an mqtts:// address"},
    };
    for (const Case& c : cases) {
        MqttPublisher p;
        const Status s = p.start(c.settings, QStringLiteral("simulated"));
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.message().contains(QLatin1String(c.says))) << s.message().toStdString();
        EXPECT_EQ(p.state(), MqttPublisher::State::Off);
    }
}

// libmosquitto is there (a package this one depends on), and a file that
// is missing or is another library is refused in words, with no function
// left to call.
TEST(MosquittoLibraryLoad, ResolvesEveryFunctionOrSaysWhyNot)
{
    struct Case {
        QByteArray file;
        Status::Code code;
        const char* says; // at the start
        const char* ends; // and at the end
    };
    const Case cases[] = {
        {MosquittoLibrary::kFileName, Status::Code::Ok, "", ""},
        {"libzb740-no-such-library.so.1", Status::Code::CannotOpen,
         "the MQTT library libzb740-no-such-library.so.1 cannot be loaded (",
         "); it comes with the package libmosquitto1"},
        {"libm.so.6", Status::Code::Failed, "the MQTT library libm.so.6 has no mosquitto_lib_init",
         "(libmosquitto 2.0 or later is needed)"},
    };
    for (const Case& c : cases) {
        const MosquittoLibrary library(c.file);
        EXPECT_EQ(library.status().code(), c.code) << c.file.constData();
        const bool loaded = c.code == Status::Code::Ok;
        const QString& message = library.status().message();
        if (loaded) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        } else {
            EXPECT_TRUE(message.startsWith(QLatin1String(c.says)) && message.endsWith(QLatin1String(c.ends)))
                << message.toStdString();
        }
        const MosquittoFunctions& f = library.functions();
#define EXPECT_RESOLVED_IF_LOADED(name) EXPECT_EQ(f.name != nullptr, loaded) << c.file.constData() << ": " #name;
        ZB740_MOSQUITTO_FUNCTIONS(EXPECT_RESOLVED_IF_LOADED)
#undef EXPECT_RESOLVED_IF_LOADED
    }
}

} // namespace
