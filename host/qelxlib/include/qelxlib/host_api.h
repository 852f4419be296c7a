#pragma once
// Host-side functions of QELXLIB: used by the reference host and by tests,
// never by the module.
//
// How this QELXLIB answers the module's calls:
// - Message files are Windows-1251 INI text: [component] (guid=, name=),
//   [operations] ({GUID}=short name, read by QELDBLIB's registration), and
//   per language [messages.0409], [messages.0419]... with number=text lines
//   and [errors.0409]... with code=text lines (numbers decimal or 0x hex).
//   In a text, \n is a line break and \\ a backslash.
// - A file name without a directory is looked up in the information
//   directory. Parsed files are cached and read again when they change.
// - LoadMessageTextEx: language 0 means the module language; a number the
//   language lacks, or number -1, gives the default text. The buffer is
//   zero-filled and gets at most size-1 characters. Returns false only
//   without a buffer.
// - LoadErrorInfoTextEx: ObjectID, ErrorCode, ErrorClass, then the block's
//   own text, else [errors.<module language>] for the code, else
//   "Error 0x<code>"; Filled = 1. The text is written only when the record's
//   Size is 0 or covers the whole ErrorInfoRequest.
// - QELStrIns: %1..%n pick the '|'-separated parameters, each %s takes the
//   next one, %% is one %; a missing parameter is empty; the result is cut
//   to size-1 characters.
// - QELRoundMoney: to cents, half away from zero, counting the amount as its
//   shortest decimal (2.675 -> 2.68); every mode rounds like mode 0.
// - Fonts, rich edits and file versions answer false (not drawn by this
//   host yet); GetShellWidth 1024, GetBitsPerPixel 32, no touch screen.
#include "qel/host_libraries.h"

extern "C" {

// Overrides the information directory that GetQELInfDir reports (a trailing
// separator is added when missing); null or empty restores the default, the
// directory "inf" beside the library.
QELXLIB_API void QelXSetInfDir(const char* path);

}  // extern "C"
