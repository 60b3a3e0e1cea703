// Print capture: printouts between ESC [5i and ESC [4i go to BufferStampa and the capture file, in
// one chunk or split anywhere, and never to the screen; FineStampa's outcomes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/vt220.h"
#include "session/capture_file.h"
#include "session/screen_rows.h"
#include "tests/session/fake_telnet.h"
#include "tests/session/session_fixture.h"

namespace fendrix::testing {
namespace {

// ESC [5i opens the printer capture and ESC [4i closes it; these are the VT media copy controls.
const std::string kStart = "\x1b[5i";
const std::string kEnd = "\x1b[4i";

class PrintCaptureTest : public SessionTest {
 protected:
  // Every test gets a session over a fake telnet that shares host_, with the emulator shown so
  // received bytes reach a screen.
  void SetUp() override {
    SessionTest::SetUp();
    session_ = std::make_unique<clsTelnet>(std::make_unique<FakeTelnet>(host_));
    session_->MostraEmulatore();
  }
  // The session is released before the base TearDown unloads the emulator window and drops the
  // message sink.
  void TearDown() override {
    session_.reset();
    SessionTest::TearDown();
  }

  // Feeds bytes to the session as if the host had sent them.
  void Receive(const std::string& chunk) { session_->ElaboraDatiRicevuti(chunk); }
  std::string Row(int r) { return text::Trim(Riga(session_->ScreenText(), r)); }
  std::string CaptureFile() { return TempDir::Read(FileCattura::Percorso()); }

  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  std::unique_ptr<clsTelnet> session_;
};

TEST_F(PrintCaptureTest, OneChunkPrintIsCapturedAndMarkedOnTheScreen) {
  Receive("\x1b[1;1HSCHERMATA PR67");
  // BufferStampa gets the printed text trimmed and converted, while the capture file keeps the
  // whole chunk as received, including the bytes around the markers.
  Receive("PRIMA" + kStart + "  RICEVUTA N. 1\r\nTARGA AB123CD \xe8  " + kEnd + "DOPO");
  EXPECT_EQ(BufferStampa, "RICEVUTA N. 1\r\nTARGA AB123CD è");
  EXPECT_EQ(session_->StampaInCorso(), 0);
  EXPECT_EQ(session_->StampaTerminata(), 1);
  EXPECT_EQ(Row(1), "SCHERMATA PR67");  // the printed text never reached the screen
  EXPECT_EQ(Row(24), "**STAMPA EFFETTUATA**");
  EXPECT_EQ(session_->Terminale()->CursorRow(), 5);
  EXPECT_EQ(session_->Terminale()->CursorCol(), 64);
  // The shared TestoSchermo matches the trimmed screen after the marker is written on row 24.
  EXPECT_EQ(TestoSchermo, text::Trim(session_->ScreenText()));
  EXPECT_EQ(CaptureFile(), "PRIMA" + kStart + "  RICEVUTA N. 1\r\nTARGA AB123CD \xe8  " + kEnd + "DOPO");
}

TEST_F(PrintCaptureTest, PrintSplitAnywhereAfterItsStartIsCapturedWhole) {
  const std::string stream = "X" + kStart + "CERTIFICATO\r\nCIC 12345" + kEnd;
  // cut runs from just after the start sequence to the last byte, and second steps by three from
  // there, so the end sequence is split at each position and empty chunks are fed too; for this
  // 31-byte stream the cuts run from 5 to 30.
  for (std::size_t cut = stream.find(kStart) + kStart.size(); cut < stream.size(); ++cut) {
    for (std::size_t second = cut; second <= stream.size(); second += 3) {
      // Clearing the buffer and StampaTerminata lets each pass start a fresh print; the capture
      // file restarts by itself with each start.
      BufferStampa.clear();
      session_->SetStampaTerminata(0);
      Receive(stream.substr(0, cut));
      EXPECT_EQ(session_->StampaInCorso(), 1) << cut;
      Receive(stream.substr(cut, second - cut));
      Receive(stream.substr(second));
      EXPECT_EQ(session_->StampaTerminata(), 1) << cut << "/" << second;
      EXPECT_EQ(BufferStampa, "CERTIFICATO\r\nCIC 12345") << cut << "/" << second;
      EXPECT_EQ(CaptureFile(), stream) << cut << "/" << second;
    }
  }
}

TEST_F(PrintCaptureTest, PrintWhoseStartIsSplitAcrossChunksIsCapturedToo) {
  // cut from 1 to 3 splits the four-byte start sequence itself across two chunks.
  for (std::size_t cut = 1; cut < kStart.size(); ++cut) {
    session_->SetStampaTerminata(0);
    Receive("\x1b[2J\x1b[1;1HSCHERMO" + kStart.substr(0, cut));
    Receive(kStart.substr(cut) + "RICEVUTA" + kEnd);
    EXPECT_EQ(session_->StampaTerminata(), 1) << cut;
    EXPECT_EQ(BufferStampa, "RICEVUTA") << cut;
    EXPECT_EQ(Row(1), "SCHERMO") << cut;
    // Resetting StampaTerminata lifts the hold on screen output that follows a print, so row 2 is
    // drawn.
    session_->SetStampaTerminata(0);
    Receive("\x1b[2;1HDOPO");
    EXPECT_EQ(Row(2), "DOPO") << cut;
  }
}

TEST_F(PrintCaptureTest, OnlyAnEndAfterTheStartEndsThePrint) {
  // The end sequence before any start is ignored, and RESIDUO is not captured.
  Receive(kEnd + "RESIDUO" + kStart + "TESTO");
  EXPECT_EQ(session_->StampaInCorso(), 1);
  Receive(" FINALE" + kEnd);
  EXPECT_EQ(BufferStampa, "TESTO FINALE");
}

TEST_F(PrintCaptureTest, OverLongControlSequencesReachTheScreenHarmlessly) {
  std::string params;
  // Forty '1;' pairs make 80 parameter bytes; they are sent split at byte 30 after ESC [, and
  // again after the 8-bit CSI byte 0x9B, and the rows show that neither sequence corrupts the text
  // or swallows what follows.
  for (int i = 0; i < 40; ++i) params += "1;";
  Receive("\x1b[5b");  // repeat with nothing printed yet
  Receive("\x1b[1;1H\x1b[" + params.substr(0, 30));
  Receive(params.substr(30) + "mTESTO\x9b" + params + "H");
  Receive("\x1b[2;1HDOPO");
  EXPECT_EQ(Row(1), "TESTO");
  EXPECT_EQ(Row(2), "DOPO");
}

TEST_F(PrintCaptureTest, ST50PrintAlsoClearsRow23) {
  // When marking the print, ST50 also clears row 23, while ST00 leaves it.
  for (const char* tipo : {"ST50", "ST00"}) {
    TipoPratica = tipo;
    session_->SetStampaTerminata(0);
    Receive("\x1b[2J\x1b[23;1HMESSAGGIO ST\x1b[24;1HRIGA 24");
    Receive(kStart + "VARIAZIONE" + kEnd);
    EXPECT_EQ(Row(23), std::string(tipo) == "ST50" ? "" : "MESSAGGIO ST") << tipo;
    EXPECT_EQ(Row(24), "**STAMPA EFFETTUATA**") << tipo;
  }
}

TEST_F(PrintCaptureTest, OutputAfterAPrintIsDroppedUntilTheNextTransmission) {
  Receive("\x1b[1;1HSCHERMATA");
  Receive(kStart + "STAMPA" + kEnd);
  // After a print the screen is held: later host output changes neither TestoSchermo nor the
  // emulator.
  std::string frozen = TestoSchermo;
  Receive("\x1b[1;1HALTRO");
  EXPECT_EQ(TestoSchermo, frozen);
  EXPECT_EQ(Row(1), "SCHERMATA");
  // The next InviaStringa starts a new cycle (here it fails: nobody is connected to echo).
  bool atStart = false;
  std::string echo = "ZZZ";
  int during = 0;
  EXPECT_EQ(session_->InviaStringa("ZZZ", false, atStart, echo, "", during, "", false), kFallito);
  Receive("\x1b[1;1HNUOVO");
  // NUOVO overwrites the first five columns of the held SCHERMATA, leaving NUOVOMATA, so the
  // screen is not cleared when the hold ends.
  EXPECT_EQ(Row(1), "NUOVOMATA");
  EXPECT_NE(TestoSchermo, frozen);
}

TEST_F(PrintCaptureTest, CaptureFileIsPrivateAndRestartsWithEachPrint) {
  Receive(kStart + "PRIMA STAMPA" + kEnd);
  Receive(kStart + "SECONDA" + kEnd);  // a new print starts even after one has ended
  EXPECT_EQ(BufferStampa, "SECONDA");
  // The second print replaces the first, both in the buffer and in the file.
  EXPECT_EQ(CaptureFile(), kStart + "SECONDA" + kEnd);
  struct stat st {};
  ASSERT_EQ(::stat(FileCattura::Percorso().c_str(), &st), 0);
  // The capture file is created with owner-only read and write permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileCattura::Cartella(), root_ + "/capture");
}

// Two sessions side by side (another process holds appo.txt): neither removes nor empties the
// other's capture; the second writes its own file, named after its process.
TEST_F(PrintCaptureTest, SessionsSideBySideKeepTheirOwnCaptureFiles) {
  // ready carries the child's y or n once it holds the shared capture file; done tells the child
  // to let go.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t other = ::fork();
  // The child ends with _exit, so no test-runner cleanup runs in the forked copy.
  if (other == 0) {
    FileCattura file;
    bool ok =
        file.Avvia() && file.Accoda("STAMPA DELL'ALTRO") && file.PercorsoInUso() == FileCattura::Percorso();
    char c = ok ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);  // holds the file until the test is done
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  Receive(kStart + "STAMPA MIA" + kEnd);
  EXPECT_EQ(BufferStampa, "STAMPA MIA");
  // The shared file still holds the other process's text, while this session wrote its print to
  // its own file named after its pid.
  EXPECT_EQ(CaptureFile(), "STAMPA DELL'ALTRO");
  const std::string mine = FileCattura::Cartella() + "/appo-" + std::to_string(::getpid()) + ".txt";
  EXPECT_EQ(TempDir::Read(mine), kStart + "STAMPA MIA" + kEnd);

  (void)!::write(done[1], "x", 1);
  ::waitpid(other, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(PrintCaptureTest, CaptureFolderFallsBackToTheInstallationsTemp) {
  ::unsetenv("FENDRIX_CAPTURE_DIR");
  EXPECT_EQ(FileCattura::Cartella(), root_ + "/Temp");
  Receive(kStart + "STAMPA" + kEnd);
  EXPECT_TRUE(std::filesystem::exists(root_ + "/Temp/appo.txt"));
}

TEST_F(PrintCaptureTest, UnwritableCaptureFolderDoesNotLoseThePrint) {
  ::setenv("FENDRIX_CAPTURE_DIR", "/proc/fendrix-no/Temp", 1);
  Receive(kStart + "RICEVUTA" + kEnd);
  EXPECT_EQ(BufferStampa, "RICEVUTA");
  EXPECT_EQ(session_->StampaTerminata(), 1);
}

TEST_F(PrintCaptureTest, EndlessPrintIsCappedInMemoryAndOnDisk) {
  Receive(kStart);
  const std::string block(64 * 1024, 'Z');
  // 64 KiB blocks are sent until four blocks past kMaxStampa.
  for (std::size_t sent = 0; sent < clsTelnet::kMaxStampa + 4 * block.size(); sent += block.size())
    Receive(block);
  EXPECT_EQ(session_->StampaInCorso(), 1);
  EXPECT_LE(BufferStampa.size(), clsTelnet::kMaxStampa);
  EXPECT_LE(std::filesystem::file_size(FileCattura::Percorso()), clsTelnet::kMaxStampa);
  Receive("Z" + kEnd);  // the end is still recognised
  EXPECT_EQ(session_->StampaTerminata(), 1);
  // After the end, the buffer holds exactly the cap minus the four bytes of the start sequence.
  EXPECT_EQ(BufferStampa.size(), clsTelnet::kMaxStampa - kStart.size());
}

TEST_F(PrintCaptureTest, FineStampaWaitsForThePrintArrivingFromTheHost) {
  // HostWrites queues the print in two parts; FineStampa waits until the print ends and returns
  // true.
  FakeTelnet& telnet = static_cast<FakeTelnet&>(*session_->Telnet());
  telnet.HostWrites(kStart + "RICEVUTA ");
  telnet.HostWrites("N. 7" + kEnd);
  EXPECT_TRUE(session_->FineStampa());
  EXPECT_EQ(BufferStampa, "RICEVUTA N. 7");
}

TEST_F(PrintCaptureTest, FineStampaFailures) {
  platform::SetTimeScale(0.001);  // two 130 s waits
  struct Case {
    const char* name;
    std::string data;
    const char* esito;
  } cases[] = {
      {"no print", "", "Timeout di stampa"},
      {"print never ends", kStart + "RIGHE SENZA FINE", "Timeout di stampa"},
      {"empty print", kStart + "   " + kEnd, "Errore su buffer stampa"},
  };
  for (const Case& c : cases) {
    // Resetting both flags and GL_ESITO keeps the unfinished print of one case from carrying into
    // the next; blanks alone between the markers fail with a different text from the two timeouts.
    session_->SetStampaInCorso(0);
    session_->SetStampaTerminata(0);
    GL_ESITO.clear();
    if (!c.data.empty()) Receive(c.data);
    EXPECT_FALSE(session_->FineStampa()) << c.name;
    EXPECT_EQ(GL_ESITO, c.esito) << c.name;
  }
}

}  // namespace
}  // namespace fendrix::testing
