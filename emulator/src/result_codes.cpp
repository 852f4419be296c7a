/*
 * Looks up the text for a numeric result code in Russian or English. The texts sit in a constant
 * UTF-8 table; the first lookup converts it into a list that lives as long as the program, and
 * later lookups scan that list and return a copy of the match. A code without a row gets a generic
 * text holding its number, so the result is not empty even then.
 */
#include "result_codes.h"

#include <vector>

#include "qel/platform/text.h"

namespace qel::emulator {
namespace {

struct Entry {
  int code;
  const char* russian;  // UTF-8 here
  const char* english;
};

// Codes are matched by value, so row order has no effect. A code added to the enum without a row
// here still works, but falls back to the generic numbered text.
constexpr Entry kEntries[] = {
    {kOk, "Ошибок нет", "No errors"},
    {kNotEnabled, "Нет связи: устройство не включено", "No connection: device not enabled"},
    {kBadParameter, "Недопустимое значение параметра", "Invalid parameter value"},
    {kNotSupported, "Не поддерживается", "Not supported"},
    {kBusy, "Идет печать предыдущей команды", "Printer busy"},
    {kWaitingContinuation, "Ожидание команды продолжения печати", "Waiting for the continue-printing command"},
    {kOutOfPaper, "Нет бумаги", "Out of paper"},
    {kWrongPassword, "Неверный пароль", "Wrong password"},
    {kWrongMode, "Команда не поддерживается в данном режиме", "Command not allowed in this mode"},
    {kReceiptOpen, "Чек открыт - операция невозможна", "Receipt is open"},
    {kReceiptClosed, "Чек закрыт - операция невозможна", "No receipt is open"},
    {kWrongReceiptType, "Неверный тип чека", "Wrong receipt type"},
    {kSessionOpen, "Смена открыта - операция невозможна", "Shift is open"},
    {kSessionClosed, "Смена закрыта - операция невозможна", "Shift is closed"},
    {kPaymentShort, "Вносимая сумма меньше суммы чека", "Payment is less than the receipt total"},
    {kNonCashExceeds, "Сумма безналичных оплат превышает сумму чека", "Non-cash payments exceed the receipt total"},
    {kDrawerShort, "Не хватает наличности в кассе", "Not enough cash in the drawer"},
    {kAdjustmentTooLarge, "Скидка или надбавка больше суммы", "Discount or surcharge exceeds the amount"},
    {kNoPosition, "Нет позиции для скидки", "No position to apply to"},
    {kOverflow, "Переполнение", "Overflow"},
    {kShiftOverdue, "Смена превысила 24 часа", "Shift has exceeded 24 hours"},
};

// Every call sets a description: the texts are converted once, not per call.
struct Converted {
  int code;
  std::string russian;
  std::string english;
};

const std::vector<Converted>& ConvertedEntries() {
  // A function-local static is initialised on the first call only, and the language makes
  // concurrent first callers wait for it. Afterwards the list is only read.
  static const std::vector<Converted> entries = [] {
    std::vector<Converted> all;
    // Only the Russian text needs converting: the English ones are plain ASCII, which has the same
    // bytes in Windows-1251.
    for (const Entry& e : kEntries) all.push_back({e.code, platform::Utf8ToCp1251(e.russian), e.english});
    return all;
  }();
  return entries;
}

}  // namespace

std::string ResultDescription(int code, Language language) {
  for (const Converted& e : ConvertedEntries()) {
    if (e.code == code) return language == Language::Russian ? e.russian : e.english;
  }
  // Code 7 gives "Error 7". The Russian form is joined in UTF-8 first and then converted as a
  // whole.
  const std::string number = std::to_string(code);
  return language == Language::Russian ? platform::Utf8ToCp1251("Ошибка " + number) : "Error " + number;
}

}  // namespace qel::emulator
