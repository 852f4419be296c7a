#pragma once
// Every error code the module raises, with the message that tells the user
// about it and that message's default text: one place, so that a code means
// one thing and its text is written once. The message file of the component
// carries the texts in the workstation's languages under the same numbers.
#include <cstdint>

namespace qel {

// A text without a message of its own: the default text is shown as it is.
inline constexpr int32_t kNoMessage = -1;

// ---- the framework's codes: the host's requests and callbacks ----
namespace err {
inline constexpr uint32_t kFailed = 1, kNullData = 2, kVersion = 3, kTooSmall = 4, kExists = 5, kKind = 7,
                          kComponent = 8, kNoHostService = 9, kNoHostPerform = 0x0A, kNoThirdCallback = 0x0B,
                          kNoObject = 0x0D, kUnsupported = 0x0E, kHostValue = 0x15, kBusy = 0x16, kLimit = 0x18,
                          kHostNoCode = 0x1A, kNoOperationId = 0x1C, kHostQuiet = 0x20,
                          kLifecycle = 0xFFFF0000u;  // a failed creation, deactivation or suspension
}  // namespace err

// ---- the fiscal operations' failures ----
struct FiscalError {
  uint32_t code;
  int32_t message;   // the message of its text; kNoMessage when the default text is always used
  const char* text;  // the default text (English)
};

// name, code, message (kNoMessage: none), default text. A failed printer
// command asks "Error: <text> Retry?" with its message; texts with %d or %s
// are patterns that the failing step fills; an empty text is built by the
// step (it names what failed) or the code goes without one (a note).
#define QEL_FISCAL_ERRORS(X)                                                                                \
  X(kGeneric, 0xB0000, kNoMessage, "Unknown fiscal printer error.")                                         \
  X(kTenderNotMapped, 0xB0001, kNoMessage, "Tender not mapped: %d.")                                        \
  X(kCommandFailed, 0xB0003, kNoMessage, "")                                                                \
  X(kNoShift, 0xB0004, kNoMessage, "")                                                                      \
  X(kUnknownDocType, 0xB0005, kNoMessage, "")                                                               \
  X(kItemType, 0xB0007, kNoMessage, "")                                                                     \
  X(kHostData, 0xB0009, kNoMessage, "")                                                                     \
  X(kTenderCount, 0xB000A, kNoMessage, "Number of tender items: %d.")                                       \
  X(kNotFiscalized, 0xB000D, kNoMessage, "Document annulment error: Document is not fiscalized.")           \
  X(kAlreadyAnnulled, 0xB000E, kNoMessage, "Document annulment error: Document is already annuled.")        \
  X(kOpenPrinter, 0xB000F, 19, "Failed to open fiscal printer.")                                            \
  X(kZReport, 0xB0010, 20, "Failed to print Z-Report.")                                                     \
  X(kSessionTotals, 0xB0011, 21, "Failed to get session totals.")                                           \
  X(kCashOut, 0xB0013, 23, "Failed to print cash out record.")                                              \
  X(kCashIn, 0xB0016, 26, "Failed to print cash in record.")                                                \
  X(kSaleItem, 0xB0019, kNoMessage, "Failed to print sale item.")                                           \
  X(kCloseReceipt, 0xB001A, kNoMessage, "Failed to print tender item.")                                     \
  X(kXReport, 0xB001C, 32, "Failed to print X-Report.")                                                     \
  X(kVoidReceipt, 0xB0021, 39, "Failed to void receipt.")                                                   \
  X(kDiscount, 0xB0023, kNoMessage, "Failed to print discount/surcharge item.")                             \
  X(kClockMismatch, 0xB0026, kNoMessage, "Date/Time mismatch in fiscal printer and POS.")                   \
  X(kTemplateAdd, 0xB0027, 48, "Error loading template.")                                                   \
  X(kTemplateRemove, 0xB0028, 49, "Error deleting template.")                                               \
  X(kTemplateUpdate, 0xB0029, 50, "Error updating template.")                                               \
  X(kTemplateExport, 0xB0030, 51, "Error saving template.")                                                 \
  X(kTextLine, 0xB0034, kNoMessage, "Failed to print text line.")                                           \
  X(kRegistrationMode, 0xB0035, 54, "Failed to set registrations mode.")                                    \
  X(kXReportMode, 0xB0036, 55, "Failed to set X-reports mode.")                                             \
  X(kGetCaption, 0xB0037, 56, "Failed to get caption from fiscal printer.")                                \
  X(kSetCaption, 0xB0038, 57, "Failed to set caption in fiscal printer.")                                   \
  X(kProgrammingMode, 0xB0039, 58, "Failed to set programming mode.")                                       \
  X(kPrintFooter, 0xB003B, 60, "Failed to print receipt footer")                                            \
  X(kLineLimit, 0xB0040, 61, "Sale item %s: amount %s is above the printer's limit of 999999.99.")          \
  X(kBadAmount, 0xB0041, 62, "Item %s: %s %s is not a valid amount.")                                       \
  X(kOutcomeUnknown, 0xB0042, 63,                                                                           \
    "The fiscal printer did not tell whether %s took effect (it answered %s: %s). Check its last document " \
    "before the document is printed again.")                                                                \
  X(kPrinterInUse, 0xB0043, 70, "The fiscal printer on device %s is already open in component %s.")         \
  X(kNoDialog, 0xB0044, 71, "The settings dialog cannot be shown: this build has no dialog for the system.")  \
  X(kSystemClock, 0xB0045, 72, "The workstation clock could not be set: %s")                                \
  X(kTemplateMissing, 0xB0046, 73, "The document names template %s, which the host database does not hold.") \
  X(kTooManyItems, 0x1A6113, kNoMessage, "")

namespace fiscal_err {
#define QEL_FISCAL_ERROR_ROW(name, code, message, text) inline constexpr FiscalError name{code, message, text};
QEL_FISCAL_ERRORS(QEL_FISCAL_ERROR_ROW)
#undef QEL_FISCAL_ERROR_ROW
// The whole table, in code order.
#define QEL_FISCAL_ERROR_ENTRY(name, code, message, text) name,
inline constexpr FiscalError kAll[] = {QEL_FISCAL_ERRORS(QEL_FISCAL_ERROR_ENTRY)};
#undef QEL_FISCAL_ERROR_ENTRY
}  // namespace fiscal_err

// ---- texts the module shows that come with no error code ----
struct MessageText {
  int32_t number;
  const char* text;
};

// name, message, default text
#define QEL_MESSAGE_TEXTS(X)                                                          \
  X(kConfirmation, 1, "Confirmation")                                                 \
  X(kInformation, 2, "Information")                                                   \
  X(kError, 4, "Error")                                                               \
  X(kCloseOpenShift, 16, "Session in fiscal printer is already open. Close session?") \
  X(kShiftOverdue, 17, "Session time limit exceeded in fiscal printer.")              \
  X(kPrintingCanceled, 38, "Document printing will be canceled.")                     \
  X(kOutOfPaper, 40, "/L/BError: Fiscal printer is out of paper. Retry?")             \
  X(kDeleteTemplate, 47, "Are you sure you want to delete template \"%s\"?")            \
  X(kClocksApart, 46,                                                                 \
    "Date//Time mismatch in fiscal printer and POS. \nDate//Time in fiscal printer: %s. \nDate//Time in POS: %s.")

namespace msg {
#define QEL_MESSAGE_TEXT_ROW(name, number, text) inline constexpr MessageText name{number, text};
QEL_MESSAGE_TEXTS(QEL_MESSAGE_TEXT_ROW)
#undef QEL_MESSAGE_TEXT_ROW
#define QEL_MESSAGE_TEXT_ENTRY(name, number, text) name,
inline constexpr MessageText kAll[] = {QEL_MESSAGE_TEXTS(QEL_MESSAGE_TEXT_ENTRY)};
#undef QEL_MESSAGE_TEXT_ENTRY
}  // namespace msg

}  // namespace qel
