// Gorvin: the MCTC host work through the outside terminal emulator (gl.exe) as a GObject library. Any
// language with GObject introspection (Python, JavaScript, Vala, Rust, C) creates Gorvin objects in its
// own process, sets their properties, calls their operations and receives the emulator's events as a
// signal.
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

/**
 * GorvinMyPrinterType:
 * @GORVIN_TypeWindowsGUI: printing through the desktop's printer ("Stampa GUI")
 * @GORVIN_TypeWindowsText: standard text printing ("Stampa standard")
 * @GORVIN_TypeFileText: printing into a text file ("File di testo")
 * @GORVIN_TypeGlAPI_Text: printouts delivered to the automation client ("Stampa GLAPI")
 *
 * The emulator's print types, as gorvin_gorvin_ReConfigGlink() and gorvin_gorvin_CambiaTipoStampa()
 * take them.
 */
typedef enum {
  GORVIN_TypeWindowsGUI = 0,
  GORVIN_TypeWindowsText = 1,
  GORVIN_TypeFileText = 2,
  GORVIN_TypeGlAPI_Text = 3,
} GorvinMyPrinterType;

/**
 * GorvinglConfigType:
 * @GORVIN_glStampante: the printer (key "PI")
 * @GORVIN_glServer: the server (key "SN")
 * @GORVIN_glPrintFilePath: the print file path (key "PD")
 * @GORVIN_glTipoStampa: the running emulator's print type
 *
 * The settings gorvin_gorvin_ConfiguraGlink() stores and gorvin_gorvin_PrelevaConfGlink() reads.
 */
typedef enum {
  GORVIN_glStampante = 20,
  GORVIN_glServer = 40,
  GORVIN_glPrintFilePath = 60,
  GORVIN_glTipoStampa = 80,
} GorvinglConfigType;

/**
 * GorvinglColor_Text:
 * @GORVIN_glBlack_a: black
 * @GORVIN_glBlue_a: blue
 * @GORVIN_glGreen_a: green
 * @GORVIN_glCyan_a: cyan
 * @GORVIN_glRed_a: red
 * @GORVIN_glMagenta_a: magenta
 * @GORVIN_glYellow_a: yellow
 * @GORVIN_glWhite_a: white
 *
 * The emulator's text colours.
 */
typedef enum {
  GORVIN_glBlack_a = 0,
  GORVIN_glBlue_a = 1,
  GORVIN_glGreen_a = 2,
  GORVIN_glCyan_a = 3,
  GORVIN_glRed_a = 4,
  GORVIN_glMagenta_a = 5,
  GORVIN_glYellow_a = 6,
  GORVIN_glWhite_a = 7,
} GorvinglColor_Text;

/**
 * GorvinglColor_Background:
 * @GORVIN_glBlack_b: black
 * @GORVIN_glBlue_b: blue
 * @GORVIN_glGreen_b: green
 * @GORVIN_glCyan_b: cyan
 * @GORVIN_glRed_b: red
 * @GORVIN_glMagenta_b: magenta
 * @GORVIN_glYellow_b: yellow
 * @GORVIN_glWhite_b: white
 *
 * The emulator's background colours.
 */
typedef enum {
  GORVIN_glBlack_b = 0,
  GORVIN_glBlue_b = 16,
  GORVIN_glGreen_b = 32,
  GORVIN_glCyan_b = 48,
  GORVIN_glRed_b = 64,
  GORVIN_glMagenta_b = 80,
  GORVIN_glYellow_b = 96,
  GORVIN_glWhite_b = 112,
} GorvinglColor_Background;

/**
 * GorvinMyStatoPratica:
 * @GORVIN_PraticaPrenotata: the case is booked
 * @GORVIN_PraticaStampata: the case is printed
 *
 * The state of a case.
 */
typedef enum {
  GORVIN_PraticaPrenotata = 0,
  GORVIN_PraticaStampata = 1,
} GorvinMyStatoPratica;

/**
 * GorvinTipoFineGiornata:
 * @GORVIN_TargheProva: test plates
 * @GORVIN_CarteDiCircolazione: circulation documents
 * @GORVIN_Tagliandi: stickers
 * @GORVIN_CiclomotoriCdC: mopeds' circulation documents
 * @GORVIN_CiclomotoriTag: mopeds' stickers
 *
 * The kinds of end-of-day report.
 */
