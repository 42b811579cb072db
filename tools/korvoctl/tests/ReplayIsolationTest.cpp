// korvoreplay's daemon lives in a network namespace of korvoreplay's own:
// another daemon (here an impostor bound to the service port in the test's
// namespace) never sees its requests, and the replay still gets its own
// daemon's answers.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "HandsetSandbox.h"

namespace {

const int kSlow = KORVO_EMULATOR[0] != '\0' ? 10 : 1;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReplayIsolationTest, RequestsReachOnlyTheDaemonItStarted) {
  int impostor = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(impostor, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(62823);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(impostor, reinterpret_cast<sockaddr*>(&addr), sizeof addr));

  char tmpl[] = "/tmp/korvoreplay-isolation-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string dir = tmpl;
  std::ofstream(dir + "/log.csv") << "t_ms,acc_x,acc_y,acc_z,m_x,m_y,m_z\n"
                                     "0,0,0,9.8,20,0,-40\n10,0,0,9.8,20,0,-40\n20,0,0,9.8,20,0,-40\n";
  int status = HandsetSandbox::RunOutside(
      {HandsetSandbox::BinPath("korvoreplay"), "--pace", "fast", "--set", "6=0.3", "--mag-method", "2",
       "--columns", "time_ms=t_ms,ax=acc_x,ay=acc_y,az=acc_z,mx=m_x,my=m_y,mz=m_z", dir + "/log.csv",
       dir + "/out"},
      dir + "/out.txt", true, 60000 * kSlow);
  EXPECT_EQ(0, status) << ReadAll(dir + "/out.txt");
  pollfd p = {impostor, POLLIN, 0};
  EXPECT_EQ(0, poll(&p, 1, 0)) << "a request reached a daemon korvoreplay did not start";
  close(impostor);
  // The record starts with its header row, units included.
  EXPECT_EQ(0u, ReadAll(dir + "/out/handset-record.tsv").find("time_ms\tkind\tvalues: posture heading_deg"));
}

}  // namespace
