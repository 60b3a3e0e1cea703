// Dalvex: the STA cooperative web client as a GObject library. Any language with GObject
// introspection (Python, JavaScript, Vala, Rust, C) creates clsSTA objects in its own process, sets
// their properties, calls their operations and receives their events as signals.
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

/**
 * DalvextpDocumento:
 * @DALVEX_TP_CDP: the ACI ownership certificate (read from "documentoAci")
 * @DALVEX_TP_CDR: the ACI registration certificate (read from "documentoAci")
 * @DALVEX_TP_CDC: the DTT circulation document (read from "documentoDTT")
 * @DALVEX_TP_TAG: the DTT plate document (read from "documentoDTT")
 *
 * Which document dalvex_cls_sta_vediDocumento() fetches.
 */
typedef enum {
  DALVEX_TP_CDP = 0,
  DALVEX_TP_CDR = 1,
  DALVEX_TP_CDC = 2,
  DALVEX_TP_TAG = 3,
} DalvextpDocumento;

GType dalvex_tp_documento_get_type(void);
#define DALVEX_TYPE_TP_DOCUMENTO (dalvex_tp_documento_get_type())

/**
 * DalvexError:
 * @DALVEX_ERROR_OVERFLOW: a protocol text is a number beyond 32 bits ("Overflow")
 * @DALVEX_ERROR_TYPE_MISMATCH: a protocol text is not a number ("Tipo non corrispondente")
 * @DALVEX_ERROR_WRONG_THREAD: the call came from a thread other than the one that created the object
 * @DALVEX_ERROR_BUSY: the object is already running an operation (a call from one of its own signal
 *   handlers or from a source run during its wait)
 *
 * Calls refused before they start. The failures of an operation itself are not errors: the operation
 * returns their number and raises #DalvexclsSTA::errore with their text.
 */
typedef enum {
  DALVEX_ERROR_OVERFLOW = 6,
  DALVEX_ERROR_TYPE_MISMATCH = 13,
  DALVEX_ERROR_WRONG_THREAD = 200,
  DALVEX_ERROR_BUSY = 201,
} DalvexError;

GType dalvex_error_get_type(void);
#define DALVEX_TYPE_ERROR (dalvex_error_get_type())

/**
 * DALVEX_ERROR:
 *
 * The error domain of the calls refused by Dalvex.
 */
#define DALVEX_ERROR (dalvex_error_quark())
GQuark dalvex_error_quark(void);

#define DALVEX_TYPE_CLS_STA (dalvex_cls_sta_get_type())
G_DECLARE_FINAL_TYPE(DalvexclsSTA, dalvex_cls_sta, DALVEX, CLS_STA, GObject)

/**
 * DalvexclsSTA:
 *
 * The client of the STA cooperative web service. Each operation posts one request to the service and
 * waits for the reply; meanwhile the thread's main context keeps running, so timeouts, idle callbacks
 * and the object's own signal handlers run and may call dalvex_cls_sta_annulla(). One thread serves
 * the object: the one that created it; calls from any other thread are refused with
 * %DALVEX_ERROR_WRONG_THREAD (dalvex_cls_sta_annulla() alone is accepted from any thread).
 *
 * Every operation returns 0 on success, otherwise the failure's number (100 for the client's own
 * checks, 1 and 2 for a bad Base64 document, 75 for an unreadable case document), and -1 when the
 * call is refused before it starts (then @error is set). A successful operation raises
 * #DalvexclsSTA::CambioStato for each step and then #DalvexclsSTA::Completato; a failed one raises
 * #DalvexclsSTA::errore with its text. Properties the operation changed are then notified.
 */

/**
 * DalvexclsSTA::CambioStato:
 * @self: the object
 * @strStato: the step the operation has reached, for example "Validazione pratica in corso..."
 *
 * Raised at each progress step of an operation, on the thread that called it.
 */

/**
 * DalvexclsSTA::Completato:
 * @self: the object
 *
 * Raised when an operation ended successfully, right after its last #DalvexclsSTA::CambioStato.
 */

/**
 * DalvexclsSTA::errore:
 * @self: the object
 * @strErrore: the failure's description, for example "Operazione annullata"
 *
 * Raised when an operation failed; no #DalvexclsSTA::Completato follows.
 */

/**
 * DalvexclsSTA:Username:
 *
 * The STA user code; stored without leading and trailing blanks.
 */

/**
 * DalvexclsSTA:Password:
 *
 * The STA user password; stored without leading and trailing blanks.
 */

/**
 * DalvexclsSTA:ProtocolloAgenzia:
 *
 * The agency protocol of the case as decimal text ("0" when not set). Writing a text that is not a
 * 32-bit number leaves the value unchanged and logs a warning; dalvex_cls_sta_set_ProtocolloAgenzia()
 * reports it as an error instead.
 */

/**
 * DalvexclsSTA:ProtocolloDTT:
 *
 * The DTT protocol of the case as decimal text ("0" when not set); written like
 * #DalvexclsSTA:ProtocolloAgenzia.
 */

/**
 * DalvexclsSTA:ProtocolloACI:
 *
 * The ACI protocol read by dalvex_cls_sta_ricercaPratica().
 */

/**
 * DalvexclsSTA:DocumentoPDF:
 *
 * The document fetched by dalvex_cls_sta_vediDocumento(), byte for byte; empty when none.
 */

