// Each fault personality of mctc-sim, over real telnet: one case per fault, a server per case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/sim/sim_client.h"

namespace fendrix::testing {
namespace {

namespace fs = std::filesystem;

// The timing bounds below are worked out at this factor: echo-delay=400 gives 20 ms a character,
// and --split-print-ms 4000 gives 200 ms. Changing it means changing those bounds.
constexpr double kScale = 0.05;  // a 3000 ms print delay takes 150 ms

// Each login is the name line followed by operator code and password on one line. The refuse-login
// fault file names kLogin2's operator and the expire-days file names kLogin1's.
const std::string kLogin1 = "tjbgr\rOPER000001PASSWD01\r";
const std::string kLogin2 = "tjbgr\rOPER000002PASSWD02\r";
// The 0x05 byte precedes the function code, as in every function request here; callers append this
// to a login so a single Send reaches the booking.
std::string Booking() {
  return "\x05"
         "AGTP\r" +
         AgtpCase{}.Keystrokes() + "\r";
}

// Searching resumes at p + 1, so overlapping matches count: "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Rebuilt from every chunk on each call, so WaitUntil predicates using it rescan the whole stream
// at each poll.
std::string AllBytes(const SimClient& c) {
  std::string all;
  for (const auto& ch : c.Chunks()) all += ch.bytes;
  return all;
}

// The process id in the name keeps concurrent test binaries from writing the same file; these
// files are written while Cases() builds the list, before any test runs.
fs::path TempFile(const std::string& name, const std::string& content) {
  fs::path p = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::ofstream(p) << content;
  return p;
}

// name becomes the test name, args are the simulator's command line, and run drives clients
// against the started simulator.
struct FaultCase {
  std::string name;
  std::vector<std::string> args;
  std::function<void(SimProcess&)> run;
};

// Test names carry the case; its fields are not worth printing.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<FaultCase> Cases() {
  return {
      {"RefuseLoginForOneOperatorOnly",
       {"--faults", TempFile("faults-refuse", "OPER000002 refuse-login\n").string()},
       [](SimProcess& sim) {
         // Both sessions connect before either logs in, so the refusal is shown to hit one
         // operator while another is served.
         SimClient refused(sim.Port()), fine(sim.Port());
         refused.Send(kLogin2);
         fine.Send(kLogin1);
         ASSERT_TRUE(refused.WaitForText("UTENZA SOSPESA"));
         EXPECT_EQ(Trimmed(refused.Row(24)), "*** ACCESSO NON CONSENTITO - UTENZA SOSPESA ***");
         EXPECT_TRUE(fine.WaitForText("CODICE APPLICAZIONE"));
       }},
      {"ExpiringPassword",
       {"--faults", TempFile("faults-expire", "OPER000001 expire-days=5\n").string()},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1);
         // Waiting for the notice first lets the next line prove the identification prompt has not
         // yet been drawn.
         ASSERT_TRUE(c.WaitForText("<MPAS>"));
         // The notice comes first, alone, on the identification screen.
         EXPECT_EQ(c.Screen().find("CODICE APPLICAZIONE"), std::string::npos);
         ASSERT_TRUE(c.WaitForText("CODICE APPLICAZIONE"));
         EXPECT_EQ(Trimmed(c.Row(24)), "PASSWORD IN SCADENZA TRA 5 GIORNI - DIGITARE <MPAS> PER CAMBIARLA");
       }},
      {"SilentAfterTransmit",
       {"--fault", "silent-after-transmit"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1 + Booking());
         ASSERT_TRUE(c.WaitForText("RSSMRA80A01H501U"));  // the echo still comes
         // Draining lets the rest of the first answer arrive, so the count taken next covers only
         // what follows the second request.
         c.Drain(300);
         size_t before = c.BytesReceived();
         c.Send(
             "\r\x05"
             "AGTP\r");
         c.Drain(500);
         EXPECT_EQ(c.BytesReceived(), before);
         EXPECT_FALSE(c.Closed());
       }},
      {"SilentFromTheStart",
       {"--fault", "silent-start"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         // This opens with a telnet DO ECHO; zero bytes back means the host answered neither the
         // negotiation nor the login.
         c.Send("\xff\xfd\x01tjbgr\r");
         c.Drain(400);
         EXPECT_EQ(c.BytesReceived(), 0u);
         EXPECT_FALSE(c.Closed());
       }},
      {"DropAtTheAgtpScreen",
       {"--fault", "drop-at=agtp"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1);
         ASSERT_TRUE(c.WaitForText("DIGITARE LA FUNZIONE"));
         c.Send(
             "\x05"
             "AGTP\r");
         EXPECT_TRUE(c.WaitForClose());
         // The AGTP screen's text is absent, so the connection closed before that screen was
         // drawn.
         EXPECT_EQ(c.Screen().find("Riga descrittiva"), std::string::npos);
       }},
      {"DropInTheMiddleOfAPrintout",
       {"--fault", "drop-at=print"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1 + Booking());
         EXPECT_TRUE(c.WaitForClose());
         // A printout was started but never ended, so none is complete.
         EXPECT_TRUE(c.PrintOpen());
         EXPECT_TRUE(c.Printouts().empty());
       }},
      {"SlowEcho",
       {"--fault", "echo-delay=400"},  // 20 ms a character at this scale
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         // The clock starts before Send: 5 name characters plus 18 of operator and password at 20
         // ms each make the 460 ms lower bound.
         auto start = Clock::now();
         c.Send(kLogin1);
         ASSERT_TRUE(c.WaitForText("CODICE APPLICAZIONE"));
         // 5 + 18 echoed characters
         EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(23 * 20));
       }},
      {"PrintThatNeverEnds",
       {"--fault", "print-never-ends"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1 + Booking());
         ASSERT_TRUE(c.WaitUntil([&] { return c.PrintOpen(); }));
         // After 600 more ms the print must still be open, with the connection alive.
         c.Drain(600);
         EXPECT_TRUE(c.PrintOpen());
         EXPECT_TRUE(c.Printouts().empty());
         EXPECT_FALSE(c.Closed());
       }},
      {"PremereOnceThenTheBooking",
       {"--fault", "premere-once"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1 + Booking());
         ASSERT_TRUE(c.WaitForText("PREMERE INVIO"));
         EXPECT_EQ(Trimmed(c.Row(24)), "AGTP EFFETTUATA - PREMERE INVIO PER PROSEGUIRE");
         c.Drain(300);
         // No printout may appear while the host waits for Enter; it comes only after the second
         // screen.
         EXPECT_TRUE(c.Printouts().empty());
         c.Send("\r");
         ASSERT_TRUE(c.WaitForText("CODICE PRENOTAZIONE ASSEGNATO"));
         EXPECT_TRUE(c.WaitForPrintouts(1));
       }},
      {"PremereForever",
       {"--fault", "premere-forever"},
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1 + Booking());
         ASSERT_TRUE(c.WaitForText("ELABORAZIONE EFFETTUATA - PREMERE INVIO PER PROSEGUIRE"));
         // The first answer holds one PREMERE INVIO, and each Enter must add exactly one more: 2
         // after the first, 4 after the third.
         for (int i = 1; i <= 3; ++i) {
           c.Send("\r");
           ASSERT_TRUE(c.WaitUntil(
               [&] { return Count(AllBytes(c), "PREMERE INVIO") == static_cast<size_t>(1 + i); }));
         }
         EXPECT_EQ(Trimmed(c.Row(24)), "PREMERE INVIO PER PROSEGUIRE");
         EXPECT_TRUE(c.Printouts().empty());
       }},
      {"GarbageAfterAnswers",
       {"--fault", "garbage"},
       [](SimProcess& sim) {
         // Raw bytes only: the oversized parameter list is what a terminal must survive.
         SimClient c(sim.Port(), false);
         c.Send(kLogin1 + Booking());
         // Waiting for ESC [4i ensures the answer and its printout have arrived before the garbage
         // is searched for.
         ASSERT_TRUE(c.WaitUntil([&] { return AllBytes(c).find("\x1b[4i") != std::string::npos; }));
         std::string all = AllBytes(c);
         std::string longCsi = "\x1b[";
         // 500 repetitions of "1;" make the oversized parameter prefix of a CSI sequence.
         for (int i = 0; i < 500; ++i) longCsi += "1;";
         EXPECT_NE(all.find(longCsi), std::string::npos);
         // An OSC 2 sequence carrying 1000 G characters must also appear.
         EXPECT_NE(all.find("\x1b]2;" + std::string(1000, 'G')), std::string::npos);
         // The answer comes first, on row 24, and the garbage after it.
         size_t answer =
             all.find("\x1b[24;1H\x1b[2K\x1b[1mAGTP EFFETTUATA - CODICE PRENOTAZIONE ASSEGNATO: TP-000.01*");
         ASSERT_NE(answer, std::string::npos);
         // The row-24 answer must precede the long CSI in the stream.
         EXPECT_LT(answer, all.find(longCsi));
       }},
      {"PrintEndSplitAcrossTwoWrites",
       {"--split-print-ms", "4000"},  // 200 ms at this scale: a loaded client still reads the halves apart
       [](SimProcess& sim) {
         SimClient c(sim.Port());
         c.Send(kLogin1 + Booking());
         ASSERT_TRUE(c.WaitForPrintouts(1));
         const auto& chunks = c.Chunks();
         bool split = false;
         // Adjacent chunk pairs are scanned for a write ending in ESC [ followed by one starting
         // with 4i; i + 1 < size also guards an empty vector.
         for (size_t i = 0; i + 1 < chunks.size(); ++i) {
           const std::string& b = chunks[i].bytes;
           if (b.size() >= 2 && b.compare(b.size() - 2, 2, "\x1b[") == 0 &&
               chunks[i + 1].bytes.rfind("4i", 0) == 0) {
             split = true;
             // 150 ms rather than the full 200 ms leaves margin for scheduling.
             EXPECT_GE(chunks[i + 1].at - chunks[i].at, std::chrono::milliseconds(150));
           }
         }
         EXPECT_TRUE(split);
         // Despite the split, the printout is still reassembled whole.
         EXPECT_NE(c.Printouts()[0].find("CODICE IDENTIFICATIVO (CIC)"), std::string::npos);
       }},
      {"StopsCleanlyAndFlushesTheJournal",
       {"--journal", (fs::temp_directory_path() / ("mctc-stop-" + std::to_string(::getpid()))).string()},
       [](SimProcess& sim) {
         // This must build the same path as the --journal argument above, since both depend only
         // on the process id.
         fs::path dir = fs::temp_directory_path() / ("mctc-stop-" + std::to_string(::getpid()));
         SimClient c(sim.Port());
         ASSERT_TRUE(c.WaitForText("login:"));
         c.Send("tjb");
         ASSERT_TRUE(c.WaitForText("login: tjb"));
         // The journal is read only after Stop returns 0, so the typed bytes must have been
         // written by shutdown.
         EXPECT_EQ(sim.Stop(), 0);
         std::ifstream log(dir / "1.log");
         std::stringstream s;
         s << log.rdbuf();
         EXPECT_NE(s.str().find("> tjb\n"), std::string::npos) << s.str();
         fs::remove_all(dir);
       }},
  };
}

class MctcFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MctcFault, Behaves) {
  // Each case gets its own simulator, built from the case's args at kScale and discarded when the
  // test ends.
  SimProcess sim(GetParam().args, kScale);
  GetParam().run(sim);
}

// Case names become test names, so they must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Faults, MctcFault, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace fendrix::testing
