// The emulator's automation interface GlinkApi as both ends see it: a D-Bus peer-to-peer connection
// over a socket pair that the client hands to the emulator program when it starts it (descriptor
// kAutomationFd, option "--automation-fd"). Methods carry the roles the driver uses; errors come back
// as D-Bus errors named kErrorName whose message is the emulator's own text. Events are the signal
// "onGlinkEvent" (code, number, text).
#pragma once

namespace fendrix::glink {

inline constexpr const char* kObjectPath = "/GlinkApi";
inline constexpr const char* kInterface = "fendrix.GlinkApi";
inline constexpr const char* kErrorName = "fendrix.GlinkApi.Errore";
inline constexpr const char* kEventSignal = "onGlinkEvent";
inline constexpr int kAutomationFd = 3;

// Event codes of onGlinkEvent.
enum GlinkEventCode : int {
  kEventStarted = 1,       // the session started
  kEventStopped = 2,       // the session (or the emulator) stopped
  kEventConnected = 3,     // the telnet line is open
  kEventDisconnected = 4,  // the host closed the line
  kEventTurnKo = 6,        // the host did not hand the turn back in time
  kEventTurnOk = 7,        // the host handed the turn back
  kEventData = 11,         // a printout (text: the printout, number: its length in bytes)
  kEventLineBroken = 99,   // the line broke or could not be opened (number: telnet error number)
};

// Key codes of PressKey.
inline constexpr int kKeyTransmit = 55;

// Registration of the emulator's automation server (what "gl.exe /regserver" writes).
inline constexpr const char* kTypeLibKey = "TypeLib\\{EECBB8D0-AFAA-11D2-88E2-00105A3818B1}\\7.0\\0\\win32";
inline constexpr const char* kLocalServerKey = "CLSID\\{EECBB8D1-AFAA-11D2-88E2-00105A3818B1}\\LocalServer32";

inline constexpr const char* kIntrospection = R"(<node>
  <interface name="fendrix.GlinkApi">
    <method name="CreateSessionDescription">
      <arg direction="in" type="s" name="name"/><arg direction="in" type="i" name="a"/>
      <arg direction="in" type="i" name="b"/><arg direction="in" type="s" name="host"/>
      <arg direction="out" type="u" name="id"/>
    </method>
    <method name="AddSetting"><arg direction="in" type="u" name="id"/><arg direction="in" type="s" name="line"/></method>
    <method name="ApplySessionDescription"><arg direction="in" type="u" name="id"/></method>
    <method name="SelectConfiguration"><arg direction="in" type="s" name="name"/></method>
    <method name="Start"/>
    <method name="SetEventMask"><arg direction="in" type="i" name="mask"/></method>
    <method name="Connect"/>
    <method name="Show"><arg direction="in" type="b" name="visible"/></method>
    <method name="FindText">
      <arg direction="in" type="s" name="text"/><arg direction="in" type="i" name="col"/>
      <arg direction="in" type="i" name="row"/><arg direction="in" type="i" name="cells"/>
      <arg direction="out" type="b" name="found"/><arg direction="out" type="i" name="foundCol"/>
      <arg direction="out" type="i" name="foundRow"/>
    </method>
    <method name="Type"><arg direction="in" type="s" name="text"/></method>
    <method name="PressKey"><arg direction="in" type="i" name="code"/></method>
    <method name="ExecuteCommand"><arg direction="in" type="s" name="line"/></method>
    <method name="GetText">
      <arg direction="in" type="i" name="col1"/><arg direction="in" type="i" name="row1"/>
      <arg direction="in" type="i" name="col2"/><arg direction="in" type="i" name="row2"/>
      <arg direction="out" type="s" name="text"/>
    </method>
    <method name="GetCursor"><arg direction="out" type="i" name="col"/><arg direction="out" type="i" name="row"/></method>
    <signal name="onGlinkEvent"><arg type="i" name="code"/><arg type="i" name="number"/><arg type="s" name="text"/></signal>
  </interface>
</node>)";

}  // namespace fendrix::glink
