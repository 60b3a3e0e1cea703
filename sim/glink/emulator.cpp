/*
 * Runs one emulator session: Connect opens a telnet line whose state changes become CONNECTED,
 * DISCONNECTED or line-broken events, and whose received bytes go through Scan. Scan splits
 * printer-controller printouts from the text written to the 24 by 80 screen. Depending on the
 * configuration's print-type byte, a finished printout is raised as an event or appended to a
 * print file. Two event-loop timers track the turn: AwaitTurn starts the timeout, and each host
 * output restarts the quiet timer. Start must come before Connect, and Type, PressKey and most
 * commands need the line up.
 */
#include "sim/glink/emulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/ini_file.h"
#include "common/text.h"
#include "glinkdriver/glink_bus.h"
#include "glinkdriver/session_layout.h"
#include "platform/telnet_errors.h"
#include "sim/glink/session_file.h"

namespace fendrix::glinksim {

using namespace fendrix::glink;

namespace {

// The screen is fixed at 24 rows of 80 columns, and Cells, FindText and GetText address its 1920
// cells as one row-major array.
constexpr int kRows = 24;
constexpr int kCols = 80;
constexpr int kCells = kRows * kCols;

// The printer controller of a VT220: ESC [ 5 i starts a printout, ESC [ 4 i ends it (or their 8-bit
// CSI forms).
const std::string kPrintOn[] = {"\x1b[5i",
                                "\x9b"
                                "5i"};
const std::string kPrintOff[] = {"\x1b[4i",
                                 "\x9b"
                                 "4i"};

// Earliest occurrence of either form; the length of the one found.
std::size_t FindSequence(const std::string& s, const std::string (&forms)[2], std::size_t& length) {
  // When neither form occurs this returns npos and leaves length untouched; when both occur, the
  // lower position wins.
  std::size_t best = std::string::npos;
  for (const std::string& f : forms) {
    std::size_t at = s.find(f);
    if (at < best) {
      best = at;
      length = f.size();
    }
  }
  return best;
}

// How many bytes at the end of s could be the start of either form.
std::size_t PartialTail(const std::string& s, const std::string (&forms)[2]) {
  // The longest match wins: each form is tried from its length minus one downwards, stopping at
  // its first match, so a complete form is never counted. Example: pending bytes ending in ESC [ 5
  // give 3, and bytes ending in ESC [ give 2.
  std::size_t keep = 0;
  for (const std::string& f : forms)
    for (std::size_t n = std::min(s.size(), f.size() - 1); n > keep; --n)
      if (s.compare(s.size() - n, n, f, 0, n) == 0) {
        keep = n;
        break;
      }
  return keep;
}

// Maps a 1-based (col,row) to a 0-based cell: (1,1) gives 0, (80,1) gives 79, (1,2) gives 80 and
// (80,24) gives 1919. Positions off the screen are not checked here; callers clamp the result.
int CellIndex(int col, int row) { return (row - 1) * kCols + (col - 1); }

int ParseInt(const std::string& word, const std::string& statement) {
  // The whole word must be a number: "12" gives 12, while "12x", an empty word and values outside
  // int all end in the same refusal, which names the statement.
  try {
    std::size_t used = 0;
    int v = std::stoi(word, &used);
    if (used == word.size()) return v;
  } catch (const std::exception&) {
  }
  throw ErroreEmulatore("Numero non valido \"" + word + "\" in: " + statement);
}

// Statements of a command line, split at ';' outside double quotes.
std::vector<std::string> Statements(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  // A quote toggles quoting, so a ';' between quotes stays inside its statement: a;"b;c" gives a
  // and "b;c". The last piece is always pushed, so the result has at least one entry, possibly
  // empty.
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      out.push_back(text::Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(text::Trim(cur));
  if (quoted) throw ErroreEmulatore("Virgolette non chiuse: " + line);
  return out;
}

// Words of a statement; a double-quoted word keeps its blanks (without the quotes).
std::vector<std::string> Words(const std::string& statement) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < statement.size()) {
    if (statement[i] == ' ' || statement[i] == '\t') {
      ++i;
      continue;
    }
    // A word that opens with a quote runs to the next quote; the quotes are dropped and the blanks
    // between them kept, so "a b" is the single word a b, and "" gives an empty word.
    if (statement[i] == '"') {
      std::size_t end = statement.find('"', i + 1);
      out.push_back(statement.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t end = statement.find_first_of(" \t", i);
    if (end == std::string::npos) end = statement.size();
    out.push_back(statement.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace

Emulatore::Emulatore(std::string folder, std::function<std::unique_ptr<platform::TelnetClient>()> makeTelnet)
    : folder_(std::move(folder)), makeTelnet_(std::move(makeTelnet)), config_(DefaultSessionBytes()) {
  // A trailing '/' is added so that folder_ plus a file name forms a path; an empty folder stays
  // empty, which leaves names relative to the working directory.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  screen_.SetSize(kRows, kCols);
}

Emulatore::~Emulatore() {
  StopTurn();
  if (telnet_) {
    // The callbacks capture this, so they are cleared before Close to keep Close from calling back
    // into an object being destroyed.
    telnet_->OnState = nullptr;
    telnet_->OnReceive = nullptr;
    telnet_->OnError = nullptr;
    telnet_->Close();
  }
}

void Emulatore::Emit(int code, int number, const std::string& text) {
  if (eventMask_ != 0) {
    // With a mask set, code n passes only if bit n modulo 31 is set, except kEventLineBroken,
    // which uses bit 31. Example: code 7 needs bit 7, a mask of 0x80.
    unsigned bit = code == kEventLineBroken ? 31u : static_cast<unsigned>(code) % 31u;
    if ((static_cast<unsigned>(eventMask_) & (1u << bit)) == 0) return;
  }
  if (OnEvento) OnEvento(Evento{code, number, text});
}

std::uint32_t Emulatore::CreateSessionDescription(const std::string&, int, int, const std::string& host) {
  // Ids start at 1 and only grow; the name and the two numbers are not kept, only the trimmed
  // host.
  std::uint32_t id = nextDescription_++;
  descriptions_[id].host = text::Trim(host);
  return id;
}

void Emulatore::AddSetting(std::uint32_t id, const std::string& line) {
  auto it = descriptions_.find(id);
  if (it == descriptions_.end()) throw ErroreEmulatore("Descrizione di sessione sconosciuta");
  it->second.settings.push_back(line);
}

void Emulatore::ApplySessionDescription(std::uint32_t id) {
  auto it = descriptions_.find(id);
  if (it == descriptions_.end()) throw ErroreEmulatore("Descrizione di sessione sconosciuta");
  for (const std::string& line : it->second.settings) {
    std::size_t eq = line.find('=');
    std::string key = text::Trim(line.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : text::Trim(line.substr(eq + 1));
    // Only print.type is understood. Any other key refuses the call, but print types from earlier
    // lines are already in config_, and host_ stays as it was.
    if (!text::EqualsNoCase(key, "print.type")) throw ErroreEmulatore("Impostazione sconosciuta: " + line);
    if (value.empty()) continue;  // keeps the configuration's print type
    // The number stored is what EndPrintout tests: 3 sends printouts as events, and any other
    // value appends them to the print file.
    static const std::pair<const char*, int> kTypes[] = {{"GlinkApi", 3}, {"LPD", 1}, {"File", 2}};
    auto t = std::find_if(std::begin(kTypes), std::end(kTypes),
                          [&](const auto& p) { return text::EqualsNoCase(p.first, value); });
    if (t == std::end(kTypes)) throw ErroreEmulatore("Tipo di stampa sconosciuto: " + value);
    config_[kPrintTypeAt] = static_cast<std::uint8_t>(t->second);
  }
  // The trimmed host may be empty, and then Connect falls back to the configuration's own host.
  host_ = it->second.host;
}

void Emulatore::SelectConfiguration(const std::string& name) {
  // Loads GLWINC.<name> from the emulator's folder; a file that cannot be loaded refuses the call
  // and leaves the current configuration in place.
  std::string path = folder_ + "GLWINC." + name;
  std::string why;
  auto bytes = LoadSessionFile(path, &why);
  if (!bytes) throw ErroreEmulatore("Configurazione " + name + " non valida: " + why);
  config_ = std::move(*bytes);
  configName_ = name;
  terminalType_ = TerminalTypeOf(config_);
  // Cleared first so that a PD from the previous configuration does not survive when the new one
  // has no INI file or no PD key.
  printFileSetting_.clear();
  if (auto ini = ini::ReadFileText(path + ".INI"))
    printFileSetting_ = ini::Lookup(*ini, "init", "PD").value_or("");
}

void Emulatore::Start() {
  started_ = true;
  Emit(kEventStarted, 0, "STARTED");
}

void Emulatore::SetEventMask(int mask) { eventMask_ = mask; }

void Emulatore::Connect() {
  if (!started_) throw ErroreEmulatore("Sessione non avviata");
  if (line_ != Line::kDown) throw ErroreEmulatore("Sessione già connessa");
  std::string host = host_.empty() ? HostOf(config_) : host_;
  if (host.empty()) throw ErroreEmulatore("Nessun host nella sessione");
  std::uint16_t port = 23;
  // A port is taken only when the host has exactly one ':', where the first and last coincide:
  // "host:2323" connects to host on port 2323, while an address with several colons keeps port 23
  // and stays whole.
  if (std::size_t colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
    int p = ParseInt(host.substr(colon + 1), host);
    if (p <= 0 || p > 65535) throw ErroreEmulatore("Porta non valida: " + host);
    port = static_cast<std::uint16_t>(p);
    host.resize(colon);
  }
  telnet_ = makeTelnet_();
  telnet_->SetTerminalType(terminalType_);
  telnet_->OnState = [this] { OnTelnetState(); };
  telnet_->OnReceive = [this] { OnTelnetReceive(); };
  telnet_->OnError = [this](std::int32_t number, const std::string& description) {
    // The not-open error is ignored. Any other error is kept until data arrives or the line
    // closes, and then it decides between a line-broken event and a plain disconnect.
    if (number != platform::kTelnetErrNotOpen) lineError_ = {number, description};
  };
  // Each connection gets a fresh client, screen, held-back bytes, printout and remembered error,
  // so nothing from an earlier line leaks in.
  screen_.Reset();
  screen_.SetSize(kRows, kCols);
  pending_.clear();
  printing_ = false;
  printout_.clear();
  lineError_.reset();
  line_ = Line::kOpening;
  telnet_->Connect(host, port);
}

void Emulatore::OnTelnetState() {
  int state = telnet_->State();
  // Only the step from opening to up raises CONNECTED and hands the turn to the host; a repeated
  // connected state is ignored.
  if (state == platform::kTelnetConnected && line_ == Line::kOpening) {
    line_ = Line::kUp;
    Emit(kEventConnected, 0, "CONNECTED");
    AwaitTurn();
  } else if ((state == platform::kTelnetClosed || state == platform::kTelnetFailed) && line_ != Line::kDown) {
    // The check against kDown keeps a second closed or failed state, or one arriving after Stop,
    // from raising a second event.
    line_ = Line::kDown;
    StopTurn();
    if (lineError_)
      Emit(kEventLineBroken, lineError_->first, lineError_->second);
    else
      Emit(kEventDisconnected, 0, "DISCONNECTED");
    lineError_.reset();
  }
}

void Emulatore::OnTelnetReceive() {
  std::string bytes = telnet_->Receive();
  if (bytes.empty()) return;
  lineError_.reset();  // an error with data after it did not end the line
  Scan(std::move(bytes));
  // The output counts toward the turn only after the screen and printout have taken it, and
  // NoteHostOutput ignores it unless a turn is awaited.
  NoteHostOutput();
}

void Emulatore::Scan(std::string bytes) {
  // New bytes are appended to those held back, so a sequence split across two receives is still
  // found. The loop switches between screen mode and printout mode until only bytes that might
  // begin a sequence remain.
  pending_ += bytes;
  while (!pending_.empty()) {
    std::size_t length = 0;
    if (!printing_) {
      std::size_t at = FindSequence(pending_, kPrintOn, length);
      if (at == std::string::npos) {
        // Only a tail that could begin ESC [ 5 i is held back. Example: receiving "ab" followed by
        // ESC [ writes "ab" and keeps 2 bytes for the next call.
        std::size_t keep = PartialTail(pending_, kPrintOn);
        screen_.Write(std::string_view(pending_).substr(0, pending_.size() - keep));
        pending_.erase(0, pending_.size() - keep);
        return;
      }
      screen_.Write(std::string_view(pending_).substr(0, at));
      screen_.DropPendingSequence();
      pending_.erase(0, at + length);
      printing_ = true;
      printout_.clear();
    } else {
      std::size_t at = FindSequence(pending_, kPrintOff, length);
      std::size_t take = at;
      if (at == std::string::npos) take = pending_.size() - PartialTail(pending_, kPrintOff);
      // The printout is capped at kMaxPrintout bytes; bytes past the cap are still consumed from
      // pending_ but dropped.
      std::size_t room = kMaxPrintout - std::min(kMaxPrintout, printout_.size());
      printout_.append(pending_, 0, std::min(take, room));
      if (at == std::string::npos) {
        pending_.erase(0, take);
        return;
      }
      pending_.erase(0, at + length);
      printing_ = false;
      // A printout ends only on the off sequence; one cut off by a closing line stays in printout_
      // until Connect clears it.
      EndPrintout();
    }
  }
}

void Emulatore::EndPrintout() {
  std::string textUtf8 = text::Latin1ToUtf8(printout_);
  // Print type 3 raises the Latin-1 printout, converted to UTF-8, as one data event whose number
  // is the byte count before conversion.
  if (config_[kPrintTypeAt] == 3) {
    Emit(kEventData, static_cast<int>(printout_.size()), textUtf8);
  } else {
    // Any other type appends the text to the print file, and a failed write is only reported on
    // stderr.
    std::ofstream out(PrintFilePath(), std::ios::binary | std::ios::app);
    out << textUtf8;
    if (!out) std::fprintf(stderr, "gl.exe: stampa non scritta su %s\n", PrintFilePath().c_str());
  }
  printout_.clear();
}

// The configuration's print file: an absolute path as it stands, a Windows one by its base name in
// the emulator's folder.
std::string Emulatore::PrintFilePath() const {
  std::string setting = printFileSetting_;
  // The INI's PD setting wins. Without it, the name is read from the configuration bytes at
  // kPrintFileAt, up to 64 bytes or the first zero byte.
  if (setting.empty()) {
    for (std::size_t i = kPrintFileAt; i < kPrintFileAt + 64 && config_[i] != 0; ++i)
      setting += static_cast<char>(config_[i]);
  }
  if (!setting.empty() && setting.front() == '/') return setting;
  // Everything up to the last '\', '/' or ':' is dropped, so C:\PRN\OUT.TXT becomes OUT.TXT in the
  // folder, and an empty name gives GLSTA.TXT.
  std::size_t cut = setting.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? setting : setting.substr(cut + 1);
  return folder_ + (base.empty() ? "GLSTA.TXT" : base);
}

void Emulatore::AwaitTurn() {
  // The timers of any earlier turn are removed first, so at most one timeout is pending.
  StopTurn();
  awaitingTurn_ = true;
  turnTimer_ = platform::AddTimer(kTurnTimeoutMs, [this] {
    // The id is zeroed before StopTurn so that StopTurn does not remove the timer that is running,
    // which ends itself by returning false.
    turnTimer_ = 0;
    StopTurn();
    Emit(kEventTurnKo, 0, "TURN KO");
    return false;
  });
}

void Emulatore::NoteHostOutput() {
  if (!awaitingTurn_) return;
  // Each output restarts the quiet timer, so TURNO OK fires kQuietMs after the last output. The
  // timeout keeps running, so a host that never falls silent for kQuietMs still loses the turn.
  platform::RemoveSource(quietTimer_);
  quietTimer_ = platform::AddTimer(kQuietMs, [this] {
    quietTimer_ = 0;
    StopTurn();
    Emit(kEventTurnOk, 0, "TURNO OK");
    return false;
  });
}

void Emulatore::StopTurn() {
  awaitingTurn_ = false;
  platform::RemoveSource(quietTimer_);
  platform::RemoveSource(turnTimer_);
  quietTimer_ = turnTimer_ = 0;
}

void Emulatore::Show(bool visible) { visible_ = visible; }

namespace {

std::u32string Cells(const platform::Vt220& screen) {
  std::u32string cells;
  // Rows come from the screen text split at CRLF; each row is padded or cut to 80 code points and
  // the total to 1920. Cell i is therefore row i/80+1, column i%80+1.
  for (const std::string& row : text::Split(screen.ScreenText(), "\r\n")) {
    std::u32string cps = text::ToCodePoints(row);
    cps.resize(kCols, U' ');
    cells += cps;
    if (cells.size() >= static_cast<std::size_t>(kCells)) break;
  }
  cells.resize(kCells, U' ');
  return cells;
}

}  // namespace

std::optional<std::pair<int, int>> Emulatore::FindText(const std::string& wanted, int col, int row,
                                                       int cells) const {
  std::u32string screen = Cells(screen_);
  std::u32string needle = text::ToCodePoints(wanted);
  // Start and end are clamped to the screen, and a negative count means zero cells, so arguments
  // out of range search less rather than fail. Example: a match at cell 85 is returned as column
  // 6, row 2.
  int from = std::clamp(CellIndex(col, row), 0, kCells);
  int to = std::clamp(from + std::max(cells, 0), from, kCells);
  // An empty text is never found.
  if (needle.empty()) return std::nullopt;
  std::size_t at = std::u32string_view(screen).substr(from, to - from).find(needle);
  if (at == std::u32string::npos) return std::nullopt;
  int index = from + static_cast<int>(at);
  return std::make_pair(index % kCols + 1, index / kCols + 1);
}

void Emulatore::RequireLine() const {
  if (line_ != Line::kUp) throw ErroreEmulatore("Sessione non connessa");
}

void Emulatore::Type(const std::string& text) {
  RequireLine();
  telnet_->Send(text);
}

void Emulatore::PressKey(int code) {
  RequireLine();
  if (code != kKeyTransmit) throw ErroreEmulatore("Tasto sconosciuto: " + std::to_string(code));
  // The transmit key is the only key: it sends a carriage return and hands the turn to the host.
  telnet_->Send("\r");
  AwaitTurn();
}

std::string Emulatore::GetText(int col1, int row1, int col2, int row2) const {
  std::u32string screen = Cells(screen_);
  int from = std::clamp(CellIndex(col1, row1), 0, kCells);
  // The end cell is inclusive: (1,1) to (80,1) gives the 80 cells of the first row, and an end
  // before the start gives an empty string.
  int to = std::clamp(CellIndex(col2, row2) + 1, 0, kCells);
  if (to <= from) return "";
  return text::FromCodePoints(std::u32string_view(screen).substr(from, to - from));
}

std::pair<int, int> Emulatore::GetCursor() const { return {screen_.CursorCol(), screen_.CursorRow()}; }

void Emulatore::Stop() {
  StopTurn();
  if (telnet_) {
    // Clearing the callbacks before Close means stopping raises STOPPED alone, with no
    // DISCONNECTED; the client object stays until the next Connect replaces it.
    telnet_->OnState = nullptr;
    telnet_->OnReceive = nullptr;
    telnet_->OnError = nullptr;
    telnet_->Close();
  }
  line_ = Line::kDown;
  started_ = false;
  Emit(kEventStopped, 0, "STOPPED");
}

std::uint8_t Emulatore::ConfigByte(std::size_t index) const {
  if (index >= config_.size())
    throw ErroreEmulatore("Posizione fuori dalla configurazione: " + std::to_string(index));
  return config_[index];
}

void Emulatore::SetConfigByte(std::size_t index, int value) {
  if (index >= config_.size())
    throw ErroreEmulatore("Posizione fuori dalla configurazione: " + std::to_string(index));
  if (value < 0 || value > 255) throw ErroreEmulatore("Valore fuori da un byte: " + std::to_string(value));
  config_[index] = static_cast<std::uint8_t>(value);
}

// The command language: statements separated by ';'.
//   keys ctrl-X | keys tab | keys enter      a control key (enter is the transmit key)
//   CRDB %n INDEX                            %n := byte INDEX of the configuration
//   CFIX INDEX VALUE                         byte INDEX of the configuration := VALUE
//   fopen #n IO|I|O "path"                   open file n (IO read-write, created when missing)
//   fwtblock #n %m|TEXT                      write %m as a decimal number, or TEXT, to file n
//   fclose #n
// Files still open at the end of the line are closed. A statement that fails stops the line.
void Emulatore::ExecuteCommand(const std::string& line) {
  // Variables and open files live only for this one line, so a later line starts with none.
  std::map<int, int> variables;
  std::map<int, int> files;
  auto closeAll = [&files] {
    for (auto& [n, fd] : files) ::close(fd);
    files.clear();
  };
  // Turns a handle such as %3 or #1 into its number, refusing a word without the sigil or with
  // nothing after it.
  auto handle = [](const std::string& word, char sigil, const std::string& statement) {
    if (word.size() < 2 || word[0] != sigil)
      throw ErroreEmulatore("Atteso " + std::string(1, sigil) + "n in: " + statement);
    return ParseInt(word.substr(1), statement);
  };
  try {
    for (const std::string& statement : Statements(line)) {
      if (statement.empty()) continue;
      std::vector<std::string> w = Words(statement);
      const std::string verb = text::Lower(w[0]);
      if (verb == "keys" && w.size() == 2) {
        std::string key = text::Lower(w[1]);
        if (key == "enter") {
          PressKey(kKeyTransmit);
        } else if (key == "tab") {
          Type("\t");
        } else if (key.size() == 6 && key.rfind("ctrl-", 0) == 0 && key[5] >= 'a' && key[5] <= 'z') {
          // ctrl-a to ctrl-z send bytes 1 to 26, so ctrl-c sends 3.
          Type(std::string(1, static_cast<char>(key[5] - 'a' + 1)));
        } else {
          throw ErroreEmulatore("Tasto sconosciuto: " + w[1]);
        }
      } else if (verb == "crdb" && w.size() == 3) {
        // Example: CRDB %2 10 sets %2 to configuration byte 10. A negative index becomes a huge
        // size, which ConfigByte refuses.
        variables[handle(w[1], '%', statement)] =
            ConfigByte(static_cast<std::size_t>(ParseInt(w[2], statement)));
      } else if (verb == "cfix" && w.size() == 3) {
        int index = ParseInt(w[1], statement);
        if (index < 0) throw ErroreEmulatore("Posizione non valida in: " + statement);
        SetConfigByte(static_cast<std::size_t>(index), ParseInt(w[2], statement));
      } else if (verb == "fopen" && w.size() == 4) {
        int n = handle(w[1], '#', statement);
        std::string mode = text::Upper(w[2]);
        int flags = mode == "IO"  ? O_RDWR | O_CREAT
                    : mode == "I" ? O_RDONLY
                    : mode == "O" ? O_WRONLY | O_CREAT | O_TRUNC
                                  : -1;
        if (flags < 0) throw ErroreEmulatore("Modo di apertura sconosciuto: " + w[2]);
        // O_NOFOLLOW refuses a final symbolic link, and files created here get mode 0600.
        int fd = ::open(w[3].c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw ErroreEmulatore(w[3] + ": " + std::strerror(errno));
        // Reopening a number closes the descriptor it held.
        if (files.count(n)) ::close(files[n]);
        files[n] = fd;
      } else if (verb == "fwtblock" && w.size() == 3) {
        int n = handle(w[1], '#', statement);
        if (!files.count(n)) throw ErroreEmulatore("File #" + std::to_string(n) + " non aperto");
        std::string data = w[2];
        // A word starting with % is a variable written as decimal text; any other word is written
        // as it stands, with no line ending added.
        if (!data.empty() && data[0] == '%') {
          int v = handle(data, '%', statement);
          if (!variables.count(v))
            throw ErroreEmulatore("Variabile %" + std::to_string(v) + " non assegnata");
          data = std::to_string(variables[v]);
        }
        // A short write counts as a failure.
        if (::write(files[n], data.data(), data.size()) != static_cast<ssize_t>(data.size()))
          throw ErroreEmulatore(std::string("Scrittura fallita: ") + std::strerror(errno));
      } else if (verb == "fclose" && w.size() == 2) {
        int n = handle(w[1], '#', statement);
        // Closing a number that is not open does nothing.
        if (files.count(n)) {
          ::close(files[n]);
          files.erase(n);
        }
      } else {
        throw ErroreEmulatore("Comando sconosciuto: " + statement);
      }
    }
  } catch (...) {
    // Any failure closes every file opened so far and passes the error on; statements before the
    // failing one have already taken effect.
    closeAll();
    throw;
  }
  closeAll();
}

}  // namespace fendrix::glinksim
