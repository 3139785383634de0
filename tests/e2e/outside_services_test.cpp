// qvhost with the reservation service and the remote log server on the
// other side of real UDP: a 'Y' datagram runs its command, and the log
// server stand-in gets its "R<n>" and, with its token taken, reads the
// scrambled reports.
#include "host_fixture.h"
#include "udp.h"

#ifndef QVLOGSERVER_PATH
#error "QVLOGSERVER_PATH names the built remote log server stand-in"
#endif

namespace {

using OutsideServicesE2e = HostTest;

TEST_F(OutsideServicesE2e, ReservationCommandRunsAndTheLogServerIsAnswered) {
    writeFile(home + "/qv/qvsv.cfg", "qv_sv_lan 1\r\nqv_sv_localkey s3cr3t\r\n");
    Process logServer;
    ASSERT_TRUE(logServer.start({QVLOGSERVER_PATH, "--port", "0"}));
    const std::regex listening(R"(qvlogserver: reports on UDP 127\.0\.0\.1:(\d+))");
    std::string line = logServer.waitFor(listening, kWait);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, listening)) << logServer.transcript();
    const std::string logPort = m[1];

    startHost({"--players", "0"});
    host.writeLine("qv_sv_LogPort " + logPort);
    host.writeLine("qv_sv_LogAddr 127.0.0.1");
    // The first report brings the poll; its answer, the token.
    EXPECT_FALSE(logServer.waitFor(std::regex(R"(qvlogserver: alive R\d+ from 127\.0\.0\.1:\d+)"), kWait).empty())
        << logServer.transcript();
    EXPECT_FALSE(logServer.waitFor("qvlogserver: token sent to 127.0.0.1:" + port, kWait).empty()) << logServer.transcript();

    qvhost::UdpSocket service;
    ASSERT_EQ(service.bind("127.0.0.1", 0), "");
    ASSERT_EQ(service.connect("127.0.0.1", atoi(port.c_str())), "");
    ASSERT_TRUE(service.send(std::string(4, '\xff') + "QV_Ys3cr3t CMD qv_sv_KickLen 9"));
    EXPECT_FALSE(host.waitFor("qv_sv_KickLen = 9 (0 to 60)", kWait).empty());
    // ...and the log server reads that line in a scrambled report.
    EXPECT_FALSE(logServer.waitFor(std::regex(R"(qvlogserver: report #\d+ \(scrambled\) from "": qv_sv_KickLen = 9 .*)"),
                                   kWait)
                     .empty())
        << logServer.transcript();
    ASSERT_TRUE(service.send(std::string(4, '\xff') + "QV_Ys3cr3T CMD qv_sv_KickLen 3"));
    EXPECT_FALSE(host.waitFor("WTQ Server Packet Discarded due to incorrect Local Key [*****]", kWait).empty());
    quitHost();
    logServer.signal(SIGTERM);
    EXPECT_EQ(logServer.wait(kWait), 0);
}

}  // namespace
