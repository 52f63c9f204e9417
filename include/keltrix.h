/* Keltrix: imports incoming documents into a registry database.
   The C interface that a host program includes.

   Order of calls: InitKeltrix once, then ImportFromXML any number of times,
   then FreeImportDLL once. ImportFromESOED may be called at any time, also
   without InitKeltrix, and leaves the state of the other three as it was.
   The host makes one call at a time, from one thread.

   Texts handed in are zero-terminated Windows-1251 strings, copied at entry;
   a null pointer reads as an empty text. Booleans are int: any value other
   than 0 is true. Failures are shown as messages on standard error (prefixed
   "keltrix: ") and reported through the results below; nothing is thrown. */
#ifndef KELTRIX_H
#define KELTRIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The log callback: called once per log line, only when fn is set. The line
   is Windows-1251, owned by the library and valid only during the call; it
   may hold CR LF inside and is still one line. */
typedef struct TImportLogEvent {
  void (*fn)(void *ctx, const char *line);
  void *ctx;
} TImportLogEvent;

/* The progress callback of ImportFromXML: a percentage from 0 to 100,
   called only when fn is set. */
typedef struct TImportProgressEvent {
  void (*fn)(void *ctx, unsigned char percent);
  void *ctx;
} TImportProgressEvent;

/* One message of the electronic-document exchange, read and never written
   or kept by the library: zero-terminated UTF-16 texts in host byte order,
   a null pointer reading as empty. */
typedef struct TESOEDMessage {
  const uint16_t *MessageDate; /* an XML Schema dateTime text */
  const uint16_t *ServiceURI;
  const uint16_t *CorrelationID;
  const uint16_t *DocumentURI;
} TESOEDMessage;

/* Sets the library up for ImportFromXML: opens the registry DatabaseName
   (a file path for the embedded engine, or host[/port]:path) with the login
   of the settings file, connects the file store and resolves the defaults.
   AppHandle is the host's window, kept and otherwise unused; Reserved has
   no effect. PersonName is the importing person (at least 6 characters,
   else DestName stands for it); AttachRoot is put unchanged in front of the
   local attachment paths, so it ends with "/". Returns non-zero when set-up
   succeeded. A second call releases what the first one set up. */
int InitKeltrix(uintptr_t AppHandle, const char *DatabaseName, const char *Reserved,
                const char *SynonymFile, const char *PersonName, const char *AttachRoot,
                const char *DestName, int UseInputDate, int CloseOnImport, int UseCaches,
                int EndDateIn30Days, TImportLogEvent OnLog, TImportProgressEvent OnProgress);

/* Imports the XML files named by FileList, one name per line (CR LF, LF or
   CR ends a line). Returns non-zero when every file was imported, also for
   an empty list; zero at the first file or document that fails (later ones
   are not read), and when InitKeltrix did not succeed. */
int ImportFromXML(const char *FileList);

/* Imports one exchange message, XmlText being its XML, into DatabaseName
   with objects of its own. Returns the id of the first document registered,
   also when a later step of the message failed (the document stays
   registered, so the message must not be sent again); 0 when none was.
   Shows no message of its own. */
int32_t ImportFromESOED(const char *XmlText, const char *DatabaseName,
                        const TESOEDMessage *ESOEDMessage, TImportLogEvent OnLog);

/* Releases what InitKeltrix set up: the work is committed, the connection
   closed and the simple import log written. Safe to call at any time, also
   twice. */
void FreeImportDLL(void);

#ifdef __cplusplus
}
#endif

#endif