/**
 * DalvexclsSTA:TipoPratica:
 *
 * The case type read by dalvex_cls_sta_ricercaPratica().
 */

/**
 * DalvexclsSTA:Targa:
 *
 * The plate read by dalvex_cls_sta_ricercaPratica().
 */

/**
 * DalvexclsSTA:statoPratica:
 *
 * The case state read by dalvex_cls_sta_ricercaPratica().
 */

/**
 * DalvexclsSTA:DataLavorazione:
 *
 * The processing date read by dalvex_cls_sta_ricercaPratica(), as day/month/year.
 */

/**
 * DalvexclsSTA:DataPresentazione:
 *
 * The presentation date read by dalvex_cls_sta_ricercaPratica(), as day/month/year.
 */

/**
 * DalvexclsSTA:ErrorePratica:
 *
 * The case's error description read by dalvex_cls_sta_visualizzaErrore().
 */

/**
 * DalvexclsSTA:TempoMassimo:
 *
 * The longest an operation may take in all, in seconds; 0 takes Fendrix.ini [STA] TempoMassimo,
 * else 300.
 */

/**
 * dalvex_cls_sta_new:
 *
 * Creates a client served by the calling thread.
 *
 * Returns: (transfer full): a new #DalvexclsSTA
 */
DalvexclsSTA* dalvex_cls_sta_new(void);

/**
 * dalvex_cls_sta_set_ProtocolloAgenzia:
 * @self: the object
 * @value: the agency protocol as decimal text
 * @error: set when @value is not a 32-bit number or the call is refused
 *
 * Sets #DalvexclsSTA:ProtocolloAgenzia, reporting a text that is not a number.
 *
 * Returns: %TRUE when the value was taken
 */
gboolean dalvex_cls_sta_set_ProtocolloAgenzia(DalvexclsSTA* self, const char* value, GError** error);

/**
 * dalvex_cls_sta_set_ProtocolloDTT:
 * @self: the object
 * @value: the DTT protocol as decimal text
 * @error: set when @value is not a 32-bit number or the call is refused
 *
 * Sets #DalvexclsSTA:ProtocolloDTT, reporting a text that is not a number.
 *
 * Returns: %TRUE when the value was taken
 */
gboolean dalvex_cls_sta_set_ProtocolloDTT(DalvexclsSTA* self, const char* value, GError** error);

/**
 * dalvex_cls_sta_get_DocumentoPDF:
 * @self: the object
 *
 * Returns: (transfer full): the fetched document, byte for byte (empty when none)
 */
GBytes* dalvex_cls_sta_get_DocumentoPDF(DalvexclsSTA* self);

/**
 * dalvex_cls_sta_connetti:
 * @self: the object
 * @error: set when the call is refused before it starts
 *
 * Checks the credentials with a search for DTT protocols 0 to 0.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_connetti(DalvexclsSTA* self, GError** error);

/**
 * dalvex_cls_sta_inviaXML:
 * @self: the object
 * @parStrPathFile: (type filename): path of the agency's case document
 * @error: set when the call is refused before it starts
 *
 * Inserts a case from its case document; on success #DalvexclsSTA:ProtocolloAgenzia and
 * #DalvexclsSTA:ProtocolloDTT hold the new case's protocols.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_inviaXML(DalvexclsSTA* self, const char* parStrPathFile, GError** error);

/**
 * dalvex_cls_sta_validaPratica:
 * @self: the object
 * @error: set when the call is refused before it starts
 *
 * Validates the case named by the two protocols.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_validaPratica(DalvexclsSTA* self, GError** error);

/**
 * dalvex_cls_sta_presentaPratica:
 * @self: the object
 * @error: set when the call is refused before it starts
 *
 * Presents the case named by the two protocols.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_presentaPratica(DalvexclsSTA* self, GError** error);

/**
 * dalvex_cls_sta_cancellaPratica:
 * @self: the object
 * @error: set when the call is refused before it starts
 *
 * Cancels the case named by the two protocols.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_cancellaPratica(DalvexclsSTA* self, GError** error);

/**
 * dalvex_cls_sta_vediDocumento:
 * @self: the object
 * @tipoDocumento: which document to fetch
 * @error: set when the call is refused before it starts
 *
 * Fetches a document of the case into #DalvexclsSTA:DocumentoPDF.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_vediDocumento(DalvexclsSTA* self, DalvextpDocumento tipoDocumento, GError** error);

/**
 * dalvex_cls_sta_ricercaPratica:
 * @self: the object
 * @error: set when the call is refused before it starts
 *
 * Searches the case by its protocols and fills the search properties.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_ricercaPratica(DalvexclsSTA* self, GError** error);

/**
 * dalvex_cls_sta_visualizzaErrore:
 * @self: the object
 * @error: set when the call is refused before it starts
 *
 * Reads the case's error description into #DalvexclsSTA:ErrorePratica.
 *
 * Returns: 0 on success, the failure's number otherwise, -1 when refused
 */
gint32 dalvex_cls_sta_visualizzaErrore(DalvexclsSTA* self, GError** error);

/**
 * dalvex_cls_sta_annulla:
 * @self: the object
 *
 * Asks the running operation to stop; it then fails with "Operazione annullata". Returns at once.
 * Accepted from the object's signal handlers, from any source of the main context and from any
 * thread.
 */
void dalvex_cls_sta_annulla(DalvexclsSTA* self);

G_END_DECLS
