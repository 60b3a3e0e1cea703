// The telnet protocol layer without a socket: option answers, terminal type, IAC handling.
#include "platform/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fendrix::platform {
namespace {

// Telnet command bytes, written as chars so they fit directly into std::string brace lists.
constexpr char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', WONT = '\xfc', DO = '\xfd',
               DONT = '\xfe';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34, NEW_ENVIRON = 39;

// Collects everything the protocol hands back through its three callbacks. fatal latches: once any
// error is reported as fatal it stays true. Attach wires the callbacks before any input is fed.
struct Recorder {
  std::string data, sent;
  std::vector<std::string> errors;
  bool fatal = false;
  void Attach(TelnetProtocol& p) {
    p.onData = [this](std::string_view d) { data.append(d); };
    p.onSend = [this](std::string_view s) { sent.append(s); };
    p.onError = [this](bool f, const std::string& m) {
      errors.push_back(m);
      fatal = fatal || f;
    };
  }
};

// Builds a three-byte command, e.g. Cmd(DO, TTYPE) gives IAC DO 24.
std::string Cmd(char verb, char option) { return {IAC, verb, option}; }

TEST(TelnetProtocol, AnswersTheHostsOptions) {
  struct Case {
    const char* name;
    std::string in;
    std::string reply;
  };
  // The last case expects no reply because WONT for an option that was never agreed leaves nothing
  // to answer.
  const Case cases[] = {
      {"host echoes", Cmd(WILL, ECHO), Cmd(DO, ECHO)},
      {"host suppresses go-ahead", Cmd(WILL, SGA), Cmd(DO, SGA)},
      {"terminal type offered", Cmd(DO, TTYPE), Cmd(WILL, TTYPE)},
      {"terminal type asked", Cmd(DO, TTYPE) + std::string{IAC, SB, TTYPE, 1, IAC, SE},
       Cmd(WILL, TTYPE) + std::string{IAC, SB, TTYPE, 0} + "VT220" + std::string{IAC, SE}},
      {"window size refused", Cmd(DO, NAWS), Cmd(WONT, NAWS)},
      {"environment refused", Cmd(DO, NEW_ENVIRON), Cmd(WONT, NEW_ENVIRON)},
      {"linemode offer refused", Cmd(WILL, LINEMODE), Cmd(DONT, LINEMODE)},
      {"we do not echo", Cmd(DO, ECHO), Cmd(WONT, ECHO)},
      {"nothing owed for a refusal of something never agreed", Cmd(WONT, ECHO), ""},
  };
  for (const Case& c : cases) {
    // A fresh protocol per case, so no negotiation state carries from one case to the next.
    TelnetProtocol p;
    Recorder r;
    r.Attach(p);
    p.Receive(c.in);
    EXPECT_EQ(r.sent, c.reply) << c.name;
    // Negotiation bytes must never reach the data callback.
    EXPECT_EQ(r.data, "") << c.name;
    EXPECT_TRUE(r.errors.empty()) << c.name;
  }
}

TEST(TelnetProtocol, TerminalTypeIsTheOneSet) {
  TelnetProtocol p;
  Recorder r;
  r.Attach(p);
  p.SetTerminalType("VT100");
  // The request is SB TTYPE 1 (SEND); the answer must use 0 (IS) followed by the type set here,
  // not the VT220 default.
  p.Receive(Cmd(DO, TTYPE) + std::string{IAC, SB, TTYPE, 1, IAC, SE});
  EXPECT_NE(r.sent.find(std::string{IAC, SB, TTYPE, 0} + "VT100" + std::string{IAC, SE}), std::string::npos);
}

// Data with commands mixed in, split at every byte: the same data and the same replies.
TEST(TelnetProtocol, CommandsSplitAcrossReadsGiveTheSameResult) {
  // Mixes a doubled IAC (one data byte 0xFF), an option command, a subnegotiation, a two-byte
  // command carrying no data, and CR NUL pairs. Every split point lands once inside each of them.
  const std::string stream = "AB" + std::string{IAC, IAC} + "C\xE8" + Cmd(WILL, ECHO) + "D" +
                             std::string{IAC, SB, TTYPE, 1, IAC, SE} + "E" + std::string{IAC, '\xf1'} + "F" +
                             std::string{'\r', '\0', 'G', '\r', '\n', '\0', '\0', '\r', '\r', '\0'};
  TelnetProtocol whole;
  Recorder expected;
  expected.Attach(whole);
  whole.Receive(stream);
  // CR NUL is a bare CR; other NULs are data.
  const std::string want =
      "AB\xff"
      "C\xE8"
      "DEF" +
      std::string{'\r', 'G', '\r', '\n', '\0', '\0', '\r', '\r'};
  // ASSERT stops here if one whole read is already wrong, so the split loop below always compares
  // against a checked reference.
  ASSERT_EQ(expected.data, want);
  // cut runs from 1 to size-1, so both reads are non-empty.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    TelnetProtocol p;
    Recorder r;
    r.Attach(p);
    p.Receive(stream.substr(0, cut));
    p.Receive(stream.substr(cut));
    EXPECT_EQ(r.data, expected.data) << "cut " << cut;
    EXPECT_EQ(r.sent, expected.sent) << "cut " << cut;
  }
}

TEST(TelnetProtocol, SendDoublesIac) {
  TelnetProtocol p;
  Recorder r;
  r.Attach(p);
  p.SendData(
      "a\xff"
      "b\xe0");
  // Only 0xFF is doubled; 0xE0 passes as a single byte.
  EXPECT_EQ(r.sent,
            "a\xff\xff"
            "b\xe0");
}

TEST(TelnetProtocol, OversizedSubnegotiationIsAnErrorNotACrash) {
  TelnetProtocol p;
  Recorder r;
  r.Attach(p);
  // A 100000-byte subnegotiation body.
  p.Receive(std::string{IAC, SB, TTYPE} + std::string(100000, 'x') + std::string{IAC, SE} + "dopo");
  EXPECT_FALSE(r.errors.empty());
  // After the error the parser must still deliver later data.
  p.Receive("ancora");
  EXPECT_NE(r.data.find("ancora"), std::string::npos) << "the stream goes on after the fault";
}

}  // namespace
}  // namespace fendrix::platform

namespace fendrix::platform {
namespace {

// libtelnet starts inflating on the host's word alone; data that does not inflate is fatal.
TEST(TelnetProtocol, BrokenCompressedStreamStopsTheParser) {
  TelnetProtocol p;
  Recorder r;
  r.Attach(p);
  // Per the comment above, this subnegotiation starts inflating, and the bytes after it are not a
  // valid zlib stream, so the error is fatal.
  p.Receive(std::string{'A', IAC, SB, 86, IAC, SE} + "not zlib at all");
  EXPECT_TRUE(r.fatal);
  EXPECT_TRUE(p.Broken());
  p.Receive("B");
  // Once Broken, further input yields no data, so only the 'A' read before the fault remains.
  EXPECT_EQ(r.data, "A");
}

}  // namespace
}  // namespace fendrix::platform