typedef enum {
  GORVIN_TargheProva = 1,
  GORVIN_CarteDiCircolazione = 2,
  GORVIN_Tagliandi = 3,
  GORVIN_CiclomotoriCdC = 4,
  GORVIN_CiclomotoriTag = 5,
} GorvinTipoFineGiornata;

/**
 * GorvinPStato:
 * @GORVIN_tutte: every document
 * @GORVIN_EMESSA: the issued ones
 * @GORVIN_annullata: the cancelled ones
 *
 * Which documents a listing takes.
 */
typedef enum {
  GORVIN_tutte = 0,
  GORVIN_EMESSA = 1,
  GORVIN_annullata = 2,
} GorvinPStato;

GType gorvin_my_printer_type_get_type(void);
GType gorvin_gl_config_type_get_type(void);
GType gorvin_gl_color_text_get_type(void);
GType gorvin_gl_color_background_get_type(void);
GType gorvin_my_stato_pratica_get_type(void);
GType gorvin_tipo_fine_giornata_get_type(void);
GType gorvin_p_stato_get_type(void);
#define GORVIN_TYPE_MY_PRINTER_TYPE (gorvin_my_printer_type_get_type())
#define GORVIN_TYPE_GL_CONFIG_TYPE (gorvin_gl_config_type_get_type())
#define GORVIN_TYPE_GL_COLOR_TEXT (gorvin_gl_color_text_get_type())
#define GORVIN_TYPE_GL_COLOR_BACKGROUND (gorvin_gl_color_background_get_type())
#define GORVIN_TYPE_MY_STATO_PRATICA (gorvin_my_stato_pratica_get_type())
#define GORVIN_TYPE_TIPO_FINE_GIORNATA (gorvin_tipo_fine_giornata_get_type())
#define GORVIN_TYPE_P_STATO (gorvin_p_stato_get_type())

/**
 * GorvinError:
 * @GORVIN_ERROR_WRONG_THREAD: the call came from a thread other than the one that created the object
 * @GORVIN_ERROR_BUSY: the object is already running an operation or delivering an event (a call from
 *   one of its own signal handlers or from a source run during its wait)
 * @GORVIN_ERROR_INVALID_TEXT: a text argument is not UTF-8
 *
 * Calls refused before they start. The outcomes of an operation itself are its results and
 * #Gorvin:GL_STATUS, as for the C++ class.
 */
typedef enum {
  GORVIN_ERROR_WRONG_THREAD = 200,
  GORVIN_ERROR_BUSY = 201,
  GORVIN_ERROR_INVALID_TEXT = 202,
} GorvinError;

GType gorvin_error_get_type(void);
#define GORVIN_TYPE_ERROR (gorvin_error_get_type())

/**
 * GORVIN_ERROR:
 *
 * The error domain of the calls refused by Gorvin.
 */
#define GORVIN_ERROR (gorvin_error_quark())
GQuark gorvin_error_quark(void);

#define GORVIN_TYPE_GORVIN (gorvin_gorvin_get_type())
G_DECLARE_FINAL_TYPE(GorvinGorvin, gorvin_gorvin, GORVIN, GORVIN, GObject)

/**
 * GorvinGorvin:
 *
 * One object drives one emulator: it finds the emulator's installation through the registry when it
 * is made, registers and configures it, starts it, logs the operator in by watching its screen and
 * events, sends function codes and keeps the result properties. Releasing the last reference ends the
 * emulator it started.
 *
 * Every operation runs on the thread that created the object; while it waits, that thread's main
 * context (its thread-default one when pushed, else the default one) keeps running, which is how the
 * emulator's events arrive: each raises #GorvinGorvin::onGlinkEvent there, and the properties it changed
 * are notified. Calls from any other thread are refused with %GORVIN_ERROR_WRONG_THREAD, and an
 * operation called while another runs, or from a handler of #GorvinGorvin::onGlinkEvent, with
 * %GORVIN_ERROR_BUSY. A refused call returns -1 (NULL for texts, %FALSE otherwise) with @error set.
 */

/**
 * GorvinGorvin::onGlinkEvent:
 * @self: the object
 * @code: 1 started, 2 stopped, 3 connected, 4 disconnected, 6 turn lost, 7 turn back, 11 printout
 *   data, 99 line broken
 * @number: the printout's length for 11, the line's error number for 99
 * @text: the event's text; the printout for 11
 *
 * Raised for each event of the emulator, after the object has handled it (so the properties already
 * hold its effect), on the thread that serves the object.
 */

/**
 * GorvinGorvin:GL_REGPATH_FOUND:
 *
 * The emulator's installation folder, with its trailing separator, found in the registry when the
 * object was made.
 */

/**
 * GorvinGorvin:GL_BLOCCO:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:GL_CONTEGGIO_SCHERMATE:
 *
 * Stored for the caller (16-bit).
 */

/**
 * GorvinGorvin:GL_TERMINAL_TYPE_RESPONSE:
 *
 * The terminal-type answer written into the session file by the next gorvin_gorvin_ReConfigGlink(),
 * which empties it.
 */

/**
 * GorvinGorvin:GL_STATO_CONNESSIONE:
 *
 * "Connesso" or "Disconnesso", from the emulator's events.
 */

/**
 * GorvinGorvin:GL_TV_TARGA:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:CausaleDiRitorno:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:DomandaDiRitorno:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:TargaDiRitorno:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:CICdiRitorno:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:DATA_TO_PRINT:
 *
 * The printouts the emulator delivered, one after the other.
 */

/**
 * GorvinGorvin:GL_FINEGIORNATA_BUFFER:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:GL_EVENT_ERR_N:
 *
 * The number of a failure while an event was handled.
 */

/**
 * GorvinGorvin:GL_EVENT_ERR_DESC:
 *
 * The description of that failure.
 */

/**
 * GorvinGorvin:GL_STATUS:
 *
 * The status text of the last connection, disconnection or configuration.
 */

/**
 * GorvinGorvin:GL_ESITO:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:XML_ERRORE:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:GL_DEBUG:
 *
 * When set, the login waits for the operator's own transmit key on the emulator.
 */

/**
 * GorvinGorvin:CodicePrenotazione:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:TipoPratica:
 *
 * Stored for the caller.
 */

/**
 * GorvinGorvin:StatoSessione:
 *
 * The session: 0 not connected, 1 logged in, 555 the host answered the login with a message.
 */

/**
 * GorvinGorvin:EmulatorePid:
 *
 * The process id of the running emulator this object started, 0 when none.
 */

/**
 * gorvin_gorvin_new:
 *
 * Creates an object served by the calling thread; it reads the emulator's installation from the
 * registry.
 *
 * Returns: (transfer full): a new #GorvinGorvin
 */
GorvinGorvin* gorvin_gorvin_new(void);

/**
 * gorvin_gorvin_GL_RegServer:
 * @self: the object
 * @GL_INSTALLATION_PATH: (type filename): the emulator's folder, with its trailing separator
 * @error: set when the call is refused
 *
 * Registers the emulator's automation server ("gl.exe /regserver").
 *
 * Returns: (transfer full) (nullable): "OK", "Error", or "Impossibile registrare. Connessione
 *   Attiva." while logged in; %NULL when refused
 */
gchar* gorvin_gorvin_GL_RegServer(GorvinGorvin* self, const char* GL_INSTALLATION_PATH, GError** error);

/**
 * gorvin_gorvin_ReConfigGlink:
 * @self: the object
 * @TipoStampa: the print type code (a #GorvinMyPrinterType value)
 * @error: set when the call is refused
 *
 * Rewrites the emulator's session file and its settings with the given print type; a failure's
 * description goes to #GorvinGorvin:GL_STATUS.
 *
 * Returns: %TRUE when the operation ran, %FALSE when refused
 */
gboolean gorvin_gorvin_ReConfigGlink(GorvinGorvin* self, gint32 TipoStampa, GError** error);

/**
 * gorvin_gorvin_ConfiguraGlink:
 * @self: the object
 * @TipoParametro: which setting
 * @Valore: its value
 * @error: set when the call is refused
 *
 * Stores one setting of the emulator.
 *
 * Returns: non-zero when written, -1 for a value too long, 0 otherwise (also when refused)
 */
gint32 gorvin_gorvin_ConfiguraGlink(GorvinGorvin* self, GorvinglConfigType TipoParametro, const char* Valore,
                                    GError** error);

/**
 * gorvin_gorvin_PrelevaConfGlink:
 * @self: the object
 * @TipoParametro: which setting
 * @error: set when the call is refused
 *
 * Reads one setting back; %GORVIN_glTipoStampa asks the running emulator.
 *
 * Returns: (transfer full) (nullable): the setting, %NULL when refused
 */
gchar* gorvin_gorvin_PrelevaConfGlink(GorvinGorvin* self, GorvinglConfigType TipoParametro, GError** error);

/**
 * gorvin_gorvin_CheckPrinterConfig:
 * @self: the object
 * @error: set when the call is refused
 *
 * Asks the running emulator for its print type.
 *
 * Returns: (transfer full) (nullable): one digit, or "number - description" when it failed; %NULL
 *   when refused
 */
gchar* gorvin_gorvin_CheckPrinterConfig(GorvinGorvin* self, GError** error);

/**
 * gorvin_gorvin_CambiaTipoStampa:
 * @self: the object
 * @TipoStampa: the print type code
 * @error: set when the call is refused
 *
 * Changes the running emulator's print type.
 *
 * Returns: 0, -1 when refused
 */
gint16 gorvin_gorvin_CambiaTipoStampa(GorvinGorvin* self, gint32 TipoStampa, GError** error);

/**
 * gorvin_gorvin_GL_Init:
 * @self: the object
 * @TCodiceAgenzia: the agency code
 * @TMatricola: the operator code
 * @TPassword: the operator's password
 * @error: set when the call is refused
 *
 * Stores the credentials.
 *
 * Returns: 0, 1 when refused by the object (a control character), -1 when the call is refused
 */
gint16 gorvin_gorvin_GL_Init(GorvinGorvin* self, const char* TCodiceAgenzia, const char* TMatricola,
                             const char* TPassword, GError** error);

/**
 * gorvin_gorvin_Connessione:
 * @self: the object
 * @TMatricola: the operator code
 * @TPassword: the operator's password
 * @TCodiceAgenzia: the agency code
 * @GLVisibile: whether the emulator's window is shown
 * @error: set when the call is refused
 *
 * Stores the credentials, starts the emulator and logs the operator in.
 *
 * Returns: 0 when logged in, 1 otherwise (see #GorvinGorvin:GL_STATUS), -1 when refused
 */
gint16 gorvin_gorvin_Connessione(GorvinGorvin* self, const char* TMatricola, const char* TPassword,
                                 const char* TCodiceAgenzia, gboolean GLVisibile, GError** error);

/**
 * gorvin_gorvin_ConnessioneManuale:
 * @self: the object
 * @TMatricola: the operator code
 * @TPassword: the operator's password
 * @error: set when the call is refused
 *
 * Logs in with the window shown, with the stored agency code ("0000" when it has under 4
 * characters).
 *
 * Returns: 0 when logged in, 1 otherwise, -1 when refused
 */
gint16 gorvin_gorvin_ConnessioneManuale(GorvinGorvin* self, const char* TMatricola, const char* TPassword,
                                        GError** error);

/**
 * gorvin_gorvin_ControlloMatricola:
 * @self: the object
 * @error: set when the call is refused
 *
 * Logs in with the window hidden, with the stored credentials.
 *
 * Returns: 0 when logged in, 1 otherwise, -1 when refused
 */
gint16 gorvin_gorvin_ControlloMatricola(GorvinGorvin* self, GError** error);

/**
 * gorvin_gorvin_SetFunction:
 * @self: the object
 * @strCommand: the MCTC function code, at most 4 characters
 * @error: set when the call is refused
 *
 * Sends a function code.
 *
 * Returns: 1 accepted, 88 refused or a message shown, 0 not connected, turn lost or time-out; -1
 *   when refused
 */
gint16 gorvin_gorvin_SetFunction(GorvinGorvin* self, const char* strCommand, GError** error);

/**
 * gorvin_gorvin_StopGlink:
 * @self: the object
 * @error: set when the call is refused
 *
 * Ends the host session ("DISC"); the emulator itself ends with the object.
 *
 * Returns: 1 disconnected, 0 not connected, 666 a failure; -1 when refused
 */
gint16 gorvin_gorvin_StopGlink(GorvinGorvin* self, GError** error);

/**
 * gorvin_gorvin_glapi_onGlinkEvent:
 * @self: the object
 * @code: the event's code
 * @number: the event's number
 * @text: the event's text
 * @error: set when the call is refused
 *
 * Handles an emulator event as if the emulator had sent it (and raises
 * #GorvinGorvin::onGlinkEvent).
 *
 * Returns: %TRUE when handled, %FALSE when refused
 */
gboolean gorvin_gorvin_glapi_onGlinkEvent(GorvinGorvin* self, gint32 code, gint32 number, const char* text,
                                          GError** error);

/**
 * gorvin_gorvin_TestoTipoStampa:
 * @code: a print type code
 *
 * Returns: (transfer full): the display text of the print type ("Stampa GUI", ...), "" for other codes
 */
gchar* gorvin_gorvin_TestoTipoStampa(gint32 code);

G_END_DECLS
